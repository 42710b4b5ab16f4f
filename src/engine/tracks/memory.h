// Small owners for heap memory. Everything comes from malloc/realloc/free so that tests can
// fail any single allocation; nothing here throws.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "stable/checked_size.h"

namespace cuemgr {

struct FreeDeleter {
    void operator()(void *p) const noexcept { std::free(p); }
};

// A NUL-terminated text owned through free().
using OwnedText = std::unique_ptr<char, FreeDeleter>;

// A checked copy of `text`; empty (null) when the allocation fails.
inline OwnedText dup_text(const char *text) noexcept { return OwnedText(strdup(text)); }

// A copy of the first `len` bytes of `text`, NUL-terminated; null when the allocation fails.
inline OwnedText dup_bytes(const char *text, size_t len) noexcept {
    size_t bytes = 0;
    if (!block_bytes(len, 1, 1, &bytes)) return OwnedText();
    char *p = static_cast<char *>(std::malloc(bytes));
    if (p == nullptr) return OwnedText();
    std::memcpy(p, text, len);
    p[len] = '\0';
    return OwnedText(p);
}

// A growable array that doubles from a stated start capacity and reports failure instead of
// throwing. Elements are moved into the new block when it grows (trivially copyable ones by
// realloc), so types that own memory (OwnedText) are safe; what an element owns never moves.
template <class T>
class GrowArray {
public:
    GrowArray() = default;
    GrowArray(const GrowArray &) = delete;
    GrowArray &operator=(const GrowArray &) = delete;
    GrowArray(GrowArray &&other) noexcept { swap(other); }
    GrowArray &operator=(GrowArray &&other) noexcept {
        GrowArray(std::move(other)).swap(*this);
        return *this;
    }
    ~GrowArray() { reset(); }

    void swap(GrowArray &other) noexcept {
        std::swap(data_, other.data_);
        std::swap(count_, other.count_);
        std::swap(capacity_, other.capacity_);
    }

    // Makes room for one more element: `first` entries when empty, twice as many when full.
    // Returns false, with the array unchanged, when memory runs out or the count would pass
    // the 32-bit range.
    bool reserve_one(int32_t first) noexcept {
        if (count_ < capacity_) return true;
        if (capacity_ > INT32_MAX / 2) return false;
        return reserve_exact(capacity_ == 0 ? first : capacity_ * 2);
    }

    // Allocates room for exactly `capacity` elements (never less than the count). Fails, with
    // the array unchanged, when the block's byte size would not fit.
    bool reserve_exact(int32_t capacity) noexcept {
        if (capacity <= capacity_) return true;
        size_t bytes = 0;
        if (!block_bytes(static_cast<size_t>(capacity), sizeof(T), 0, &bytes)) return false;
        if constexpr (std::is_trivially_copyable_v<T>) {
            // Moved by realloc, which can often extend the block in place (or remap its pages)
            // instead of copying it into fresh memory.
            void *grown = std::realloc(data_, bytes);
            if (grown == nullptr) return false;
            data_ = static_cast<T *>(grown);
            capacity_ = capacity;
            return true;
        }
        T *fresh = static_cast<T *>(std::malloc(bytes));
        if (fresh == nullptr) return false;
        for (int32_t i = 0; i < count_; ++i) {
            new (&fresh[i]) T(std::move(data_[i]));
            data_[i].~T();
        }
        std::free(data_);
        data_ = fresh;
        capacity_ = capacity;
        return true;
    }

    // Gives back the room beyond the count; keeps it when that fails (elements that own memory
    // keep their block).
    void shrink_to_fit() noexcept {
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (capacity_ == count_) return;
            if (count_ == 0) {
                reset();
                return;
            }
            void *smaller = std::realloc(data_, static_cast<size_t>(count_) * sizeof(T));
            if (smaller == nullptr) return;
            data_ = static_cast<T *>(smaller);
            capacity_ = count_;
        }
    }

    // Appends after a successful reserve_one(); never allocates.
    T &push(T &&value) noexcept {
        T *slot = new (&data_[count_]) T(std::move(value));
        ++count_;
        return *slot;
    }

    // The same with a default element made in place, for a caller that then sets its fields:
    // no temporary is built and copied in.
    T &push_default() noexcept {
        T *slot = new (&data_[count_]) T();
        ++count_;
        return *slot;
    }

    // Destroys the elements from position `count` on, keeping the block; a count at or
    // above the current one changes nothing.
    void truncate(int32_t count) noexcept {
        while (count_ > count && count_ > 0) data_[--count_].~T();
    }

    void reset() noexcept {
        for (int32_t i = 0; i < count_; ++i) data_[i].~T();
        std::free(data_);
        data_ = nullptr;
        count_ = 0;
        capacity_ = 0;
    }

    T *data() noexcept { return data_; }
    const T *data() const noexcept { return data_; }
    int32_t count() const noexcept { return count_; }
    int32_t capacity() const noexcept { return capacity_; }
    T &operator[](int32_t i) noexcept { return data_[i]; }
    const T &operator[](int32_t i) const noexcept { return data_[i]; }
    T *begin() noexcept { return data_; }
    T *end() noexcept { return data_ + count_; }
    const T *begin() const noexcept { return data_; }
    const T *end() const noexcept { return data_ + count_; }

private:
    T *data_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

}  // namespace cuemgr
