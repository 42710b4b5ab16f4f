// The lines of one cue. Lines added to an open track are copied into the track's text arena;
// a single line is kept in place and more go into a pointer array taken from the arena as
// well, so a cue costs no allocation of its own. Language detection may hand a cue a block of
// its own (the pointers followed by the texts), which the cue then owns: the track releases
// its cues' lines before it lets go of the cue array. Copying is bitwise (so that a cue array
// grows by realloc); a copy and its original share an owned block, which release() frees once.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "engine/text_arena.h"

namespace cuemgr {

class CueLines {
public:
    int32_t count() const noexcept { return count_; }
    const char *operator[](int32_t i) const noexcept { return cap_ == kInline ? store_.one : store_.many[i]; }

    // Appends a copy of the first `len` bytes of `text`, kept in `arena`. Returns false, with
    // the lines unchanged, when memory runs out. Only lines kept in the arena grow; an owned
    // block is made only once the track is closed to new lines.
    bool append(TextArena &arena, const char *text, size_t len) noexcept;

    // Appends the UTF-8 of n UTF-16 units (see utf16_text.h), kept in `arena`; false, with the
    // lines unchanged, when memory runs out.
    bool append_utf16(TextArena &arena, const uint16_t *units, size_t n) noexcept;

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

}  // namespace cuemgr
