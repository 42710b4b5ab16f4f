// The lookup index of a finalised track: for the cue at a time, a table of the stretches where
// the answer holds, or (when that would be larger) the answer at every start and at the end of
// every cue that is an answer until it ends; for the active cues, a tree of the latest ends. Its results are exactly those of the window scan over the start-time order
// (lookup.cpp); when memory for a part cannot be had, that part is simply absent and the
// lookups fall back to the scan.
//
// Only cues that the lookups can report take part: a start of 0 or more and an end after the
// start. The index reads the cues' times where they are stored; `order` is the start-time
// order, or null when it is the identity (cues added in time order).
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/tracks/cue_lines.h"
#include "engine/tracks/memory.h"

namespace cuemgr {

// Whether from <= t < until, for from <= until, with one comparison: a lookup at a random time
// then takes one well-predicted branch where two would each go either way.
inline bool in_stretch(int32_t t, int64_t from, int64_t until) noexcept {
    return static_cast<uint64_t>(static_cast<int64_t>(t)) - static_cast<uint64_t>(from) <
           static_cast<uint64_t>(until) - static_cast<uint64_t>(from);
}

// The cue at position p of the start-time order.
inline int32_t cue_at_position(const int32_t *order, int32_t p) noexcept { return order != nullptr ? order[p] : p; }

// The end of a cue the lookups can report, or INT32_MIN for one they cannot (which then never
// counts as containing a time).
inline int32_t reportable_end(const Cue &cue) noexcept {
    return cue.start_ms >= 0 && cue.end_ms > cue.start_ms ? cue.end_ms : INT32_MIN;
}

// An exact-size block of values owned through free().
template <class T>
struct Block {
    std::unique_ptr<T, FreeDeleter> data;
    size_t size = 0;

    // Allocates `count` values (at least one); false (and empty) when the memory cannot be had.
    bool allocate(size_t count) noexcept {
        const size_t n = count == 0 ? 1 : count;
        data.reset(n > SIZE_MAX / sizeof(T) ? nullptr : static_cast<T *>(std::malloc(n * sizeof(T))));
        size = data ? count : 0;
        return static_cast<bool>(data);
    }
    T *get() const noexcept { return data.get(); }
    size_t bytes() const noexcept { return size * sizeof(T); }
};
using IntBlock = Block<int32_t>;

// The answers of the stretches in 16 bits each: a cue index as its distance from a base per
// block of kBlock stretches, -1 as kNone, the block's one far answer (such as a cue spanning
// the track, among the cues of the stretches around it) as kBlockFar, and any other answer too
// far from the base as kRun, kept in runs (the stretch where a run of such answers of one cue
// begins, and the cue). Decoding takes no branch but for kRun, which is rare.
class StretchAnswers {
public:
    static constexpr size_t kBlock = 64;
    static constexpr int16_t kNone = INT16_MIN;
    static constexpr int16_t kBlockFar = INT16_MIN + 1;
    static constexpr int16_t kRun = INT16_MIN + 2;

    [[gnu::always_inline]] int32_t get(size_t s) const noexcept {
        if (const int32_t *wide = wide_.get()) return wide[s];
        const int16_t code = codes_.get()[s];
        const int32_t *block = bases_.get() + 2 * (s / kBlock);
        // Masks rather than branches: at random times the code is as often -1 as a cue.
        const uint32_t none = 0u - static_cast<uint32_t>(code == kNone);
        const uint32_t block_far = 0u - static_cast<uint32_t>(code == kBlockFar);
        uint32_t answer = static_cast<uint32_t>(block[0] + code);
        answer |= none;
        answer = (answer & ~block_far) | (static_cast<uint32_t>(block[1]) & block_far);
        if (code == kRun) [[unlikely]] return far(s);
        return static_cast<int32_t>(answer);
    }

    // Encodes the answers one stretch after another, a block at a time (finish() settles the
    // last one); counts (and stores nothing) until allocate() made room for `stretches` answers
    // and `runs` runs, as a counting pass found.
    void put(int32_t answer) noexcept {
        if (int32_t *wide = wide_.get()) {
            wide[count_++] = answer;
            return;
        }
        pending_[pending_n_++] = answer;
        ++count_;
        if (pending_n_ == kBlock) flush();
    }
    void finish() noexcept {
        if (pending_n_ > 0) flush();
    }
    bool allocate(size_t stretches, size_t runs) noexcept;
    // Room for `stretches` answers of 32 bits each, stored as they are: for a table small
    // enough that decoding them is not worth its time.
    bool allocate_wide(size_t stretches) noexcept {
        if (!wide_.allocate(stretches)) return false;
        restart();
        return true;
    }
    void restart() noexcept {
        count_ = 0;
        runs_ = 0;
        far_ = -1;
        pending_n_ = 0;
    }
    size_t count() const noexcept { return count_; }
    size_t runs() const noexcept { return runs_; }
    size_t bytes() const noexcept {
        return wide_.bytes() + codes_.bytes() + bases_.bytes() + run_from_.bytes() + run_cue_.bytes();
    }

private:
    int32_t far(size_t s) const noexcept;
    // Encodes the pending block against the base that leaves the fewest answers far.
    void flush() noexcept;

