// Converting UTF-16 lines to UTF-8. Subtitle text is mostly ASCII, which goes four units at a
// time on little-endian machines; other units one at a time.
#include "engine/utf16_text.h"

#include <bit>
#include <cstring>

namespace cuemgr {

size_t utf8_from_utf16(const uint16_t *units, size_t n, char *out) noexcept {
    char *const start = out;
    size_t i = 0;
    while (i < n) {
        if constexpr (std::endian::native == std::endian::little) {
            // Four units below U+0080 and none of them U+0000: their low bytes in one store.
            while (i + 4 <= n) {
                uint64_t w;
                std::memcpy(&w, units + i, sizeof w);
                const uint64_t zero_unit = (w - 0x0001000100010001u) & ~w & 0x8000800080008000u;
                if ((w & 0xFF80FF80FF80FF80u) != 0 || zero_unit != 0) break;
                const auto packed = static_cast<uint32_t>((w & 0xFFu) | ((w >> 8) & 0xFF00u) |
                                                          ((w >> 16) & 0xFF0000u) | ((w >> 24) & 0xFF000000u));
                std::memcpy(out, &packed, sizeof packed);
                out += 4;
                i += 4;
            }
            if (i == n) break;
        }
        const uint32_t u = units[i++];
        if (u < 0x80) {
            if (u == 0) break;
            *out++ = static_cast<char>(u);
            continue;
        }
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
            out += 2;
        } else if (cp < 0x10000u) {
            out[0] = static_cast<char>(0xE0u | (cp >> 12));
            out[1] = static_cast<char>(0x80u | ((cp >> 6) & 0x3Fu));
            out[2] = static_cast<char>(0x80u | (cp & 0x3Fu));
            out += 3;
        } else {
            out[0] = static_cast<char>(0xF0u | (cp >> 18));
            out[1] = static_cast<char>(0x80u | ((cp >> 12) & 0x3Fu));
            out[2] = static_cast<char>(0x80u | ((cp >> 6) & 0x3Fu));
            out[3] = static_cast<char>(0x80u | (cp & 0x3Fu));
            out += 4;
        }
    }
    return static_cast<size_t>(out - start);
}

}  // namespace cuemgr
