// Converting UTF-16 lines to UTF-8. Subtitle text is mostly ASCII: runs of it go a block of
// units at a time (eight with SSE2 or NEON, four in a 64-bit word elsewhere), each block
// telling how many of its units are ASCII without a branch per unit; with SSE2 or NEON a short
// line's units are all read in one step. From the first block that is not all ASCII, the
// line's rest goes on in blocks of eight where the CPU can shuffle bytes (utf16_wide.h);
// elsewhere other units go one at a time, and a run of them (CJK text) stays on that path
// until ASCII comes again.
#include "engine/text/utf16_text.h"

#include <bit>
#include <cstring>

#include "engine/text/utf16_units.h"
#include "engine/text/utf16_wide.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace cuemgr {
namespace {

// Stores the low bytes of the block's units at out (kBlock bytes, whatever the units are) and
// returns how many of its first units lie in U+0001..U+007F, 0..kBlock.
#if defined(__SSE2__)
constexpr size_t kBlock = 8;

// Zero in the lanes of units in U+0001..U+007F, nonzero in the others: u - 1 below 0x7F,
// unsigned, which the saturating subtraction of 0x7E leaves 0 exactly then.
inline __m128i outside_ascii(__m128i v) noexcept {
    return _mm_subs_epu16(_mm_sub_epi16(v, _mm_set1_epi16(1)), _mm_set1_epi16(0x7E));
}

inline size_t ascii_block(const uint16_t *p, char *out) noexcept {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i ascii = _mm_cmpeq_epi16(outside_ascii(v), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(v, v));
    // Two mask bits per unit; past the sixteenth all are 0, so a whole block counts 8.
    return static_cast<size_t>(std::countr_one(static_cast<unsigned>(_mm_movemask_epi8(ascii)))) / 2;
}
// The whole of a short line at once: the low bytes of kShortLine units stored at out, and the
// length of their ASCII prefix (up to kShortLine). Subtitle lines are short and of every
// length, so a loop of blocks would end at a block the CPU did not foresee in most lines;
// taking up to kShortLine units in one step (enough for the 42 characters subtitle lines keep
// to) leaves one branch, on whether the line was ASCII.
#define CUEMGR_SHORT_LINES 1
constexpr size_t kShortLine = 48;

inline size_t ascii_prefix_short(const uint16_t *p, char *out) noexcept {
    uint64_t ascii = 0;  // a bit per unit
    for (size_t k = 0; k < kShortLine; k += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), _mm_packus_epi16(a, b));
        // The signed pack keeps the lanes of other units nonzero.
        const __m128i is_ascii =
            _mm_cmpeq_epi8(_mm_packs_epi16(outside_ascii(a), outside_ascii(b)), _mm_setzero_si128());
        ascii |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(is_ascii))) << k;
    }
    return static_cast<size_t>(std::countr_one(ascii));
}
#elif defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr size_t kBlock = 8;

// All ones in the lanes of units in U+0001..U+007F (u - 1 below 0x7F, unsigned), else zero.
inline uint16x8_t ascii_lanes(uint16x8_t v) noexcept {
    return vcltq_u16(vsubq_u16(v, vdupq_n_u16(1)), vdupq_n_u16(0x7F));
}

inline size_t ascii_block(const uint16_t *p, char *out) noexcept {
    const uint16x8_t v = vld1q_u16(p);
    const uint16x8_t ascii = ascii_lanes(v);
    vst1_u8(reinterpret_cast<uint8_t *>(out), vmovn_u16(v));
    // One byte per unit, 0xFF for ASCII, unit 0 in the lowest byte.
    const uint64_t mask = vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(ascii, 4)), 0);
    return static_cast<size_t>(std::countr_one(mask)) / 8;
}
#define CUEMGR_SHORT_LINES 1
constexpr size_t kShortLine = 48;

// The ASCII prefix of sixteen units (0..16), their low bytes stored at out.
inline size_t ascii_prefix_16(const uint16_t *p, char *out) noexcept {
    const uint16x8_t a = vld1q_u16(p), b = vld1q_u16(p + 8);
    vst1q_u8(reinterpret_cast<uint8_t *>(out), vcombine_u8(vmovn_u16(a), vmovn_u16(b)));
    const uint8x16_t is_ascii = vcombine_u8(vmovn_u16(ascii_lanes(a)), vmovn_u16(ascii_lanes(b)));
    // Four mask bits per unit, unit 0 lowest.
    const uint64_t bits = vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(is_ascii), 4)), 0);
    return static_cast<size_t>(std::countr_one(bits)) / 4;
}

