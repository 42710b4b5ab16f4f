// The collection (finalised tracks with distinct Index numbers), the primary and secondary
// selection, and the warnings about rejected tracks.
#include <cstdarg>
#include <cstring>

#include "engine/tracks/state.h"
#include "engine/text/text_cut.h"

namespace cuemgr {

// Keeps collected ids packed in g_coll in the order they were added, and looks their tracks up by
// id when it compares them. Adding refuses an Index that a collected track already has and records
// a warning, cut to fit 512 bytes and dropped when kMaxWarnings are held or its copy fails. The
// selection is two separate ids, negative for none: a track can be selected without being
// collected, but removing it from the collection also deselects it.
void warnf(const char *fmt, ...) noexcept {
    char text[512];
    va_list args;
    va_start(args, fmt);
    vformat_cut(text, fmt, args);
    va_end(args);
    if (g_warn_n >= kMaxWarnings) return;
    OwnedText copy = dup_text(text);
    if (!copy) return;
    g_warn[static_cast<size_t>(g_warn_n++)] = copy.release();
}

namespace {

// The selection rule shared by both setters: negative values are stored as given, live ids
// are stored, anything else is refused.
int32_t set_selection(int32_t &slot, int32_t id) noexcept {
    // A refused id leaves the slot as it was, so the earlier selection survives a failed call.
    if (id >= 0 && track(id) == nullptr) return CUEMGR_NO_SUCH_ID;
    slot = id;
    return CUEMGR_OK;
}

}  // namespace

}  // namespace cuemgr

using namespace cuemgr;

extern "C" {

CUEMGR_API int32_t cuemgr_collection_add(int32_t id) noexcept {
    TrackHandle *h = track(id);
    if (h == nullptr) return fail(CUEMGR_NO_SUCH_ID, "no such id");
    clear_error();
    // Finalisation settles the Index, deriving one where it was 0, so comparing it any earlier
    // could miss a duplicate.
    if (!h->finalized) return fail(CUEMGR_BAD_STATE, "not finalized");
    for (int32_t i = 0; i < g_coll_n; ++i) {
        const TrackHandle *other = track(g_coll[static_cast<size_t>(i)]);
        // Adding the same id twice also ends here, since the track meets its own Index.
        if (other != nullptr && other->index == h->index) {
            warnf("collection: duplicate Index %d rejected", static_cast<int>(h->index));
            return fail(CUEMGR_DUPLICATE, "duplicate");
        }
    }
    if (g_coll_n >= kMaxCollection) return fail(CUEMGR_NO_MEMORY, "collection full");
    g_coll[static_cast<size_t>(g_coll_n++)] = id;
    return CUEMGR_OK;
}

CUEMGR_API int32_t cuemgr_collection_remove(int32_t id) noexcept {
    int32_t pos = 0;
    while (pos < g_coll_n && g_coll[static_cast<size_t>(pos)] != id) ++pos;
    if (pos == g_coll_n) return CUEMGR_NO_SUCH_ID;
    // Closes the gap and keeps the order: removing 7 from 4, 7, 9 finds pos 1 and moves one id,
    // giving 4, 9.
    std::memmove(&g_coll[static_cast<size_t>(pos)], &g_coll[static_cast<size_t>(pos) + 1],
                 static_cast<size_t>(g_coll_n - pos - 1) * sizeof(int32_t));
    --g_coll_n;
    if (g_primary == id) g_primary = -1;
    if (g_secondary == id) g_secondary = -1;
    return CUEMGR_OK;
}

CUEMGR_API int32_t cuemgr_collection_count(void) noexcept { return g_coll_n; }

CUEMGR_API int32_t cuemgr_collection_at(int32_t i) noexcept {
    return (i >= 0 && i < g_coll_n) ? g_coll[static_cast<size_t>(i)] : -1;
}

CUEMGR_API int32_t cuemgr_set_primary(int32_t id) noexcept { return set_selection(g_primary, id); }

CUEMGR_API int32_t cuemgr_set_secondary(int32_t id) noexcept {
    return set_selection(g_secondary, id);
}

CUEMGR_API int32_t cuemgr_primary(void) noexcept { return g_primary; }

CUEMGR_API int32_t cuemgr_secondary(void) noexcept { return g_secondary; }

// Clears the selection only; the collection and its tracks stay.
CUEMGR_API void cuemgr_close_tracks(void) noexcept {
    g_primary = -1;
    g_secondary = -1;
}

CUEMGR_API int32_t cuemgr_warning_count(void) noexcept { return g_warn_n; }

// The text stays owned by g_warn, so the caller must not free it.
CUEMGR_API const char *cuemgr_warning(int32_t i) noexcept {
    return (i >= 0 && i < g_warn_n) ? g_warn[static_cast<size_t>(i)] : nullptr;
}

}  // extern "C"
