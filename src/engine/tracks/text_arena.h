// Storage for the texts of one track's cues: blocks taken from larger chunks, all released
// together when the track goes. A text handed out never moves, so a pointer to it stays valid
// as long as the track, and adding a line costs no allocation of its own. Every block is also
// known by a 32-bit reference, its chunk's number and its offset in the chunk, which is what a
// cue keeps instead of a pointer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/tracks/memory.h"

namespace cuemgr {

class TextArena {
public:
    // The reference of no block.
    static constexpr uint32_t kNoRef = UINT32_MAX;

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
        std::swap(first_, other.first_);
        more_.swap(other.more_);
        std::swap(count_, other.count_);
        std::swap(current_, other.current_);
        std::swap(free_, other.free_);
        std::swap(left_, other.left_);
        std::swap(total_, other.total_);
        std::swap(last_in_chunk_, other.last_in_chunk_);
    }

    // The block a reference names.
    char *at(uint32_t ref) const noexcept {
        return reinterpret_cast<char *>(chunk(static_cast<int32_t>(ref >> kOffsetBits))) + (ref & kOffsetMask);
    }

    // `bytes` bytes aligned for 32-bit values, its reference in *ref; null when memory runs out or
    // the size cannot be had.
    void *take(size_t bytes, uint32_t *ref) noexcept {
        // Most blocks fit the current chunk: taken here without a call.
        if (void *p = carve(bytes, alignof(uint32_t), ref)) return p;
        return grow(bytes, alignof(uint32_t), ref);
    }

    // A NUL-terminated copy of the first `len` bytes of `text`; its reference, or kNoRef when
    // memory runs out.
    uint32_t copy(const char *text, size_t len) noexcept;

    // Room for a text of at most `max` bytes that is written in place, then settled with
    // close_text, which gives back what it did not use; nothing may be taken in between.
    // Null when memory runs out.
    char *open_text(size_t max, uint32_t *ref) noexcept {
        if (void *p = carve(max, 1, ref)) return static_cast<char *>(p);
        return static_cast<char *>(grow(max, 1, ref));
    }
    void close_text(char *text, size_t max, size_t used) noexcept {
        if (reinterpret_cast<unsigned char *>(text) + max == free_) {
            free_ -= max - used;
            left_ += max - used;
        }
    }

    // Whether a block of `bytes` taken now would start at `p` (the end of the last block taken)
    // in the current chunk, so that it follows the block before it without a gap.
    bool continues_at(const char *p, size_t bytes) const noexcept {
        return free_ != nullptr && reinterpret_cast<const unsigned char *>(p) == free_ && bytes <= left_;
    }

    // Where the next text goes when it fits the current chunk.
    const char *cursor() const noexcept { return reinterpret_cast<const char *>(free_); }
    // Whether the last block was taken from the current chunk (and so ends at the cursor,
    // unless a text gave back room), not from a block of its own.
    bool last_in_chunk() const noexcept { return last_in_chunk_; }

    // Releases every chunk.
    void reset() noexcept;

    // A point to come back to: rewind() releases everything taken since mark() gave it.
    struct Mark {
        int32_t chunks, current;
        unsigned char *free;
        size_t left, total;
    };
    Mark mark() const noexcept { return {count_, current_, free_, left_, total_}; }
    void rewind(const Mark &m) noexcept;

private:
    static constexpr uint32_t kOffsetBits = 16;
    static constexpr uint32_t kOffsetMask = (1u << kOffsetBits) - 1;

    // Room for `bytes` in the current chunk (aligned to `align`), or null.
    void *carve(size_t bytes, size_t align, uint32_t *ref) noexcept {
        if (free_ == nullptr) return nullptr;
        const size_t pad = (align - (reinterpret_cast<uintptr_t>(free_) & (align - 1))) & (align - 1);
        if (left_ < pad || left_ - pad < bytes) return nullptr;
        unsigned char *p = free_ + pad;
        const auto offset = static_cast<uint32_t>(p - chunk(current_));
        *ref = (static_cast<uint32_t>(current_) << kOffsetBits) | offset;
        last_in_chunk_ = true;
        free_ = p + bytes;
        left_ -= pad + bytes;
        return p;
    }
    // The same from a new chunk, or from a block of its own when `bytes` is large; for when
    // the current chunk has no room. Null when memory runs out.
    void *grow(size_t bytes, size_t align, uint32_t *ref) noexcept;

    // Chunk number i: the first ones in the arena itself, so that a short track allocates
    // nothing but its chunks.
    unsigned char *chunk(int32_t i) const noexcept { return i < kFirstChunks ? first_[i] : more_[i - kFirstChunks]; }

    static constexpr int32_t kFirstChunks = 8;
    // Every chunk and every block of its own, by number: the first ones, then the others.
    unsigned char *first_[kFirstChunks] = {};
    GrowArray<unsigned char *> more_;
    int32_t count_ = 0;
    int32_t current_ = -1;           // the chunk blocks are carved from, -1 before the first
    unsigned char *free_ = nullptr;  // the unused end of the current chunk
    size_t left_ = 0;
    size_t total_ = 0;               // bytes of every chunk and block so far
    bool last_in_chunk_ = false;
};

}  // namespace cuemgr
