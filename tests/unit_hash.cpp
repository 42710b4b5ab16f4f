// Strict UTF-8 decoding and the stable string hash, through the internal functions and the
// exported one-shot form.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <cuemgr/cuemgr.h>
#include <gtest/gtest.h>

#include "stable/stable_hash.h"
#include "utf8_encode.h"

using cuemgr::HashState;

namespace {

// A code point as UTF-16 units (as UTF-8: append_utf8).
void append_utf16(std::vector<uint16_t> &out, uint32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<uint16_t>(cp));
    } else {
        out.push_back(static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        out.push_back(static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
}

// The legacy string hash written the way it is usually given: two lanes stepping over the
// units two at a time, each lane as (h << 5) + h, then made non-negative.
int32_t reference_hash(const std::vector<uint16_t> &units) {
    uint32_t h1 = 5381, h2 = 5381;
    for (size_t i = 0; i < units.size(); i += 2) {
        h1 = ((h1 << 5) + h1) ^ units[i];
        if (i + 1 == units.size()) break;
        h2 = ((h2 << 5) + h2) ^ units[i + 1];
    }
    const uint32_t r = h1 + h2 * 1566083941u;
    if (r == 0x80000000u) return 0;
    return static_cast<int32_t>((r & 0x80000000u) ? 0u - r : r);
}

int32_t one_shot(const std::string &text) {
    int32_t out = -7;
    EXPECT_EQ(cuemgr::cuemgr_stable_hash_utf8_impl(text.c_str(), &out), 0) << text;
    return out;
}

// Equal states: the same lanes and the same waiting unit, if any (without one, `pending`
// holds nothing that a later feed or the finish reads).
bool same_state(const HashState &a, const HashState &b) {
    return a.h1 == b.h1 && a.h2 == b.h2 && a.has_pending == b.has_pending &&
           (!a.has_pending || a.pending == b.pending);
}

// A deterministic text mixing one- to four-byte characters; `cps` receives its code points.
std::string mixed_text(size_t chars, uint32_t seed, std::vector<uint32_t> *cps = nullptr) {
    static const uint32_t pool[] = {'a', 'Z', '0', 0x7F, 0xE9, 0x7FF, 0x800, 0x4E2D, 0xD7FF, 0xE000,
                                    0xFEFF, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
    std::string s;
    uint32_t x = seed;
    for (size_t i = 0; i < chars; ++i) {
        x = x * 1664525u + 1013904223u;
        const uint32_t cp = pool[(x >> 24) % (sizeof pool / sizeof pool[0])];
        append_utf8(s, cp);
        if (cps) cps->push_back(cp);
    }
    return s;
}

TEST(StableHash, WorkedValues) {
    struct Case {
        const char *text;
        int32_t hash;
    };
    const Case cases[] = {
        {"", 371857150},         {"a", 372029373},         {"abc", 1099313834},
        {"abc0", 1852437318},    {"\xC3\xA9", 372029253},  {"\xF0\x9F\x98\x80", 1126268081},
        {"HelloWorld", 350938034},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(one_shot(c.text), c.hash) << c.text;
        int32_t out = -7;
        EXPECT_EQ(cuemgr_stable_hash_utf8(c.text, &out), 0);
        EXPECT_EQ(out, c.hash);
    }
    HashState s;
    cuemgr::cuemgr_hash_state_init(&s);
    ASSERT_EQ(cuemgr::cuemgr_hash_feed_utf8(&s, "ab"), 0);
    ASSERT_EQ(cuemgr::cuemgr_hash_feed_utf8(&s, "c"), 0);
    EXPECT_EQ(cuemgr::cuemgr_hash_state_finish(&s), 1099313834);
}

TEST(StableHash, MatchesTheReferenceOverMixedTexts) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::vector<uint32_t> cps;
        const std::string text = mixed_text(seed * 7, seed, &cps);
        std::vector<uint16_t> units;
        for (uint32_t cp : cps) append_utf16(units, cp);
        EXPECT_EQ(one_shot(text), reference_hash(units)) << "seed " << seed;
    }
}

TEST(StableHash, FinishIsNeverNegative) {
    struct Case {
        uint32_t h1, h2;
        int32_t result;
    };
    const Case cases[] = {
        {0x80000000u, 0, 0},                 // the one value without an absolute value
        {0x80000001u, 0, 2147483647},
        {0x7FFFFFFFu, 0, 2147483647},
        {0xFFFFFFFFu, 0, 1},
        {0, 0, 0},
        {0, 1, 1566083941},                  // 1566083941 fits as it is
        {0, 2, 1162799414},                  // 3132167882 reads as -1162799414
    };
    for (const Case &c : cases) {
        HashState s{c.h1, c.h2, 0, 0};
        EXPECT_EQ(cuemgr::cuemgr_hash_state_finish(&s), c.result) << c.h1 << " " << c.h2;
    }
    // A waiting unit goes into the first lane and is then cleared.
    HashState s{1, 0, 1, 5};
    EXPECT_EQ(cuemgr::cuemgr_hash_state_finish(&s), 33 ^ 5);
    EXPECT_EQ(s.has_pending, 0u);
    EXPECT_EQ(s.h1, uint32_t{33 ^ 5});
}

TEST(Utf8Decoding, AcceptedSequences) {
    struct Case {
        const char *bytes;
        std::vector<uint16_t> units;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"\x01", {0x0001}},
        {"\x7F", {0x007F}},
        {"\xC2\x80", {0x0080}},
        {"\xDF\xBF", {0x07FF}},
        {"\xE0\xA0\x80", {0x0800}},
        {"\xED\x9F\xBF", {0xD7FF}},
        {"\xEE\x80\x80", {0xE000}},
        {"\xEF\xBB\xBF", {0xFEFF}},
        {"\xEF\xBF\xBE", {0xFFFE}},
        {"\xEF\xBF\xBF", {0xFFFF}},
        {"\xF0\x90\x80\x80", {0xD800, 0xDC00}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
        {"a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z", {0x61, 0xE9, 0x4E2D, 0xD83D, 0xDE00, 0x7A}},
    };
    for (const Case &c : cases) {
        size_t count = 999;
        EXPECT_EQ(cuemgr::utf8_to_utf16(c.bytes, nullptr, 0, &count), 0) << c.bytes;
        EXPECT_EQ(count, c.units.size());
        std::vector<uint16_t> units(c.units.size() + 1, 0xAAAA);
        count = 999;
        EXPECT_EQ(cuemgr::utf8_to_utf16(c.bytes, units.data(), c.units.size(), &count), 0);
        EXPECT_EQ(count, c.units.size());
        units.pop_back();
        EXPECT_EQ(units, c.units);
        EXPECT_EQ(cuemgr::utf8_to_utf16(c.bytes, nullptr, 0, nullptr), 0);
    }
}

TEST(Utf8Decoding, RejectedSequences) {
    const char *const cases[] = {
        "\x80", "\xBF", "a\200b",                     // stray continuation bytes
        "\xF8\x88\x80\x80\x80", "\xFC\x84\x80\x80\x80\x80", "\xFE", "\xFF",  // leads never used
        "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF",  // overlong forms
        "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF",
        "\xED\xA0\x80", "\xED\xAF\xBF", "\xED\xB0\x80", "\xED\xBF\xBF",  // encoded surrogates
        "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF7\xBF\xBF\xBF",      // above U+10FFFF
        "\xC3", "\xE2\x82", "\xF0\x9F\x98", "ab\xC3",     // cut short by the end
        "\xC3\x41", "\xE2\x28\xA1", "\xE2\x82\x28", "\xF0\x9F\x28\x80", "\xF0\x9F\x98\xC3\xA9",
        "\xC3\xA9\xA9",                                  // one continuation too many
    };
    for (const char *bytes : cases) {
        size_t count = 12345;
        uint16_t units[16];
        EXPECT_EQ(cuemgr::utf8_to_utf16(bytes, nullptr, 0, &count), -1) << testing::PrintToString(bytes);
        EXPECT_EQ(cuemgr::utf8_to_utf16(bytes, units, 16, &count), -1);
        EXPECT_EQ(count, 12345u);
        int32_t out = 77;
        EXPECT_EQ(cuemgr::cuemgr_stable_hash_utf8_impl(bytes, &out), -2);
        EXPECT_EQ(cuemgr_stable_hash_utf8(bytes, &out), 5);
        EXPECT_EQ(out, 77);
    }
}

TEST(Utf8Decoding, NothingBeyondTheTerminatorIsRead) {
    // Exactly sized heap blocks: a read past the NUL is caught by the sanitizer and valgrind.
    for (const char *bytes : {"\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xF0"}) {
        const size_t len = std::strlen(bytes);
        char *block = static_cast<char *>(std::malloc(len + 1));
        std::memcpy(block, bytes, len + 1);
        EXPECT_EQ(cuemgr::utf8_to_utf16(block, nullptr, 0, nullptr), -1);
        std::free(block);
    }
    // A valid sequence after the terminator is never joined to an open one before it.
    const char split[] = "\xE2\0\x82\xAC";
    EXPECT_EQ(cuemgr::utf8_to_utf16(split, nullptr, 0, nullptr), -1);
}

TEST(Utf8Decoding, CapacityIsChecked) {
    struct Case {
        const char *bytes;
        size_t capacity;
        int result;
    };
    const Case cases[] = {
        {"abc", 3, 0}, {"abc", 2, -3}, {"abc", 0, -3}, {"\xF0\x9F\x98\x80", 2, 0},
        {"\xF0\x9F\x98\x80", 1, -3}, {"a\xF0\x9F\x98\x80", 2, -3}, {"a\xF0\x9F\x98\x80", 3, 0},
        {"", 0, 0},
    };
    for (const Case &c : cases) {
        std::vector<uint16_t> units(c.capacity + 4, 0xBEEF);
        size_t count = 4242;
        EXPECT_EQ(cuemgr::utf8_to_utf16(c.bytes, units.data(), c.capacity, &count), c.result)
            << c.bytes << " in " << c.capacity;
        if (c.result != 0) {
            EXPECT_EQ(count, 4242u);
        }
        // Nothing is written past the capacity.
        for (size_t i = c.capacity; i < units.size(); ++i) EXPECT_EQ(units[i], 0xBEEF);
    }
    // Invalid text reports -1 even where the capacity would also run out.
    uint16_t one[1];
    EXPECT_EQ(cuemgr::utf8_to_utf16("\xC0\x80", one, 0, nullptr), -1);
}

TEST(HashFeed, NullEmptyAndInvalidLeaveTheStateAlone) {
    HashState s;
    cuemgr::cuemgr_hash_state_init(&s);
    EXPECT_EQ(s.h1, 5381u);
    EXPECT_EQ(s.h2, 5381u);
    EXPECT_EQ(s.has_pending, 0u);
    ASSERT_EQ(cuemgr::cuemgr_hash_feed_utf8(&s, "xyz"), 0);
    const HashState before = s;
    EXPECT_EQ(cuemgr::cuemgr_hash_feed_utf8(nullptr, "a"), -1);
    EXPECT_EQ(cuemgr::cuemgr_hash_feed_utf8(&s, nullptr), -1);
    EXPECT_EQ(cuemgr::cuemgr_hash_feed_utf8(&s, ""), 0);
    // Invalid bytes at the very end: the counting pass refuses before any unit goes in.
    EXPECT_EQ(cuemgr::cuemgr_hash_feed_utf8(&s, "abcdef\xED\xA0\x80"), -1);
    const std::string long_invalid = std::string(400, 'q') + "\xFF";
    EXPECT_EQ(cuemgr::cuemgr_hash_feed_utf8(&s, long_invalid.c_str()), -1);
    EXPECT_TRUE(same_state(s, before));
    EXPECT_EQ(cuemgr::cuemgr_hash_state_finish(&s), one_shot("xyz"));

    // The empty text and then abc finishes at the hash of abc.
    cuemgr::cuemgr_hash_state_init(&s);
    ASSERT_EQ(cuemgr::cuemgr_hash_feed_utf8(&s, ""), 0);
    ASSERT_EQ(cuemgr::cuemgr_hash_feed_utf8(&s, "abc"), 0);
    EXPECT_EQ(cuemgr::cuemgr_hash_state_finish(&s), 1099313834);
}

TEST(HashFeed, OneShotAndExportedForms) {
    int32_t out = 99;
    EXPECT_EQ(cuemgr::cuemgr_stable_hash_utf8_impl(nullptr, &out), -1);
    EXPECT_EQ(cuemgr::cuemgr_stable_hash_utf8_impl("a", nullptr), -1);
    EXPECT_EQ(out, 99);
    EXPECT_EQ(cuemgr_stable_hash_utf8("a", nullptr), 5);
    EXPECT_EQ(cuemgr_stable_hash_utf8(nullptr, &out), 0);
    EXPECT_EQ(out, 371857150);
    // The exported form never touches the message buffer.
    EXPECT_EQ(cuemgr_destroy(40), 1);
    EXPECT_EQ(cuemgr_stable_hash_utf8("\xC0\x80", &out), 5);
    EXPECT_EQ(cuemgr_stable_hash_utf8("ok", &out), 0);
    EXPECT_STREQ(cuemgr_last_error(), "no such id");
}

// Texts around the 256-unit working buffer, hashed whole and fed one character at a time.
TEST(HashFeed, StackBufferBoundary) {
    const std::string emoji = "\xF0\x9F\x98\x80";
    const std::vector<std::string> texts = {
        std::string(255, 'a'), std::string(256, 'a'), std::string(257, 'a'),
        std::string(254, 'a') + emoji,   // 256 units, the pair at the end
        std::string(255, 'a') + emoji,   // 257 units, the pair across the boundary
        std::string(255, 'a') + "\xC3\xA9" + "b",
        std::string(2000, 'z'),
    };
    for (const std::string &text : texts) {
        std::vector<uint16_t> units;
        size_t count = 0;
        ASSERT_EQ(cuemgr::utf8_to_utf16(text.c_str(), nullptr, 0, &count), 0);
        HashState s;
        cuemgr::cuemgr_hash_state_init(&s);
        for (size_t i = 0; i < text.size();) {
            const size_t n = (static_cast<unsigned char>(text[i]) >= 0xF0) ? 4
                             : (static_cast<unsigned char>(text[i]) >= 0xE0) ? 3
                             : (static_cast<unsigned char>(text[i]) >= 0xC0) ? 2 : 1;
            ASSERT_EQ(cuemgr::cuemgr_hash_feed_utf8(&s, text.substr(i, n).c_str()), 0);
            for (size_t k = i; k < i + n; ++k) {
                if (n == 4) {
                    append_utf16(units, 0x1F600);
                    break;
                }
                if (n == 2) {
                    units.push_back(0xE9);
                    break;
                }
                units.push_back(static_cast<uint16_t>(text[k]));
            }
            i += n;
        }
        ASSERT_EQ(units.size(), count);
        const int32_t whole = one_shot(text);
        EXPECT_EQ(cuemgr::cuemgr_hash_state_finish(&s), whole) << count << " units";
        EXPECT_EQ(whole, reference_hash(units)) << count << " units";
    }
}

// Feeding a text in two or three pieces, split at every character boundary, gives the state
// of feeding it whole.
TEST(HashFeed, FeedsChainAtEverySplitPoint) {
    for (const std::string &text : {mixed_text(40, 7), mixed_text(300, 11), std::string("ab")}) {
        std::vector<size_t> cuts;
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) cuts.push_back(i);
        }
        HashState whole;
        cuemgr::cuemgr_hash_state_init(&whole);
        ASSERT_EQ(cuemgr::cuemgr_hash_feed_utf8(&whole, text.c_str()), 0);
        for (size_t a : cuts) {
            HashState s;
            cuemgr::cuemgr_hash_state_init(&s);
            ASSERT_EQ(cuemgr::cuemgr_hash_feed_utf8(&s, text.substr(0, a).c_str()), 0);
            ASSERT_EQ(cuemgr::cuemgr_hash_feed_utf8(&s, text.substr(a).c_str()), 0);
            EXPECT_TRUE(same_state(s, whole)) << "split at " << a << " of " << text.size();
        }
        // Three pieces, over a sample of cut pairs.
        for (size_t i = 0; i < cuts.size(); i += 3) {
            for (size_t j = i; j < cuts.size(); j += 5) {
                HashState s;
                cuemgr::cuemgr_hash_state_init(&s);
                ASSERT_EQ(cuemgr::cuemgr_hash_feed_utf8(&s, text.substr(0, cuts[i]).c_str()), 0);
                ASSERT_EQ(cuemgr::cuemgr_hash_feed_utf8(&s, text.substr(cuts[i], cuts[j] - cuts[i]).c_str()), 0);
                ASSERT_EQ(cuemgr::cuemgr_hash_feed_utf8(&s, text.substr(cuts[j]).c_str()), 0);
                EXPECT_TRUE(same_state(s, whole)) << cuts[i] << " " << cuts[j];
            }
        }
        HashState copy = whole;
        EXPECT_EQ(cuemgr::cuemgr_hash_state_finish(&copy), one_shot(text));
    }
}

}  // namespace
