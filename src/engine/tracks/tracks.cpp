// Track lifecycle (create, destroy, clear) and the plain per-track fields.
#include <cstring>

#include "engine/tracks/state.h"
#include "engine/text/text_cut.h"

namespace cuemgr {
namespace {

// The stored form of the extension argument, or null for none (also when a copy fails).
OwnedText derive_extension(const char *extension) noexcept {
    if (extension == nullptr || extension[0] == '\0') return OwnedText();
    // The match is exact and comes before the dot test: "pgssub" is stored with a leading space
    // and no dot, while ".pgssub" is kept as given.
    if (std::strcmp(extension, "pgssub") == 0) return dup_text(" PGS");
    if (extension[0] == '.') return dup_text(extension);
    // A dot in front, the whole cut to 63 bytes (the ".%s" form in 64 bytes).
    char buf[64];
    buf[0] = '.';
    // The limit of 62 leaves one byte for the dot and one for the NUL. For "srt", keep is 3, so
    // the NUL lands at index 4 and ".srt" is stored.
    const size_t keep = utf8_cut_length(extension, std::strlen(extension), sizeof buf - 2);
    std::memcpy(buf + 1, extension, keep);
    buf[keep + 1] = '\0';
    return dup_text(buf);
}

}  // namespace

// A null or unused slot is skipped, so cuemgr_clear can pass every slot and only real releases are
// counted.
void free_handle(TrackHandle *slot) noexcept {
    if (slot == nullptr || !slot->in_use) return;
    // The owners release everything: the texts, the cues' own blocks and the arrays.
    *slot = TrackHandle{};
    // The index comes from pointer subtraction, so `slot` must be an element of g_h. The counter
    // lives outside the slot and survives the reset above.
    ++g_slot_releases[static_cast<size_t>(slot - &g_h[0])];
}

void release_clean_parts() noexcept {
    for (int32_t i = 0; i < g_clean_n; ++i) {
        std::free(g_clean_parts[static_cast<size_t>(i)]);
        g_clean_parts[static_cast<size_t>(i)] = nullptr;
    }
    g_clean_n = 0;
}

}  // namespace cuemgr

using namespace cuemgr;

extern "C" {

CUEMGR_API int32_t cuemgr_create(const char *parent_file_hash, int32_t index, int32_t delay_ms,
                                 int32_t bracketed, int32_t /*extra_flag*/,
                                 const char *extension) noexcept {
    clear_error();
    if (parent_file_hash == nullptr || parent_file_hash[0] == '\0')
        return -fail(CUEMGR_BAD_STATE, "parent_file_hash required");
    // The lowest free slot wins, so ids are reused: with 0, 1 and 2 taken, destroying 1 makes the
    // next create return 1.
    int32_t id = 0;
    while (id < kMaxTracks && g_h[static_cast<size_t>(id)].in_use) ++id;
    if (id == kMaxTracks) return -fail(CUEMGR_NO_MEMORY, "too many handles");

    TrackHandle &h = g_h[static_cast<size_t>(id)];
    h = TrackHandle{};
    h.parent_file_hash = dup_text(parent_file_hash);
    if (!h.parent_file_hash) return -fail(CUEMGR_NO_MEMORY, "oom");
    // Set only once the required hash is copied, so running out of memory above leaves the slot
    // free.
    h.in_use = 1;
    h.delay_ms = delay_ms;
    h.bracketed = bracketed != 0 ? 1 : 0;
    h.index = index;
    h.extension = derive_extension(extension);
    return id;
}

CUEMGR_API int32_t cuemgr_destroy(int32_t id) noexcept {
    TrackHandle *h = track(id);
    if (h == nullptr) return fail(CUEMGR_NO_SUCH_ID, "no such id");
    clear_error();
    // Compacts the list in place, keeping its order and dropping every occurrence of the id.
    // `kept` never passes `i`, so no unread entry is overwritten: removing 2 from {2, 5, 2, 7}
    // leaves {5, 7}.
    int32_t kept = 0;
    for (int32_t i = 0; i < g_coll_n; ++i) {
        if (g_coll[static_cast<size_t>(i)] != id) g_coll[static_cast<size_t>(kept++)] = g_coll[static_cast<size_t>(i)];
    }
    g_coll_n = kept;
    // A later create may hand out this id again, so a selection left behind would point at an
    // unrelated track.
    if (g_primary == id) g_primary = -1;
    if (g_secondary == id) g_secondary = -1;
    free_handle(h);
    return CUEMGR_OK;
}

CUEMGR_API void cuemgr_clear(void) noexcept {
    for (TrackHandle &h : g_h) free_handle(&h);
    g_coll_n = 0;
    g_secondary = -1;
    g_primary = -1;
    release_clean_parts();
    for (int32_t i = 0; i < g_warn_n; ++i) {
        std::free(g_warn[static_cast<size_t>(i)]);
        g_warn[static_cast<size_t>(i)] = nullptr;
    }
    g_warn_n = 0;
    std::free(g_json);
    g_json = nullptr;
    g_active_n = 0;
    clear_error();
}

CUEMGR_API const char *cuemgr_file_hash(int32_t id) noexcept {
    TrackHandle *h = track(id);
    return h != nullptr ? h->file_hash.data() : nullptr;
}

CUEMGR_API int32_t cuemgr_index(int32_t id) noexcept {
    TrackHandle *h = track(id);
    return h != nullptr ? h->index : -1;
}

// The text belongs to the track, so the pointer is good only until the track is destroyed or
// cleared.
CUEMGR_API const char *cuemgr_parent_file_hash(int32_t id) noexcept {
    TrackHandle *h = track(id);
    return h != nullptr ? h->parent_file_hash.get() : nullptr;
}

CUEMGR_API int32_t cuemgr_set_talvero_server_file(int32_t id, int32_t server_file) noexcept {
    TrackHandle *h = track(id);
    if (h == nullptr) return CUEMGR_NO_SUCH_ID;
    h->server_file = server_file != 0 ? 1 : 0;
    return CUEMGR_OK;
}

CUEMGR_API int32_t cuemgr_set_encoding(int32_t id, const char *encoding) noexcept {
    TrackHandle *h = track(id);
    if (h == nullptr) return CUEMGR_NO_SUCH_ID;
    // A failed copy leaves the track without a name; the call still succeeds.
    h->encoding = encoding != nullptr ? dup_text(encoding) : OwnedText();
    return CUEMGR_OK;
}

// Null means either an unknown id or a track without a name. Setting the encoding again replaces
// the text behind an earlier result.
CUEMGR_API const char *cuemgr_encoding(int32_t id) noexcept {
    TrackHandle *h = track(id);
    return h != nullptr ? h->encoding.get() : nullptr;
}

CUEMGR_API const char *cuemgr_last_error(void) noexcept { return g_error.data(); }

}  // extern "C"
