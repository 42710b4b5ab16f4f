// The streaming stable hash and its one-shot and exported forms.
#include <bit>
#include <cstring>

#include "cuemgr/cuemgr.h"
#include "stable/stable_hash.h"

namespace cuemgr {
namespace {

constexpr uint32_t kSeed = 5381u;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

int32_t finish_value(uint32_t h1, uint32_t h2) noexcept {
    const uint32_t combined = h1 + h2 * 1566083941u;
    if (combined == 0x80000000u) return 0;
    // The absolute value of the signed reading, computed without signed overflow.
    const uint32_t magnitude = (combined & 0x80000000u) ? 0u - combined : combined;
    return static_cast<int32_t>(magnitude);
}

bool is_continuation(unsigned b) noexcept { return (b & 0xC0u) == 0x80u; }

// Byte k (0 first) of eight bytes read from memory into w, whatever the machine's byte order.
unsigned byte_of(uint64_t w, int k) noexcept {
    const int shift = std::endian::native == std::endian::little ? 8 * k : 56 - 8 * k;
    return static_cast<unsigned>((w >> shift) & 0xFFu);
}

// The lanes being fed: a copy of the state, written back only once the whole text has proved
// valid, so that a failing feed leaves the state as it was.
struct Lanes {
    uint32_t h1, h2, has_pending;
    uint16_t pending;

    // One unit, exactly as the streaming definition takes it: a unit at an even position waits
    // in `pending` (which keeps it also once taken in) until its partner arrives.
    void unit(unsigned u) noexcept {
        if (has_pending) {
            h1 = (h1 * 33u) ^ pending;
            h2 = (h2 * 33u) ^ u;
            has_pending = 0;
        } else {
            pending = static_cast<uint16_t>(u);
            has_pending = 1;
        }
    }

    // Eight ASCII bytes, four pairs: with a unit waiting, the first byte completes its pair and
    // the last one waits in turn, so whether one waits stays the same across the word.
    void eight(uint64_t w) noexcept {
        uint32_t a = h1, b = h2;
        if (has_pending) {
            a = (a * 33u) ^ pending;
            b = (b * 33u) ^ byte_of(w, 0);
            for (int k = 1; k < 7; k += 2) {
                a = (a * 33u) ^ byte_of(w, k);
                b = (b * 33u) ^ byte_of(w, k + 1);
            }
            pending = static_cast<uint16_t>(byte_of(w, 7));
        } else {
            for (int k = 0; k < 8; k += 2) {
                a = (a * 33u) ^ byte_of(w, k);
                b = (b * 33u) ^ byte_of(w, k + 1);
            }
            pending = static_cast<uint16_t>(byte_of(w, 6));
        }
        h1 = a;
        h2 = b;
    }
};

// Decodes the `len` bytes of a NUL-terminated text strictly and takes its units in, in one
// pass without a buffer. Runs of ASCII go a word of eight bytes at a time, read with memcpy so
// that no alignment is assumed; a multi-byte sequence is checked byte by byte, each
// continuation byte before the next is read, so one cut short by the end fails on the NUL.
// Returns 0, or -1 with the state untouched for invalid UTF-8.
int feed_bytes(HashState &state, const unsigned char *p, size_t len) noexcept {
    Lanes lanes{state.h1, state.h2, state.has_pending, state.pending};
    const unsigned char *const end = p + len;
    while (p != end) {
        while (static_cast<size_t>(end - p) >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            if ((w & kHighBits) != 0) break;
            lanes.eight(w);
            p += 8;
        }
        if (p == end) break;
        const unsigned lead = *p++;
        if (lead < 0x80u) {
            lanes.unit(lead);
            continue;
        }
        uint32_t cp;
        int extra;
        if (lead >= 0xC0u && lead <= 0xDFu) {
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
        for (int i = 0; i < extra; ++i) {
            const unsigned b = *p;
            if (!is_continuation(b)) return -1;
            cp = (cp << 6) | (b & 0x3Fu);
            ++p;
        }
        if (extra == 1) {
            if (cp < 0x80u) return -1;  // overlong
            lanes.unit(cp);
        } else if (extra == 2) {
            if (cp < 0x800u || (cp >= 0xD800u && cp <= 0xDFFFu)) return -1;  // overlong, surrogate
            lanes.unit(cp);
        } else {
            if (cp < 0x10000u || cp > 0x10FFFFu) return -1;  // overlong, beyond U+10FFFF
            const uint32_t v = cp - 0x10000u;
            lanes.unit(0xD800u + (v >> 10));
            lanes.unit(0xDC00u + (v & 0x3FFu));
        }
    }
    state.h1 = lanes.h1;
    state.h2 = lanes.h2;
    state.has_pending = lanes.has_pending;
    state.pending = lanes.pending;
    return 0;
}

}  // namespace

void cuemgr_hash_state_init(HashState *state) noexcept {
    state->h1 = kSeed;
    state->h2 = kSeed;
    state->has_pending = 0;
    state->pending = 0;
}

int cuemgr_hash_feed_utf8(HashState *state, const char *text) noexcept {
    if (state == nullptr || text == nullptr) return -1;
    // The length first, so that the words read never reach past the terminator.
    return feed_bytes(*state, reinterpret_cast<const unsigned char *>(text), std::strlen(text));
}

int cuemgr_hash_feed_utf8_len(HashState *state, const char *text, size_t len) noexcept {
    if (state == nullptr || text == nullptr) return -1;
    return feed_bytes(*state, reinterpret_cast<const unsigned char *>(text), len);
}

int32_t cuemgr_hash_state_finish(HashState *state) noexcept {
    if (state->has_pending) {
        state->h1 = (state->h1 * 33u) ^ state->pending;
        state->has_pending = 0;
    }
    return finish_value(state->h1, state->h2);
}

int cuemgr_stable_hash_utf8_impl(const char *text, int32_t *out) noexcept {
    if (text == nullptr || out == nullptr) return -1;
    HashState state;
    cuemgr_hash_state_init(&state);
    if (cuemgr_hash_feed_utf8(&state, text) != 0) return -2;
    *out = cuemgr_hash_state_finish(&state);
    return 0;
}

}  // namespace cuemgr

extern "C" CUEMGR_API int32_t cuemgr_stable_hash_utf8(const char *text, int32_t *out) noexcept {
    if (out == nullptr) return CUEMGR_BAD_STATE;
    int32_t value = 0;
    if (cuemgr::cuemgr_stable_hash_utf8_impl(text != nullptr ? text : "", &value) != 0)
        return CUEMGR_BAD_STATE;
    *out = value;
    return CUEMGR_OK;
}