    IntBlock wide_;
    Block<int16_t> codes_;
    IntBlock bases_;  // the base and the far answer of every block
    IntBlock run_from_;
    IntBlock run_cue_;
    size_t count_ = 0, runs_ = 0;
    int32_t far_ = -1;  // the cue of the last run
    // The answers of the block being encoded (last: only the build reads them).
    size_t pending_n_ = 0;
    int32_t pending_[kBlock];
};

class LookupIndex {
public:
    // Builds both parts for `n` cues sorted into `order`. A part whose memory cannot be had is
    // left out without a report. Cues must have their final scores.
    void build(const Cue *cues, const int32_t *order, int32_t n, const CueText &texts) noexcept;

    // Rebuilds the cue-at part after scores changed; drops it when memory runs out.
    void rebuild_rank(const Cue *cues, const int32_t *order, int32_t n, const CueText &texts) noexcept;

    // Drops the cue-at part, so that lookups scan until it is rebuilt.
    void drop_rank() noexcept;

    void reset() noexcept;

    bool has_rank() const noexcept { return has_rank_; }
    bool has_active() const noexcept { return has_active_; }
    // Whether the active part keeps the end of every position (else it reads the cues).
    bool has_ends() const noexcept { return end_at_.get() != nullptr; }

    // The highest-ranking reportable cue containing t, or -1. Requires has_rank(). A time in
    // the stretch of the last answer is answered from memory, one in the stretch after it by a
    // step; any other time is searched for.
    // The caller tests holds(t) first and takes remembered() when it does: the cues and the
    // order are then not even looked up.
    bool holds(int32_t t) const noexcept { return in_stretch(t, rank_from_, rank_until_); }
    int32_t remembered() const noexcept { return rank_answer_; }
    [[gnu::always_inline]] int32_t cue_at_searched(const Cue *cues, const int32_t *order, int32_t t) const noexcept {
        if (by_stretch_) return stretch_at_moved(t);
        return cue_at_moved(cues, order, t);
    }

    // The reportable cues containing t in start-time order, at most 256: a list owned by the
    // index, valid until its next call, whose length goes to *count. Requires has_active().
    const int32_t *active(const Cue *cues, const int32_t *order, int32_t t,
                          int32_t *count) const noexcept {
        if (!in_stretch(t, live_from_, live_until_)) settle(cues, order, t);
        *count = live_n_;
        return live_.get();
    }

    // The smallest start or end of a reportable cue after t, or INT64_MAX when there is none.
    // Requires has_active().
    int64_t next_change(const Cue *cues, const int32_t *order, int32_t t) const noexcept {
        if (!in_stretch(t, live_from_, live_until_)) settle(cues, order, t);
        return live_until_;
    }

    // Forgets the stretches the last answers came from, so that the next lookups search. Every
    // change of the cues' times, order or scores must be followed by this or by build().
    void forget() const noexcept;

    // Bytes held by the index.
    size_t bytes() const noexcept;

private:
    // Playback memory, changed by the lookups themselves. The cue-at part's answer holds from
    // rank_from_ up to rank_until_, at position rank_at_; all three are 0 when nothing is
    // remembered.
    mutable int64_t rank_from_ = 0;
    mutable int64_t rank_until_ = 0;
    mutable int32_t rank_answer_ = -1;
    mutable int32_t rank_at_ = 0;
    // For the table of stretches: the stretch remembered and where the next one ends.
    mutable size_t stretch_at_ = 0;
    mutable int64_t rank_next_until_ = 0;
    bool has_rank_ = false;
    // The cue-at part as a table (by_stretch_, chosen at the build by size, see rebuild_rank):
    // the boundaries where the answer changes, ascending, and the answer from each boundary up
    // to the next one (-1 after the last). Beside the playback memory, which a search reads
    // with it.
    bool by_stretch_ = false;
    size_t stretches_ = 0;
    IntBlock bounds_;
    StretchAnswers best_;

    // Positions per leaf of the tree: a leaf is scanned through the cues, which lie together,
    // so a few positions per leaf cost little and keep the tree small.
    static constexpr int32_t kBlock = 8;

    // First block at or after b whose largest end lies after t, or -1.
    int32_t next_block(int32_t b, int32_t t) const noexcept;

