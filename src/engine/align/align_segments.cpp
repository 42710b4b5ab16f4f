// The dynamic programme behind the piecewise map and the rules its runs must pass (see
// align_segments.h).
#include "engine/align/align_segments.h"

#include "engine/align/align_coarse.h"
#include "engine/tracks/state.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

namespace cuemgr {
namespace {

constexpr int32_t kMaxCandidates = 64;  // one bit each in a span's row of switches

// The pieces of the track whose best offsets are the candidates: its first and last quarter,
// half and three quarters, then windows of an eighth and of a thirtieth of its spans (at least
// 4 and 2 times kSplitMinSpans), each starting half a window after the one before. A cut
// falls well inside or just outside some piece, and a stretch of its own is never so short
// that only a piece too small to find its offset reliably lies inside it. Calls
// piece(first, count) for each, in that order, until it returns false.
template <class Piece>
void for_each_piece(int32_t ntrk, Piece piece) noexcept {
    for (const int32_t quarters : {1, 2, 3}) {
        const int32_t cut = static_cast<int32_t>(int64_t{ntrk} * quarters / 4);
        if (cut < kSplitMinSpans || ntrk - cut < kSplitMinSpans) continue;
        if (!piece(0, cut) || !piece(cut, ntrk - cut)) return;
    }
    for (const int32_t parts : {8, 30}) {
        const int32_t least = parts == 8 ? 4 * kSplitMinSpans : 2 * kSplitMinSpans;
        const int32_t size = std::max(ntrk / parts + 1, least), step = size / 2;
        if (size >= ntrk) continue;
        for (int32_t first = 0; first < ntrk; first += step) {
            const int32_t count = std::min(size, ntrk - first);
            if (!piece(first, count)) return;
            if (first + size >= ntrk) break;
        }
    }
}

int64_t span_overlap(const Span *ref, int32_t nref, const Span &s, int64_t offset) noexcept {
    return overlap_one(ref, nref, s.lo - offset, s.hi - offset);
}

// A span's overlap at the offset less what the reference's density around where it lands
// (kSplitDensityMs either side) gives a span of its length anywhere there.
int64_t span_lift(const Span *ref, int32_t nref, const Span &s, int64_t offset) noexcept {
    const int64_t lo = s.lo - offset, hi = s.hi - offset;
    const int64_t around = overlap_one(ref, nref, lo - kSplitDensityMs, hi + kSplitDensityMs);
    return overlap_one(ref, nref, lo, hi) - (hi - lo) * around / (hi - lo + 2 * kSplitDensityMs);
}

bool judged(const Span &s) noexcept { return s.hi - s.lo <= kSplitLongSpanMs; }

// The covered time of spans [first, end) the share is judged on, and the reference's overlap
// of it at the offset: the spans that are not long, or all of them when every one is.
struct Share {
    int64_t overlap = 0, covered = 0;
};
Share share_of(const Span *ref, int32_t nref, const Span *trk, int32_t first, int32_t end, int64_t offset) noexcept {
    Share all, some;
    for (int32_t j = first; j < end; ++j) {
        const int64_t o = span_overlap(ref, nref, trk[j], offset), c = trk[j].hi - trk[j].lo;
        all.overlap += o;
        all.covered += c;
        if (!judged(trk[j])) continue;
        some.overlap += o;
        some.covered += c;
    }
    return some.covered > 0 ? some : all;
}

// How far spans [first, end) at the offset stand above what the reference's density around
// each gives any placement (span_lift), as a share of their covered time.
double lift_of(const Span *ref, int32_t nref, const Span *trk, int32_t first, int32_t end, int64_t offset) noexcept {
    int64_t lift = 0, covered = 0;
    for (int32_t j = first; j < end; ++j) {
        lift += span_lift(ref, nref, trk[j], offset);
        covered += trk[j].hi - trk[j].lo;
    }
    return covered > 0 ? static_cast<double>(lift) / static_cast<double>(covered) : 0.0;
}

// What a stretch of its own needs (see align_segments.h), from the track's best quarter at the
// whole track's offset: kSplitMinSharePercent of the share the reference covers there, in
// permille of the stretch's judged covered time, and of the lift there.
struct Least {
    int64_t permille = kSplitLeastPermille;
    double lift = 0.0;
};
Least least_of(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t whole) noexcept {
    int64_t best = 0;
    double lift = 0.0;
    for (int32_t q = 0; q < 4; ++q) {
        const int32_t first = static_cast<int32_t>(int64_t{ntrk} * q / 4), end = static_cast<int32_t>(int64_t{ntrk} * (q + 1) / 4);
        const Share s = share_of(ref, nref, trk, first, end, whole);
        if (s.covered > 0) best = std::max(best, s.overlap * 1000 / s.covered);
        if (first < end) lift = std::max(lift, lift_of(ref, nref, trk, first, end, whole));
    }
    Least least;
    least.permille = std::max(kSplitLeastPermille, best * kSplitMinSharePercent / 100);
    least.lift = lift * static_cast<double>(kSplitMinSharePercent) / 100.0;
    return least;
}

// The runs as a list being pruned: each run's spans are [first, end).
struct Runs {
    const Span *ref;
    int32_t nref;
    const Span *trk;
    int32_t ntrk;
    GrowArray<SpanRun> &list;
    Least least;

