#include "utf_convert.h"

namespace cuemgr_jni {

namespace {

constexpr uint16_t kReplacement = 0xFFFD;

}  // namespace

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
