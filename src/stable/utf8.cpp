// Strict UTF-8 to UTF-16 decoding in one pass that either counts or writes.
#include "stable/stable_hash.h"

namespace cuemgr {
namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0u) == 0x80u; }

}  // namespace

int utf8_to_utf16(const char *text, uint16_t *units, size_t capacity, size_t *count) noexcept {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    size_t n = 0;
    for (;;) {
        const unsigned char lead = *p++;
        if (lead == 0) break;
        uint32_t cp;
        int extra;
        if (lead < 0x80u) {
            cp = lead;
            extra = 0;
        } else if (lead >= 0xC0u && lead <= 0xDFu) {
            cp = lead & 0x1Fu;
            extra = 1;
        } else if (lead >= 0xE0u && lead <= 0xEFu) {
            cp = lead & 0x0Fu;
            extra = 2;
        } else if (lead >= 0xF0u && lead <= 0xF7u) {
            cp = lead & 0x07u;
            extra = 3;
        } else {
            return -1;  // stray continuation byte or a lead that UTF-8 never uses
        }
        // Each continuation byte is tested before the next is read, so a sequence cut short
        // fails on the terminating NUL and nothing beyond it is touched.
        for (int i = 0; i < extra; ++i) {
            const unsigned char b = *p;
            if (!is_continuation(b)) return -1;
            cp = (cp << 6) | (b & 0x3Fu);
            ++p;
        }
        if ((extra == 1 && cp < 0x80u) ||
            (extra == 2 && (cp < 0x800u || (cp >= 0xD800u && cp <= 0xDFFFu))) ||
            (extra == 3 && (cp < 0x10000u || cp > 0x10FFFFu))) {
            return -1;  // overlong form, encoded surrogate or beyond U+10FFFF
        }
        const size_t need = extra == 3 ? 2 : 1;
        if (units != nullptr) {
            if (n > capacity || capacity - n < need) return -3;
            if (need == 2) {
                const uint32_t v = cp - 0x10000u;
                units[n] = static_cast<uint16_t>(0xD800u + (v >> 10));
                units[n + 1] = static_cast<uint16_t>(0xDC00u + (v & 0x3FFu));
            } else {
                units[n] = static_cast<uint16_t>(cp);
            }
        }
        n += need;
    }
    if (count != nullptr) *count = n;
    return 0;
}

}  // namespace cuemgr
