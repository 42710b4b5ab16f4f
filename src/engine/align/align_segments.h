// The piecewise map: which offset each stretch of a track takes when it was cut differently
// from the reference (an ad break, a scene cut), chosen by a dynamic programme over the
// track's coverage spans.
#pragma once
#include <cstdint>

#include "engine/align/align_search.h"
#include "engine/tracks/memory.h"

namespace cuemgr {

// A run of consecutive track spans, from span `first` on, that takes one offset.
struct SpanRun {
    int32_t first;
    int64_t offset;
};

// The overlap a switch to another offset must buy, in milliseconds of cue time.
constexpr int64_t kSwitchPenaltyMs = 5000;

// Chooses an offset for every span of trk among the whole track's best offset `whole` and the
// best offsets of windows of the track, maximising the total overlap with ref less
// kSwitchPenaltyMs per change of offset. Writes the runs in order into `runs` (the first starts
// at span 0). Returns false when memory runs out.
bool choose_segments(OffsetSearch &search, const Span *ref, int32_t nref, const Span *trk, int32_t ntrk,
                     int64_t whole, int64_t range, GrowArray<SpanRun> &runs) noexcept;

}  // namespace cuemgr
