// The streaming stable hash and its one-shot and exported forms.
#include <bit>
#include <cstdint>
#include <cstring>

#include "cuemgr/cuemgr.h"
#include "stable/checked_size.h"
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

// 33 is odd, so multiplying by it modulo 2^32 can be undone: this is its inverse.
constexpr uint32_t kInverse33 = 0x3E0F83E1u;
static_assert(33u * kInverse33 == 1u, "inverse of 33 modulo 2^32");

// Byte k (0 first) of eight bytes read from memory into w, whatever the machine's byte order.
inline unsigned byte_of(uint64_t w, int k) noexcept {
    const int shift = std::endian::native == std::endian::little ? 8 * k : 56 - 8 * k;
    return static_cast<unsigned>((w >> shift) & 0xFFu);
}

// The two lanes while a text is fed, each unit taken in at once: `next` is the lane the next
// unit goes to and `other` the other one, so a unit costs one step of one lane and a swap,
// without a branch on its position. The streaming state instead keeps a unit at an even
// position waiting until its partner arrives; the feed converts at the end (see to_state).
struct Lanes {
    uint32_t next, other;
    uint32_t units = 0;                 // units taken in, for their parity
    unsigned last, before_last;         // the last two units, for the waiting one

    inline void unit(unsigned u) noexcept {
        const uint32_t stepped = (next * 33u) ^ u;
        next = other;
        other = stepped;
        before_last = last;
        last = u;
        ++units;
    }

    // Two units, one to each lane, which leaves the lanes' roles as they were.
    inline void two(unsigned u, unsigned v) noexcept {
        next = (next * 33u) ^ u;
        other = (other * 33u) ^ v;
        before_last = u;
        last = v;
        units += 2;
    }

    // Eight ASCII bytes: four to each lane, which leaves the lanes' roles as they were.
    inline void eight(uint64_t w) noexcept {
        uint32_t a = next, b = other;
        for (int k = 0; k < 8; k += 2) {
            a = (a * 33u) ^ byte_of(w, k);
            b = (b * 33u) ^ byte_of(w, k + 1);
        }
        next = a;
        other = b;
        before_last = byte_of(w, 6);
        last = byte_of(w, 7);
        units += 8;
    }
};

// One sequence at p of a text with at least four bytes left, decoded without stopping at a
// fault: any fault only sets `bad`, since a text with one is refused as a whole, and the four
// bytes known to be there bound every read. Returns the bytes taken.
[[gnu::always_inline]] inline size_t take_sequence(Lanes &lanes, const unsigned char *p, unsigned &bad) noexcept {
    const unsigned lead = p[0];
    const unsigned c1 = p[1];
    if (lead < 0xE0u) {
        // A continuation byte as lead, or an overlong form, is below 0xC2.
        bad |= ((c1 ^ 0x80u) & 0xC0u) | (lead < 0xC2u ? 1u : 0u);
        lanes.unit(((lead & 0x1Fu) << 6) | (c1 & 0x3Fu));
        return 2;
    }
    const unsigned c2 = p[2];
    bad |= ((c1 ^ 0x80u) | (c2 ^ 0x80u)) & 0xC0u;
    if (lead < 0xF0u) {
        const uint32_t cp = ((lead & 0x0Fu) << 12) | ((c1 & 0x3Fu) << 6) | (c2 & 0x3Fu);
        bad |= (cp < 0x800u ? 1u : 0u) | (cp - 0xD800u < 0x800u ? 1u : 0u);  // overlong, surrogate
        lanes.unit(cp);
        return 3;
    }
    const unsigned c3 = p[3];
    const uint32_t cp = ((lead & 0x07u) << 18) | ((c1 & 0x3Fu) << 12) | ((c2 & 0x3Fu) << 6) | (c3 & 0x3Fu);
    // Beyond 0xF7 UTF-8 has no leads; below U+10000 is overlong, above U+10FFFF out of range.
    bad |= ((c3 ^ 0x80u) & 0xC0u) | (lead > 0xF7u ? 1u : 0u) | (cp - 0x10000u > 0xFFFFFu ? 1u : 0u);
    // Two units, one to each lane.
    const uint32_t v = cp - 0x10000u;
    lanes.two(0xD800u + ((v >> 10) & 0x3FFu), 0xDC00u + (v & 0x3FFu));
    return 4;
}

