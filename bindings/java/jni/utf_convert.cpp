#include "utf_convert.h"

#include <bit>
#include <cstring>

namespace cuemgr_jni {

namespace {

constexpr uint16_t kReplacement = 0xFFFD;

bool is_high_surrogate(uint32_t u) noexcept { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(uint32_t u) noexcept { return u >= 0xDC00 && u <= 0xDFFF; }

size_t put_utf8(uint32_t cp, char *out) noexcept {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

}  // namespace

size_t utf8_from_utf16(const uint16_t *units, size_t n, char *out) noexcept {
    char *const start = out;
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII, the bulk of most subtitle text, go four units at a time: the low
        // bytes of the four units gathered into one 32-bit store.
        if constexpr (std::endian::native == std::endian::little) {
            while (i + 4 <= n) {
                uint64_t w;
                std::memcpy(&w, units + i, sizeof w);
                if ((w & 0xFF80FF80FF80FF80u) != 0) break;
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
            *out++ = static_cast<char>(u);
        } else if (u < 0x800) {
            out[0] = static_cast<char>(0xC0 | (u >> 6));
            out[1] = static_cast<char>(0x80 | (u & 0x3F));
            out += 2;
        } else if (u - 0xD800u >= 0x800u) {
            out[0] = static_cast<char>(0xE0 | (u >> 12));
            out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out[2] = static_cast<char>(0x80 | (u & 0x3F));
            out += 3;
        } else if (is_high_surrogate(u) && i < n && is_low_surrogate(units[i])) {
            out += put_utf8(0x10000 + ((u - 0xD800) << 10) + (units[i] - 0xDC00u), out);
            ++i;
        } else {
            out += put_utf8(kReplacement, out);  // a surrogate that is not part of a pair
        }
    }
    return static_cast<size_t>(out - start);
}

size_t utf16_from_utf8(const char *bytes, size_t n, uint16_t *out) noexcept {
    const auto *s = reinterpret_cast<const unsigned char *>(bytes);
    size_t len = 0;
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = s[i];
        if (lead < 0x80) {
            out[len++] = lead;
            ++i;
            continue;
        }
        // The continuation bytes needed, and the range the first of them must lie in; the
        // narrowed ranges after E0, ED, F0 and F4 exclude overlong forms, surrogates and values
        // above U+10FFFF, so that an ill-formed sequence is found at its first wrong byte.
        size_t need = 0;
        uint32_t cp = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            cp = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            cp = lead & 0x0Fu;
            if (lead == 0xE0) lo = 0xA0;
            if (lead == 0xED) hi = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            cp = lead & 0x07u;
            if (lead == 0xF0) lo = 0x90;
            if (lead == 0xF4) hi = 0x8F;
        } else {
            out[len++] = kReplacement;
            ++i;
            continue;
        }
        size_t j = i + 1;
        size_t got = 0;
        while (got < need && j < n && s[j] >= lo && s[j] <= hi) {
            cp = (cp << 6) | (s[j] & 0x3Fu);
            lo = 0x80;
            hi = 0xBF;
            ++j;
            ++got;
        }
        i = j;
        if (got < need) {
            out[len++] = kReplacement;
        } else if (cp >= 0x10000) {
            out[len++] = static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out[len++] = static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out[len++] = static_cast<uint16_t>(cp);
        }
    }
    return len;
}

}  // namespace cuemgr_jni
