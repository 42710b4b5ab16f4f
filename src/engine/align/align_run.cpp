// Aligning a track to a reference: the best constant offset, the best rate among the common
// framerate ratios and the piecewise map, from the coverage of both tracks.
#include <algorithm>
#include <climits>

#include "engine/align/align.h"
#include "engine/align/align_search.h"
#include "engine/align/align_segments.h"
#include "engine/tracks/state.h"

namespace cuemgr {
namespace {

// The reference's spans on the track's clock for a rate: each end scaled and rounded. Scaling
// keeps the order; a span that rounds to nothing is left out.
bool scale_spans(const Span *ref, int32_t nref, Ratio r, GrowArray<Span> &out) noexcept {
    out.reset();
    if (nref > 0 && !out.reserve_exact(nref)) return false;
    for (int32_t i = 0; i < nref; ++i) {
        const Span &s = ref[i];
        const Span t{mul_ratio(s.lo, r.num, r.den), mul_ratio(s.hi, r.num, r.den)};
        if (t.hi > t.lo) out.push(Span{t});
    }
    return true;
}

int32_t clamp32(int64_t v) noexcept {
    return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v));
}

}  // namespace

int32_t align_tracks(const TrackHandle &trk, const TrackHandle &ref, int32_t options, int64_t range,
                     AlignResult *out, const char **message) noexcept {
    *message = "oom";
    GrowArray<Span> a0;
    if (!cue_coverage(ref.cues.data(), ref.cue_count(), a0)) return CUEMGR_NO_MEMORY;
    if (a0.count() == 0) {
        *message = "empty";
        return CUEMGR_BAD_STATE;
    }
    return align_to_coverage(trk, a0.data(), a0.count(), options, range, out, message);
}

int32_t align_to_coverage(const TrackHandle &trk, const Span *a0, int32_t na0, int32_t options, int64_t range,
                          AlignResult *out, const char **message) noexcept {
    *message = "oom";
    GrowArray<Span> b;
    if (!cue_coverage(trk.cues.data(), trk.cue_count(), b)) return CUEMGR_NO_MEMORY;
    if (b.count() == 0) {
        *message = "empty";
        return CUEMGR_BAD_STATE;
    }
    OffsetSearch search;
    if (!search.init()) return CUEMGR_NO_MEMORY;
    const int64_t length = covered_length(b.data(), b.count());

    // Rate 1 first: its offset is the constant one a host can set as the track's delay.
    OffsetBest plain;
    if (!search.find(a0, na0, b.data(), b.count(), range, 0, &plain)) return CUEMGR_NO_MEMORY;
    int32_t chosen = 0;
    OffsetBest at_rate = plain;
    GrowArray<Span> scaled;
    if (options & CUEMGR_ALIGN_RATE) {
        // Another rate must beat rate 1 by a twentieth of the track's cue time: a small drift
        // over a short track is not worth a rate. A rate's search need not be exact below what
        // it must beat, which spares walking the flat overlap of the wrong rates.
        for (int32_t r = 1; r < kRateCount; ++r) {
            if (!scale_spans(a0, na0, kRates[r], scaled)) return CUEMGR_NO_MEMORY;
            const int64_t floor = std::max(plain.overlap + length / 20 + 1, at_rate.overlap + 1);
            OffsetBest found;
            if (!search.find(scaled.data(), scaled.count(), b.data(), b.count(), range, floor, &found))
                return CUEMGR_NO_MEMORY;
            if (found.overlap >= floor) {
                chosen = r;
                at_rate = found;
            }
        }
    }
    const Ratio rate = kRates[chosen];
    if (!scale_spans(a0, na0, rate, scaled)) return CUEMGR_NO_MEMORY;

    GrowArray<SpanRun> runs;
    if (options & CUEMGR_ALIGN_SEGMENTS) {
        if (!choose_segments(search, scaled.data(), scaled.count(), b.data(), b.count(), at_rate.offset,
                             range, runs))
            return CUEMGR_NO_MEMORY;
    } else {
        if (!runs.reserve_exact(1)) return CUEMGR_NO_MEMORY;
        runs.push(SpanRun{0, at_rate.offset});
    }

    // The segments on the reference's clock: the first from the reference's first cue, each
    // later one from where its first span lands. A run that would not start after the one
    // before it (the track repeating a stretch) joins that one, as does a run with the same
    // offset, so that the starts strictly increase.
    AlignResult result;
    if (!result.segments.reserve_exact(runs.count())) return CUEMGR_NO_MEMORY;
    for (const SpanRun &run : runs) {
        if (result.segments.count() == 0) {
            result.segments.push(AlignSegment{clamp32(a0[0].lo), static_cast<int32_t>(run.offset), INT64_MIN});
            continue;
        }
        const int64_t start = b[run.first].lo;
        const int32_t from = clamp32(mul_ratio(start - run.offset, rate.den, rate.num));
        const AlignSegment &last = result.segments[result.segments.count() - 1];
        if (from <= last.from_ms || run.offset == last.delay_ms) continue;
        result.segments.push(AlignSegment{from, static_cast<int32_t>(run.offset), start});
    }

    // The overlap after alignment, each span moved by the offset of its segment.
    int64_t after = 0;
    int32_t seg = 0;
    for (int32_t j = 0; j < b.count(); ++j) {
        while (seg + 1 < result.segments.count() && result.segments[seg + 1].track_from <= b[j].lo) ++seg;
        const int64_t d = result.segments[seg].delay_ms;
        after += overlap_one(scaled.data(), scaled.count(), b[j].lo - d, b[j].hi - d);
    }
    const int64_t before = overlap_at(a0, na0, b.data(), b.count(), 0);

    result.offset_ms = static_cast<int32_t>(plain.offset);
    result.rate_num = rate.num;
    result.rate_den = rate.den;
    result.rate = exact_ratio(static_cast<uint64_t>(rate.num), static_cast<uint64_t>(rate.den));
    result.score_before = exact_ratio(static_cast<uint64_t>(before), static_cast<uint64_t>(length));
    result.score_after = exact_ratio(static_cast<uint64_t>(after), static_cast<uint64_t>(length));
    *out = std::move(result);
    *message = nullptr;
    return CUEMGR_OK;
}

}  // namespace cuemgr
