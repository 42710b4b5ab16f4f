// Adding a whole list of cues with their lines in one call, from UTF-8 or UTF-16 texts, and
// making room for cues ahead. The cue array grows at most once per call, to the final size
// when the list is long, so a track loads without the repeated growth and moves of
// one-at-a-time adding; the cues and lines stored are the ones those calls would store. Each
// line count and line length is read from the caller's arrays once.
#include <cstdint>

#include "engine/tracks/errors.h"
#include "engine/tracks/read_once.h"
#include "engine/tracks/state.h"
#include "engine/text/utf16_text.h"
#include "stable/checked_size.h"

namespace cuemgr {
namespace {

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
// in `arena`; its reference, or kNoRef when memory runs out.
uint32_t utf8_text(TextArena &arena, const uint16_t *units, size_t n, const uint16_t *readable_end) noexcept {
    // Room for the converter's slack as well; close_text gives back what is not used.
    size_t max = 0;
    if (!block_bytes(n, kUtf8PerUtf16Unit, kUtf8BlockSlack + 1, &max)) return TextArena::kNoRef;
    uint32_t ref = TextArena::kNoRef;
    char *text = arena.open_text(max, &ref);
    if (text == nullptr) return TextArena::kNoRef;
    char *end = utf8_from_utf16_within(units, n, readable_end, text);
    *end = '\0';
    arena.close_text(text, max, static_cast<size_t>(end - text) + 1);
    return ref;
}

// The caller's arrays may be changed by another of its threads while the call runs, so each
// line count and each line length is read once (read_once), into a copy here, and checked and
// used from that copy: a value read twice could pass the check and then be used larger. The
// cues go kCueChunk at a time (their counts copied first), the UTF-16 lines' lengths
// kLengthChunk at a time.
constexpr int32_t kCueChunk = 256;
constexpr uint64_t kLengthChunk = 512;

// The lines of a bulk add from UTF-8 texts, handed out one by one.
class Utf8Lines {
public:
    explicit Utf8Lines(const char *const *lines) noexcept : next_(lines) {}

    // `lines` more lines are due (the lines of cues whose counts were read); false when they
    // would have to come from a null array.
    bool due(uint64_t lines) const noexcept { return lines == 0 || next_ != nullptr; }
    // The next line, stored in `arena`; its reference, or kNoRef when memory runs out.
    uint32_t next(TextArena &arena) noexcept {
        const char *text = read_once(next_);
        ++next_;
        if (text == nullptr) text = "";
        return arena.copy(text, host_text_length(text));
    }
    // Whether a line could not be made because its units are missing (never for UTF-8).
    bool missing() const noexcept { return false; }
    // After a failure: whether one of the due lines not yet made would miss its units.
    bool missing_among_rest() const noexcept { return false; }

private:
    const char *const *next_;
};

// The lines of a bulk add from UTF-16 units, handed out one by one. Their lengths are copied
// a chunk at a time, never past the lines due, and a line's conversion may read up to the end
// of its chunk's units, so that the ASCII at a line's end goes a block at a time like the rest.
class Utf16Lines {
public:
    Utf16Lines(const uint16_t *units, const int32_t *lengths) noexcept : units_(units), lengths_(lengths) {}

    bool due(uint64_t lines) noexcept {
        due_ += lines;
        return lines == 0 || lengths_ != nullptr;
    }
    uint32_t next(TextArena &arena) noexcept {
        if (taken_ == copied_ && !copy_lengths()) return TextArena::kNoRef;
        const int32_t length = *taken_++;
        const size_t count = length > 0 ? static_cast<size_t>(length) : 0;
        const uint32_t text = utf8_text(arena, units_, count, chunk_end_);
        units_ += count;
        return text;
    }
    bool missing() const noexcept { return missing_; }
    // Without units every line must be empty or NULL; the lengths copied so far were checked.
    bool missing_among_rest() noexcept {
        if (units_ != nullptr || lengths_ == nullptr) return false;
        for (; read_ < due_; ++read_)
            if (read_once(&lengths_[read_]) > 0) return true;
        return false;
    }

private:
    // Copies the next lengths, up to kLengthChunk of the lines due; false when there are none
    // (never while lines are due) or their units are missing.
    bool copy_lengths() noexcept {
        const uint64_t left = due_ - read_;
        const size_t count = static_cast<size_t>(left < kLengthChunk ? left : kLengthChunk);
        if (count == 0) return false;
        size_t units = 0;
        for (size_t k = 0; k < count; ++k) {
            const int32_t length = read_once(&lengths_[read_ + k]);
            copy_[k] = length;
            units += length > 0 ? static_cast<size_t>(length) : 0;
        }
        read_ += count;
        taken_ = copy_;
        copied_ = copy_ + count;
        if (units_ == nullptr && units > 0) {
            missing_ = true;
            return false;
        }
        chunk_end_ = units_ + units;
        return true;
    }

