// Adding cues and lines, and finalisation: scores, content hash, Index, start-time order and
// the longest duration.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/tracks/state.h"
#include "engine/text/text_cut.h"
#include "stable/stable_hash.h"

namespace cuemgr {
namespace {

// The content hash of a track without cues: the parent text followed by the digit 0 cut to
// 1023 bytes. Returns 0 or the message.
const char *parent_hash(const TrackHandle &h, int32_t *out) noexcept {
    char text[1024];
    const char *parent = h.parent_file_hash.get();
    const size_t len = std::strlen(parent);
    if (len + 1 < sizeof text) {
        std::memcpy(text, parent, len);
        text[len] = '0';
        text[len + 1] = '\0';
    } else {
        const size_t keep = utf8_cut_length(parent, len, sizeof text - 1);
        std::memcpy(text, parent, keep);
        text[keep] = '\0';
    }
    return cuemgr_stable_hash_utf8_impl(text, out) == 0 ? nullptr : "hash";
}

// Whether the collection holds `id`.
bool in_collection(int32_t id) noexcept {
    for (int32_t i = 0; i < g_coll_n; ++i)
        if (g_coll[static_cast<size_t>(i)] == id) return true;
    return false;
}

// Whether a track of the collection has `index`.
bool index_collected(int32_t index) noexcept {
    for (int32_t i = 0; i < g_coll_n; ++i) {
        const TrackHandle *other = track(g_coll[static_cast<size_t>(i)]);
        if (other != nullptr && other->index == index) return true;
    }
    return false;
}

}  // namespace

// Orders two cues of g_sort_h by start time, equal starts by insertion order (a cue's seq is
// its index).
int32_t cmp_by_start_portable(int32_t a, int32_t b) noexcept {
    const Cue &ca = g_sort_h->cues[a];
    const Cue &cb = g_sort_h->cues[b];
    if (ca.start_ms != cb.start_ms) return ca.start_ms < cb.start_ms ? -1 : 1;
    return wrap_sub(a, b);
}

void install_order(TrackHandle *h, GrowArray<int32_t> &order, bool in_order, int32_t longest) noexcept {
    const int32_t n = h->cue_count();
    g_sort_h = h;
    // Tracks are mostly added in time order: then the identity is the order, and is not stored.
    if (in_order || n < 2) {
        order.reset();
    } else {
        for (int32_t i = 0; i < n; ++i) order.push(int32_t{i});
        std::sort(order.begin(), order.end(),
                  [](int32_t a, int32_t b) { return cmp_by_start_portable(a, b) < 0; });
    }
    // The index goes with the new order; without memory for it the lookups scan the order.
    h->lookup.reset();
    h->order = std::move(order);
    h->lookup.build(h->cues.data(), h->order_or_null(), n, h->texts);
    h->max_duration_ms = longest;
}

}  // namespace cuemgr

using namespace cuemgr;

