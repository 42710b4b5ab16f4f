// Sizes of heap blocks, computed so that they can never wrap. On a 32-bit target size_t holds
// only 4 GiB, so a product or sum of lengths can pass it long before memory runs out; a wrapped
// size would give a block too small for what is then written into it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cuemgr {

// The largest block the library asks for. Pointer differences inside a block must fit
// ptrdiff_t, so no block may be larger than PTRDIFF_MAX bytes (glibc refuses such blocks too).
inline constexpr size_t kMaxBlockBytes = static_cast<size_t>(PTRDIFF_MAX);

// Stores `count * each + extra` in `*bytes` and returns true when that value is representable
// and within kMaxBlockBytes; otherwise returns false and leaves `*bytes` alone.
constexpr bool block_bytes(size_t count, size_t each, size_t extra, size_t *bytes) noexcept {
    size_t product = 0;
    size_t total = 0;
    if (__builtin_mul_overflow(count, each, &product)) return false;
    if (__builtin_add_overflow(product, extra, &total)) return false;
    if (total > kMaxBlockBytes) return false;
    *bytes = total;
    return true;
}

// The byte length of a text the host hands in, for sizing a block. The compilers take every
// strlen result to lie below PTRDIFF_MAX and drop checks that only a longer text would pass,
// yet on 32 bits a host may map a text of more than 2 GiB; the empty asm hides the result's
// range so that the checks on it stay.
inline size_t host_text_length(const char *text) noexcept {
    size_t len = std::strlen(text);
    __asm__("" : "+r"(len));
    return len;
}

}  // namespace cuemgr