    const uint16_t *units_;      // the next line's first unit
    const int32_t *lengths_;
    const uint16_t *chunk_end_ = nullptr;  // the end of the units of the copied lengths
    uint64_t due_ = 0;           // lines of the cues whose counts were read
    uint64_t read_ = 0;          // lengths read from the caller's array
    const int32_t *taken_ = nullptr, *copied_ = nullptr;  // the copied lengths not yet taken
    bool missing_ = false;
    int32_t copy_[kLengthChunk];
};

// The faults of a bulk add, each outranking those before it.
enum class Fault { none, memory, null, count };

// The common part of both bulk adds, from the lines `lines` hands out. A call with several
// faults reports the one that ranks first, as if the arrays had all been checked before any
// cue was stored ("bad count", then "null", then "oom"): after a fault the counts not yet read
// are still read, once, for a negative one, and after running out of memory the lines not yet
// made are looked at for a missing array.
template <class Lines>
[[gnu::always_inline]] inline int32_t add_cues(int32_t id, int32_t n, const int32_t *starts_ms, const int32_t *ends_ms,
                 const int32_t *line_counts, Lines &lines) noexcept {
    TrackHandle *h = track(id);
    if (h == nullptr) return -fail(CUEMGR_NO_SUCH_ID, "no such id");
    clear_error();
    if (h->finalized) return -fail(CUEMGR_BAD_STATE, "already finalized");
    if (n < 0) return -fail(CUEMGR_BAD_STATE, "bad count");
    // The cue count must stay within 32 bits; tested before any array is read.
    const int32_t first = h->cue_count();
    if (n > INT32_MAX - first) return -fail(CUEMGR_NO_MEMORY, "oom");
    if (n == 0) return first;
    if (starts_ms == nullptr || ends_ms == nullptr || line_counts == nullptr) return -fail(CUEMGR_BAD_STATE, "null");
    Fault fault = room_for(*h, n) ? Fault::none : Fault::memory;
    // All or nothing: on failure the cues of this call go again, and with them every text
    // stored since this mark.
    const CueText::Mark mark = h->texts.mark();
    auto next_line = [&lines](TextArena &texts) noexcept { return lines.next(texts); };
    int32_t counts[kCueChunk];
    for (int32_t i = 0, chunk = 0; i < n && fault != Fault::count; i += chunk) {
        chunk = n - i < kCueChunk ? n - i : kCueChunk;
        uint64_t due = 0;  // at most kCueChunk counts below 2^31 each
        for (int32_t k = 0; k < chunk; ++k) {
            counts[k] = read_once(&line_counts[i + k]);
            if (counts[k] < 0) fault = Fault::count;
            due += counts[k] > 0 ? static_cast<uint64_t>(counts[k]) : 0;
        }
        if (fault == Fault::count) break;
        if (!lines.due(due)) fault = Fault::null;
        if (fault == Fault::none) {
            for (int32_t k = 0; k < chunk; ++k) {
                const int32_t index = h->cue_count();
                Cue &cue = h->push_cue(read_once(&starts_ms[i + k]), read_once(&ends_ms[i + k]));
                if (!h->texts.fill(cue, index, counts[k], next_line)) {
                    fault = lines.missing() ? Fault::null : Fault::memory;
                    break;
                }
            }
        }
        if (fault == Fault::memory && lines.missing_among_rest()) fault = Fault::null;
    }
    if (fault == Fault::none) return first;
    h->cues.truncate(first);
    h->texts.rewind(mark);
    if (fault == Fault::count) return -fail(CUEMGR_BAD_STATE, "bad count");
    if (fault == Fault::null) return -fail(CUEMGR_BAD_STATE, "null");
    return -fail(CUEMGR_NO_MEMORY, "oom");
}

}  // namespace
}  // namespace cuemgr

using namespace cuemgr;

extern "C" {

CUEMGR_API int32_t cuemgr_add_cues(int32_t id, int32_t n, const int32_t *starts_ms,
                                   const int32_t *ends_ms, const int32_t *line_counts,
                                   const char *const *lines) noexcept {
    Utf8Lines texts(lines);
    return add_cues(id, n, starts_ms, ends_ms, line_counts, texts);
}

CUEMGR_API int32_t cuemgr_add_cues_utf16(int32_t id, int32_t n, const int32_t *starts_ms,
                                         const int32_t *ends_ms, const int32_t *line_counts,
                                         const uint16_t *units, const int32_t *line_lengths) noexcept {
    Utf16Lines texts(units, line_lengths);
    return add_cues(id, n, starts_ms, ends_ms, line_counts, texts);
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
