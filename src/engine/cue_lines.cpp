// Appending a line to a cue, from UTF-8 or from UTF-16.
#include "engine/cue_lines.h"

#include <cstring>

#include "engine/utf16_text.h"
#include "stable/checked_size.h"

namespace cuemgr {

template <class MakeText>
bool CueLines::append_with(TextArena &arena, MakeText make_text) noexcept {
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

bool CueLines::append(TextArena &arena, const char *text, size_t len) noexcept {
    return append_with(arena, [text, len](TextArena &a) noexcept { return a.copy(text, len); });
}

bool CueLines::append_utf16(TextArena &arena, const uint16_t *units, size_t n) noexcept {
    return append_with(arena, [units, n](TextArena &a) noexcept -> char * {
        size_t max = 0;
        if (!block_bytes(n, kUtf8PerUtf16Unit, 1, &max)) return nullptr;
        char *text = a.open_text(max);
        if (text == nullptr) return nullptr;
        const size_t len = utf8_from_utf16(units, n, text);
        text[len] = '\0';
        a.close_text(text, max, len + 1);
        return text;
    });
}

}  // namespace cuemgr