// The last bytes of a text (fewer than four), checked byte by byte: each continuation byte
// before the next is read, so a sequence cut short fails on the terminating NUL and nothing
// beyond it is read. False for invalid UTF-8.
[[gnu::always_inline]] inline bool take_tail(Lanes &lanes, const unsigned char *p, const unsigned char *end) noexcept {
    while (p != end) {
        const unsigned lead = *p;
        if (lead < 0x80u) {
            lanes.unit(lead);
            ++p;
            continue;
        }
        const unsigned c1 = p[1];
        if ((c1 & 0xC0u) != 0x80u) return false;
        if (lead < 0xE0u) {
            if (lead < 0xC2u) return false;
            lanes.unit(((lead & 0x1Fu) << 6) | (c1 & 0x3Fu));
            p += 2;
            continue;
        }
        // Three bytes at most are left, so only a three-byte sequence can still be whole.
        const unsigned c2 = p[2];
        if ((c2 & 0xC0u) != 0x80u || lead >= 0xF0u) return false;
        const uint32_t cp = ((lead & 0x0Fu) << 12) | ((c1 & 0x3Fu) << 6) | (c2 & 0x3Fu);
        if (cp < 0x800u || cp - 0xD800u < 0x800u) return false;
        lanes.unit(cp);
        p += 3;
    }
    return true;
}

// Decodes the `len` bytes of a NUL-terminated text strictly and takes its units in, in one
// pass without a buffer. Runs of ASCII go a word of eight bytes at a time, read with memcpy so
// that no alignment is assumed and never past the terminator. False for invalid UTF-8.
[[gnu::always_inline]] inline bool take_text(Lanes &lanes, const unsigned char *p, size_t len) noexcept {
    const unsigned char *const end = p + len;
    unsigned bad = 0;
    if (len >= 4) {
        // Sequences start here while four bytes are left, so none reads or moves past the end.
        const unsigned char *const last_four = end - 4;
        while (p <= last_four) {
            const unsigned lead = *p;
            if (lead < 0x80u) {
                uint64_t w;
                // The bytes left as an unsigned difference: a text may be longer than the
                // largest pointer difference on a 32-bit machine.
                const uintptr_t left = reinterpret_cast<uintptr_t>(end) - reinterpret_cast<uintptr_t>(p);
                if (left >= 8 && (std::memcpy(&w, p, 8), (w & kHighBits) == 0)) {
                    lanes.eight(w);
                    p += 8;
                } else {
                    lanes.unit(lead);
                    ++p;
                }
                continue;
            }
            p += take_sequence(lanes, p, bad);
            if (lead < 0xE0u) {
                // Latin letters with accents sit between ASCII ones: the ASCII byte after one
                // is taken at once, without a word read that the next accented letter would
                // end early. The pair began with four bytes left, so this byte is in the text.
                const unsigned next = *p;
                if (next < 0x80u) {
                    lanes.unit(next);
                    ++p;
                }
            }
        }
    }
    if (bad != 0) return false;
    return take_tail(lanes, p, end);
}

// The lanes of a state about to take more units: a waiting unit goes into the first lane at
// once, and the next unit then goes to the second.
inline Lanes from_state(const HashState &state) noexcept {
    Lanes lanes{state.h1, state.h2, 0, state.pending, state.pending};
    if (state.has_pending) {
        lanes.next = state.h2;
        lanes.other = (state.h1 * 33u) ^ state.pending;
    }
    return lanes;
}

// Whether a unit waits: an odd number of units in all. Then the first lane holds it already.
inline bool odd_total(const HashState &state, const Lanes &lanes) noexcept {
    return ((state.has_pending + lanes.units) & 1u) != 0;
}

// The state the streaming definition reaches: a unit at an even position left without its
// partner waits, so its step is taken back out of the first lane; `pending` keeps the last
// unit that went to the first lane, also once it is taken in.
inline void to_state(HashState &state, const Lanes &lanes) noexcept {
    if (odd_total(state, lanes)) {
        state.h1 = (lanes.other ^ lanes.last) * kInverse33;
        state.h2 = lanes.next;
        state.pending = static_cast<uint16_t>(lanes.last);
        state.has_pending = 1;
    } else {
        state.h1 = lanes.next;
        state.h2 = lanes.other;
        state.pending = static_cast<uint16_t>(lanes.before_last);
        state.has_pending = 0;
    }
}

