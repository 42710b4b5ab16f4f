// The streaming hash decodes and takes units in one pass: runs of ASCII eight bytes at a time,
// with or without a unit waiting from before, and every other byte one by one. Feeds of any
// length, with non-ASCII at any place within a word and a unit left pending between feeds,
// must agree with a direct computation over the UTF-16 units, and no byte past the terminator
// may be read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "stable/stable_hash.h"

#include "splitmix.h"
#include "utf8_encode.h"

namespace {

// One code point appended as UTF-8 to `text` and as UTF-16 to `units`.
void append(uint32_t cp, std::string &text, std::vector<uint16_t> &units) {
    append_utf8(text, cp);
    if (cp >= 0x10000) {
        units.push_back(static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        units.push_back(static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
        units.push_back(static_cast<uint16_t>(cp));
    }
}

// The hash of a sequence of units computed directly: two lanes from 5381, units alternating
// between them, combined and made non-negative.
int32_t direct_hash(const std::vector<uint16_t> &units) {
    uint32_t h1 = 5381, h2 = 5381;
    for (size_t i = 0; i < units.size(); ++i) {
        if (i % 2 == 0) h1 = (h1 * 33u) ^ units[i];
        else h2 = (h2 * 33u) ^ units[i];
    }
    const uint32_t c = h1 + h2 * 1566083941u;
    if (c == 0x80000000u) return 0;
    return static_cast<int32_t>((c & 0x80000000u) ? 0u - c : c);
}

TEST(HashPaths, AsciiAndDecodedTextsAgreeWithTheUnitsInAnyFeedSequence) {
    Rng rng{0x4a5c11};
    for (int round = 0; round < 400; ++round) {
        cuemgr::HashState state, by_length;
        cuemgr::cuemgr_hash_state_init(&state);
        cuemgr::cuemgr_hash_state_init(&by_length);
        std::vector<uint16_t> all;
        const int feeds = 1 + static_cast<int>(rng.next() % 5);
        for (int f = 0; f < feeds; ++f) {
            // Short lengths on both sides of the eight-byte reads, ones around 256 units, and
            // long ones.
            const size_t pick = rng.next() % 8;
            const size_t len = pick < 4 ? rng.next() % 40 : pick < 7 ? 250 + rng.next() % 12 : rng.next() % 5000;
            const bool ascii = rng.next() % 2;
            std::string text;
            for (size_t i = 0; i < len; ++i) {
                uint32_t cp = 1 + static_cast<uint32_t>(rng.next() % 0x7F);
                if (!ascii && rng.next() % 8 == 0) {
                    const uint32_t picks[] = {0xE9, 0x4E2D, 0x1F600, 0x7FF, 0xFFFD};
                    cp = picks[rng.next() % 5];
                }
                append(cp, text, all);
            }
            ASSERT_EQ(cuemgr::cuemgr_hash_feed_utf8(&state, text.c_str()), 0);
            // Told the byte length, the feed reaches the very same state.
            ASSERT_EQ(cuemgr::cuemgr_hash_feed_utf8_len(&by_length, text.c_str(), text.size()), 0);
            EXPECT_EQ(by_length.h1, state.h1);
            EXPECT_EQ(by_length.h2, state.h2);
            EXPECT_EQ(by_length.has_pending, state.has_pending);
            EXPECT_EQ(by_length.pending, state.pending);
            // The whole state, `pending` included, is that of taking one unit at a time.
            uint32_t h1 = 5381, h2 = 5381, has_pending = 0;
            uint16_t pending = 0;
            for (uint16_t u : all) {
                if (has_pending) {
                    h1 = (h1 * 33u) ^ pending;
                    h2 = (h2 * 33u) ^ u;
                    has_pending = 0;
                } else {
                    pending = u;
                    has_pending = 1;
                }
            }
            EXPECT_EQ(state.h1, h1);
            EXPECT_EQ(state.h2, h2);
            EXPECT_EQ(state.has_pending, has_pending);
            if (!all.empty()) {
                EXPECT_EQ(state.pending, pending) << "round " << round;
            }
        }
        EXPECT_EQ(cuemgr::cuemgr_hash_state_finish(&state), direct_hash(all)) << "round " << round;
    }
}

TEST(HashPaths, NothingBeyondTheTerminatorIsRead) {
    // Exactly sized heap blocks: a word read past the NUL is caught by the sanitizer and
    // valgrind. Every length up to a few words, with and without a unit waiting, and texts
    // whose last sequence is cut short.
    for (int waiting = 0; waiting < 2; ++waiting) {
        for (size_t len = 0; len < 40; ++len) {
            for (const char *tail : {"", "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xC3\xA9"}) {
                const std::string text = std::string(len, 'k') + tail;
                char *block = static_cast<char *>(std::malloc(text.size() + 1));
                std::memcpy(block, text.c_str(), text.size() + 1);
                cuemgr::HashState state;
                cuemgr::cuemgr_hash_state_init(&state);
                if (waiting) {
                    ASSERT_EQ(cuemgr::cuemgr_hash_feed_utf8(&state, "w"), 0);
                }
                const bool valid = *tail == '\0' || std::strcmp(tail, "\xC3\xA9") == 0;
                EXPECT_EQ(cuemgr::cuemgr_hash_feed_utf8(&state, block), valid ? 0 : -1) << len;
                std::free(block);
            }
        }
    }
}

TEST(HashPaths, InvalidTextAfterAnAsciiPrefixLeavesTheStateAlone) {
    for (const std::string &bad : {std::string(10, 'a') + "\xC0\x80", std::string(300, 'b') + "\xFF",
                                  std::string(256, 'c') + "\xE2\x82", std::string(100001, 'd') + "\x80" "e",
                                  "\xC3\xA9" + std::string(64, 'f') + "\xED\xA0\x80" + std::string(9, 'g')}) {
        cuemgr::HashState state;
        cuemgr::cuemgr_hash_state_init(&state);
        ASSERT_EQ(cuemgr::cuemgr_hash_feed_utf8(&state, "x"), 0);
        const cuemgr::HashState before = state;
        EXPECT_EQ(cuemgr::cuemgr_hash_feed_utf8(&state, bad.c_str()), -1);
        EXPECT_EQ(cuemgr::cuemgr_hash_feed_utf8_len(&state, bad.c_str(), bad.size()), -1);
        EXPECT_EQ(state.h1, before.h1);
        EXPECT_EQ(state.h2, before.h2);
        EXPECT_EQ(state.has_pending, before.has_pending);
        EXPECT_EQ(state.pending, before.pending);
    }
}

// The one-shot hash walks a text that is not ASCII from its first or second byte without
// measuring it; one that is takes its leading words of ASCII and walks from the first word
// that is not, or its last few bytes. The walk takes the ASCII between other sequences one
// byte at a time and hands over to the word reads after a run of eight, with an even or an
// odd number of units taken by then. Every split of that kind, pure ASCII of every length
// among them, must agree with the units, read nothing past the terminator (exactly sized
// blocks), and refuse a fault on either side of the handover.
TEST(HashPaths, OneShotWalkAndItsHandOverToTheWordReads) {
    const uint32_t leads[] = {0xE9, 0x4E2D, 0x1F600, 0x7FF, 0xFFFD, 0x10FFFF};
    // Runs of ASCII after each walked letter: none, lone ones as in CJK text, short ones as in
    // Latin text, and ones just short of the handover, at it and past it.
    const size_t runs[] = {0, 1, 2, 7, 0, 8, 1, 9};
    for (size_t lead_in : {0, 1, 2, 7, 8, 9, 16, 23}) {
        for (size_t before = 0; before <= 6; ++before) {
            for (size_t ascii = 0; ascii <= 19; ++ascii) {
                for (size_t after = 0; after <= 2; ++after) {
                    std::string text;
                    std::vector<uint16_t> units;
                    for (size_t i = 0; i < lead_in; ++i) append('A' + static_cast<uint32_t>(i), text, units);
                    for (size_t i = 0; i < before; ++i) {
                        append(leads[(i + ascii) % 6], text, units);
                        const size_t run = runs[(i + ascii + lead_in) % 8];
                        for (size_t k = 0; k < run; ++k) append(' ' + static_cast<uint32_t>(k), text, units);
                    }
                    for (size_t i = 0; i < ascii; ++i) append('a' + static_cast<uint32_t>(i), text, units);
                    for (size_t i = 0; i < after; ++i) append(leads[(i + before) % 6], text, units);
                    char *block = static_cast<char *>(std::malloc(text.size() + 1));
                    std::memcpy(block, text.c_str(), text.size() + 1);
                    int32_t out = -7;
                    EXPECT_EQ(cuemgr::cuemgr_stable_hash_utf8_impl(block, &out), 0);
                    EXPECT_EQ(out, direct_hash(units)) << lead_in << " " << before << " " << ascii << " " << after;
                    std::free(block);
                }
            }
        }
    }
    // Faults in the walked part, the ASCII after them, or cut short at the end of the walk.
    const std::string pair = "\xC3\xA9", emoji = "\xF0\x9F\x98\x80";
    const std::string faults[] = {
        "\xC0\x80" "abc",                     // overlong two-byte form, then ASCII
        pair + "\x80\x80" "abcdefghij",       // a continuation byte as lead
        "\xE0\x80\xAF" "abc",                 // overlong three-byte form
        emoji + "\xED\xA0\x80" "x",           // an encoded surrogate
        "\xF4\x90\x80\x80" "abcdefgh",        // beyond U+10FFFF
        "\xF8\x88\x80\x80" "abc",             // a lead UTF-8 never uses
        pair + "\xE2\x82",                    // cut short at the end
        emoji + "\xF0\x9F\x98",
        "\xC3",
        pair + " " + "\xC0\x80" "abc",         // a fault after a lone ASCII byte
        emoji + "." + "\xE2\x82",
        pair + "a" + "\xE2\x82" "abcdefgh",   // cut short by ASCII before the handover
        emoji + "abcdefghijk" "\xFF",         // after the handover
        pair + "abcdefgh" "\xC0\x80",         // just after it
        pair + "abcdefg" "\xC1\xBF" "abc",    // just before it
        "a" "\xBF" "abc",                     // a continuation byte as second byte
        "a" "\xC3\xA9" "bc" "\xC3",           // walked from the second byte, cut short
        "a" "\xE0\x9F\xBF",                   // overlong three-byte form
        pair + "\xF0\x8F\xBF\xBF",            // overlong four-byte form
        pair + "\xF5\x80\x80\x80" "abc",      // leads never used
        pair + "\xFF\xBF\xBF\xBF",
        "abcdefgh" "\xC3\xA9" "ij" "\xE2\x82",   // walked after a word of ASCII
        "abcdefghijklmnopq" "\xC0\xAF",       // in the last bytes after two words
        "abcdefghij" "\xED\xBF\xBF" "klmnopqrst",
    };
    for (const std::string &bad : faults) {
        char *block = static_cast<char *>(std::malloc(bad.size() + 1));
        std::memcpy(block, bad.c_str(), bad.size() + 1);
        int32_t out = -7;
        EXPECT_EQ(cuemgr::cuemgr_stable_hash_utf8_impl(block, &out), -2) << bad;
        EXPECT_EQ(out, -7);
        std::free(block);
    }
}

}  // namespace