    int32_t end(int32_t r) const noexcept { return r + 1 < list.count() ? list[r + 1].first : ntrk; }
    int64_t overlap(int32_t r, int64_t offset) const noexcept {
        int64_t total = 0;
        for (int32_t j = list[r].first; j < end(r); ++j) total += span_overlap(ref, nref, trk[j], offset);
        return total;
    }

    // Whether run r (of at least two) stands as a segment of its own.
    bool earns(int32_t r) const noexcept {
        const SpanRun &run = list[r];
        if (end(r) - run.first < kSplitMinSpans) return false;
        if (r > 0) {
            // Monotone: the run starts on the reference's clock after the last span of the run
            // before it starts there.
            const int64_t gap = trk[run.first].lo - trk[run.first - 1].lo;
            if (run.offset - list[r - 1].offset > gap) return false;
            // A segment begins where the reference has cues.
            const int64_t from = trk[run.first].lo - run.offset;
            if (from <= ref[0].lo || from >= ref[nref - 1].hi) return false;
        }
        const Share share = share_of(ref, nref, trk, run.first, end(r), run.offset);
        if (share.overlap * 1000 < share.covered * least.permille) return false;
        if (lift_of(ref, nref, trk, run.first, end(r), run.offset) < least.lift) return false;
        const int64_t own = overlap(r, run.offset);
        int64_t rival = 0;
        if (r > 0) rival = overlap(r, list[r - 1].offset);
        if (r + 1 < list.count()) rival = std::max(rival, overlap(r, list[r + 1].offset));
        return own - rival >= kSplitGainMs;
    }

    // Run r takes the offset of the neighbour that suits it better and joins it.
    void join(int32_t r) noexcept {
        const bool left = r > 0 && (r + 1 >= list.count() ||
                                    overlap(r, list[r - 1].offset) >= overlap(r, list[r + 1].offset));
        if (!left) list[r + 1].first = list[r].first;
        for (int32_t i = r; i + 1 < list.count(); ++i) list[i] = list[i + 1];
        list.truncate(list.count() - 1);
        // Neighbours that now share an offset are one run.
        int32_t kept = 0;
        for (int32_t i = 0; i < list.count(); ++i) {
            if (kept > 0 && list[kept - 1].offset == list[i].offset) continue;
            list[kept++] = list[i];
        }
        list.truncate(kept);
    }
};

}  // namespace

bool pieces_coverage(const Cue *cues, int32_t n, GrowArray<Span> &out) noexcept {
    out.reset();
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int64_t length = int64_t{cues[i].end_ms} - cues[i].start_ms;
        count += length > 0 && length <= kSplitLongSpanMs ? 1 : 0;
    }
    if (count == 0) return true;
    if (!out.reserve_exact(count)) return false;
    for (int32_t i = 0; i < n; ++i) {
        const int64_t length = int64_t{cues[i].end_ms} - cues[i].start_ms;
        if (length > 0 && length <= kSplitLongSpanMs) out.push(Span{cues[i].start_ms, cues[i].end_ms});
    }
    merge_spans(out);
    return true;
}