    // cue_at for a time outside the remembered stretch: a step to the next one, or a search;
    // from the answers per start and per end, or from the table of stretches.
    int32_t cue_at_moved(const Cue *cues, const int32_t *order, int32_t t) const noexcept;
    int32_t stretch_at_moved(int32_t t) const noexcept;
    // Remembers stretch `s` of the table: s = 0 before the first boundary, else the stretch
    // from boundary s - 1 up to boundary s (or without end after the last).
    void remember_stretch(size_t s) const noexcept;
    // A step to the stretch after the remembered one: false (nothing changed) when it cannot
    // be taken.
    bool step_rank(const Cue *cues, const int32_t *order) const noexcept;
    // Remembers the answer q at position p, holding from `from` on.
    void remember_rank(const Cue *cues, const int32_t *order, int32_t p, int32_t q, int64_t from) const noexcept;
    // Carries the remembered stretch over the next few starts that leave the answer as it is.
    void extend_rank(const Cue *cues, const int32_t *order) const noexcept;
    // Collects the active list at t and the next boundary after t, remembered from t on: by a
    // step from the remembered list when t lies just past it, else by a walk of the tree.
    void settle(const Cue *cues, const int32_t *order, int32_t t) const noexcept;
    // The step: false (nothing changed) when it cannot be taken.
    bool step_live(const Cue *cues, const int32_t *order, int32_t t) const noexcept;
    // Sets live_horizon_ from live_until_.
    void set_horizon() const noexcept;
    // The walk of settle() from block b, reading each position's end through end_of(p) (the
    // reportable end, or the cue's own end): fills the list, and sets *until, *min_end, *next
    // and *cut as settle() needs.
    template <class EndOf>
    int32_t walk_blocks(const Cue *cues, const int32_t *order, int32_t b, int32_t t, EndOf end_of,
                        int64_t *until, int64_t *min_end, int32_t *next, bool *cut) const noexcept;

    // Or the cue-at part as answers per start and per end. answer_at_: for every order
    // position, the answer at its cue's start once every cue starting then has started.
    // answer_after_: for every cue, the answer at its end (-1 when that is not needed: the cue
    // is never the answer just before it ends). Between two starts the answer changes only
    // where the answer ends, to the answer after it, so these two give the answer at any time.
    IntBlock answer_at_;
    IntBlock answer_after_;

    // Active part: a complete binary tree holding the largest reportable end of every block of
    // positions (leaves) and of every subtree; and, when the cue-at part is small enough that
    // the index stays within the size a table of stretches may take, the reportable end at
    // every position (end_at_, else empty), which a walk reads sixteen to a cache line rather
    // than four from the cues.
    IntBlock tree_;
    IntBlock end_at_;
    int32_t leaves_ = 0;  // a power of two, at least the number of blocks
    int32_t blocks_ = 0;
    int32_t n_ = 0;
    bool has_active_ = false;

    // The active list at every time from live_from_ up to live_until_, the next boundary of any
    // reportable cue (both 0 when nothing is remembered). live_ has room for the most cues that
    // contain any one time, or 256 when more do (at least one entry).
    // live_next_ is the first order position whose
    // cue is reportable and starts after live_from_; live_cut_ tells that containing cues were
    // left out for want of room, so that no step can be taken from the list.
    mutable int64_t live_from_ = 0;
    mutable int64_t live_until_ = 0;
    mutable int32_t live_n_ = 0;
    mutable int32_t live_next_ = 0;
    // The earliest end of a cue containing live_from_, listed or cut.
    mutable int64_t live_min_end_ = INT64_MAX;
    // The time from which no step is tried: a time far past the list goes to the tree
    // without reading any cue first.
    mutable int64_t live_horizon_ = 0;
    mutable bool live_cut_ = false;
    IntBlock live_;
};

// Inline, as cue_at is: a time at random costs the search it always cost, and no call more.
[[gnu::always_inline]] inline void LookupIndex::remember_stretch(size_t s) const noexcept {
    const int32_t *bounds = bounds_.get();
    stretch_at_ = s;
    rank_from_ = s == 0 ? INT64_MIN : bounds[s - 1];
    rank_until_ = s < stretches_ ? bounds[s] : INT64_MAX;
    // Read now, beside the end just read, so that a step needs no memory of its own.
    rank_next_until_ = s + 1 < stretches_ ? bounds[s + 1] : INT64_MAX;
    rank_answer_ = s == 0 ? -1 : best_.get(s - 1);
}

[[gnu::always_inline]] inline int32_t LookupIndex::stretch_at_moved(int32_t t) const noexcept {
    const size_t m = stretches_;
    if (m == 0) return -1;
    // Just past the remembered stretch: the next one, when t lies before its end.
    if (in_stretch(t, rank_until_, rank_next_until_)) {
        remember_stretch(stretch_at_ + 1);
        return rank_answer_;
    }
    // Branch-free search for the last boundary at or before t; both halves' next probes are
    // fetched ahead so that a large index costs one memory wait per level.
    const int32_t *bounds = bounds_.get();
    const int32_t *base = bounds;
    size_t len = m;
    while (len > 1) {
        const size_t half = len / 2;
        __builtin_prefetch(base + half / 2);
        __builtin_prefetch(base + half + half / 2);
        base = base[half] <= t ? base + half : base;
        len -= half;
    }
    remember_stretch(*base > t ? 0 : static_cast<size_t>(base - bounds) + 1);
    return rank_answer_;
}

}  // namespace cuemgr
