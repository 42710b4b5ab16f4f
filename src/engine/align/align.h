// The alignment of a track to a reference track, as kept in the track's slot: a constant
// offset, a rate and a list of segments, each with its own offset, with the overlap scores
// before and after.
#pragma once
#include <cstdint>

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

struct AlignResult {
    int32_t offset_ms = 0;  // the best constant offset at rate 1
    int32_t rate_num = 1;
    int32_t rate_den = 1;
    double rate = 0.0;
    double score_before = 0.0;
    double score_after = 0.0;
    // Empty when the track holds no result; otherwise the first segment starts at the
    // reference's first cue.
    GrowArray<AlignSegment> segments;
};

// Computes the alignment of `trk` to `ref` (both finalised, distinct) into *out. The offsets are
// searched in [-range, range]. Returns 0, or the status with its message: 5 "empty" when either
// track has no cue of positive duration, 6 "oom".
int32_t align_tracks(const TrackHandle &trk, const TrackHandle &ref, int32_t options, int64_t range,
                     AlignResult *out, const char **message) noexcept;

// Aligns `trk` (finalised) to a reference given as its coverage: sorted, disjoint spans
// (touching allowed), nref >= 1. Same options, range, result and status codes as
// align_tracks (which computes the reference track's coverage and calls this).
int32_t align_to_coverage(const TrackHandle &trk, const Span *ref, int32_t nref, int32_t options,
                          int64_t range, AlignResult *out, const char **message) noexcept;

}  // namespace cuemgr
