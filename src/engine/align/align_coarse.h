// A cheap upper bound on the overlap of two coverages over a range of offsets, from both
// rounded outwards to a grid of cells: it proves that a search cannot reach what it must beat
// before the exact search sums every slope change of every pair of spans.
#pragma once
#include <algorithm>
#include <cstdint>

#include "engine/align/align_search.h"
#include "engine/tracks/memory.h"

namespace cuemgr {

// Each span grows to the grid cells it meets, so the rounded coverages hold the true ones and
// overlap at least as much at every offset. Made of whole cells, their overlap is linear
// between offsets that are multiples of the cell, where it is a count of cells, summed from
// the pairs of rounded runs: fewer than the pairs of spans (neighbouring spans merge) and
// cheaper to sum (four counts per pair into a table of one entry per cell of offsets). The
// cell is 256 ms, wider when the range is so wide that the table would pass two entries per
// span of the alignment; so the memory is bounded in the spans, whatever the range.
class CoarseBound {
public:
    // For an alignment of `spans` spans in all (a piece of a track searched alone uses the
    // whole alignment's cell).
    explicit CoarseBound(int64_t spans) noexcept : most_(std::max<int64_t>(1024, 2 * spans)) {}

    // An upper bound on the overlap of ref moved by d with trk over every d in [-range, range]
    // (both sorted and disjoint, non-empty). False when memory runs out.
    bool peak(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t range, int64_t *out) noexcept;

    // The best offset as search.find(ref, trk, range, floor) finds it (without the chance
    // level), searching exactly only where the coarse bound reaches the overlap at the best of
    // the `hints` (offsets likely near the optimum) or the floor, when those places are few;
    // elsewhere the overlap is below both, so the optimum is the same. With a `centre`, the
    // offsets searched are [centre - range, centre + range] (among equal overlaps the one
    // nearest the centre is not sought then: only the overlap is the same as the search's of
    // the track moved by -centre). False when memory runs out.
    bool find(OffsetSearch &search, const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t range,
              int64_t floor, const int64_t *hints, int32_t nhints, OffsetBest *best, int64_t centre = 0) noexcept;

    // Frees the tables (the next call makes them again): a search that follows does not hold
    // them beside its own.
    void release() noexcept;

private:
    // The coarse overlap in cells at every multiple k of the cell from kmin to kmax (the cells
    // of offsets that cover [from, to]), into values_ (k - kmin); sets cell_ and kmin_.
    bool table(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t from, int64_t to) noexcept;

    // The full search over [centre - range, centre + range], the tables freed first; away from
    // the centre 0 of the track moved by -centre (made for it and freed after).
    bool full(OffsetSearch &search, const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t range,
              int64_t floor, int64_t centre, OffsetBest *best) noexcept;

    // The exact best over [from, to] into (*value, *d) where it beats them; sets full_ instead
    // when the cells hold more slope changes than most_.
    bool walk(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t from, int64_t to,
              int64_t *value, int64_t *d) noexcept;

    struct Change {
        int64_t at;
        int64_t weight;
    };
    GrowArray<Span> ref_runs_, trk_runs_, moved_;
    GrowArray<int64_t> values_;
    GrowArray<Change> changes_;
    int64_t most_;
    bool full_ = false;
    int64_t cell_ = 0, kmin_ = 0;
};

}  // namespace cuemgr
