// Aligning a track to a reference: the best constant offset, the best rate among the common
// framerate ratios and the piecewise map, from the coverage of both tracks; the choice among
// them by the score of the times as they would be applied; and the verdict on the match.
#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/align/align.h"
#include "engine/align/align_coarse.h"
#include "engine/align/align_search.h"
#include "engine/align/align_segments.h"
#include "engine/align/align_verdict.h"
#include "engine/tracks/state.h"

namespace cuemgr {
namespace {

// The reference's spans on the track's clock for a rate: each end scaled and rounded. Scaling
// keeps the order; a span that rounds to nothing is left out.
bool scale_spans(const Span *ref, int32_t nref, Ratio r, GrowArray<Span> &out) noexcept {
    out.reset();
    if (!out.reserve_exact(nref)) return false;
    for (int32_t i = 0; i < nref; ++i) {
        const Span t{mul_ratio(ref[i].lo, r.num, r.den), mul_ratio(ref[i].hi, r.num, r.den)};
        if (t.hi > t.lo) out.push(Span{t});
    }
    return true;
}

// A result at rate r made of the runs (offsets on the track's clock, runs over the spans of
// trk). Each segment holds from its first cue's start on the reference's clock (the first
// segment from the track's first cue's, also over whatever comes before it); a later run whose
// start there would not come after the segment before it joins that one.
bool build(const Span *trk, Ratio r, const SpanRun *runs, int32_t nruns, AlignResult &out) noexcept {
    out = AlignResult{};
    if (!out.segments.reserve_exact(nruns)) return false;
    out.rate_num = r.num;
    out.rate_den = r.den;
    out.rate = exact_ratio(static_cast<uint64_t>(r.num), static_cast<uint64_t>(r.den));
    for (int32_t i = 0; i < nruns; ++i) {
        const int32_t delay = clamp32(runs[i].offset);
        const int64_t start = trk[runs[i].first].lo;
        const int32_t from = clamp32(mul_ratio(start - runs[i].offset, r.den, r.num));
        if (i == 0) {
            out.segments.push(AlignSegment{from, delay, INT64_MIN});
            continue;
        }
        const AlignSegment &last = out.segments[out.segments.count() - 1];
        if (from <= last.from_ms || delay == last.delay_ms) continue;
        out.segments.push(AlignSegment{from, delay, start});
    }
    return true;
}

// The share of the track's covered time that the reference covers once the result is applied
// to the track's cues, mapped exactly as cuemgr_apply_alignment maps them. `mapped` is room
// for the track's cues.
double applied_score(const TrackHandle &trk, const Span *ref, int32_t nref, const AlignResult &a,
                     GrowArray<Span> &mapped) noexcept {
    mapped.truncate(0);
    for (int32_t i = 0; i < trk.cue_count(); ++i) {
        const Cue &cue = trk.cues[i];
        const int32_t seg = segment_holding(a, cue.start_ms);
        const int32_t s = to_reference(a, seg, cue.start_ms), e = to_reference(a, seg, cue.end_ms);
        if (e > s) mapped.push(Span{s, e});
    }
    merge_spans(mapped);
    const int64_t length = covered_length(mapped.data(), mapped.count());
    if (length == 0) return 0.0;
    const int64_t common = overlap_at(ref, nref, mapped.data(), mapped.count(), 0);
    return exact_ratio(static_cast<uint64_t>(common), static_cast<uint64_t>(length));
}

}  // namespace

int32_t align_to_coverage(const TrackHandle &trk, const Span *ref, int32_t nref, int32_t options,
                          int64_t range, AlignResult *out, const char **message) noexcept {
    *message = "oom";
    GrowArray<Span> b;
    if (!cue_coverage(trk.cues.data(), trk.cue_count(), b)) return CUEMGR_NO_MEMORY;
    if (nref <= 0 || b.count() == 0) {
        *message = "empty";
        return CUEMGR_BAD_STATE;
    }
    OffsetSearch search;
    if (!search.init()) return CUEMGR_NO_MEMORY;
    const int64_t length = covered_length(b.data(), b.count());

    // Rate 1 first: its offset is the constant one a host can set as the track's delay.
    OffsetBest plain;
    if (!search.find(ref, nref, b.data(), b.count(), range, 0, &plain, true)) return CUEMGR_NO_MEMORY;
    int32_t chosen = 0;
    OffsetBest at_rate = plain;
    GrowArray<Span> scaled;
    if (options & CUEMGR_ALIGN_RATE) {
        // Another rate must beat rate 1 by a twentieth of the track's cue time: a small drift
        // over a short track is not worth a rate. A rate's search need not be exact below what
        // it must beat, which spares walking the flat overlap of the wrong rates; and a rate
        // whose coverage could not reach it even at full overlap, or whose coarse bound (see
        // CoarseBound) stays below it at every offset, is not searched at all.
        CoarseBound coarse(int64_t{nref} + b.count());
        for (int32_t r = 1; r < kRateCount; ++r) {
            const int64_t floor = std::max(plain.overlap + length / 20 + 1, at_rate.overlap + 1);
            if (floor > length) break;
            if (!scale_spans(ref, nref, kRates[r], scaled)) return CUEMGR_NO_MEMORY;
            if (floor > covered_length(scaled.data(), scaled.count())) continue;
            int64_t bound = 0;
            if (!coarse.peak(scaled.data(), scaled.count(), b.data(), b.count(), range, &bound))
                return CUEMGR_NO_MEMORY;
            if (bound < floor) continue;
            OffsetBest found;
            if (!search.find(scaled.data(), scaled.count(), b.data(), b.count(), range, floor, &found, true))
                return CUEMGR_NO_MEMORY;
            if (found.overlap >= floor) {
                chosen = r;
                at_rate = found;
            }
        }
    }
    const Ratio rate = kRates[chosen];
    if (!scale_spans(ref, nref, rate, scaled)) return CUEMGR_NO_MEMORY;

    GrowArray<Span> mapped;
    if (!mapped.reserve_exact(trk.cue_count())) return CUEMGR_NO_MEMORY;
    // The offset alone, then the rate alone; each later one is kept only when its applied
    // score is at least as good, so the result is never worse than the simpler ones.
    AlignResult best, other;
    const SpanRun plain_run{0, plain.offset}, rate_run{0, at_rate.offset};
    if (!build(b.data(), kRates[0], &plain_run, 1, best)) return CUEMGR_NO_MEMORY;
    best.score_after = applied_score(trk, ref, nref, best, mapped);
    if (chosen != 0) {
        if (!build(b.data(), rate, &rate_run, 1, other)) return CUEMGR_NO_MEMORY;
        other.score_after = applied_score(trk, ref, nref, other, mapped);
        if (other.score_after >= best.score_after) best = std::move(other);
    }
    // Pieces are searched only when the offset alone stands above chance (Chance::worth_pieces):
    // tracks of different films are not cut up into pieces that each fit a little. No split
    // can pay either when the constant offset leaves less overlap to gain than a split costs.
    const Chance at_chance = chance_of(scaled.data(), scaled.count(), b.data(), b.count(), range, at_rate);
    const Fit offset_fit = fit_at(scaled.data(), scaled.count(), b.data(), 0, b.count(), at_rate.offset);
    const bool above = at_chance.worth_pieces(offset_fit);
    const int64_t most = std::min(length, covered_length(scaled.data(), scaled.count()));
    if ((options & CUEMGR_ALIGN_SEGMENTS) && above && at_rate.overlap + kSplitGainMs <= most) {
        GrowArray<SpanRun> runs;
        GrowArray<Span> short_cues;
        if (!pieces_coverage(trk.cues.data(), trk.cue_count(), short_cues)) return CUEMGR_NO_MEMORY;
        const GrowArray<Span> &pieces = short_cues.count() > 0 ? short_cues : b;
        if (!choose_segments(search, scaled.data(), scaled.count(), pieces.data(), pieces.count(), at_rate.offset,
                             range, runs))
            return CUEMGR_NO_MEMORY;
        if (runs.count() > 1) {
            if (!build(pieces.data(), rate, runs.data(), runs.count(), other)) return CUEMGR_NO_MEMORY;
            other.score_after = applied_score(trk, ref, nref, other, mapped);
            if (other.segments.count() > 1 && other.score_after >= best.score_after) best = std::move(other);
        }
    }
    // The verdict on the result kept, at its rate, without the searches' tables beside its own.
    search.release();
    mapped.reset();
    const bool at_one = best.rate_num == 1 && best.rate_den == 1;
    if (at_one && chosen != 0 && !scale_spans(ref, nref, kRates[0], scaled)) return CUEMGR_NO_MEMORY;
    const Chance chance =
        at_one && chosen != 0 ? chance_of(scaled.data(), scaled.count(), b.data(), b.count(), range, plain) : at_chance;
    if (!judge_result(search, scaled.data(), scaled.count(), b.data(), b.count(), range, chance, best))
        return CUEMGR_NO_MEMORY;

    const int64_t before = overlap_at(ref, nref, b.data(), b.count(), 0);
    best.offset_ms = clamp32(plain.offset);
    best.score_before = exact_ratio(static_cast<uint64_t>(before), static_cast<uint64_t>(length));
    *out = std::move(best);
    *message = nullptr;
    return CUEMGR_OK;
}

int32_t align_tracks(const TrackHandle &trk, const TrackHandle &ref, int32_t options, int64_t range,
                     AlignResult *out, const char **message) noexcept {
    *message = "oom";
    GrowArray<Span> a;
    if (!cue_coverage(ref.cues.data(), ref.cue_count(), a)) return CUEMGR_NO_MEMORY;
    if (a.count() == 0) {
        *message = "empty";
        return CUEMGR_BAD_STATE;
    }
    return align_to_coverage(trk, a.data(), a.count(), options, range, out, message);
}

}  // namespace cuemgr
