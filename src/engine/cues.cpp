// Adding cues and lines, and finalisation: scores, content hash, Index, start-time order and
// the longest duration.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/state.h"
#include "engine/text_cut.h"
#include "stable/stable_hash.h"

namespace cuemgr {
namespace {

bool is_blank_line(const char *line) noexcept {
    for (const char *p = line; *p != '\0'; ++p) {
        if (*p != '\t' && *p != '\n' && *p != '\r' && *p != ' ') return false;
    }
    return true;
}

// The content hash of a track: the first lines of its cues in insertion order, or, without
// cues, the parent text followed by the digit 0 cut to 1023 bytes. Returns 0 or the message.
const char *content_hash(const TrackHandle &h, int32_t *out) noexcept {
    if (h.cue_count() == 0) {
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
    HashState state;
    cuemgr_hash_state_init(&state);
    for (const Cue &cue : h.cues) {
        const char *first = cue.line_count() > 0 ? cue.line(0) : "";
        if (cuemgr_hash_feed_utf8(&state, first) != 0) return "hash utf8";
    }
    *out = cuemgr_hash_state_finish(&state);
    return nullptr;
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

int32_t score_lines(const GrowArray<OwnedText> &lines) noexcept {
    bool any = false;
    uint64_t sum = 0;
    for (const OwnedText &line : lines) {
        if (is_blank_line(line.get())) continue;
        any = true;
        sum += std::strlen(line.get());
        if (sum > static_cast<uint64_t>(INT32_MAX)) sum = INT32_MAX;
    }
    return any ? static_cast<int32_t>(sum) : -1;
}

// Orders two cues of g_sort_h by start time, equal starts by insertion order.
int32_t cmp_by_start_portable(int32_t a, int32_t b) noexcept {
    const Cue &ca = g_sort_h->cues[a];
    const Cue &cb = g_sort_h->cues[b];
    if (ca.start_ms != cb.start_ms) return ca.start_ms < cb.start_ms ? -1 : 1;
    return wrap_sub(ca.seq, cb.seq);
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
    const int32_t pos = h->cue_count();
    Cue cue;
    cue.start_ms = start_ms;
    cue.end_ms = end_ms;
    cue.char_score = -1;
    cue.seq = pos;
    h->cues.push(std::move(cue));
    return pos;
}

CUEMGR_API int32_t cuemgr_add_cue_line(int32_t id, int32_t cue, const char *text) noexcept {
    TrackHandle *h = track(id);
    if (h == nullptr) return fail(CUEMGR_NO_SUCH_ID, "no such id");
    clear_error();
    Cue *c = cue_of(h, cue);
    if (c == nullptr) return fail(CUEMGR_BAD_STATE, "bad cue");
    if (h->finalized) return fail(CUEMGR_BAD_STATE, "already finalized");
    if (!c->lines.reserve_one(kFirstLineCapacity)) return fail(CUEMGR_NO_MEMORY, "oom");
    OwnedText copy = dup_text(text != nullptr ? text : "");
    if (!copy) return fail(CUEMGR_NO_MEMORY, "oom");
    c->lines.push(std::move(copy));
    return CUEMGR_OK;
}

CUEMGR_API int32_t cuemgr_finalize(int32_t id) noexcept {
    TrackHandle *h = track(id);
    if (h == nullptr) return fail(CUEMGR_NO_SUCH_ID, "no such id");
    clear_error();

    const int32_t n = h->cue_count();
    for (int32_t i = 0; i < n; ++i) {
        Cue &cue = h->cues[i];
        cue.seq = i;
        cue.char_score = score_lines(cue.lines);
    }

    int32_t hash = 0;
    if (const char *message = content_hash(*h, &hash)) return fail(CUEMGR_BAD_STATE, message);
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
    if (n > 0 && !order.reserve_exact(n)) return fail(CUEMGR_NO_MEMORY, "oom");
    for (int32_t i = 0; i < n; ++i) order.push(int32_t{i});
    g_sort_h = h;
    // Tracks are mostly added in time order: then the identity already is the order.
    bool in_order = true;
    for (int32_t i = 1; i < n && in_order; ++i) in_order = h->cues[i - 1].start_ms <= h->cues[i].start_ms;
    if (n >= 2 && !in_order) {
        std::sort(order.begin(), order.end(),
                  [](int32_t a, int32_t b) { return cmp_by_start_portable(a, b) < 0; });
    }
    // The index goes with the new order; without memory for it the lookups scan the order.
    h->lookup.reset();
    h->lookup.build(h->cues.data(), order.data(), n);
    h->order = std::move(order);

    int32_t longest = 0;
    for (const Cue &cue : h->cues) {
        const int32_t duration = wrap_sub(cue.end_ms, cue.start_ms);
        if (duration > longest) longest = duration;
    }
    h->max_duration_ms = longest;
    h->finalized = 1;
    return CUEMGR_OK;
}

}  // extern "C"
