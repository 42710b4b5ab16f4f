// Blocks of UTF-16 units that are not all ASCII (accented Latin, Cyrillic, Greek, Hebrew,
// Arabic, CJK) converted eight units at a time, where the CPU can shuffle bytes: SSSE3 on x86-64
// (looked up when the library loads) and NEON on 64-bit ARM. Each unit's UTF-8 is built in a
// lane of its own, and a table indexed by the units' byte counts packs the lanes together.
#pragma once
#include <cstddef>
#include <cstdint>

namespace cuemgr {

// Set when the library loads where utf8_from_utf16_wide may be called. Read inline, so that
// the ASCII path that checks it stays a function without a call of its own.
extern const bool g_utf16_wide_blocks;
inline bool utf16_wide_blocks() noexcept { return g_utf16_wide_blocks; }

// A block is taken only while this many units up to `limit` are left: a block may write up to
// 28 bytes for its 8 units, and 10 units have room for 30 even in an output without slack.
inline constexpr size_t kWideBlockReach = 10;

// Writes the UTF-8 of the first n units, up to a U+0000, into out and returns the end of what
// it wrote. Units up to `limit` (at least units + n) may be read. Out must have room for
// n * 3 bytes, and for 32 more when limit lies past units + n (within kUtf8BlockSlack).
char *utf8_from_utf16_wide(const uint16_t *units, size_t n, const uint16_t *limit, char *out) noexcept;

}  // namespace cuemgr
