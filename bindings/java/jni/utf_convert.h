// Conversions between the library's UTF-8 and Java's UTF-16, written out here because JNI's own
// "UTF" functions use modified UTF-8: they encode a character outside the BMP as two 3-byte
// surrogates and abort the JVM (under CheckJNI) on bytes that are not valid UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/text/utf16_text.h"

namespace cuemgr_jni {

// The most UTF-8 bytes one UTF-16 unit can need (a surrogate pair needs 4 for 2 units).
constexpr size_t kUtf8PerUnit = cuemgr::kUtf8PerUtf16Unit;

// Encodes n UTF-16 units as standard UTF-8 into out, which holds at least n * kUtf8PerUnit
// bytes, stopping at a U+0000 (which ends a text going in). A surrogate that is not part of a
// pair becomes U+FFFD. Returns the bytes written; no terminator is added. It is the library's
// own conversion for cuemgr_add_cues_utf16, compiled into the binding as well, so that a line
// arrives the same through addCueLine and addCues.
using cuemgr::utf8_from_utf16;

// Decodes n bytes of UTF-8 into out, which holds at least n units (no byte yields more than
// one unit, and a 4-byte sequence yields two). Every maximal ill-formed subsequence (a bad
// lead byte, a truncated, overlong or surrogate sequence, a value above U+10FFFF) becomes one
// U+FFFD. Returns the units written.
size_t utf16_from_utf8(const char *bytes, size_t n, uint16_t *out) noexcept;

}  // namespace cuemgr_jni