bool choose_segments(OffsetSearch &search, const Span *ref, int32_t nref, const Span *trk, int32_t ntrk,
                     int64_t whole, int64_t range, GrowArray<SpanRun> &runs) noexcept {
    runs.reset();
    if (ntrk == 0) return true;

    // Candidates: the whole track's offset, and each piece's best when it overlaps at least the
    // share a segment needs.
    int64_t cand[kMaxCandidates];
    int32_t k = 0;
    cand[k++] = whole;
    bool ok = true;
    // A piece's best need only be exact when it reaches the share; the candidates so far are
    // where its best most likely lies.
    CoarseBound coarse(int64_t{nref} + ntrk);
    const Least least = least_of(ref, nref, trk, ntrk, whole);
    for_each_piece(ntrk, [&](int32_t first, int32_t count) {
        OffsetBest best;
        const int64_t covered = share_of(ref, nref, trk, first, first + count, whole).covered;
        const int64_t share = (covered * least.permille + 999) / 1000;
        if (!coarse.find(search, ref, nref, trk + first, count, range, share, cand, k, &best)) {
            ok = false;
            return false;
        }
        bool known = false;
        for (int32_t c = 0; c < k; ++c) known = known || cand[c] == best.offset;
        if (!known && best.overlap * 1000 >= covered * least.permille) cand[k++] = best.offset;
        return k < kMaxCandidates;
    });
    if (!ok) return false;

    // switched[2j]: bit c when span j took offset c by leaving the best offset of span j - 1,
    // which was prev[2j]. A switch that would move the delay up by more than the distance
    // between the starts of spans j - 1 and j is not allowed: the map would run backwards
    // there. (Starts, not the gap between the spans: a cue that runs over the cut, a sign shown
    // through it, fills that gap.) Where the best is too near the new offset for that, the
    // switch may leave the best of the offsets above the best instead (switched[2j + 1], from
    // prev[2j + 1]): one a few milliseconds above the best, as good but for the jitter, must not
    // hide a break.
    const size_t rows = 2 * static_cast<size_t>(ntrk);
    std::unique_ptr<uint64_t, FreeDeleter> switched(static_cast<uint64_t *>(std::malloc(rows * sizeof(uint64_t))));
    std::unique_ptr<uint8_t, FreeDeleter> prev(static_cast<uint8_t *>(std::malloc(rows)));
    if (!switched || !prev) return false;

    // total[c]: the most the spans so far reach with the last at cand[c], each span weighed by
    // its overlap above the reference's density where it lands (span_lift), less the splits.
    int64_t total[kMaxCandidates];
    for (int32_t c = 0; c < k; ++c) total[c] = span_lift(ref, nref, trk[0], cand[c]);
    for (int32_t j = 1; j < ntrk; ++j) {
        // Ties keep the earlier candidate, so the whole track's offset wins them.
        int32_t m = 0;
        for (int32_t c = 1; c < k; ++c) m = total[c] > total[m] ? c : m;
        int32_t h = -1;
        for (int32_t c = 0; c < k; ++c)
            if (cand[c] > cand[m] && (h < 0 || total[c] > total[h])) h = c;
        prev.get()[2 * j] = static_cast<uint8_t>(m);
        prev.get()[2 * j + 1] = static_cast<uint8_t>(h < 0 ? m : h);
        const int64_t leave = total[m] - kSplitGainMs, gap = trk[j].lo - trk[j - 1].lo;
        const int64_t leave_h = h < 0 ? INT64_MIN : total[h] - kSplitGainMs;
        uint64_t row = 0, row_h = 0;
        for (int32_t c = 0; c < k; ++c) {
            const bool sw = leave > total[c] && cand[c] - cand[m] <= gap;
            const bool sw_h = !sw && h >= 0 && leave_h > total[c] && cand[c] - cand[h] <= gap;
            row |= sw ? uint64_t{1} << c : 0;
            row_h |= sw_h ? uint64_t{1} << c : 0;
            total[c] = (sw ? leave : (sw_h ? leave_h : total[c])) + span_lift(ref, nref, trk[j], cand[c]);
        }
        switched.get()[2 * j] = row;
        switched.get()[2 * j + 1] = row_h;
    }
    int32_t c = 0;
    for (int32_t i = 1; i < k; ++i) c = total[i] > total[c] ? i : c;

    // Walk back, noting where the offset changes (a switch always changes it, since staying
    // on the best offset costs nothing); the runs come out last first. Returns the offset
    // span j - 1 held, or -1 when span j kept its own.
    auto left_from = [&](int32_t j, int32_t cur) {
        for (const int32_t w : {0, 1})
            if (((switched.get()[2 * j + w] >> cur) & 1) != 0) return static_cast<int32_t>(prev.get()[2 * j + w]);
        return -1;
    };
    int32_t nruns = 1;
    for (int32_t j = ntrk - 1, cur = c; j >= 1; --j) {
        const int32_t from = left_from(j, cur);
        if (from >= 0) {
            cur = from;
            ++nruns;
        }
    }
    if (!runs.reserve_exact(nruns)) return false;
    int32_t cur = c;
    for (int32_t j = ntrk - 1; j >= 1; --j) {
        const int32_t from = left_from(j, cur);
        if (from >= 0) {
            runs.push(SpanRun{j, cand[cur]});
            cur = from;
        }
    }
    runs.push(SpanRun{0, cand[cur]});
    std::reverse(runs.begin(), runs.end());

    // Runs that do not earn their split join a neighbour, a few at a time (never two side by
    // side in one sweep, since joining changes the neighbour), until every run earns it.
    Runs pruned{ref, nref, trk, ntrk, runs, least};
    bool changed = true;
    while (changed && runs.count() > 1) {
        changed = false;
        for (int32_t r = 0; r < runs.count() && runs.count() > 1; ++r) {
            if (pruned.earns(r)) continue;
            pruned.join(r);
            changed = true;
            ++r;  // the neighbour just changed; the next sweep looks at it
        }
    }
    return true;
}

}  // namespace cuemgr
