// The lines of one cue. Lines added to an open track are copied into the track's text arena;
// a single line is kept in place and more go into a pointer array taken from the arena as
// well, so a cue costs no allocation of its own. Language detection may hand a cue a block of
// its own (the pointers followed by the texts), which the cue then owns: the track releases
// its cues' lines before it lets go of the cue array. Copying is bitwise (so that a cue array
// grows by realloc); a copy and its original share an owned block, which release() frees once.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "engine/tracks/text_arena.h"
#include "stable/checked_size.h"

namespace cuemgr {

class CueLines {
public:
    int32_t count() const noexcept { return count_; }
    const char *operator[](int32_t i) const noexcept { return cap_ == kInline ? store_.one : store_.many[i]; }

    // Appends a copy of the first `len` bytes of `text`, kept in `arena`. Returns false, with
    // the lines unchanged, when memory runs out. Only lines kept in the arena grow; an owned
    // block is made only once the track is closed to new lines.
    bool append(TextArena &arena, const char *text, size_t len) noexcept;

    // Gives an empty list its `count` lines at once, each made by make_text(arena), which
    // returns the text it stored in the arena or null when it could not. Several lines share
    // one pointer array of exactly their number. Returns false when memory runs out; the list
    // is then still empty, and what it took from the arena is only unused room.
    template <class MakeText>
    bool fill(TextArena &arena, int32_t count, MakeText make_text) noexcept;

    // Gives the cue the `count` lines of `block` (their pointers at its start), which it owns
    // from now on; what it owned before is freed. `count` is at least 1.
    void adopt(const char **block, int32_t count) noexcept {
        release();
        store_.many = block;
        count_ = count;
        cap_ = kOwned;
    }

    // Frees an owned block and empties the list; the arena's texts go with the arena.
    void release() noexcept {
        if (cap_ == kOwned) std::free(static_cast<void *>(store_.many));
        store_.many = nullptr;
        count_ = 0;
        cap_ = 0;
    }

private:
    // Appends the text that make_text(arena) stores in the arena (null when it cannot).
    template <class MakeText>
    bool append_with(TextArena &arena, MakeText make_text) noexcept;

    static constexpr int32_t kOwned = -1;  // store_.many is a block of the cue's own
    static constexpr int32_t kInline = 1;  // store_.one is the only line

    union Store {
        const char *one;
        const char **many;  // cap_ pointers in the arena, or count_ in an owned block
    } store_{nullptr};
    int32_t count_ = 0;
    int32_t cap_ = 0;  // 0 empty, kInline, kOwned, or the arena array's capacity (2 or more)
};

static_assert(std::is_trivially_copyable_v<CueLines>, "a cue array grows by realloc");

// Defined here, with the appends, so that a bulk add inlines them into its loop.
template <class MakeText>
inline bool CueLines::append_with(TextArena &arena, MakeText make_text) noexcept {
    if (cap_ == kOwned || count_ == INT32_MAX) return false;
    if (count_ < cap_ && cap_ != kInline) {
        char *copy = make_text(arena);
        if (copy == nullptr) return false;
        store_.many[count_++] = copy;
        return true;
    }
    // The array is made or grown before the text is copied, so that a failed copy leaves the
    // lines as they were (the new array is then only unused room in the arena).
    const char **many = nullptr;
    int32_t cap = cap_;
    if (count_ > 0) {
        if (cap_ > INT32_MAX / 2) return false;
        cap = cap_ == kInline ? 2 : cap_ * 2;
        size_t bytes = 0;
        if (!block_bytes(static_cast<size_t>(cap), sizeof(const char *), 0, &bytes)) return false;
        many = static_cast<const char **>(arena.take(bytes));
        if (many == nullptr) return false;
        if (cap_ == kInline) many[0] = store_.one;
        else std::memcpy(many, store_.many, static_cast<size_t>(count_) * sizeof(const char *));
    }
    char *copy = make_text(arena);
    if (copy == nullptr) return false;
    if (count_ == 0) {
        store_.one = copy;
        cap_ = kInline;
    } else {
        many[count_] = copy;
        store_.many = many;
        cap_ = cap;
    }
    ++count_;
    return true;
}

template <class MakeText>
inline bool CueLines::fill(TextArena &arena, int32_t count, MakeText make_text) noexcept {
    if (count <= 0) return true;
    // The first line is made before the count is looked at again: a list of one line or of
    // several then parts only once.
    char *first = make_text(arena);
    if (first == nullptr) return false;
    if (count == 1) {
        store_.one = first;
        count_ = 1;
        cap_ = kInline;
        return true;
    }
    size_t bytes = 0;
    if (!block_bytes(static_cast<size_t>(count), sizeof(const char *), 0, &bytes)) return false;
    auto **many = static_cast<const char **>(arena.take(bytes));
    if (many == nullptr) return false;
    many[0] = first;
    for (int32_t k = 1; k < count; ++k) {
        char *text = make_text(arena);
        if (text == nullptr) return false;
        many[k] = text;
    }
    store_.many = many;
    count_ = count;
    cap_ = count;
    return true;
}

inline bool CueLines::append(TextArena &arena, const char *text, size_t len) noexcept {
    return append_with(arena, [text, len](TextArena &a) noexcept { return a.copy(text, len); });
}

}  // namespace cuemgr
