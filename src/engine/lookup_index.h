// The lookup index of a finalised track: precomputed answers for the cue at a time and a tree
// for the active cues, built beside the start-time order. Its results are exactly those of the
// window scan over `order` (lookup.cpp); when memory for a part cannot be had, that part is
// simply absent and the lookups fall back to the scan.
//
// Only cues that the lookups can report take part: a start of 0 or more and an end after the
// start.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/memory.h"

namespace cuemgr {

struct Cue;

// An exact-size block of 32-bit values owned through free().
struct IntBlock {
    std::unique_ptr<int32_t, FreeDeleter> data;
    size_t size = 0;

    // Allocates `count` values; false (and empty) when the memory cannot be had.
    bool allocate(size_t count) noexcept;
    // Gives back the unused tail after the first `count` values; keeps the block if that fails.
    void shrink(size_t count) noexcept;
    int32_t *get() const noexcept { return data.get(); }
};

class LookupIndex {
public:
    // Builds both parts for `n` cues sorted into `order`. A part whose memory cannot be had is
    // left out without a report. Cues must have their final scores and seq equal to their index.
    void build(const Cue *cues, const int32_t *order, int32_t n) noexcept;

    // Rebuilds the cue-at part after scores changed; drops it when memory runs out.
    void rebuild_rank(const Cue *cues, const int32_t *order, int32_t n) noexcept;

    // Drops the cue-at part, so that lookups scan until it is rebuilt.
    void drop_rank() noexcept;

    void reset() noexcept;

    bool has_rank() const noexcept { return has_rank_; }
    bool has_active() const noexcept { return has_active_; }

    // The highest-ranking reportable cue containing t, or -1. Requires has_rank().
    int32_t cue_at(int32_t t) const noexcept {
        const int32_t m = static_cast<int32_t>(stretches_);
        if (m == 0) return -1;
        // Branch-free search for the last boundary at or before t; both halves' next probes
        // are fetched ahead so that a large index costs one memory wait per level.
        const int32_t *bounds = bounds_.get();
        const int32_t *base = bounds;
        size_t len = stretches_;
        while (len > 1) {
            const size_t half = len / 2;
            __builtin_prefetch(base + half / 2);
            __builtin_prefetch(base + half + half / 2);
            base = base[half] <= t ? base + half : base;
            len -= half;
        }
        if (*base > t) return -1;
        return best_.get()[base - bounds];
    }

    // Appends to out (holding *count entries, at most `cap`) the reportable cues containing t
    // in start-time order, up to `cap`. Requires has_active().
    void active(const Cue *cues, const int32_t *order, int32_t t, int32_t *out, int32_t *count,
                int32_t cap) const noexcept;

    // Bytes held by the index.
    size_t bytes() const noexcept;

private:
    // First block at or after b whose largest end lies after t, or -1.
    int32_t next_block(int32_t b, int32_t t) const noexcept;

    // Cue-at part: the boundaries where the answer changes, ascending, and the answer from each
    // boundary up to the next one (-1 after the last).
    IntBlock bounds_;
    IntBlock best_;
    size_t stretches_ = 0;
    bool has_rank_ = false;

    // Active part: the end of the cue at every order position (INT32_MIN for a cue that cannot
    // be reported, so that it never counts as containing a time), and a complete binary tree
    // holding the largest end of every block of positions (leaves) and of every subtree.
    IntBlock end_at_;
    IntBlock tree_;
    int32_t leaves_ = 0;  // a power of two, at least the number of blocks
    int32_t blocks_ = 0;
    int32_t n_ = 0;
    bool has_active_ = false;
};

}  // namespace cuemgr
