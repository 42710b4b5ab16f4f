// Playback memory of the lookup index. A player asks for a time just after the last one, frame
// after frame, and the answer changes only at cue boundaries: each part of the index keeps the
// stretch of times its last answer holds for, so that such a time costs two comparisons. A
// time past the stretch steps to the next one; any other time is searched for as before.
#include <algorithm>
#include <climits>

#include "engine/lookup/lookup_index.h"
#include "engine/tracks/state.h"

namespace cuemgr {

void LookupIndex::forget() const noexcept {
    rank_from_ = 0;
    rank_until_ = 0;
    rank_next_until_ = 0;
    live_from_ = 0;
    live_until_ = 0;
    live_horizon_ = 0;
}

// Most frames of playback cross no boundary; most of the others cross the one the list was
// remembered up to, and then the list changes by the cues that end and those that start in
// between, few of either. So a time past the list takes out the ended cues (the rest keep their
// start-time order) and appends the started ones, which start after every listed cue, as long
// as that takes a short scan; otherwise, and after a seek back, the tree is walked.
// Positions a step may scan for cues that started, and how far past the list a time may lie
// for a step to be tried at all: a frame or a few, not a seek, which is cheaper in the tree.
constexpr int32_t kStepScan = 32;
constexpr int64_t kStepReachMs = 1000;

void LookupIndex::set_horizon() const noexcept {
    live_horizon_ = live_until_ < INT64_MAX - kStepReachMs ? live_until_ + kStepReachMs : INT64_MAX;
}

bool LookupIndex::step_live(const Cue *cues, const int32_t *order, int32_t t) const noexcept {
    // Only from the end of a remembered list up to its horizon (both 0 after forget()).
    if (!in_stretch(t, live_until_, live_horizon_) || live_cut_) return false;
    int32_t *out = live_.get();
    const int32_t *ends = end_at_.get();
    auto end_at = [cues, order, ends](int32_t p) noexcept {
        return ends != nullptr ? ends[p] : reportable_end(cues[cue_at_position(order, p)]);
    };
    const int32_t cap = static_cast<int32_t>(live_.size);
    // The starts up to t first, so that a long stretch of them gives up before anything
    // changed: at most a few blocks' worth of positions.
    const int64_t limit = static_cast<int64_t>(live_next_) + kStepScan;
    int32_t p = live_next_;
    while (p < n_ && (end_at(p) == INT32_MIN || cues[cue_at_position(order, p)].start_ms <= t)) {
        if (++p == limit) return false;
    }
    int64_t until = p < n_ ? cues[cue_at_position(order, p)].start_ms : INT64_MAX;
    // The ended cues out, when one has ended, without a branch: each entry is written to the
    // next place, which advances only when it still contains t. Otherwise a start was crossed
    // and the list only grows.
    const int32_t listed = live_n_;
    int32_t count = listed;
    int64_t min_end = live_min_end_;
    if (t >= min_end) {
        count = 0;
        min_end = INT64_MAX;
        for (int32_t i = 0; i < listed; ++i) {
            const int32_t c = out[i], e = cues[c].end_ms;
            out[count] = c;
            const bool keep = e > t;
            count += keep ? 1 : 0;
            const int64_t kept_end = keep ? e : INT64_MAX;
            min_end = kept_end < min_end ? kept_end : min_end;
        }
    }
    for (int32_t q = live_next_; q < p; ++q) {
        const int32_t e = end_at(q);
        if (e <= t) continue;  // not reportable, or over already
        if (e < min_end) min_end = e;
        if (count == cap) {
            live_cut_ = true;  // its end still counts as a boundary
            continue;
        }
        out[count++] = cue_at_position(order, q);
    }
    if (min_end < until) until = min_end;
    live_min_end_ = min_end;
    live_n_ = count;
    live_next_ = p;
    live_from_ = t;
    live_until_ = until;
    set_horizon();
    return true;
}

template <class EndOf>
int32_t LookupIndex::walk_blocks(const Cue *cues, const int32_t *order, int32_t b, int32_t t, EndOf end_of,
                                 int64_t *until, int64_t *min_end, int32_t *next, bool *cut) const noexcept {
    int32_t *out = live_.get();
    const int32_t cap = static_cast<int32_t>(live_.size);
    int32_t count = 0;
    int64_t earliest = INT64_MAX;
    // Every position whose end lies after t holds a containing cue unless its cue starts after
    // t; the first such cue has the earliest start after t, since `order` is sorted by start,
    // and every later position starts after t as well. The containing cues past the list's
    // room are still walked for their ends.
    while (b >= 0) {
        const int32_t last = std::min(n_, (b + 1) * kBlock);
        for (int32_t p = b * kBlock; p < last; ++p) {
            // Most cues of a block end by t; of the rest, nearly all can be reported.
            const int32_t e = end_of(p);
            if (e <= t) continue;
            const int32_t c = cue_at_position(order, p);
            const int32_t start = cues[c].start_ms;
            if (start < 0 || e <= start) continue;  // not reportable
            if (start > t) {
                if (start < *until) *until = start;
                *next = p;
                b = -1;
                break;
            }
            earliest = e < earliest ? e : earliest;
            if (count < cap) {
                out[count++] = c;
            } else {
                *cut = true;
            }
        }
        if (b >= 0) b = next_block(b + 1, t);
    }
    *min_end = earliest;
    return count;
}

void LookupIndex::settle(const Cue *cues, const int32_t *order, int32_t t) const noexcept {
    if (step_live(cues, order, t)) return;
    const int32_t *tree = tree_.get();
    int32_t count = 0;
    bool cut = false;
    int32_t next = n_;
    // The next boundary: the earliest end of a cue containing t, or the first start after t.
    int64_t until = INT64_MAX, min_end = INT64_MAX;
    // Every reportable cue that starts after t also ends after it, so when no end lies after
    // t, nothing contains t and no boundary follows.
    if (n_ > 0 && tree[1] > t) {
        // The first block with an end after t, straight down from the root.
        int32_t v = 1;
        while (v < leaves_) {
            v *= 2;
            if (tree[v] <= t) ++v;
        }
        const int32_t b = v - leaves_;
        if (const int32_t *ends = end_at_.get()) {
            count = walk_blocks(cues, order, b, t, [ends](int32_t p) noexcept { return ends[p]; }, &until, &min_end,
                                &next, &cut);
        } else {
            // The end as it is: the walk tests whether the cue can be reported only when it
            // ends after t, which few cues of a block do.
            auto end_of = [cues, order](int32_t p) noexcept { return cues[cue_at_position(order, p)].end_ms; };
            count = walk_blocks(cues, order, b, t, end_of, &until, &min_end, &next, &cut);
        }
    }
    if (min_end < until) until = min_end;
    live_min_end_ = min_end;
    live_n_ = count;
    live_next_ = next;
    live_cut_ = cut;
    live_from_ = t;
    live_until_ = until;
    set_horizon();
}

}  // namespace cuemgr
