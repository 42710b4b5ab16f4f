// Appending a line to a cue.
#include "engine/cue_lines.h"

#include <cstring>

#include "stable/checked_size.h"

namespace cuemgr {

bool CueLines::append(TextArena &arena, const char *text, size_t len) noexcept {
    if (cap_ == kOwned || count_ == INT32_MAX) return false;
    if (count_ < cap_ && cap_ != kInline) {
        char *copy = arena.copy(text, len);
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
    char *copy = arena.copy(text, len);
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

}  // namespace cuemgr
