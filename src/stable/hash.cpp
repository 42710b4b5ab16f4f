// The streaming stable hash and its one-shot and exported forms.
#include <cstdlib>

#include "cuemgr/cuemgr.h"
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

}  // namespace

void cuemgr_hash_state_init(HashState *state) noexcept {
    state->h1 = kSeed;
    state->h2 = kSeed;
    state->has_pending = 0;
    state->pending = 0;
}

int cuemgr_hash_feed_utf8(HashState *state, const char *text) noexcept {
    if (state == nullptr || text == nullptr) return -1;
    size_t count = 0;
    int rc = utf8_to_utf16(text, nullptr, 0, &count);
    if (rc != 0) return rc;
    if (count == 0) return 0;

    uint16_t stack_units[kStackUnits];
    UnitBuffer buffer;
    uint16_t *units = stack_units;
    if (count > kStackUnits) {
        buffer.heap = static_cast<uint16_t *>(std::malloc(count * sizeof(uint16_t)));
        if (buffer.heap == nullptr) return -3;
        units = buffer.heap;
    }
    rc = utf8_to_utf16(text, units, count, nullptr);
    if (rc != 0) return rc;

    // Work on a copy so that the state changes only once the whole text went in.
    HashState s = *state;
    for (size_t i = 0; i < count; ++i) {
        if (s.has_pending) {
            s.h1 = (s.h1 * 33u) ^ s.pending;
            s.h2 = (s.h2 * 33u) ^ units[i];
            s.has_pending = 0;
        } else {
            s.pending = units[i];
            s.has_pending = 1;
        }
    }
    *state = s;
    return 0;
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
