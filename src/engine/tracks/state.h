// The process-wide state of the library: the 64 track slots and every shared list, with the
// small helpers that every family of functions uses to reach a track.
#pragma once
#include <array>
#include <cstdint>
#include <type_traits>

#include "cuemgr/cuemgr.h"
#include "engine/align/align.h"
#include "engine/tracks/cue_lines.h"
#include "engine/tracks/errors.h"
#include "engine/lookup/lookup_index.h"
#include "engine/tracks/memory.h"
#include "engine/tracks/never_destroyed.h"

namespace cuemgr {

constexpr int32_t kMaxTracks = 64;
constexpr int32_t kMaxCollection = 128;
constexpr int32_t kMaxWarnings = 64;
constexpr int32_t kMaxCleanParts = 64;
constexpr int32_t kMaxActive = 256;
constexpr int32_t kFirstCueCapacity = 16;

struct TrackHandle {
    int32_t in_use = 0;
    OwnedText parent_file_hash;
    std::array<char, 32> file_hash{};
    int32_t index = 0;
    int32_t delay_ms = 0;
    int32_t bracketed = 0;
    int32_t server_file = 0;
    OwnedText extension;
    OwnedText encoding;
    GrowArray<Cue> cues;
    // Cue positions sorted by start time (equal starts by seq) once the track is finalised;
    // empty when the cues come in that order already, the usual case (see order_at).
    GrowArray<int32_t> order;
    // Precomputed lookups matching `order` and the current scores; parts of it may be absent,
    // and the lookups then scan `order` instead.
    LookupIndex lookup;
    int32_t finalized = 0;
    int32_t max_duration_ms = 0;
    // The lines of the cues, released with the track.
    CueText texts;
    std::array<char, 16> lang1{};
    std::array<char, 16> lang2{};
    int32_t lang1_lines = 0;
    int32_t lang2_lines = 0;
    std::array<char, 512> display_name{};
    // The last alignment to a reference track, until it is applied or replaced.
    AlignResult align;

    int32_t cue_count() const noexcept { return cues.count(); }

    // The cue at position p of the start-time order of a finalised track.
    int32_t order_at(int32_t p) const noexcept { return order.count() != 0 ? order[p] : p; }
    // The order for the lookup index: null for the identity.
    const int32_t *order_or_null() const noexcept { return order.count() != 0 ? order.data() : nullptr; }

    // A cue's lines and score.
    int32_t line_count(const Cue &cue) const noexcept { return texts.count(cue); }
    const char *line(const Cue &cue, int32_t i) const noexcept { return texts.line(cue, i); }
    int32_t score(const Cue &cue) const noexcept { return texts.score(cue); }

    // Appends a cue without lines, in place, once the array has room for it. A cue's seq is
    // always its position, so it is not stored. Both ways of adding cues make them here.
    Cue &push_cue(int32_t start_ms, int32_t end_ms) noexcept {
        Cue &cue = cues.push_default();
        cue.start_ms = start_ms;
        cue.end_ms = end_ms;
        return cue;
    }
};

// The track slots. They own heap memory, so they are kept where no destructor runs at exit.
using TrackTable = NeverDestroyed<std::array<TrackHandle, kMaxTracks>>;
extern TrackTable g_h;

// How many times each slot has been released (wrapping): a call that hands control to a
// callback compares it to tell whether the callback destroyed the track meanwhile, even when a
// new track has taken the slot since.
extern std::array<uint32_t, kMaxTracks> g_slot_releases;

extern std::array<int32_t, kMaxCollection> g_coll;
extern int32_t g_coll_n;
extern int32_t g_primary;
extern int32_t g_secondary;

extern std::array<char *, kMaxWarnings> g_warn;
extern int32_t g_warn_n;

extern std::array<char *, kMaxCleanParts> g_clean_parts;
extern int32_t g_clean_n;

extern std::array<int32_t, kMaxActive> g_active;
extern int32_t g_active_n;

extern char *g_json;

extern TrackHandle *g_sort_h;

extern cuemgr_detect_fn g_detect;
extern void *g_detect_ctx;
extern cuemgr_translate_fn g_translate;
extern void *g_translate_ctx;
extern cuemgr_download_fn g_download;
extern void *g_download_ctx;

extern double g_bilingual_threshold;

// The slot of an accepted id (0..63, in use), or null.
inline TrackHandle *track(int32_t id) noexcept {
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(kMaxTracks)) return nullptr;
    TrackHandle *h = &g_h[static_cast<size_t>(id)];
    return h->in_use ? h : nullptr;
}

// The cue of a track at a valid cue index, or null.
inline Cue *cue_of(TrackHandle *h, int32_t cue) noexcept {
    if (h == nullptr || cue < 0 || cue >= h->cue_count()) return nullptr;
    return &h->cues[cue];
}
inline const Cue *cue_of(const TrackHandle *h, int32_t cue) noexcept {
    if (h == nullptr || cue < 0 || cue >= h->cue_count()) return nullptr;
    return &h->cues[cue];
}

// Releases everything a slot owns and resets it to a free slot; nothing for null or a free slot.
void free_handle(TrackHandle *slot) noexcept;

// Installs a start-time order for the track's current cue times: `order` has room for every
// cue and holds none yet (it is not needed, and released, when in_order tells that the cues
// already come in start-time order), and longest is the greatest duration. Rebuilds the lookup
// index with it. Allocates nothing but the index, which is left out when memory runs out.
void install_order(TrackHandle *h, GrowArray<int32_t> &order, bool in_order, int32_t longest) noexcept;

// Releases the parts of the last cleaned line.
void release_clean_parts() noexcept;


// Appends a warning, formatted from a constant format and cut to 511 bytes.
void warnf(const char *fmt, ...) noexcept __attribute__((format(printf, 1, 2)));

// 32-bit wrap-around arithmetic, done in unsigned so that it is defined.
inline int32_t wrap_add(int32_t a, int32_t b) noexcept {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b) noexcept {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace cuemgr
