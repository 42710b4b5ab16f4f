// The verdict on an alignment result (see align_verdict.h).
#include "engine/align/align_verdict.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/align/align.h"
#include "engine/align/align_coarse.h"
#include "engine/tracks/state.h"

namespace cuemgr {
namespace {

// The number of spans of a sorted disjoint list that meet [lo, hi).
int32_t spans_meeting(const Span *s, int32_t n, int64_t lo, int64_t hi) noexcept {
    const Span *a = std::upper_bound(s, s + n, lo, [](int64_t t, const Span &x) { return t < x.hi; });
    const Span *b = std::lower_bound(a, s + n, hi, [](const Span &x, int64_t t) { return x.lo < t; });
    return static_cast<int32_t>(b - a);
}

// A stretch of spans [a, b) in doubt.
struct Run {
    int32_t a, b;
    int64_t delay;       // the offset the stretch fits best at
    bool after_fit;      // a window that fits comes before it
    bool before_fit;     // and after it
};

// The overlap of ref moved by d with the n spans trk: one merge walk from the first reference
// span that can meet them.
int64_t overlap_of(const Span *ref, int32_t nref, const Span *trk, int32_t n, int64_t d) noexcept {
    const Span *r0 = std::upper_bound(ref, ref + nref, trk[0].lo - d, [](int64_t t, const Span &x) { return t < x.hi; });
    return overlap_at(r0, static_cast<int32_t>(ref + nref - r0), trk, n, d);
}

// The pieces of the track the result's segments hold: segment i holds the spans from first[i]
// to first[i + 1] (the spans whose start lies in its stretch of the track).
struct Pieces {
    const AlignResult &res;
    const Span *trk;
    int32_t ntrk;

