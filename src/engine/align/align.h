// The alignment of a track to a reference, as kept in the track's slot: a constant offset, a
// rate and a list of segments, each with its own offset, with the overlap scores before and
// after and the verdict on whether the two tracks match at all; and the mapping of a track
// time through it, shared by the score and by applying the result.
#pragma once
#include <climits>
#include <cstdint>

#include "cuemgr/cuemgr.h"
#include "engine/align/align_search.h"
#include "engine/tracks/memory.h"

namespace cuemgr {

struct TrackHandle;
struct Span;

// One piece of the map: from from_ms on the reference's clock on (up to the next segment), the
// time to ask on the track's clock is t * rate + delay_ms. track_from is where the piece begins
// on the track's own clock, which decides the segment of each cue when the map is applied.
struct AlignSegment {
    int32_t from_ms;
    int32_t delay_ms;
    int64_t track_from;
};

// A stretch of the track, on its own clock, that fits no better than chance where the map puts
// it, and the delay it fits best at.
struct AlignDoubt {
    int32_t from_ms;
    int32_t to_ms;
    int32_t delay_ms;
};

struct AlignResult {
    int32_t offset_ms = 0;  // the best constant offset at rate 1
    int32_t rate_num = 1;
    int32_t rate_den = 1;
    double rate = 0.0;
    double score_before = 0.0;
    double score_after = 0.0;
    int32_t matched = 0;      // 1 when the map is right for the track as a whole (see cuemgr.h)
    double confidence = 0.0;  // 0..1
    int32_t reason = CUEMGR_ALIGN_NO_RESULT;  // why (a cuemgr_align_reason)
    // Empty when the track holds no result; otherwise the first segment starts at the track's
    // first cue, mapped.
    GrowArray<AlignSegment> segments;
    GrowArray<AlignDoubt> doubts;  // the stretches in doubt, with reason CUEMGR_ALIGN_IN_DOUBT
};

// The segment whose stretch of the track holds track time t: the last one beginning at or
// before it (the first also takes everything before it). The result has a segment.
inline int32_t segment_holding(const AlignResult &a, int64_t t) noexcept {
    int32_t lo = 0, hi = a.segments.count() - 1;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo + 1) / 2;
        if (a.segments[mid].track_from <= t) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

// v clamped to the 32-bit range.
inline int32_t clamp32(int64_t v) noexcept {
    return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v));
}

// Track time t of segment `seg` on the reference's clock: (t - delay) / rate, rounded to the
// millisecond (halves up) and clamped to the 32-bit range.
inline int32_t to_reference(const AlignResult &a, int32_t seg, int32_t t) noexcept {
    return clamp32(mul_ratio(int64_t{t} - a.segments[seg].delay_ms, a.rate_den, a.rate_num));
}

// Aligns `trk` (finalised) to a reference given as its coverage: sorted, disjoint spans
// (touching allowed), nref >= 1. The offsets are searched in [-range, range]. Returns 0, or the
// status with its message: 5 "empty" when the track has no cue of positive duration, 6 "oom".
int32_t align_to_coverage(const TrackHandle &trk, const Span *ref, int32_t nref, int32_t options,
                          int64_t range, AlignResult *out, const char **message) noexcept;

// Computes the alignment of `trk` to `ref` (both finalised, distinct) into *out: the
// reference's coverage, then align_to_coverage. Returns 0, or the status with its message:
// 5 "empty" when either track has no cue of positive duration, 6 "oom".
int32_t align_tracks(const TrackHandle &trk, const TrackHandle &ref, int32_t options, int64_t range,
                     AlignResult *out, const char **message) noexcept;

}  // namespace cuemgr
