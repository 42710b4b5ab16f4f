// Adding a whole list of cues with their lines in one call, from UTF-8 or UTF-16 texts, and
// making room for cues ahead. The cue array grows at most once per call, to the final size
// when the list is long, so a track loads without the repeated growth and moves of
// one-at-a-time adding; the cues and lines stored are the ones those calls would store.
#include <cstdint>

#include "engine/tracks/errors.h"
#include "engine/tracks/state.h"
#include "engine/text/utf16_text.h"
#include "stable/checked_size.h"

namespace cuemgr {
namespace {

// Checks the cue arrays of a bulk add of n >= 0 cues: null arrays where there is something to
// read, a negative line count. Returns the message, or null when they are sound; *lines is the
// number of lines of all cues.
const char *bad_cue_arrays(int32_t n, const int32_t *starts_ms, const int32_t *ends_ms,
                           const int32_t *line_counts, uint64_t *lines) noexcept {
    *lines = 0;
    if (n == 0) return nullptr;
    if (starts_ms == nullptr || ends_ms == nullptr || line_counts == nullptr) return "null";
    uint64_t total = 0;  // at most 2^31 counts below 2^31 each
    for (int32_t i = 0; i < n; ++i) {
        if (line_counts[i] < 0) return "bad count";
        total += static_cast<uint64_t>(line_counts[i]);
    }
    *lines = total;
    return nullptr;
}

// Room for n more cues: exactly the cues needed when that at least doubles the array, else twice
// the present room, so that many small bulk calls still grow the array only now and then.
bool room_for(TrackHandle &h, int32_t n) noexcept {
    const int32_t need = h.cue_count() + n;
    const int32_t capacity = h.cues.capacity();
    if (need <= capacity) return true;
    const int32_t doubled = capacity > INT32_MAX / 2 ? INT32_MAX : capacity * 2;
    return h.cues.reserve_exact(need > doubled ? need : doubled);
}

// The UTF-8 of n UTF-16 units (units up to `readable_end` may be read, see utf16_text.h), stored
// in `arena`; null when memory runs out.
char *utf8_text(TextArena &arena, const uint16_t *units, size_t n, const uint16_t *readable_end) noexcept {
    // Room for the converter's slack as well; close_text gives back what is not used.
    size_t max = 0;
    if (!block_bytes(n, kUtf8PerUtf16Unit, kUtf8BlockSlack + 1, &max)) return nullptr;
    char *text = arena.open_text(max);
    if (text == nullptr) return nullptr;
    char *end = utf8_from_utf16_within(units, n, readable_end, text);
    *end = '\0';
    arena.close_text(text, max, static_cast<size_t>(end - text) + 1);
    return text;
}

// The common part of both bulk adds. `lines_missing(lines)` gives the message for line arrays
// that are null while the cues have `lines` lines in all, or null; `next_line(texts)` stores
// the next line from them in the arena and returns it, or null when memory runs out.
template <class LinesMissing, class NextLine>
int32_t add_cues(int32_t id, int32_t n, const int32_t *starts_ms, const int32_t *ends_ms,
                 const int32_t *line_counts, LinesMissing lines_missing, NextLine next_line) noexcept {
    TrackHandle *h = track(id);
    if (h == nullptr) return -fail(CUEMGR_NO_SUCH_ID, "no such id");
    clear_error();
    if (h->finalized) return -fail(CUEMGR_BAD_STATE, "already finalized");
    if (n < 0) return -fail(CUEMGR_BAD_STATE, "bad count");
    // The cue count must stay within 32 bits; tested before any array is read.
    const int32_t first = h->cue_count();
    if (n > INT32_MAX - first) return -fail(CUEMGR_NO_MEMORY, "oom");
    uint64_t lines = 0;
    const char *message = bad_cue_arrays(n, starts_ms, ends_ms, line_counts, &lines);
    if (message == nullptr) message = lines_missing(lines);
    if (message != nullptr) return -fail(CUEMGR_BAD_STATE, message);
    if (!room_for(*h, n)) return -fail(CUEMGR_NO_MEMORY, "oom");
    // All or nothing: on failure the cues of this call go again, and with them every text
    // stored since this mark.
    const TextArena::Mark mark = h->texts.mark();
    for (int32_t i = 0; i < n; ++i) {
        Cue &cue = h->push_cue(starts_ms[i], ends_ms[i]);
        if (!cue.lines.fill(h->texts, line_counts[i], next_line)) {
            h->cues.truncate(first);
            h->texts.rewind(mark);
            return -fail(CUEMGR_NO_MEMORY, "oom");
        }
    }
    return first;
}

}  // namespace
}  // namespace cuemgr

using namespace cuemgr;

extern "C" {

CUEMGR_API int32_t cuemgr_add_cues(int32_t id, int32_t n, const int32_t *starts_ms,
                                   const int32_t *ends_ms, const int32_t *line_counts,
                                   const char *const *lines) noexcept {
    const char *const *next = lines;
    return add_cues(
        id, n, starts_ms, ends_ms, line_counts,
        [lines](uint64_t count) noexcept { return count > 0 && lines == nullptr ? "null" : nullptr; },
        [&next](TextArena &texts) noexcept {
            const char *text = *next != nullptr ? *next : "";
            ++next;
            return texts.copy(text, host_text_length(text));
        });
}

CUEMGR_API int32_t cuemgr_add_cues_utf16(int32_t id, int32_t n, const int32_t *starts_ms,
                                         const int32_t *ends_ms, const int32_t *line_counts,
                                         const uint16_t *units, const int32_t *line_lengths) noexcept {
    const uint16_t *next = units;
    const int32_t *length = line_lengths;
    // The end of the units of all lines: a line's conversion may read up to it, so that the
    // ASCII at a line's end goes a block at a time like the rest.
    const uint16_t *units_end = units;
    return add_cues(
        id, n, starts_ms, ends_ms, line_counts,
        [units, line_lengths, &units_end](uint64_t lines) noexcept -> const char * {
            if (lines == 0) return nullptr;
            if (line_lengths == nullptr) return "null";
            size_t total = 0;
            for (uint64_t j = 0; j < lines; ++j)
                total += line_lengths[j] > 0 ? static_cast<size_t>(line_lengths[j]) : 0;
            // Without units every line must be empty or NULL.
            if (units == nullptr) return total > 0 ? "null" : nullptr;
            units_end = units + total;
            return nullptr;
        },
        [&next, &length, &units_end](TextArena &texts) noexcept {
            const size_t count = *length > 0 ? static_cast<size_t>(*length) : 0;
            ++length;
            char *text = utf8_text(texts, next, count, units_end);
            next += count;
            return text;
        });
}

CUEMGR_API int32_t cuemgr_reserve_cues(int32_t id, int32_t count) noexcept {
    TrackHandle *h = track(id);
    if (h == nullptr) return fail(CUEMGR_NO_SUCH_ID, "no such id");
    clear_error();
    if (h->finalized) return fail(CUEMGR_BAD_STATE, "already finalized");
    if (count < 0) return fail(CUEMGR_BAD_STATE, "bad count");
    if (count > INT32_MAX - h->cue_count()) return fail(CUEMGR_NO_MEMORY, "oom");
    if (!h->cues.reserve_exact(h->cue_count() + count)) return fail(CUEMGR_NO_MEMORY, "oom");
    return CUEMGR_OK;
}

}  // extern "C"