    int32_t first(int32_t i) const noexcept {
        if (i <= 0) return 0;
        if (i >= res.segments.count()) return ntrk;
        const int64_t from = res.segments[i].track_from;
        return static_cast<int32_t>(
            std::lower_bound(trk, trk + ntrk, from, [](const Span &x, int64_t t) { return x.lo < t; }) - trk);
    }
    // Trims the stretch in doubt [a, b), which begins and ends within a window of where the
    // track stops fitting and fits again: of the first and the last `size` spans, it drops the
    // run at its edge that overlaps the most more where the map puts it than at `other` (the
    // offset the stretch fits best at, which fits the spans in doubt better). Only an edge with
    // a window that fits beyond it moves.
    void trim(const Span *ref, int32_t nref, int64_t other, int32_t size, Run &run) const noexcept {
        int32_t &a = run.a, &b = run.b;
        auto excess = [&](int32_t j) {
            const int64_t d = res.segments[segment_holding(res, trk[j].lo)].delay_ms;
            return static_cast<double>(overlap_one(ref, nref, trk[j].lo - d, trk[j].hi - d)) -
                   static_cast<double>(overlap_one(ref, nref, trk[j].lo - other, trk[j].hi - other));
        };
        double sum = 0.0, most = 0.0;
        int32_t from = a;
        for (int32_t j = a; run.after_fit && j < std::min(a + size, b - kTooFewSpans); ++j) {
            sum += excess(j);
            if (sum > most) {
                most = sum;
                from = j + 1;
            }
        }
        sum = most = 0.0;
        int32_t to = b;
        for (int32_t j = b - 1; run.before_fit && j >= std::max(b - size, from + kTooFewSpans); --j) {
            sum += excess(j);
            if (sum > most) {
                most = sum;
                to = j;
            }
        }
        a = from;
        b = to;
    }
    // The fit of spans [a, b) where the map puts them, each at its segment's delay.
    Fit at_map(const Span *ref, int32_t nref, int32_t a, int32_t b) const noexcept {
        Fit total;
        for (int32_t i = 0; i < res.segments.count() && a < b; ++i) {
            const int32_t lo = std::max(a, first(i)), hi = std::min(b, first(i + 1));
            if (lo < hi) total.add(fit_at(ref, nref, trk, lo, hi, res.segments[i].delay_ms));
        }
        return total;
    }
};

// Whether spans [a, b) of the track reach `floor` at an offset of [-range, range] farther than
// `width` from d; the best such overlap (when it reaches the floor) into *value.
bool distant_best(OffsetSearch &search, CoarseBound &coarse, const Span *ref, int32_t nref, const Span *trk,
                  int32_t n, int64_t range, int64_t d, int64_t width, int64_t floor, int64_t *value) noexcept {
    *value = -1;
    // A timing that repeats fits again within a few widths; farther away, chance's best is
    // what the confidence already stands above. A periodic track fits again a period or a few
    // away (the period: its stretch over its spans); when one of those reaches the floor, no
    // search is needed to know it.
    const int64_t reach = kDistinctReach * width;
    const int64_t period = (trk[n - 1].hi - trk[0].lo) / n;
    for (int64_t k = 1; k <= 3 && period > 0; ++k) {
        for (const int64_t at : {d - k * period, d + k * period}) {
            if (at < -range || at > range || (at > d - width && at < d + width)) continue;
            const int64_t v = overlap_of(ref, nref, trk, n, at);
            if (v >= floor) *value = std::max(*value, v);
        }
    }
    if (*value >= 0) return true;
    const int64_t sides[2][2] = {{std::max(-range, d - reach), d - width}, {d + width, std::min(range, d + reach)}};
    for (const auto &side : sides) {
        const int64_t lo = side[0], hi = side[1];
        if (lo > hi) continue;
        // The offsets [c - r, c + r] around the side's centre c.
        const int64_t c = lo + (hi - lo) / 2, r = std::min(c - lo, hi - c);
        OffsetBest best;
        if (!coarse.find(search, ref, nref, trk, n, r, floor, nullptr, 0, &best, c)) return false;
        if (best.overlap >= floor) *value = std::max(*value, best.overlap);
    }
    return true;
}

}  // namespace

void Fit::add(const Fit &o) noexcept {
    overlap += o.overlap;
    expected += o.expected;
    cap += o.cap;
    covered += o.covered;
    ref_spans += o.ref_spans;
    trk_spans += o.trk_spans;
}

Fit fit_at(const Span *ref, int32_t nref, const Span *trk, int32_t first, int32_t end, int64_t d) noexcept {
    Fit f;
    if (first >= end || nref == 0) return f;
    // The stretch of the track's clock where both are: the piece's hull and the moved
    // reference's.
    const int64_t lo = std::max(trk[first].lo, ref[0].lo + d), hi = std::min(trk[end - 1].hi, ref[nref - 1].hi + d);
    if (hi <= lo) return f;
    f.overlap = overlap_of(ref, nref, trk + first, end - first, d);
    const int64_t ref_covered = overlap_one(ref, nref, lo - d, hi - d);
    f.covered = overlap_one(trk + first, end - first, lo, hi);
    f.ref_spans = spans_meeting(ref, nref, lo - d, hi - d);
    f.trk_spans = spans_meeting(trk + first, end - first, lo, hi);
    f.expected = static_cast<double>(ref_covered) * static_cast<double>(f.covered) / static_cast<double>(hi - lo);
    f.cap = std::min(ref_covered, f.covered);
    return f;
}

double Chance::single(const Fit &f) const noexcept {
    const double level = ratio * f.expected;
    const double top = static_cast<double>(std::min(f.overlap, f.cap)), cap = static_cast<double>(f.cap);
    if (cap <= level || top <= level) return 0.0;
    return std::min(1.0, (top - level) / (cap - level));
}

double Chance::best(int32_t n) const noexcept {
    return n <= 0 ? 1.0 : kChanceSpread * factor / std::sqrt(static_cast<double>(n));
}

double Chance::confidence(const Fit &f) const noexcept {
    const double b = best(f.spans());
    if (b >= 1.0) return 0.0;
    return std::max(0.0, (single(f) - b) / (1.0 - b));
}

bool Chance::worth_pieces(const Fit &f) const noexcept {
    return single(f) >= std::max(best(f.spans()) / 2, kPiecesLeast);
}

Chance chance_of(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t range,
                 const OffsetBest &level) noexcept {
    Chance c;
    const Fit at = fit_at(ref, nref, trk, 0, ntrk, level.offset);
    // The search's chance level is the median ratio times the expectation at its optimum.
    if (at.expected > 0.0) c.ratio = static_cast<double>(level.chance) / at.expected;
    // Placements closer than the width of two stretches (of the longer-lasting kind) overlap
    // the same cues: the distinct placements are the range over that width.
    const int64_t mean_trk = covered_length(trk, ntrk) / std::max(ntrk, 1);
    const int64_t mean_ref = covered_length(ref, nref) / std::max(nref, 1);
    c.width = std::max<int64_t>(100, 2 * std::max(mean_trk, mean_ref));
    const double placements = std::max(2.0, static_cast<double>(2 * range + 1) / static_cast<double>(c.width));
    c.factor = std::sqrt(std::log(placements) / std::log(kCalibratedPlacements));
    return c;
}

bool judge_result(OffsetSearch &search, const Span *ref, int32_t nref, const Span *trk, int32_t ntrk,
                  int64_t range, const Chance &chance, AlignResult &res) noexcept {
    res.matched = 0;
    res.confidence = 0.0;
    res.doubts.reset();
    const Pieces pieces{res, trk, ntrk};
    const int32_t nseg = res.segments.count();
    const Fit whole = pieces.at_map(ref, nref, 0, ntrk);
    res.confidence = chance.confidence(whole);
    if (ntrk <= kTooFewSpans || whole.spans() <= kTooFewSpans) {
        // However well so few fit, chance fits them as well somewhere: no confidence.
        res.confidence = 0.0;
        res.reason = CUEMGR_ALIGN_TOO_FEW;
        return true;
    }

    // Parts in doubt: windows of a tenth of the track (at least kTooFewSpans stretches), half
    // a window apart, that fit where the map puts them no better than chance. A window where
    // the reference has too little to judge says nothing: the windows in doubt on either side
    // of it join into one stretch, as overlapping ones do, unless a window that fits clearly
    // lies between. A joined stretch is in doubt when it still fits so as a whole.
    const int32_t size = std::max(ntrk / kDoubtParts, kTooFewSpans), step = std::max(size / 2, 1);
    GrowArray<Run> runs;
    if (ntrk >= 2 * size) {
        bool open = false, fitted = false;
        for (int32_t a = 0; a < ntrk; a += step) {
            const int32_t b = std::min(a + size, ntrk);
            const Fit f = pieces.at_map(ref, nref, a, b);
            if (f.spans() >= kTooFewSpans * 3 / 4) {
                // A stretch opens at a window in doubt and closes only at one that fits
                // clearly: chance lets a few windows of another film fit a little.
                const double fit = chance.single(f);
                if (open && fit < kDoubtCloses) {
                    runs[runs.count() - 1].b = b;
                } else if (fit < kDoubtConfidence) {
                    if (!runs.reserve_one(8)) return false;
                    runs.push(Run{a, b, 0, fitted, false});
                    open = true;
                } else {
                    if (open) runs[runs.count() - 1].before_fit = true;
                    open = false;
                    fitted = fit >= kDoubtCloses;
                }
            }
            if (b == ntrk) break;
        }
    }
    CoarseBound coarse(int64_t{nref} + ntrk);
    int32_t kept = 0;
    for (int32_t r = 0; r < runs.count(); ++r) {
        const Fit f = pieces.at_map(ref, nref, runs[r].a, runs[r].b);
        if (runs[r].b - runs[r].a < size || f.spans() < kTooFewSpans || chance.single(f) >= kDoubtConfidence) continue;
        runs[kept++] = runs[r];
    }
    runs.truncate(kept);

    // Each segment, outside the stretches in doubt, against its own chance level. When some
    // stand above it and others do not, those others are in doubt too: a piece placed freely
    // that fits no better than chance does.
    double weakest = 1.0, weakest_all = 1.0;
    int64_t covered_rest = 0;
    const int32_t found = runs.count();
    for (int32_t i = 0; i < nseg; ++i) {
        const int32_t s = pieces.first(i), e = pieces.first(i + 1);
        Fit rest;
        int32_t at = s;
        for (int32_t r = 0; r <= found; ++r) {
            const int32_t stop = r < found ? std::min(e, std::max(at, runs[r].a)) : e;
            if (at < stop) rest.add(fit_at(ref, nref, trk, at, stop, res.segments[i].delay_ms));
            if (r < found) at = std::max(at, std::min(e, runs[r].b));
        }
        if (rest.covered == 0) continue;
        const double conf = chance.confidence(rest);
        weakest_all = std::min(weakest_all, conf);
        if (conf < kMatchConfidence) {
            if (!runs.reserve_one(8)) return false;
            runs.push(Run{s, e, res.segments[i].delay_ms, false, false});
            continue;
        }
        covered_rest += rest.covered;
        weakest = std::min(weakest, conf);
    }
    // Leaving out the parts that fit worst makes any rest look better: a part in doubt needs
    // the track as a whole to stand above chance as the map's pieces must.
    if (covered_rest == 0 || (runs.count() > 0 && !chance.worth_pieces(whole))) {
        res.confidence = weakest_all < 1.0 ? weakest_all : 0.0;
        res.reason = CUEMGR_ALIGN_OTHER_FILM;
        return true;
    }
    res.confidence = weakest;
    // Each stretch found by its windows is named with the offset it fits best at, and trimmed
    // to where the map's fit ends.
    // A part behind a break fits clearly somewhere, and the coarse bound finds that cheaply; a
    // part of another film fits nowhere clearly and takes the full search.
    for (int32_t r = 0; r < found; ++r) {
        const Span *piece = trk + runs[r].a;
        const int32_t count = runs[r].b - runs[r].a;
        const Fit f = pieces.at_map(ref, nref, runs[r].a, runs[r].b);
        const int64_t clearly = f.overlap + (std::max(f.covered, f.overlap) - f.overlap) / 2;
        const int64_t hint = res.segments[segment_holding(res, piece->lo)].delay_ms;
        OffsetBest best;
        if (!coarse.find(search, ref, nref, piece, count, range, clearly, &hint, 1, &best)) return false;
        if (best.overlap < clearly) {
            coarse.release();
            if (!search.find(ref, nref, piece, count, range, 0, &best)) return false;
        }
        runs[r].delay = best.offset;
        pieces.trim(ref, nref, best.offset, size, runs[r]);
    }
    // The stretches in doubt in order, overlapping ones joined.
    std::sort(runs.begin(), runs.end(), [](const Run &x, const Run &y) { return x.a < y.a; });
    kept = 0;
    for (int32_t r = 0; r < runs.count(); ++r) {
        if (kept == 0 || runs[r].a > runs[kept - 1].b) {
            runs[kept++] = runs[r];
            continue;
        }
        Run &last = runs[kept - 1];
        if (runs[r].b - runs[r].a > last.b - last.a) last.delay = runs[r].delay;
        last.b = std::max(last.b, runs[r].b);
    }
    runs.truncate(kept);

    if (runs.count() > 0) {
        // Each stretch in doubt is named with the delay it fits best at.
        if (!res.doubts.reserve_exact(runs.count())) return false;
        for (const Run &r : runs)
            res.doubts.push(AlignDoubt{clamp32(trk[r.a].lo), clamp32(trk[r.b - 1].hi), clamp32(r.delay)});
        res.confidence *= static_cast<double>(covered_rest) / static_cast<double>(std::max<int64_t>(whole.covered, 1));
        res.reason = CUEMGR_ALIGN_IN_DOUBT;
        return true;
    }
    // Each segment's optimum against the distant offsets: where one reaches within a quarter of
    // its height above chance, the placement is not told apart from others.
    double distinct = 1.0;
    for (int32_t i = 0; i < nseg; ++i) {
        const int32_t s = pieces.first(i), e = pieces.first(i + 1);
        if (s >= e) continue;
        const Fit f = fit_at(ref, nref, trk, s, e, res.segments[i].delay_ms);
        const double level = chance.ratio * f.expected, peak = static_cast<double>(f.overlap);
        if (peak <= level) continue;
        const int64_t floor = static_cast<int64_t>(std::ceil(peak - (peak - level) / kDistinctDivisor));
        int64_t rival = -1;
        if (!distant_best(search, coarse, ref, nref, trk + s, e - s, range, res.segments[i].delay_ms, chance.width,
                          floor, &rival))
            return false;
        if (rival >= floor)
            distinct = std::min(distinct, kDistinctDivisor * (peak - static_cast<double>(rival)) / (peak - level));
    }
    if (distinct < 1.0) {
        res.confidence *= std::max(0.0, distinct);
        res.reason = CUEMGR_ALIGN_AMBIGUOUS;
        return true;
    }

    res.matched = 1;
    res.reason = CUEMGR_ALIGN_MATCHED;
    return true;
}

}  // namespace cuemgr