extern "C" {

CUEMGR_API int32_t cuemgr_add_cue(int32_t id, int32_t start_ms, int32_t end_ms) noexcept {
    TrackHandle *h = track(id);
    if (h == nullptr) return -fail(CUEMGR_NO_SUCH_ID, "no such id");
    clear_error();
    if (h->finalized) return -fail(CUEMGR_BAD_STATE, "already finalized");
    if (!h->cues.reserve_one(kFirstCueCapacity)) return -fail(CUEMGR_NO_MEMORY, "oom");
    const int32_t index = h->cue_count();
    h->push_cue(start_ms, end_ms);
    return index;
}

CUEMGR_API int32_t cuemgr_add_cue_line(int32_t id, int32_t cue, const char *text) noexcept {
    TrackHandle *h = track(id);
    if (h == nullptr) return fail(CUEMGR_NO_SUCH_ID, "no such id");
    clear_error();
    Cue *c = cue_of(h, cue);
    if (c == nullptr) return fail(CUEMGR_BAD_STATE, "bad cue");
    if (h->finalized) return fail(CUEMGR_BAD_STATE, "already finalized");
    if (text == nullptr) text = "";
    if (!h->texts.append(*c, cue, text, host_text_length(text))) return fail(CUEMGR_NO_MEMORY, "oom");
    return CUEMGR_OK;
}

CUEMGR_API int32_t cuemgr_finalize(int32_t id) noexcept {
    TrackHandle *h = track(id);
    if (h == nullptr) return fail(CUEMGR_NO_SUCH_ID, "no such id");
    clear_error();

    // One walk over the cues: each cue's score, its first line into the content hash (the
    // cues in insertion order, a cue without lines adding nothing), whether the cues already
    // come in start-time order, and the longest duration. After a failed feed the remaining
    // cues are still scored, but nothing more is hashed.
    const int32_t n = h->cue_count();
    HashState state;
    cuemgr_hash_state_init(&state);
    bool hash_failed = false;
    bool in_order = true;
    int32_t longest = 0;
    int32_t prev_start = INT32_MIN;
    for (int32_t i = 0; i < n; ++i) {
        Cue &cue = h->cues[i];
        const int32_t lines = h->line_count(cue);
        const char *first = lines > 0 ? h->line(cue, 0) : nullptr;
        size_t first_len = 0;
        const unsigned char lead = lines == 1 ? static_cast<unsigned char>(*first) : 0;
        if (lead > ' ') {
            // The usual cue, one line that starts with a visible character: its score is its
            // length, found once for the hash as well.
            first_len = std::strlen(first);
            cue.set_score(first_len > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(first_len));
        } else {
            ScoreSum sum;
            h->texts.each(cue, [&sum](const char *line) noexcept { sum.add(line); });
            first_len = sum.first_len();
            cue.set_score(sum.score());
        }
        if (!hash_failed && lines > 0) hash_failed = cuemgr_hash_feed_utf8_len(&state, first, first_len) != 0;
        in_order = in_order && prev_start <= cue.start_ms;
        prev_start = cue.start_ms;
        const int32_t duration = wrap_sub(cue.end_ms, cue.start_ms);
        if (duration > longest) longest = duration;
    }
    int32_t hash = 0;
    if (n == 0) {
        if (const char *message = parent_hash(*h, &hash)) return fail(CUEMGR_BAD_STATE, message);
    } else {
        if (hash_failed) return fail(CUEMGR_BAD_STATE, "hash utf8");
        hash = cuemgr_hash_state_finish(&state);
    }
    std::snprintf(h->file_hash.data(), h->file_hash.size(), "%d", static_cast<int>(hash));

    if (h->index != 0) {
        // The absolute value, with -2147483648 (which has none in 32 bits) becoming 0.
        h->index = h->index == INT32_MIN ? 0 : (h->index < 0 ? -h->index : h->index);
    } else {
        int32_t derived = 0;
        if (cuemgr_stable_hash_utf8_impl(h->file_hash.data(), &derived) != 0)
            return fail(CUEMGR_BAD_STATE, "hash index");
        // A collected track whose Index came out 0 keeps it when the derived one belongs to
        // another collected track: the collection never holds two tracks with one Index.
        if (!in_collection(id) || !index_collected(derived)) h->index = derived;
    }

    // The new order is built before the old one is released, so that a repeated finalisation
    // that runs out of memory leaves the track with its previous, still valid, order.
    GrowArray<int32_t> order;
    if (n > 1 && !in_order && !order.reserve_exact(n)) return fail(CUEMGR_NO_MEMORY, "oom");
    // No cue can be added once the track is finalised: the cue array gives back its spare room
    // (or keeps it when that fails).
    h->cues.shrink_to_fit();
    install_order(h, order, in_order, longest);
    h->finalized = 1;
    return CUEMGR_OK;
}

}  // extern "C"
