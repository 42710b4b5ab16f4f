// Chunks grow from 1 KiB to 64 KiB, so a track of a few cues takes little memory and a long
// one a malloc call per 64 KiB of text. A block larger than a quarter of a chunk gets a chunk
// of its own, kept in a list of their own so the current chunk's room is not lost.
#include "engine/tracks/text_arena.h"

#include <cstdlib>
#include <cstring>

#include "stable/checked_size.h"

namespace cuemgr {

namespace {
constexpr size_t kFirstChunk = 1024;
constexpr size_t kLargestChunk = 64 * 1024;
}  // namespace

// A chunk's header; its payload follows at kHeader bytes from its start.
struct TextArena::Chunk {
    Chunk *next;
};

namespace {
constexpr size_t kHeader = (sizeof(void *) + alignof(std::max_align_t) - 1) /
                           alignof(std::max_align_t) * alignof(std::max_align_t);

unsigned char *payload_of(void *chunk) noexcept { return static_cast<unsigned char *>(chunk) + kHeader; }
}  // namespace

void *TextArena::grow(size_t bytes, size_t align) noexcept {
    const size_t chunk = next_chunk_ == 0 ? kFirstChunk : next_chunk_;
    const bool own = bytes > chunk / 4;
    const size_t payload = own ? bytes : chunk;
    size_t total = 0;
    if (!block_bytes(payload, 1, kHeader, &total)) return nullptr;
    void *block = std::malloc(total);
    if (block == nullptr) return nullptr;
    auto *fresh = static_cast<Chunk *>(block);
    if (own) {
        fresh->next = own_;
        own_ = fresh;
        return payload_of(block);
    }
    fresh->next = chunks_;
    chunks_ = fresh;
    free_ = payload_of(block);
    left_ = payload;
    if (next_chunk_ < kLargestChunk) next_chunk_ = chunk * 2;
    return carve(bytes, align);
}

char *TextArena::copy(const char *text, size_t len) noexcept {
    size_t bytes = 0;
    if (!block_bytes(len, 1, 1, &bytes)) return nullptr;
    char *p = open_text(bytes);  // all of it used, so there is nothing to close
    if (p == nullptr) return nullptr;
    std::memcpy(p, text, len);
    p[len] = '\0';
    return p;
}

namespace {
// Frees the chunks of a list up to (not including) `keep`; returns `keep`.
template <class Chunk>
Chunk *free_until(Chunk *list, const void *keep) noexcept {
    while (list != nullptr && list != keep) {
        Chunk *next = list->next;
        std::free(list);
        list = next;
    }
    return list;
}
}  // namespace

void TextArena::reset() noexcept {
    chunks_ = free_until(chunks_, nullptr);
    own_ = free_until(own_, nullptr);
    free_ = nullptr;
    left_ = 0;
    next_chunk_ = 0;
}

void TextArena::rewind(const Mark &m) noexcept {
    chunks_ = free_until(chunks_, m.chunks);
    own_ = free_until(own_, m.own);
    free_ = m.free;
    left_ = m.left;
    next_chunk_ = m.next_chunk;
}

}  // namespace cuemgr
