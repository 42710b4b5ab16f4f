// Storage for the texts of one track's cues: blocks taken from larger chunks, all released
// together when the track goes. A text handed out never moves, so a pointer to it stays valid
// as long as the track, and adding a line costs no allocation of its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>

namespace cuemgr {

class TextArena {
public:
    TextArena() = default;
    TextArena(const TextArena &) = delete;
    TextArena &operator=(const TextArena &) = delete;
    TextArena(TextArena &&other) noexcept { swap(other); }
    TextArena &operator=(TextArena &&other) noexcept {
        TextArena(std::move(other)).swap(*this);
        return *this;
    }
    ~TextArena() { reset(); }

    void swap(TextArena &other) noexcept {
        std::swap(chunks_, other.chunks_);
        std::swap(own_, other.own_);
        std::swap(free_, other.free_);
        std::swap(left_, other.left_);
        std::swap(next_chunk_, other.next_chunk_);
    }

    // `bytes` bytes aligned for pointers; null when memory runs out or the size cannot be had.
    void *take(size_t bytes) noexcept {
        // Most blocks fit the current chunk (a cue's line pointers): taken here without a call.
        if (void *p = carve(bytes, alignof(void *))) return p;
        return grow(bytes, alignof(void *));
    }

    // A NUL-terminated copy of the first `len` bytes of `text`; null when memory runs out.
    char *copy(const char *text, size_t len) noexcept;

    // Room for a text of at most `max` bytes that is written in place, then settled with
    // close_text, which gives back what it did not use; nothing may be taken in between.
    // Null when memory runs out.
    char *open_text(size_t max) noexcept {
        // Most texts fit the current chunk: taken here without a call.
        if (max <= left_) {
            char *text = reinterpret_cast<char *>(free_);
            free_ += max;
            left_ -= max;
            return text;
        }
        return static_cast<char *>(grow(max, 1));
    }
    void close_text(char *text, size_t max, size_t used) noexcept {
        if (reinterpret_cast<unsigned char *>(text) + max == free_) {
            free_ -= max - used;
            left_ += max - used;
        }
    }

    // Releases every chunk.
    void reset() noexcept;

    // A point to come back to: rewind() releases everything taken since mark() gave it.
    struct Mark {
        const void *chunks, *own;
        unsigned char *free;
        size_t left, next_chunk;
    };
    Mark mark() const noexcept { return {chunks_, own_, free_, left_, next_chunk_}; }
    void rewind(const Mark &m) noexcept;

private:
    struct Chunk;
    // Room for `bytes` in the current chunk (aligned to `align`), or null.
    void *carve(size_t bytes, size_t align) noexcept {
        const size_t pad = (align - (reinterpret_cast<uintptr_t>(free_) & (align - 1))) & (align - 1);
        if (free_ == nullptr || left_ < pad || left_ - pad < bytes) return nullptr;
        unsigned char *p = free_ + pad;
        free_ = p + bytes;
        left_ -= pad + bytes;
        return p;
    }
    // The same from a new chunk, or from a block of its own when `bytes` is large; for when
    // the current chunk has no room. Null when memory runs out.
    void *grow(size_t bytes, size_t align) noexcept;

    Chunk *chunks_ = nullptr;     // the shared chunks, the current (newest) one first
    Chunk *own_ = nullptr;        // the chunks of one large block each, the newest first
    unsigned char *free_ = nullptr;  // the unused end of the current chunk
    size_t left_ = 0;
    size_t next_chunk_ = 0;       // payload size of the next chunk, 0 before the first
};

}  // namespace cuemgr