int feed_bytes(HashState &state, const unsigned char *p, size_t len) noexcept {
    Lanes lanes = from_state(state);
    if (!take_text(lanes, p, len)) return -1;  // the state is untouched
    to_state(state, lanes);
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
    // The length first, so that the words read never reach past the terminator; taken without
    // the compiler's assumption that it lies below PTRDIFF_MAX, which a mapped text on 32 bits
    // may pass.
    return feed_bytes(*state, reinterpret_cast<const unsigned char *>(text), host_text_length(text));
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

namespace {

// How a step of the one-shot walk ended: `one` and `two` units taken, so that the next goes to
// the other lane or to the same one again; a run of ASCII that the walk leaves to the word
// reads; the end of the text; a sequence cut short.
enum class Step { one, two, ascii, end, fault };

// The lanes' multiplier, 33, for the walk. On x86 the compilers turn a multiply by the
// constant into a shift, an add and register moves, and the walk then spends more on its lane
// steps than on decoding; hidden in a register, each step is one multiply and one xor. Other
// machines shift and add in one instruction, so they keep the constant.
inline uint32_t lane_multiplier() noexcept {
    uint32_t k = 33;
#if defined(__x86_64__) || defined(__i386__)
    __asm__("" : "+r"(k));
#endif
    return k;
}

// The run of ASCII bytes after which the walk hands the rest of a text to the word reads.
constexpr unsigned kWalkedRun = 8;

// Whether a byte is a continuation byte, 0x80..0xBF: as a signed byte, below -64.
inline bool is_continuation(unsigned c) noexcept {
    return static_cast<signed char>(c) < -0x40;
}

// One sequence of a text of unknown length, into the lanes `mine` (the next unit's) and
// `theirs`. Each byte is read only once the one before it is known not to end the text: the
// lead is not NUL, a continuation byte is 0x80..0xBF. A fault ends the walk at once: valid
// text never takes those branches, so each costs a compare that is always predicted.
[[gnu::always_inline]] inline Step walk_step(const unsigned char *&p, uint32_t &mine, uint32_t &theirs,
                                             uintptr_t &run_end, uint32_t k33) noexcept {
    const unsigned lead = *p;
    if (lead < 0x80u) {
        if (lead == 0) return Step::end;
        // ASCII between other sequences, such as a space in CJK text or the letters between
        // accented ones in Latin text, is taken here one byte at a time; the word reads take
        // over after a run of kWalkedRun bytes, where a long run of ASCII may begin.
        mine = (mine * k33) ^ lead;
        p += 1;
        return reinterpret_cast<uintptr_t>(p) == run_end ? Step::ascii : Step::one;
    }
    // Each continuation byte is checked before the next is read. With the marker bits known,
    // a code point is the sum of its shifted bytes less theirs; for three and four bytes the
    // range checks on it also catch a lead that cannot begin its sequence.
    const unsigned c1 = p[1];
    if (!is_continuation(c1)) return Step::fault;
    if (lead < 0xE0u) {
        // A continuation byte as lead, or 0xC0 and 0xC1, which only begin overlong forms.
        if (lead < 0xC2u) return Step::fault;
        mine = (mine * k33) ^ ((lead << 6) + c1 - 0x3080u);
        p += 2;
        run_end = reinterpret_cast<uintptr_t>(p) + kWalkedRun;
        return Step::one;
    }
    const unsigned c2 = p[2];
    if (!is_continuation(c2)) return Step::fault;
    if (lead < 0xF0u) {
        const uint32_t cp = (lead << 12) + (c1 << 6) + c2 - 0xE2080u;
        if (cp < 0x800u || cp - 0xD800u < 0x800u) return Step::fault;  // overlong, surrogate
        mine = (mine * k33) ^ cp;
        p += 3;
        run_end = reinterpret_cast<uintptr_t>(p) + kWalkedRun;
        return Step::one;
    }
    const unsigned c3 = p[3];
    if (!is_continuation(c3)) return Step::fault;
    // Overlong below U+10000; above U+10FFFF, which leads beyond 0xF4 all are.
    const uint32_t v = (lead << 18) + (c1 << 12) + (c2 << 6) + c3 - 0x3C82080u - 0x10000u;
    if (v > 0xFFFFFu) return Step::fault;
    // Two units, one to each lane, so the next unit goes to `mine` again.
    mine = (mine * k33) ^ (0xD800u + (v >> 10));
    theirs = (theirs * k33) ^ (0xDC00u + (v & 0x3FFu));
    p += 4;
    run_end = reinterpret_cast<uintptr_t>(p) + kWalkedRun;
    return Step::two;
}

// The one-shot hash of the rest of a text from p, measured and taken with word reads; `next` is
// the lane its first unit goes to, the first lane (h1) when `next_is_h1`. Returns 0 and writes
// `*out`, or `Fault` for invalid UTF-8: each entry point's own failure code, so that the calls
// into the out-of-line parts can be jumps.
template <int Fault>
[[gnu::always_inline]] inline int measured_rest(const unsigned char *p, uint32_t next, uint32_t other,
                                                bool next_is_h1, int32_t *out) noexcept {
    Lanes lanes{next, other, 0, 0, 0};
    if (!take_text(lanes, p, host_text_length(reinterpret_cast<const char *>(p)))) return Fault;
    // An even number of units leaves the lanes' roles as they were.
    const bool h1_next = next_is_h1 == ((lanes.units & 1u) == 0);
    *out = h1_next ? finish_value(lanes.next, lanes.other) : finish_value(lanes.other, lanes.next);
    return 0;
}

// The same after the walk below, out of line so that the walk saves no registers for it.
template <int Fault>
[[gnu::noinline]] int walked_rest(const unsigned char *p, uint32_t next, uint32_t other, bool next_is_h1,
                                  int32_t *out) noexcept {
    return measured_rest<Fault>(p, next, other, next_is_h1, out);
}

// The one-shot hash of a text that does not begin with a run of ASCII, or of the rest of one
// after its leading words of ASCII (an even number of units, in h1 and h2): sequence by
// sequence without measuring the text, up to its end or to its first run of kWalkedRun ASCII
// bytes, from where the word reads take over to the end. CJK and emoji texts have few ASCII
// bytes and Latin text has short runs between its accented letters, so such a text is hashed
// without strlen, and no text is measured more than twice. The lanes are fixed here (h1 takes
// the units at even positions): the walk alternates between two copies of its step instead of
// swapping them, and a four-byte sequence stays in the copy it began in.
template <int Fault>
[[gnu::noinline]] int walk(const unsigned char *p, uint32_t h1, uint32_t h2, int32_t *out) noexcept {
    // Where the current run of ASCII reaches kWalkedRun bytes: an address, not a pointer, as the
    // text may end before it.
    uintptr_t run_end = reinterpret_cast<uintptr_t>(p) + kWalkedRun;
    const uint32_t k33 = lane_multiplier();
    Step s;
    bool in_h1_copy;
    for (;;) {
        do s = walk_step(p, h1, h2, run_end, k33);
        while (s == Step::two);
        if (s != Step::one) {
            in_h1_copy = true;
            break;
        }
        do s = walk_step(p, h2, h1, run_end, k33);
        while (s == Step::two);
        if (s != Step::one) {
            in_h1_copy = false;
            break;
        }
    }
    // The run's last byte went to the copy's own lane, so the next unit goes to the other.
    if (s == Step::ascii)
        return in_h1_copy ? walked_rest<Fault>(p, h2, h1, false, out) : walked_rest<Fault>(p, h1, h2, true, out);
    if (s == Step::fault) return Fault;
    *out = finish_value(h1, h2);
    return 0;
}

// A whole text that begins with ASCII, out of line as well: the entry points only choose and
// jump, and neither path saves registers for the other. Its leading words of ASCII are taken
// here, with few registers in use; from the first word that is not all ASCII, or the last
// few bytes, the walk goes on, as the text's length no longer helps there.
template <int Fault>
[[gnu::noinline]] int measured(const unsigned char *p, int32_t *out) noexcept {
    const unsigned char *const end = p + host_text_length(reinterpret_cast<const char *>(p));
    uint32_t h1 = kSeed, h2 = kSeed;
    uint64_t w;
    // The bytes left as an unsigned difference: a text may be longer than the largest pointer
    // difference on a 32-bit machine.
    while (reinterpret_cast<uintptr_t>(end) - reinterpret_cast<uintptr_t>(p) >= 8 &&
           (std::memcpy(&w, p, 8), (w & kHighBits) == 0)) {
        Lanes lanes{h1, h2, 0, 0, 0};
        lanes.eight(w);
        h1 = lanes.next;
        h2 = lanes.other;
        p += 8;
    }
    if (p != end) return walk<Fault>(p, h1, h2, out);  // an even number of units: h1 is next
    *out = finish_value(h1, h2);
    return 0;
}

// The one-shot hash of a text that is not null. Writes `*out` only on success.
template <int Fault>
[[gnu::always_inline]] inline int one_shot(const char *text, int32_t *out) noexcept {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    // A text that is not ASCII from its start, such as Latin text with an accented first or
    // second letter, is walked; the second byte is in the text when the first is not NUL.
    return *p >= 0x80u || (*p != 0 && p[1] >= 0x80u) ? walk<Fault>(p, kSeed, kSeed, out) : measured<Fault>(p, out);
}

}  // namespace

int cuemgr_stable_hash_utf8_impl(const char *text, int32_t *out) noexcept {
    if (text == nullptr || out == nullptr) return -1;
    return one_shot<-2>(text, out);
}

}  // namespace cuemgr

extern "C" CUEMGR_API int32_t cuemgr_stable_hash_utf8(const char *text, int32_t *out) noexcept {
    if (out == nullptr) return CUEMGR_BAD_STATE;
    return cuemgr::one_shot<CUEMGR_BAD_STATE>(text != nullptr ? text : "", out);
}
