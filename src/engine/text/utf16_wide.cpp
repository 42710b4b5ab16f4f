// Eight UTF-16 units at a time into UTF-8 with byte shuffles. A block is classed by its units:
// all ASCII (their low bytes), all below U+0800 (one or two bytes each, built in 16-bit
// lanes), or any other without surrogates (one to three bytes each, built in 32-bit lanes, four
// to a register). A table indexed by which lanes take more bytes gives the shuffle that packs
// the lanes' bytes together and so how far the output moves. A block with a surrogate or a
// U+0000 goes unit by unit. Units past the line's end in its last block are read as 'A', so
// that they cost one byte each at the end, which is not counted.
#include "engine/text/utf16_wide.h"

#include "engine/text/utf16_units.h"

#if defined(__x86_64__) && defined(__SSE2__)
#include <tmmintrin.h>
#define CUEMGR_WIDE_X86 1
// The block code is built for SSSE3, which the library looks up when it loads.
#define CUEMGR_WIDE_TARGET __attribute__((target("ssse3")))
#elif defined(__aarch64__) && defined(__ARM_NEON) && defined(__AARCH64EL__)
#include <arm_neon.h>
#define CUEMGR_WIDE_NEON 1
#define CUEMGR_WIDE_TARGET
#endif

namespace cuemgr {

#if defined(CUEMGR_WIDE_X86) || defined(CUEMGR_WIDE_NEON)
namespace {

struct Shuffles {
    // 8 lanes of 16 bits (byte 2k, then byte 2k + 1 when bit k of the index is set).
    alignas(16) uint8_t two[256][16];
    // 4 lanes of 32 bits; field k (2 bits) of the index is lane k's byte count less one.
    alignas(16) uint8_t three[256][16];
    uint8_t three_len[256];
    uint8_t bits[256];    // bits set in the index
    uint8_t spread[16];   // bit k of the index moved to bit 2k
};

constexpr Shuffles make_shuffles() {
    Shuffles t{};
    for (int m = 0; m < 256; ++m) {
        int o = 0;
        for (int k = 0; k < 8; ++k) {
            t.two[m][o++] = static_cast<uint8_t>(2 * k);
            if ((m >> k) & 1) t.two[m][o++] = static_cast<uint8_t>(2 * k + 1);
        }
        for (; o < 16; ++o) t.two[m][o] = 0x80;  // a shuffle index with the top bit set gives 0
        o = 0;
        for (int k = 0; k < 4; ++k) {
            const int len = ((m >> (2 * k)) & 3) + 1;
            for (int b = 0; b < len && o < 16; ++b) t.three[m][o++] = static_cast<uint8_t>(4 * k + b);
        }
        t.three_len[m] = static_cast<uint8_t>(o);
        for (; o < 16; ++o) t.three[m][o] = 0x80;
        int bits = 0;
        for (int k = 0; k < 8; ++k) bits += (m >> k) & 1;
        t.bits[m] = static_cast<uint8_t>(bits);
    }
    for (int m = 0; m < 16; ++m) {
        int s = 0;
        for (int k = 0; k < 4; ++k)
            if ((m >> k) & 1) s |= 1 << (2 * k);
        t.spread[m] = static_cast<uint8_t>(s);
    }
    return t;
}

constexpr Shuffles kShuffles = make_shuffles();

// The table index of four lanes from the nibbles of the lanes of 2 bytes or more and of 3 bytes.
inline unsigned three_index(unsigned wide, unsigned wider) noexcept {
    return static_cast<unsigned>(kShuffles.spread[wide & 15u]) + kShuffles.spread[wider & 15u];
}

// The line in blocks of eight while kWideBlockReach units up to `limit` are left, each by
// Block::convert, and unit by unit where it declines a block and near the end.
template <class Block>
CUEMGR_WIDE_TARGET inline char *blocks_of_eight(const uint16_t *units, size_t n, const uint16_t *limit,
                                                char *out) noexcept {
    size_t i = 0;
    while (i < n) {
        if (static_cast<size_t>(limit - (units + i)) < kWideBlockReach) {
            units_one_at_a_time(units, i, n, n, out);
            break;
        }
        const size_t r = n - i < 8 ? n - i : 8;
        if (char *end = Block::convert(units + i, r, out)) {
            out = end;
            i += r;
        } else if (!units_one_at_a_time(units, i, i + r, n, out)) {
            break;  // a U+0000 ended the line
        }
    }
    return out;
}

}  // namespace
#endif

#if defined(CUEMGR_WIDE_X86)
namespace {

// Each 32-bit lane's unit (no surrogate) as its UTF-8, first byte lowest.
CUEMGR_WIDE_TARGET inline __m128i lanes_utf8(__m128i u) noexcept {
    const __m128i low6 = _mm_and_si128(u, _mm_set1_epi32(0x3F));
    const __m128i two =
        _mm_or_si128(_mm_or_si128(_mm_srli_epi32(u, 6), _mm_slli_epi32(low6, 8)), _mm_set1_epi32(0x80C0));
    const __m128i three = _mm_or_si128(
        _mm_or_si128(_mm_srli_epi32(u, 12), _mm_slli_epi32(_mm_and_si128(u, _mm_set1_epi32(0xFC0)), 2)),
        _mm_or_si128(_mm_slli_epi32(low6, 16), _mm_set1_epi32(0x8080E0)));
    const __m128i one = _mm_cmplt_epi32(u, _mm_set1_epi32(0x80));
    const __m128i not_three = _mm_cmplt_epi32(u, _mm_set1_epi32(0x800));
    const __m128i two_or_three = _mm_or_si128(_mm_and_si128(not_three, two), _mm_andnot_si128(not_three, three));
    return _mm_or_si128(_mm_and_si128(one, u), _mm_andnot_si128(one, two_or_three));
}

inline __m128i shuffle_of(const uint8_t *row) noexcept {
    return _mm_load_si128(reinterpret_cast<const __m128i *>(row));
}

// Blocks with SSSE3. convert(p, r, out) writes the UTF-8 of the block of 8 units at p, of
// which the first r (1..8) belong to the line, at out and returns its end, or null for a block
// with a surrogate or a U+0000.
struct Ssse3Block {
    CUEMGR_WIDE_TARGET static char *convert(const uint16_t *p, size_t r, char *out) noexcept {
        const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
        const __m128i valid = _mm_cmplt_epi16(lane, _mm_set1_epi16(static_cast<short>(r)));
        const __m128i loaded = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i v = _mm_or_si128(_mm_and_si128(valid, loaded), _mm_andnot_si128(valid, _mm_set1_epi16('A')));
        // u - 1 below 0x7F, unsigned: U+0001..U+007F.
        const __m128i ascii = _mm_cmpeq_epi16(
            _mm_subs_epu16(_mm_sub_epi16(v, _mm_set1_epi16(1)), _mm_set1_epi16(0x7E)), _mm_setzero_si128());
        if (_mm_movemask_epi8(ascii) == 0xFFFF) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(v, v));
            return out + r;
        }
        const __m128i surrogate = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800))),
                                                  _mm_set1_epi16(static_cast<short>(0xD800)));
        const __m128i zero = _mm_setzero_si128();
        if (_mm_movemask_epi8(_mm_or_si128(surrogate, _mm_cmpeq_epi16(v, zero))) != 0) return nullptr;
        const __m128i narrow = _mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16(0x7FF)), zero);
        const auto both = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(ascii, narrow)));
        const unsigned wide = ~both & 0xFFu;          // lanes of two bytes or more
        const unsigned wider = (~both >> 8) & 0xFFu;  // lanes of three bytes
        if (wider == 0) {
            const __m128i low6 = _mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x3F)), 8);
            const __m128i two =
                _mm_or_si128(_mm_or_si128(_mm_srli_epi16(v, 6), low6), _mm_set1_epi16(static_cast<short>(0x80C0)));
            const __m128i bytes = _mm_or_si128(_mm_and_si128(ascii, v), _mm_andnot_si128(ascii, two));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                             _mm_shuffle_epi8(bytes, shuffle_of(kShuffles.two[wide])));
            return out + r + kShuffles.bits[wide];
        }
        const unsigned lo = three_index(wide, wider), hi = three_index(wide >> 4, wider >> 4);
        // The bytes of both halves are at least 8, one per lane, of which 8 - r stand for the
        // units past the line's end.
        const size_t low = kShuffles.three_len[lo];
        const __m128i low_bytes = lanes_utf8(_mm_unpacklo_epi16(v, zero));
        const __m128i high_bytes = lanes_utf8(_mm_unpackhi_epi16(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                         _mm_shuffle_epi8(low_bytes, shuffle_of(kShuffles.three[lo])));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + low),
                         _mm_shuffle_epi8(high_bytes, shuffle_of(kShuffles.three[hi])));
        return out + (low + kShuffles.three_len[hi] - (8 - r));
    }
};

}  // namespace

