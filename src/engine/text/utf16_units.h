// UTF-16 units converted one at a time, shared by the block converters of utf16_text.cpp and
// utf16_wide.cpp: what they do with the units a block cannot take (surrogates, U+0000).
#pragma once
#include <cstddef>
#include <cstdint>

namespace cuemgr {

// Writes the UTF-8 of unit u (0x0080 or more), which was units[i - 1]; a high surrogate takes
// the low one at units[i] with it when there is one before n.
inline char *put_wide(uint32_t u, const uint16_t *units, size_t &i, size_t n, char *out) noexcept {
    uint32_t cp = u;
    if (u - 0xD800u < 0x800u) {
        // A high surrogate followed by a low one is a pair; anything else stands alone.
        if (u < 0xDC00u && i < n && units[i] - 0xDC00u < 0x400u) {
            cp = 0x10000u + ((u - 0xD800u) << 10) + (units[i] - 0xDC00u);
            ++i;
        } else {
            cp = 0xFFFDu;
        }
    }
    if (cp < 0x800u) {
        out[0] = static_cast<char>(0xC0u | (cp >> 6));
        out[1] = static_cast<char>(0x80u | (cp & 0x3Fu));
        return out + 2;
    }
    if (cp < 0x10000u) {
        out[0] = static_cast<char>(0xE0u | (cp >> 12));
        out[1] = static_cast<char>(0x80u | ((cp >> 6) & 0x3Fu));
        out[2] = static_cast<char>(0x80u | (cp & 0x3Fu));
        return out + 3;
    }
    out[0] = static_cast<char>(0xF0u | (cp >> 18));
    out[1] = static_cast<char>(0x80u | ((cp >> 12) & 0x3Fu));
    out[2] = static_cast<char>(0x80u | ((cp >> 6) & 0x3Fu));
    out[3] = static_cast<char>(0x80u | (cp & 0x3Fu));
    return out + 4;
}

// Converts units[i] up to units[stop] (stop <= n; a pair may take one unit more, before n),
// advancing i and out. Returns false at a U+0000, which ends the line.
inline bool units_one_at_a_time(const uint16_t *units, size_t &i, size_t stop, size_t n, char *&out) noexcept {
    while (i < stop) {
        const uint32_t u = units[i++];
        if (u - 1u < 0x7Fu) {
            *out++ = static_cast<char>(u);
            continue;
        }
        if (u == 0) return false;
        out = put_wide(u, units, i, n, out);
    }
    return true;
}

}  // namespace cuemgr
