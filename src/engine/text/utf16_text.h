// UTF-16 text handed in by hosts whose strings are UTF-16 (Java, Windows): each line becomes
// the UTF-8 the library keeps. A surrogate that is not part of a pair becomes U+FFFD, and a
// U+0000 ends the line, as the end of a C text would.
#pragma once
#include <cstddef>
#include <cstdint>

namespace cuemgr {

// The most UTF-8 bytes one unit can give (a pair of surrogates gives 4 for 2 units).
inline constexpr size_t kUtf8PerUtf16Unit = 3;

// Writes the UTF-8 of the first n units, up to a U+0000, into out, which has room for
// n * kUtf8PerUtf16Unit bytes; returns the bytes written (no terminator). Reads no unit past
// the n-th.
size_t utf8_from_utf16(const uint16_t *units, size_t n, char *out) noexcept;

// Bytes the converter below may write past the UTF-8 it returns (a block of 8 units may write
// 28 bytes where the line's last unit needs only 3; a short line's step writes 48 bytes).
inline constexpr size_t kUtf8BlockSlack = 48;

// The same for a line whose array goes on, returning the end of the UTF-8 written (a pointer,
// so that the conversion can hand over to utf16_wide.h without a frame of its own): units up
// to `readable_end` (at least units + n) may be read, though only the first n are converted,
// and out has room for n * kUtf8PerUtf16Unit + kUtf8BlockSlack bytes, of which those past the
// returned end hold nothing of use. Runs of ASCII, and where the CPU allows other units too,
// then go a block at a time up to the line's last unit, which is what makes the many short
// lines of a subtitle track fast to convert.
char *utf8_from_utf16_within(const uint16_t *units, size_t n, const uint16_t *readable_end,
                             char *out) noexcept;

}  // namespace cuemgr