inline size_t ascii_prefix_short(const uint16_t *p, char *out) noexcept {
    // From the last sixteen units back: a whole ASCII group adds the prefix of those after it.
    size_t prefix = 0;
    for (size_t k = kShortLine; k > 0; k -= 16) {
        const size_t group = ascii_prefix_16(p + k - 16, out + k - 16);
        prefix = group == 16 ? 16 + prefix : group;
    }
    return prefix;
}
#else
constexpr size_t kBlock = 4;

inline size_t ascii_block(const uint16_t *p, char *out) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        // A unit's top bit is set when it is 0x0080 or more, or when it is 0 (the first zero
        // unit is always marked; a mark above it may be a borrow, which does not matter).
        const uint64_t high = w & 0xFF80FF80FF80FF80u;
        const uint64_t wide = (high | ((high & 0x7FFF7FFF7FFF7FFFu) + 0x7FFF7FFF7FFF7FFFu)) & 0x8000800080008000u;
        const uint64_t zero = (w - 0x0001000100010001u) & ~w & 0x8000800080008000u;
        const auto packed = static_cast<uint32_t>((w & 0xFFu) | ((w >> 8) & 0xFF00u) |
                                                  ((w >> 16) & 0xFF0000u) | ((w >> 24) & 0xFF000000u));
        std::memcpy(out, &packed, sizeof packed);
        const uint64_t bad = wide | zero;
        return bad == 0 ? kBlock : static_cast<size_t>(std::countr_zero(bad)) / 16;
    } else {
        size_t k = 0;
        while (k < kBlock && p[k] - 1u < 0x7Fu) {
            out[k] = static_cast<char>(p[k]);
            ++k;
        }
        return k;
    }
}
#endif

// The conversion, which returns the end of its UTF-8, with blocks read while kBlock units up to
// `limit` are left. A block writes kBlock bytes where the UTF-8 of its units goes, so while a
// whole block lies in the line the bytes stay within the line's 3 bytes per unit; one that
// reaches past it needs the slack. Where ASCII is broken by other units, the rest of the line
// goes to the wide blocks when the CPU has them. Otherwise, and after a surrogate, the units go
// one at a time until a block's worth of ASCII comes in a row: there an ASCII block would end
// early at every other unit, and each block's count must be known before the next can start.
// A line of at most kShortLine units, where that many can be read, first goes in one step:
// whole if it is ASCII, else from its first other unit on as below.
// Inlined into both entry points, so that a line costs one call, not a call and a jump.
[[gnu::always_inline]] inline char *convert(const uint16_t *units, size_t n, const uint16_t *limit,
                                            char *out) noexcept {
    size_t i = 0;
#ifdef CUEMGR_SHORT_LINES
    if (n <= kShortLine && static_cast<size_t>(limit - units) >= kShortLine) {
        i = ascii_prefix_short(units, out);
        if (i >= n) return out + n;
        out += i;
        goto other;  // units[i] is not ASCII, or is U+0000
    }
#endif
    while (i < n) {
        while (static_cast<size_t>(limit - (units + i)) >= kBlock) {
            const size_t k = ascii_block(units + i, out);
            if (k >= n - i) return out + (n - i);  // the rest was ASCII
            if (k < kBlock) {
                out += k;
                i += k;
                break;
            }
            // A whole block moves on by a constant, so that the next block's read need not
            // wait for this one's count.
            out += kBlock;
            i += kBlock;
        }
#ifdef CUEMGR_SHORT_LINES
    other:
#endif
        // Where blocks of other units can be converted whole, the rest of the line goes so,
        // unless ASCII was broken by a surrogate (an emoji, mostly among ASCII), which a block
        // would leave to the units one at a time anyway.
        if (i < n && static_cast<size_t>(limit - (units + i)) >= kWideBlockReach && utf16_wide_blocks() &&
            units[i] - 0xD800u >= 0x800u)
            return utf8_from_utf16_wide(units + i, n - i, limit, out);
        // Unit by unit: from a unit that is not ASCII, or U+0000, or too near the end for a block.
        size_t run = 0;
        while (i < n) {
            const uint32_t u = units[i++];
            if (u - 1u < 0x7Fu) {
                *out++ = static_cast<char>(u);
                if (++run == kBlock) break;
                continue;
            }
            if (u == 0) return out;
            out = put_wide(u, units, i, n, out);
            run = 0;
        }
    }
    return out;
}

}  // namespace

size_t utf8_from_utf16(const uint16_t *units, size_t n, char *out) noexcept {
    return static_cast<size_t>(convert(units, n, units + n, out) - out);
}

char *utf8_from_utf16_within(const uint16_t *units, size_t n, const uint16_t *readable_end,
                             char *out) noexcept {
    return convert(units, n, readable_end, out);
}

}  // namespace cuemgr
