// The streaming stable hash and its one-shot and exported forms.
#include <bit>
#include <cstdlib>
#include <cstring>

#include "cuemgr/cuemgr.h"
#include "stable/checked_size.h"
#include "stable/stable_hash.h"

namespace cuemgr {
namespace {

constexpr uint32_t kSeed = 5381u;
constexpr size_t kStackUnits = 256;

// Frees a heap working buffer on every path out of a feed.
struct UnitBuffer {
    uint16_t *heap = nullptr;
    ~UnitBuffer() { std::free(heap); }
};

int32_t finish_value(uint32_t h1, uint32_t h2) noexcept {
    const uint32_t combined = h1 + h2 * 1566083941u;
    if (combined == 0x80000000u) return 0;
    // The absolute value of the signed reading, computed without signed overflow.
    const uint32_t magnitude = (combined & 0x80000000u) ? 0u - combined : combined;
    return static_cast<int32_t>(magnitude);
}

// Takes `count` units into the state, exactly as one unit at a time would: they alternate
// between the two lanes, and a unit left without its partner waits in `pending`.
template <class Unit>
void take_units(HashState &state, const Unit *units, size_t count) noexcept {
    if (count == 0) return;
    uint32_t h1 = state.h1, h2 = state.h2;
    size_t i = 0;
    if (state.has_pending) {
        h1 = (h1 * 33u) ^ state.pending;
        h2 = (h2 * 33u) ^ units[0];
        i = 1;
    }
    for (; i + 1 < count; i += 2) {
        h1 = (h1 * 33u) ^ units[i];
        h2 = (h2 * 33u) ^ units[i + 1];
    }
    state.h1 = h1;
    state.h2 = h2;
    // `pending` keeps the last unit that went to the first lane, also once it is taken in.
    const size_t first = state.has_pending ? 1 : 0;
    if (i < count) state.pending = units[i];
    else if (i >= first + 2) state.pending = units[i - 2];
    state.has_pending = i < count ? 1 : 0;
}

// Plain ASCII of up to 256 bytes, the usual subtitle line: every byte is one valid unit, so
// the bytes are checked and taken in within one pass, with no decoding and no buffer. Returns
// false, with the state untouched, for any other text.
bool take_short_ascii(HashState &state, const unsigned char *bytes) noexcept {
    uint32_t h1 = state.h1, h2 = state.h2;
    uint16_t last_first_lane = state.pending;
    size_t i = 0;
    if (state.has_pending) {
        const unsigned b = bytes[0];
        if (b == 0) return true;
        if (b >= 0x80u) return false;
        h1 = (h1 * 33u) ^ state.pending;
        h2 = (h2 * 33u) ^ b;
        i = 1;
    }
    for (;;) {
        const unsigned a = bytes[i];
        if (a == 0) {
            state.has_pending = 0;
            break;
        }
        // A byte at position 256 or later means more than 256 units.
        if (a >= 0x80u || i >= kStackUnits) return false;
        const unsigned b = bytes[i + 1];
        if (b == 0) {
            state.has_pending = 1;
            last_first_lane = static_cast<uint16_t>(a);
            break;
        }
        if (b >= 0x80u || i + 2 > kStackUnits) return false;
        h1 = (h1 * 33u) ^ a;
        h2 = (h2 * 33u) ^ b;
        last_first_lane = static_cast<uint16_t>(a);
        i += 2;
    }
    state.h1 = h1;
    state.h2 = h2;
    state.pending = last_first_lane;
    return true;
}

}  // namespace

void cuemgr_hash_state_init(HashState *state) noexcept {
    state->h1 = kSeed;
    state->h2 = kSeed;
    state->has_pending = 0;
    state->pending = 0;
}

namespace {

// Every text but short ASCII: counted and checked, decoded into a buffer, then taken in.
__attribute__((noinline)) int feed_decoded(HashState *state, const char *text) noexcept {
    size_t count = 0;
    int rc = utf8_to_utf16(text, nullptr, 0, &count);
    if (rc != 0) return rc;
    if (count == 0) return 0;

    uint16_t stack_units[kStackUnits];
    UnitBuffer buffer;
    uint16_t *units = stack_units;
    if (count > kStackUnits) {
        size_t bytes = 0;
        if (!block_bytes(count, sizeof(uint16_t), 0, &bytes)) return -3;
        buffer.heap = static_cast<uint16_t *>(std::malloc(bytes));
        if (buffer.heap == nullptr) return -3;
        units = buffer.heap;
    }
    rc = utf8_to_utf16(text, units, count, nullptr);
    if (rc != 0) return rc;
    // The state changes only now that the whole text has been decoded.
    take_units(*state, units, count);
    return 0;
}

// Takes in the `len` bytes at `bytes` as units, exactly as take_units would, when every one of
// them is plain ASCII; otherwise returns false with the state untouched. The bytes are checked
// on the way, off the lanes' chain of multiplications, so the text is read once. A waiting
// unit is treated as the first of the units, picked without a branch: whether one waits
// depends on the length of everything fed before and cannot be foreseen.
bool take_ascii_bytes(HashState &state, const unsigned char *bytes, size_t len) noexcept {
    if (len == 0) return true;
    const size_t waiting = state.has_pending != 0 ? 1 : 0;
    if (len + waiting < 2) {
        if (bytes[0] >= 0x80u) return false;
        state.pending = bytes[0];
        state.has_pending = 1;
        return true;
    }
    // The first pair: the waiting unit or the first byte, then the next byte.
    const unsigned first = waiting != 0 ? state.pending : bytes[0];
    const unsigned second = bytes[1 - waiting];
    unsigned seen = bytes[0] | second;
    uint32_t h1 = (state.h1 * 33u) ^ first;
    uint32_t h2 = (state.h2 * 33u) ^ second;
    const unsigned char *rest = bytes + 2 - waiting;
    const size_t rem = len + waiting - 2;
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes, four pairs, per read: fewer instructions beside the lanes' chains.
        uint64_t word_seen = 0;
        for (; i + 8 <= rem; i += 8) {
            uint64_t w = 0;
            std::memcpy(&w, rest + i, 8);
            word_seen |= w;
            for (int k = 0; k < 4; ++k) {
                h1 = (h1 * 33u) ^ static_cast<uint32_t>(w & 0xFFu);
                h2 = (h2 * 33u) ^ static_cast<uint32_t>((w >> 8) & 0xFFu);
                w >>= 16;
            }
        }
        seen |= (word_seen & 0x8080808080808080ull) != 0 ? 0x80u : 0u;
    }
    for (; i + 1 < rem; i += 2) {
        const unsigned a = rest[i], b = rest[i + 1];
        seen |= a | b;
        h1 = (h1 * 33u) ^ a;
        h2 = (h2 * 33u) ^ b;
    }
    // rest[rem - 1] and rest[rem - 2] lie within the text or are the first pair's bytes.
    const bool odd = (rem & 1) != 0;
    const unsigned last = odd ? rest[rem - 1] : 0u;
    if (((seen | last) & 0x80u) != 0) return false;
    state.h1 = h1;
    state.h2 = h2;
    // `pending` keeps the last unit that went to the first lane, also once it is taken in.
    state.pending = static_cast<uint16_t>(odd ? last : (rem >= 2 ? rest[rem - 2] : first));
    state.has_pending = odd ? 1 : 0;
    return true;
}

}  // namespace

int cuemgr_hash_feed_utf8(HashState *state, const char *text) noexcept {
    if (state == nullptr || text == nullptr) return -1;
    if (take_short_ascii(*state, reinterpret_cast<const unsigned char *>(text))) return 0;
    return feed_decoded(state, text);
}

int cuemgr_hash_feed_utf8_len(HashState *state, const char *text, size_t len) noexcept {
    if (state == nullptr || text == nullptr) return -1;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    // Every byte of plain ASCII is one valid unit, and the length is known: no search for the
    // end, no decoding and no buffer.
    if (len <= kStackUnits && take_ascii_bytes(*state, bytes, len)) return 0;
    return feed_decoded(state, text);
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
