// Adding a whole list of cues with their lines in one call, and making room for cues ahead.
// The cue array grows at most once per call, to the final size when the list is long, so a
// track loads without the repeated growth and moves of one-at-a-time adding; the cues and
// lines stored are the ones those calls would store.
#include <cstring>

#include "engine/errors.h"
#include "engine/state.h"

namespace cuemgr {
namespace {

// Checks the arguments of a bulk add of n >= 0 cues: null arrays where there is something to
// read, a negative line count. Returns the message, or null when they are sound.
const char *bad_arguments(int32_t n, const int32_t *starts_ms, const int32_t *ends_ms,
                          const int32_t *line_counts, const char *const *lines) noexcept {
    if (n == 0) return nullptr;
    if (starts_ms == nullptr || ends_ms == nullptr || line_counts == nullptr) return "null";
    bool any_line = false;
    for (int32_t i = 0; i < n; ++i) {
        if (line_counts[i] < 0) return "bad count";
        any_line = any_line || line_counts[i] > 0;
    }
    return any_line && lines == nullptr ? "null" : nullptr;
}

// Fills `cue` with its times and copies of its lines in the track's text storage; false when
// memory runs out.
bool fill_cue(TextArena &texts, Cue &cue, int32_t start_ms, int32_t end_ms, int32_t seq,
              int32_t line_count, const char *const *lines) noexcept {
    cue.start_ms = start_ms;
    cue.end_ms = end_ms;
    cue.char_score = -1;
    cue.seq = seq;
    for (int32_t k = 0; k < line_count; ++k) {
        const char *text = lines[k] != nullptr ? lines[k] : "";
        if (!cue.lines.append(texts, text, host_text_length(text))) return false;
    }
    return true;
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

}  // namespace
}  // namespace cuemgr

using namespace cuemgr;

extern "C" {

CUEMGR_API int32_t cuemgr_add_cues(int32_t id, int32_t n, const int32_t *starts_ms,
                                   const int32_t *ends_ms, const int32_t *line_counts,
                                   const char *const *lines) noexcept {
    TrackHandle *h = track(id);
    if (h == nullptr) return -fail(CUEMGR_NO_SUCH_ID, "no such id");
    clear_error();
    if (h->finalized) return -fail(CUEMGR_BAD_STATE, "already finalized");
    if (n < 0) return -fail(CUEMGR_BAD_STATE, "bad count");
    // The cue count must stay within 32 bits; tested before any array is read.
    const int32_t first = h->cue_count();
    if (n > INT32_MAX - first) return -fail(CUEMGR_NO_MEMORY, "oom");
    if (const char *message = bad_arguments(n, starts_ms, ends_ms, line_counts, lines))
        return -fail(CUEMGR_BAD_STATE, message);
    if (!room_for(*h, n)) return -fail(CUEMGR_NO_MEMORY, "oom");
    // All or nothing: on failure the cues of this call go again, and with them every text
    // stored since this mark.
    const TextArena::Mark mark = h->texts.mark();
    const char *const *next_line = lines;
    for (int32_t i = 0; i < n; ++i) {
        Cue &cue = h->cues.push(Cue{});
        if (!fill_cue(h->texts, cue, starts_ms[i], ends_ms[i], first + i, line_counts[i], next_line)) {
            h->cues.truncate(first);
            h->texts.rewind(mark);
            return -fail(CUEMGR_NO_MEMORY, "oom");
        }
        next_line += line_counts[i];
    }
    return first;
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
