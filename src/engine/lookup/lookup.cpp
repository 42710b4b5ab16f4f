// Playback lookups (cue at a time, active cues, the next change), cue fields, consumed marks
// and delays. None of these functions writes the message buffer, and the lookups allocate
// nothing.
#include <climits>
#include <cstring>

#include "engine/tracks/state.h"

namespace cuemgr {
namespace {

bool contains(const Cue &cue, int32_t t) noexcept { return cue.start_ms <= t && t < cue.end_ms; }

// Whether cue a ranks above cue b: a greater score, or an equal score and an earlier seq.
bool ranks_above(int32_t score_a, int32_t seq_a, int32_t score_b, int32_t seq_b) noexcept {
    return score_a > score_b || (score_a == score_b && seq_a < seq_b);
}

// The run of `order` positions [first, last] holding every cue with a non-negative start that
// can contain t: the cues starting no earlier than t - max_duration_ms (clamped to 0) and no
// later than t. Empty when first > last.
struct Window {
    int32_t first;
    int32_t last;
};

Window window_of(const TrackHandle &h, int32_t t) noexcept {
    const Cue *cues = h.cues.data();
    const int32_t n = h.cue_count();
    // Last position whose start is <= t: one before the first position whose start is > t.
    int32_t lo = 0, hi = n;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (cues[h.order_at(mid)].start_ms <= t) lo = mid + 1;
        else hi = mid;
    }
    const int32_t last = lo - 1;
    if (last < 0) return {0, -1};
    int32_t lower = wrap_sub(t, h.max_duration_ms);
    if (lower <= 0) lower = 0;
    lo = 0;
    hi = n;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (cues[h.order_at(mid)].start_ms < lower) lo = mid + 1;
        else hi = mid;
    }
    return {lo, last};
}

// The first order position at or after `from` whose cue is reportable, or n.
int32_t next_reportable(const TrackHandle &h, int32_t from) noexcept {
    const int32_t n = h.cue_count();
    while (from < n) {
        const Cue &cue = h.cues[h.order_at(from)];
        if (cue.start_ms >= 0 && cue.end_ms > cue.start_ms) break;
        ++from;
    }
    return from;
}

}  // namespace

// The smallest start or end after t of a reportable cue, from the window: the earliest end of
// a window cue containing t, or the first reportable start after the window.
int64_t next_change_window(const TrackHandle &h, int32_t t) noexcept {
    const Window w = window_of(h, t);
    int64_t until = INT64_MAX;
    for (int32_t p = w.first; p <= w.last; ++p) {
        const Cue &cue = h.cues[h.order_at(p)];
        if (contains(cue, t) && cue.end_ms < until) until = cue.end_ms;
    }
    // The window ends at the last start at or before t (or before position 0 when every start
    // lies after t), so the next position holds the first start after t.
    int32_t after = w.last + 1;
    after = next_reportable(h, after);
    if (after < h.cue_count() && h.cues[h.order_at(after)].start_ms < until)
        until = h.cues[h.order_at(after)].start_ms;
    return until;
}

// The highest-ranking cue of the window that contains t, or -1.
int32_t cue_at_window(const TrackHandle &h, int32_t t) noexcept {
    const Window w = window_of(h, t);
    int32_t result = -1, best_score = -2, best_seq = INT32_MAX;
    for (int32_t p = w.first; p <= w.last; ++p) {
        const Cue &cue = h.cues[h.order_at(p)];
        if (!contains(cue, t)) continue;
        const int32_t c = h.order_at(p), score = h.score(cue);
        if (ranks_above(score, c, best_score, best_seq)) {
            result = c;
            best_score = score;
            best_seq = c;
        }
    }
    return result;
}

// Writes to out the window's cues containing t, in start-time order, at most `cap`; returns
// how many.
int32_t active_cues_window(const TrackHandle &h, int32_t t, int32_t *out, int32_t cap) noexcept {
    const Window w = window_of(h, t);
    int32_t n = 0;
    for (int32_t p = w.first; p <= w.last && n < cap; ++p) {
        const int32_t c = h.order_at(p);
        if (contains(h.cues[c], t)) out[n++] = c;
    }
    return n;
}

// The active list of a finalised track with cues at t, into out (room for `cap`, at most 256
// taken); returns how many.
int32_t active_cues_of(const TrackHandle &h, int32_t t, int32_t *out, int32_t cap) noexcept {
    if (cap > kMaxActive) cap = kMaxActive;
    if (!h.lookup.has_active()) return active_cues_window(h, t, out, cap);
    int32_t n = 0;
    const int32_t *list = h.lookup.active(h.cues.data(), h.order_or_null(), t, &n);
    if (n > cap) n = cap;
    // Sixteen bytes at a time: the lists are short, and a block copy would cost more to start.
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) std::memcpy(out + i, list + i, 4 * sizeof(int32_t));
    for (; i < n; ++i) out[i] = list[i];
    return n;
}

}  // namespace cuemgr

using namespace cuemgr;

