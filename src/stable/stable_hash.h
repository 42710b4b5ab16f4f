// Strict UTF-8 decoding to UTF-16 units and the streaming stable string hash.
//
// The hash is the legacy 64-bit .NET Framework String.GetHashCode over UTF-16 units: two
// lanes seeded with 5381, each multiplying by 33 and exclusive-or'ing one unit, combined as
// h1 + h2 * 1566083941 and made non-negative. Its value depends on the text alone.
#pragma once
#include <cstddef>
#include <cstdint>

namespace cuemgr {

// Decodes NUL-terminated UTF-8. With `units` null it only counts. Returns 0 and stores the
// unit count in `*count` (when not null), -1 for invalid UTF-8, -3 when `capacity` is too
// small. On failure `*count` is left alone and `units` may hold a partial result.
int utf8_to_utf16(const char *text, uint16_t *units, size_t capacity, size_t *count) noexcept;

struct HashState {
    uint32_t h1;
    uint32_t h2;
    uint32_t has_pending;
    uint16_t pending;
};

void cuemgr_hash_state_init(HashState *state) noexcept;
// Takes in all units of one text, decoding and hashing in one pass without a buffer; never
// allocates, whatever the length. Returns 0, or -1 (null argument or invalid UTF-8) with the
// state unchanged.
int cuemgr_hash_feed_utf8(HashState *state, const char *text) noexcept;
// The same for a text whose byte length the caller knows: `len` must be strlen(text). Same
// results and state as cuemgr_hash_feed_utf8.
int cuemgr_hash_feed_utf8_len(HashState *state, const char *text, size_t len) noexcept;
// Completes the hash, 0..2147483647. The last operation on a state.
int32_t cuemgr_hash_state_finish(HashState *state) noexcept;
// One-shot hash. Returns 0 and writes `*out`, -1 for a null argument, -2 when the text cannot
// be fed (invalid UTF-8).
int cuemgr_stable_hash_utf8_impl(const char *text, int32_t *out) noexcept;

}  // namespace cuemgr
