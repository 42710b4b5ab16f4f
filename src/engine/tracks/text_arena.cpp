// A chunk holds an eighth of what the track has taken so far, from 1 KiB up to 64 KiB (the
// most a 16-bit offset reaches), so the room left unused at the end of the newest chunk stays
// a small part of the texts while a long track takes a malloc call per 64 KiB. A block larger
// than a quarter of a chunk gets a block of its own, so the current chunk's room is not lost.
#include "engine/tracks/text_arena.h"

#include <cstdlib>
#include <cstring>

#include "stable/checked_size.h"

namespace cuemgr {

namespace {
constexpr size_t kFirstChunk = 1024;
constexpr size_t kLargestChunk = 64 * 1024;
// Chunk numbers must fit the 16 bits of a reference above its offset.
constexpr int32_t kMostChunks = 1 << 16;
}  // namespace

void *TextArena::grow(size_t bytes, size_t align, uint32_t *ref) noexcept {
    size_t chunk = total_ / 8;
    if (chunk < kFirstChunk) chunk = kFirstChunk;
    if (chunk > kLargestChunk) chunk = kLargestChunk;
    const bool own = bytes > chunk / 4;
    const size_t payload = own ? bytes : chunk;
    if (count_ >= kMostChunks || payload == 0) return nullptr;
    if (count_ >= kFirstChunks && !more_.reserve_one(16)) return nullptr;
    auto *block = static_cast<unsigned char *>(std::malloc(payload));
    if (block == nullptr) return nullptr;
    const int32_t number = count_++;
    if (number < kFirstChunks) first_[number] = block;
    else more_.push(static_cast<unsigned char *>(block));
    total_ += payload;
    if (own) {
        *ref = static_cast<uint32_t>(number) << kOffsetBits;
        last_in_chunk_ = false;
        return block;
    }
    current_ = number;
    free_ = block;
    left_ = payload;
    return carve(bytes, align, ref);
}

uint32_t TextArena::copy(const char *text, size_t len) noexcept {
    size_t bytes = 0;
    if (!block_bytes(len, 1, 1, &bytes)) return kNoRef;
    uint32_t ref = kNoRef;
    char *p = open_text(bytes, &ref);  // all of it used, so there is nothing to close
    if (p == nullptr) return kNoRef;
    std::memcpy(p, text, len);
    p[len] = '\0';
    return ref;
}

void TextArena::reset() noexcept {
    for (int32_t i = 0; i < count_; ++i) std::free(chunk(i));
    more_.reset();
    count_ = 0;
    current_ = -1;
    free_ = nullptr;
    left_ = 0;
    total_ = 0;
}

void TextArena::rewind(const Mark &m) noexcept {
    for (int32_t i = m.chunks; i < count_; ++i) std::free(chunk(i));
    more_.truncate(m.chunks > kFirstChunks ? m.chunks - kFirstChunks : 0);
    count_ = m.chunks;
    current_ = m.current;
    last_in_chunk_ = false;
    free_ = m.free;
    left_ = m.left;
    total_ = m.total;
}

}  // namespace cuemgr