extern "C" {

CUEMGR_API int32_t cuemgr_cue_at(int32_t id, int32_t t_ms) noexcept {
    const TrackHandle *h = track(id);
    if (h == nullptr || !h->finalized || h->cue_count() <= 0) return -1;
    const LookupIndex &index = h->lookup;
    if (index.has_rank()) {
        if (index.holds(t_ms)) return index.remembered();
        return index.cue_at_searched(h->cues.data(), h->order_or_null(), t_ms);
    }
    return cue_at_window(*h, t_ms);
}

CUEMGR_API int32_t cuemgr_cue_at_linear(int32_t id, int32_t t_ms) noexcept {
    const TrackHandle *h = track(id);
    if (h == nullptr || h->cue_count() == 0) return -1;
    // One pass keeping the highest-ranking containing cue: the same cue that sorting every cue
    // by rank and taking the first containing one would give.
    int32_t result = -1, best_score = 0, best_seq = 0;
    for (int32_t i = 0; i < h->cue_count(); ++i) {
        const Cue &cue = h->cues[i];
        if (!contains(cue, t_ms)) continue;
        const int32_t score = h->score(cue);
        if (result < 0 || ranks_above(score, i, best_score, best_seq)) {
            result = i;
            best_score = score;
            best_seq = i;
        }
    }
    return result;
}

CUEMGR_API int32_t cuemgr_active_cues(int32_t id, int32_t t_ms) noexcept {
    g_active_n = 0;
    const TrackHandle *h = track(id);
    if (h == nullptr || !h->finalized) return CUEMGR_NO_SUCH_ID;
    if (h->cue_count() <= 0) return CUEMGR_OK;
    g_active_n = active_cues_of(*h, t_ms, g_active.data(), kMaxActive);
    return CUEMGR_OK;
}

CUEMGR_API int32_t cuemgr_active_count(void) noexcept { return g_active_n; }

CUEMGR_API int32_t cuemgr_active_index(int32_t i) noexcept {
    return (i >= 0 && i < g_active_n) ? g_active[static_cast<size_t>(i)] : -1;
}

CUEMGR_API int32_t cuemgr_active_cues_into(int32_t id, int32_t t_ms, int32_t *out,
                                           int32_t *count) noexcept {
    if (count == nullptr || *count < 0 || (out == nullptr && *count > 0)) return CUEMGR_BAD_STATE;
    const int32_t cap = *count;
    *count = 0;
    const TrackHandle *h = track(id);
    if (h == nullptr || !h->finalized) return CUEMGR_NO_SUCH_ID;
    if (h->cue_count() > 0 && cap > 0) *count = active_cues_of(*h, t_ms, out, cap);
    return CUEMGR_OK;
}

CUEMGR_API int64_t cuemgr_next_change_ms(int32_t id, int32_t t_ms) noexcept {
    const TrackHandle *h = track(id);
    if (h == nullptr || !h->finalized) return -1;
    if (h->cue_count() <= 0) return CUEMGR_NEVER_MS;
    if (h->lookup.has_active()) return h->lookup.next_change(h->cues.data(), h->order_or_null(), t_ms);
    return next_change_window(*h, t_ms);
}

CUEMGR_API int32_t cuemgr_cue_start_ms(int32_t id, int32_t cue) noexcept {
    const Cue *c = cue_of(track(id), cue);
    return c != nullptr ? c->start_ms : 0;
}

CUEMGR_API int32_t cuemgr_cue_end_ms(int32_t id, int32_t cue) noexcept {
    const Cue *c = cue_of(track(id), cue);
    return c != nullptr ? c->end_ms : 0;
}

CUEMGR_API int32_t cuemgr_cue_line_count(int32_t id, int32_t cue) noexcept {
    const TrackHandle *h = track(id);
    const Cue *c = cue_of(h, cue);
    return c != nullptr ? h->line_count(*c) : 0;
}

CUEMGR_API const char *cuemgr_cue_line(int32_t id, int32_t cue, int32_t line) noexcept {
    const TrackHandle *h = track(id);
    const Cue *c = cue_of(h, cue);
    if (c == nullptr || line < 0 || line >= h->line_count(*c)) return nullptr;
    return h->line(*c, line);
}

CUEMGR_API int32_t cuemgr_cue_char_score(int32_t id, int32_t cue) noexcept {
    const TrackHandle *h = track(id);
    const Cue *c = cue_of(h, cue);
    return c != nullptr ? h->score(*c) : -1;
}

CUEMGR_API int32_t cuemgr_cue_set_consumed(int32_t id, int32_t cue, int32_t flag) noexcept {
    Cue *c = cue_of(track(id), cue);
    if (c == nullptr) return CUEMGR_BAD_STATE;
    c->set_consumed(flag != 0);
    return CUEMGR_OK;
}

CUEMGR_API int32_t cuemgr_cue_consumed(int32_t id, int32_t cue) noexcept {
    const Cue *c = cue_of(track(id), cue);
    return c != nullptr ? c->consumed() : 0;
}

CUEMGR_API int32_t cuemgr_set_delay_ms(int32_t id, int32_t delay_ms) noexcept {
    TrackHandle *h = track(id);
    if (h == nullptr) return CUEMGR_NO_SUCH_ID;
    h->delay_ms = delay_ms;
    return CUEMGR_OK;
}

CUEMGR_API int32_t cuemgr_delay_ms(int32_t id) noexcept {
    const TrackHandle *h = track(id);
    return h != nullptr ? h->delay_ms : 0;
}

CUEMGR_API int32_t cuemgr_effective_ms(int32_t id, int32_t ms1, int32_t ms2, int32_t ms3,
                                       int32_t ms4) noexcept {
    const TrackHandle *h = track(id);
    const int32_t delay = h != nullptr ? h->delay_ms : 0;
    return wrap_add(wrap_add(wrap_add(ms1, ms2), wrap_add(ms3, ms4)), delay);
}

}  // extern "C"