#if defined(__SSSE3__)
const bool g_utf16_wide_blocks = true;
#else
// Set while the library loads, before any call can reach the conversion.
const bool g_utf16_wide_blocks = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

CUEMGR_WIDE_TARGET char *utf8_from_utf16_wide(const uint16_t *units, size_t n, const uint16_t *limit,
                                               char *out) noexcept {
    return blocks_of_eight<Ssse3Block>(units, n, limit, out);
}

#elif defined(CUEMGR_WIDE_NEON)
namespace {

inline uint32x4_t lanes_utf8(uint32x4_t u) noexcept {
    const uint32x4_t low6 = vandq_u32(u, vdupq_n_u32(0x3F));
    const uint32x4_t two = vorrq_u32(vorrq_u32(vshrq_n_u32(u, 6), vshlq_n_u32(low6, 8)), vdupq_n_u32(0x80C0));
    const uint32x4_t middle6 = vshlq_n_u32(vandq_u32(u, vdupq_n_u32(0xFC0)), 2);
    const uint32x4_t three = vorrq_u32(vorrq_u32(vshrq_n_u32(u, 12), middle6),
                                       vorrq_u32(vshlq_n_u32(low6, 16), vdupq_n_u32(0x8080E0)));
    return vbslq_u32(vcltq_u32(u, vdupq_n_u32(0x80)), u,
                     vbslq_u32(vcltq_u32(u, vdupq_n_u32(0x800)), two, three));
}

// Bit k set for each lane k that is all ones.
inline unsigned lane_bits(uint16x8_t mask) noexcept {
    const uint16x8_t weights = {1, 2, 4, 8, 16, 32, 64, 128};
    return vaddvq_u16(vandq_u16(mask, weights));
}

// Blocks with NEON, as Ssse3Block does them.
struct NeonBlock {
    static char *convert(const uint16_t *p, size_t r, char *out) noexcept {
        const uint16x8_t lane = {0, 1, 2, 3, 4, 5, 6, 7};
        const uint16x8_t valid = vcltq_u16(lane, vdupq_n_u16(static_cast<uint16_t>(r)));
        const uint16x8_t v = vbslq_u16(valid, vld1q_u16(p), vdupq_n_u16('A'));
        const uint16x8_t ascii = vcltq_u16(vsubq_u16(v, vdupq_n_u16(1)), vdupq_n_u16(0x7F));
        if (vminvq_u16(ascii) == 0xFFFF) {
            vst1_u8(reinterpret_cast<uint8_t *>(out), vmovn_u16(v));
            return out + r;
        }
        const uint16x8_t bad = vorrq_u16(vceqq_u16(vandq_u16(v, vdupq_n_u16(0xF800)), vdupq_n_u16(0xD800)),
                                         vceqq_u16(v, vdupq_n_u16(0)));
        if (vmaxvq_u16(bad) != 0) return nullptr;
        const unsigned wide = lane_bits(vmvnq_u16(ascii));
        const unsigned wider = lane_bits(vcgtq_u16(v, vdupq_n_u16(0x7FF)));
        if (wider == 0) {
            const uint16x8_t low6 = vshlq_n_u16(vandq_u16(v, vdupq_n_u16(0x3F)), 8);
            const uint16x8_t two = vorrq_u16(vorrq_u16(vshrq_n_u16(v, 6), low6), vdupq_n_u16(0x80C0));
            const uint8x16_t bytes = vreinterpretq_u8_u16(vbslq_u16(ascii, v, two));
            vst1q_u8(reinterpret_cast<uint8_t *>(out), vqtbl1q_u8(bytes, vld1q_u8(kShuffles.two[wide])));
            return out + r + kShuffles.bits[wide];
        }
        const unsigned lo = three_index(wide, wider), hi = three_index(wide >> 4, wider >> 4);
        const uint8x16_t low = vreinterpretq_u8_u32(lanes_utf8(vmovl_u16(vget_low_u16(v))));
        const uint8x16_t high = vreinterpretq_u8_u32(lanes_utf8(vmovl_high_u16(v)));
        // As with SSSE3: at least 8 bytes in all, of which 8 - r are not counted.
        const size_t low_len = kShuffles.three_len[lo];
        vst1q_u8(reinterpret_cast<uint8_t *>(out), vqtbl1q_u8(low, vld1q_u8(kShuffles.three[lo])));
        vst1q_u8(reinterpret_cast<uint8_t *>(out + low_len), vqtbl1q_u8(high, vld1q_u8(kShuffles.three[hi])));
        return out + (low_len + kShuffles.three_len[hi] - (8 - r));
    }
};

}  // namespace

const bool g_utf16_wide_blocks = true;

char *utf8_from_utf16_wide(const uint16_t *units, size_t n, const uint16_t *limit, char *out) noexcept {
    return blocks_of_eight<NeonBlock>(units, n, limit, out);
}

#else

const bool g_utf16_wide_blocks = false;

char *utf8_from_utf16_wide(const uint16_t *units, size_t n, const uint16_t *, char *out) noexcept {
    size_t i = 0;
    units_one_at_a_time(units, i, n, n, out);
    return out;
}

#endif

}  // namespace cuemgr
