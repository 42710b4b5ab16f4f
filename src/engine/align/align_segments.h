// The piecewise map: which offset each stretch of a track takes when it was cut differently
// from the reference (an ad break, a scene cut), chosen by a dynamic programme over the
// track's coverage spans and then held to the rules a real cut obeys.
#pragma once
#include <cstdint>

#include "engine/align/align_search.h"
#include "engine/tracks/memory.h"

namespace cuemgr {

struct Cue;

// A run of consecutive track spans, from span `first` on, that takes one offset.
struct SpanRun {
    int32_t first;
    int64_t offset;
};

// What a split must buy: the overlap its stretch gains at its own offset over the better of
// its neighbours' offsets, in milliseconds of cue time.
constexpr int64_t kSplitGainMs = 5000;
// The least a stretch of its own must hold: coverage spans, and the share (in percent) of its
// covered time that the reference covers at its offset, relative to the share the reference
// covers where the whole track's offset fits best (its best quarter): a reference that holds
// only part of the speech (quiet speech found at a low recall) covers a true stretch as little
// as the rest. Never less than kSplitLeastPermille of the covered time. Spans longer than
// kSplitLongSpanMs (a "[music]" cue, a song over a break) count for neither: the reference need
// not cover them.
constexpr int32_t kSplitMinSpans = 8;
constexpr int64_t kSplitMinSharePercent = 50;
constexpr int64_t kSplitLeastPermille = 100;
constexpr int64_t kSplitLongSpanMs = 10000;
// The map weighs a span's overlap at an offset less what the reference's density within
// kSplitDensityMs either side of where it lands gives a span of its length there: a stretch
// the reference covers from end to end (one long monologue, found as speech throughout, whose
// own long cue is left out of the map's coverage) fits any short cues placed on it, and is no
// evidence for their offset.
constexpr int64_t kSplitDensityMs = 30000;

// The coverage the map is searched on: the cues that last (end > start) and no longer than
// kSplitLongSpanMs, merged; a long cue over a break would otherwise join the cues on both
// sides into one stretch, which takes one delay. Empty when every lasting cue is long. False
// when memory runs out.
bool pieces_coverage(const Cue *cues, int32_t n, GrowArray<Span> &out) noexcept;

// Chooses an offset for every span of trk among the whole track's best offset `whole` and the
// best offsets of windows of the track, maximising the total overlap with ref above the
// reference's density where each span lands (see kSplitDensityMs) less kSplitGainMs per change
// of offset, such that the map stays monotone (a stretch never starts on the reference's clock
// before the last span of the stretch before it). The runs that do not earn their split then
// join a neighbour: fewer than kSplitMinSpans spans, less of their covered time overlapped
// than the share above, less overlap above that density (a share of their covered time) than
// kSplitMinSharePercent of what the track's best quarter has at `whole`, a gain below
// kSplitGainMs over a neighbour's offset, or a start outside the reference's cues. Writes the runs in order into
// `runs` (the first starts at span 0). Returns false when memory runs out.
bool choose_segments(OffsetSearch &search, const Span *ref, int32_t nref, const Span *trk, int32_t ntrk,
                     int64_t whole, int64_t range, GrowArray<SpanRun> &runs) noexcept;

}  // namespace cuemgr
