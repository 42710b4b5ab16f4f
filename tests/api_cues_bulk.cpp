// Adding cues in bulk: the cues and lines stored are those of the one-at-a-time calls, the
// call refuses as a whole, it writes the message buffer like cuemgr_add_cue, and arrays
// changed during the call make it store one state of them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "change_timer.h"
#include "cuemgr_test.h"

namespace {

class CuesBulkTest : public CuemgrTest {};

struct Track {
    std::vector<int32_t> starts, ends, counts;
    std::vector<const char *> lines;
};

// A track with unordered, negative and reversed times, cues without lines, null lines, a line
// and text that is not UTF-8 after the first line.
Track mixed_track() {
    Track t;
    t.starts = {5000, 1000, -300, 7, 1000, INT32_MAX, 40};
    t.ends = {4000, 2000, -100, 7, 3000, INT32_MIN, 90};
    t.counts = {2, 1, 0, 3, 1, 0, 2};
    t.lines = {"Hello", "second", "\xC3\xA9t\xC3\xA9", nullptr, "\xC0 later", "", "World", "  ", "last"};
    return t;
}

// Everything a host can read about the first `count` cues of a track.
std::vector<std::string> contents(int32_t id, int32_t count) {
    std::vector<std::string> out;
    for (int32_t c = 0; c < count; ++c) {
        std::string cue = std::to_string(cuemgr_cue_start_ms(id, c)) + " " + std::to_string(cuemgr_cue_end_ms(id, c)) +
                          " " + std::to_string(cuemgr_cue_char_score(id, c));
        for (int32_t k = 0; k < cuemgr_cue_line_count(id, c); ++k) cue += std::string("|") + cuemgr_cue_line(id, c, k);
        out.push_back(cue);
    }
    return out;
}

TEST_F(CuesBulkTest, StoresWhatTheOneAtATimeCallsStore) {
    const Track t = mixed_track();
    const int32_t n = static_cast<int32_t>(t.starts.size());
    const int32_t one = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    const int32_t bulk = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    // One cue first, so that the bulk call appends to a cue array that holds one already.
    ASSERT_EQ(cuemgr_add_cue(one, 1, 2), 0);
    ASSERT_EQ(cuemgr_add_cue(bulk, 1, 2), 0);
    size_t line = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t cue = cuemgr_add_cue(one, t.starts[i], t.ends[i]);
        ASSERT_EQ(cue, i + 1);
        for (int32_t k = 0; k < t.counts[i]; ++k) ASSERT_EQ(cuemgr_add_cue_line(one, cue, t.lines[line++]), 0);
    }
    ASSERT_EQ(cuemgr_add_cues(bulk, n, t.starts.data(), t.ends.data(), t.counts.data(), t.lines.data()), 1);
    EXPECT_STREQ(cuemgr_last_error(), "");
    EXPECT_EQ(contents(bulk, n + 2), contents(one, n + 2));
    EXPECT_EQ(cuemgr_cue_line_count(bulk, 1), 2);
    EXPECT_STREQ(cuemgr_cue_line(bulk, 4, 0), "");  // the null line
    EXPECT_STREQ(cuemgr_cue_line(bulk, 7, 1), "last");
    // Lines added later to cues of one, two and three lines from the bulk call follow theirs.
    for (int32_t cue : {2, 1, 4, 4}) {
        ASSERT_EQ(cuemgr_add_cue_line(bulk, cue, "more"), 0);
        ASSERT_EQ(cuemgr_add_cue_line(one, cue, "more"), 0);
    }
    EXPECT_EQ(contents(bulk, n + 1), contents(one, n + 1));
    EXPECT_EQ(cuemgr_cue_line_count(bulk, 4), 5);
    // Cues added one at a time after the bulk call follow on, and finalisation sees the same.
    EXPECT_EQ(cuemgr_add_cue(bulk, 10, 20), n + 1);
    EXPECT_EQ(cuemgr_add_cue(one, 10, 20), n + 1);
    ASSERT_EQ(cuemgr_finalize(one), 0);
    ASSERT_EQ(cuemgr_finalize(bulk), 0);
    EXPECT_STREQ(cuemgr_file_hash(bulk), cuemgr_file_hash(one));
    EXPECT_EQ(contents(bulk, n + 2), contents(one, n + 2));
    for (int32_t time : {-200, 7, 50, 1500, 2500, 4500}) EXPECT_EQ(cuemgr_cue_at(bulk, time), cuemgr_cue_at(one, time)) << time;
}

TEST_F(CuesBulkTest, ManyCuesGrowTheArrayOnceAndKeepTheirIndices) {
    const int32_t id = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    const int32_t n = 5000;
    std::vector<int32_t> starts(n), ends(n), counts(n, 1);
    std::vector<std::string> texts(n);
    std::vector<const char *> lines(n);
    for (int32_t i = 0; i < n; ++i) {
        starts[i] = i * 10;
        ends[i] = i * 10 + 5;
        texts[static_cast<size_t>(i)] = "cue " + std::to_string(i);
        lines[static_cast<size_t>(i)] = texts[static_cast<size_t>(i)].c_str();
    }
    ASSERT_EQ(cuemgr_add_cues(id, n, starts.data(), ends.data(), counts.data(), lines.data()), 0);
    ASSERT_EQ(cuemgr_add_cues(id, n, starts.data(), ends.data(), counts.data(), lines.data()), n);
    ASSERT_EQ(cuemgr_finalize(id), 0);
    for (int32_t i : {0, 1, n - 1, n, 2 * n - 1}) {
        EXPECT_STREQ(cuemgr_cue_line(id, i, 0), texts[static_cast<size_t>(i % n)].c_str());
        EXPECT_EQ(cuemgr_cue_start_ms(id, i), (i % n) * 10);
    }
    EXPECT_EQ(cuemgr_cue_line_count(id, 2 * n), 0);
    EXPECT_EQ(cuemgr_cue_at(id, 12), 1);  // the earlier of two equal cues
}

TEST_F(CuesBulkTest, RefusesAsAWholeWithItsMessage) {
    const int32_t id = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    ASSERT_EQ(cuemgr_add_cue(id, 0, 10), 0);
    const int32_t starts[] = {1, 2}, ends[] = {3, 4};
    const int32_t counts[] = {1, 1}, negative[] = {1, -1}, none[] = {0, 0};
    const char *const lines[] = {"a", "b"};
    struct Row {
        const char *name;
        int32_t n;
        const int32_t *starts, *ends, *counts;
        const char *const *lines;
        int32_t rc;
        const char *message;
    };
    const Row rows[] = {
        {"negative n", -1, starts, ends, counts, lines, -5, "bad count"},
        {"negative line count", 2, starts, ends, negative, lines, -5, "bad count"},
        {"null starts", 2, nullptr, ends, counts, lines, -5, "null"},
        {"null ends", 2, starts, nullptr, counts, lines, -5, "null"},
        {"null counts", 2, starts, ends, nullptr, lines, -5, "null"},
        {"null lines with lines to read", 2, starts, ends, counts, nullptr, -5, "null"},
        {"n passing INT32_MAX", INT32_MAX, starts, ends, none, nullptr, -6, "oom"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cuemgr_add_cues(id, row.n, row.starts, row.ends, row.counts, row.lines), row.rc);
        EXPECT_STREQ(cuemgr_last_error(), row.message);
        EXPECT_EQ(cuemgr_cue_line_count(id, 1), 0);
        EXPECT_EQ(cuemgr_cue_start_ms(id, 1), 0);
    }
    // Nothing to read: null arrays are fine, the message buffer is emptied.
    EXPECT_EQ(cuemgr_add_cues(id, 0, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_STREQ(cuemgr_last_error(), "");
    EXPECT_EQ(cuemgr_add_cues(id, 2, starts, ends, none, nullptr), 1);
    EXPECT_EQ(cuemgr_cue_end_ms(id, 2), 4);
    EXPECT_EQ(cuemgr_add_cues(63, 2, starts, ends, counts, lines), -1);
    EXPECT_STREQ(cuemgr_last_error(), "no such id");
    ASSERT_EQ(cuemgr_finalize(id), 0);
    EXPECT_EQ(cuemgr_add_cues(id, 2, starts, ends, counts, lines), -5);
    EXPECT_STREQ(cuemgr_last_error(), "already finalized");
    EXPECT_EQ(cuemgr_cue_line_count(id, 3), 0);
    EXPECT_EQ(cuemgr_cue_start_ms(id, 3), 0);
}

// UTF-16 lines and the UTF-8 each must be stored as: pairs joined, a lone surrogate U+FFFD,
// U+0000 ending the line, lengths and other units around the converter's steps of four and
// eight ASCII units, including a run of ASCII long enough to go back to them after other units,
// and lines of other units long enough for the steps that take eight of them at once.
struct Utf16Case {
    std::u16string units;
    int32_t length;  // -1: a NULL line
    std::string utf8;
};

// A case whose line is the whole of `units` and whose UTF-8 the compiler wrote.
Utf16Case as_written(std::u16string units, const char8_t *utf8) {
    const auto length = static_cast<int32_t>(units.size());
    return {std::move(units), length, reinterpret_cast<const char *>(utf8)};
}

const std::vector<Utf16Case> &utf16_cases() {
    static const std::string long_utf8 = [] {
        std::string s;
        for (int i = 0; i < 1500; ++i) s += "a\xC3\xA9";
        return s;
    }();
    static const std::u16string long_units = [] {
        std::u16string s;
        for (int i = 0; i < 1500; ++i) s += u"a\u00E9";
        return s;
    }();
    static const std::vector<Utf16Case> cases = {
        {u"Hello", 5, "Hello"},
        {u"abc", 3, "abc"},
        {u"abcd", 4, "abcd"},
        {u"abcdefghi", 9, "abcdefghi"},
        {u"Caf\u00E9 cr\u00E8me", 11, "Caf\xC3\xA9 cr\xC3\xA8me"},
        {u"\u5B57\u5E55\u3067\u3059", 4, "\xE5\xAD\x97\xE5\xB9\x95\xE3\x81\xA7\xE3\x81\x99"},
        {u"dawn \U0001F305", 7, "dawn \xF0\x9F\x8C\x85"},
        {u"end \xD83D", 5, "end \xEF\xBF\xBD"},                     // a high surrogate last
        {u"\xDC00x", 2, "\xEF\xBF\xBDx"},                           // a low one alone
        {u"\xDE00\xD83D", 2, "\xEF\xBF\xBD\xEF\xBF\xBD"},           // low before high
        {u"\xD83D\xD83D\xDE00", 3, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},  // high, then a pair
        {std::u16string(u"cut\0here", 8), 8, "cut"},
        {std::u16string(u"abcd\0efgh", 9), 9, "abcd"},
        {u"\u00FF\u0100\u07FF\u0800\uFFFF", 5, "\xC3\xBF\xC4\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {u"abcdefg", 7, "abcdefg"},
        {u"abcdefgh", 8, "abcdefgh"},
        {u"abcdefghijklmno", 15, "abcdefghijklmno"},
        {u"abcdefghijklmnop", 16, "abcdefghijklmnop"},
        {u"abcdefghijklmnopq", 17, "abcdefghijklmnopq"},
        {u"abcdefg\u00E9", 8, "abcdefg\xC3\xA9"},
        {u"abcdefgh\u00E9xyz", 12, "abcdefgh\xC3\xA9xyz"},
        {u"abcdefg\U0001F305xyz", 12, "abcdefg\xF0\x9F\x8C\x85xyz"},  // a pair across a step
        {std::u16string(u"abcdefgh\0ijk", 12), 12, "abcdefgh"},
        {std::u16string(u"abcdefghijklmno\0", 16), 16, "abcdefghijklmno"},
        {u"\u00E9abcdefghijklmnopqrstu\u00E9v", 24, "\xC3\xA9" "abcdefghijklmnopqrstu\xC3\xA9v"},
        {u"\u5B57 abcdefghijklmnopqrs\u5B57", 22, "\xE5\xAD\x97 abcdefghijklmnopqrs\xE5\xAD\x97"},
        // Blocks of eight other units, where the CPU converts them whole: of one and two
        // bytes, of one to three, ending inside the line, at the limits of each length, and
        // blocks that hold a pair, a lone surrogate or a U+0000 (which go unit by unit).
        as_written(u"déjà vu, été à Paris", u8"déjà vu, été à Paris"),
        as_written(u"Привет, мир! Как дела?", u8"Привет, мир! Как дела?"),
        as_written(u"字幕です。日本語の字幕、はい", u8"字幕です。日本語の字幕、はい"),
        as_written(u"字幕 ok 日本語 12 の字幕 end", u8"字幕 ok 日本語 12 の字幕 end"),
        as_written(u"字幕です。日本語の字", u8"字幕です。日本語の字"),  // a last block of two
        as_written(u"é\u0080\u07FF\u0800\uFFFF\u00FFabc\u0100\uFFFDxyz", u8"é\u0080\u07FF\u0800\uFFFF\u00FFabc\u0100\uFFFDxyz"),
        as_written(u"été \U0001F305 là-bas, où", u8"été \U0001F305 là-bas, où"),
        {u"字幕\xD800でした。日本語", 10, "\xE5\xAD\x97\xE5\xB9\x95\xEF\xBF\xBD" + std::string(reinterpret_cast<const char *>(u8"でした。日本語"))},
        {std::u16string(u"été là\0coupé ici", 16), 16, reinterpret_cast<const char *>(u8"été là")},
        // Short lines read in one step where the array goes on: other units in each group of
        // sixteen and at the last unit, and the longest such line against one unit more.
        {u"abcdefghijklmnop\u00E9q", 18, "abcdefghijklmnop\xC3\xA9q"},
        {u"abcdefghijklmno\u00E9pq", 18, "abcdefghijklmno\xC3\xA9pq"},
        {u"abcdefghijklmnopqrstuvwxyz012345\u00E9z", 34, "abcdefghijklmnopqrstuvwxyz012345\xC3\xA9z"},
        {u"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJK\u00E9", 48, "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJK\xC3\xA9"},
        {u"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKL", 48, "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKL"},
        {u"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLM", 49, "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLM"},
        {u"abcdefghijklmnopqrs\U0001F305", 21, "abcdefghijklmnopqrs\xF0\x9F\x8C\x85"},
        {std::u16string(u"abcdefghijklmnopqrstuvwxyz01234567\0uvw", 38), 38, "abcdefghijklmnopqrstuvwxyz01234567"},
        {u"", 0, ""},
        {u"", -1, ""},
        {long_units, 3000, long_utf8},  // longer than a chunk of the text storage
        // The array's last units: one more unit read would pass its end.
        {u"the array ends in plain ASCII..", 31, "the array ends in plain ASCII.."},
    };
    return cases;
}

TEST_F(CuesBulkTest, Utf16LinesAreStoredAsTheirUtf8) {
    const std::vector<Utf16Case> &cases = utf16_cases();
    // One cue per case, and then every case again as the lines of a single cue; the last
    // line's units end the array, so nothing may be read beyond them.
    std::vector<int32_t> starts, ends, counts, lengths;
    std::vector<uint16_t> units;
    std::vector<const char *> utf8_lines;
    for (int pass = 0; pass < 2; ++pass) {
        for (const Utf16Case &c : cases) {
            if (pass == 0) {
                starts.push_back(static_cast<int32_t>(starts.size()) * 10);
                ends.push_back(static_cast<int32_t>(ends.size()) * 10 + 5);
                counts.push_back(1);
            }
            lengths.push_back(c.length);
            for (int32_t k = 0; k < c.length; ++k) units.push_back(c.units[static_cast<size_t>(k)]);
            utf8_lines.push_back(c.length < 0 ? nullptr : c.utf8.c_str());
        }
    }
    starts.push_back(1000);
    ends.push_back(2000);
    counts.push_back(static_cast<int32_t>(cases.size()));
    const int32_t n = static_cast<int32_t>(starts.size());
    const std::vector<uint16_t> exact(units);  // an array of exactly the units, for ASan
    const int32_t wide = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    const int32_t narrow = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    ASSERT_EQ(cuemgr_add_cues_utf16(wide, n, starts.data(), ends.data(), counts.data(), exact.data(), lengths.data()), 0);
    EXPECT_STREQ(cuemgr_last_error(), "");
    ASSERT_EQ(cuemgr_add_cues(narrow, n, starts.data(), ends.data(), counts.data(), utf8_lines.data()), 0);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(cuemgr_cue_line(wide, static_cast<int32_t>(i), 0)), cases[i].utf8);
        EXPECT_EQ(std::string(cuemgr_cue_line(wide, n - 1, static_cast<int32_t>(i))), cases[i].utf8);
    }
    EXPECT_EQ(contents(wide, n + 1), contents(narrow, n + 1));
    ASSERT_EQ(cuemgr_finalize(wide), 0);
    ASSERT_EQ(cuemgr_finalize(narrow), 0);
    EXPECT_STREQ(cuemgr_file_hash(wide), cuemgr_file_hash(narrow));
}

TEST_F(CuesBulkTest, Utf16RefusesAsAWholeWithItsMessage) {
    const int32_t id = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    const int32_t starts[] = {1, 2}, ends[] = {3, 4}, counts[] = {1, 1}, none[] = {0, 0};
    const uint16_t units[] = {'a', 'b'};
    const int32_t lengths[] = {1, 1}, empty[] = {0, -1};
    EXPECT_EQ(cuemgr_add_cues_utf16(id, 2, starts, ends, counts, units, nullptr), -5);
    EXPECT_STREQ(cuemgr_last_error(), "null");
    EXPECT_EQ(cuemgr_add_cues_utf16(id, 2, starts, ends, counts, nullptr, lengths), -5);
    EXPECT_STREQ(cuemgr_last_error(), "null");
    EXPECT_EQ(cuemgr_add_cues_utf16(id, 2, starts, ends, counts, units, lengths), 0);
    EXPECT_STREQ(cuemgr_last_error(), "");
    // No units are needed for lines that are empty or NULL, nor line lengths without lines.
    EXPECT_EQ(cuemgr_add_cues_utf16(id, 2, starts, ends, counts, nullptr, empty), 2);
    EXPECT_EQ(cuemgr_add_cues_utf16(id, 2, starts, ends, none, nullptr, nullptr), 4);
    EXPECT_EQ(cuemgr_add_cues_utf16(id, -1, starts, ends, counts, units, lengths), -5);
    EXPECT_STREQ(cuemgr_last_error(), "bad count");
    EXPECT_EQ(cuemgr_add_cues_utf16(63, 2, starts, ends, counts, units, lengths), -1);
    EXPECT_STREQ(cuemgr_last_error(), "no such id");
    EXPECT_EQ(cuemgr_cue_line_count(id, 6), 0);
    EXPECT_STREQ(cuemgr_cue_line(id, 1, 0), "b");
    EXPECT_STREQ(cuemgr_cue_line(id, 3, 0), "");
    ASSERT_EQ(cuemgr_finalize(id), 0);
    EXPECT_EQ(cuemgr_add_cues_utf16(id, 2, starts, ends, counts, units, lengths), -5);
    EXPECT_STREQ(cuemgr_last_error(), "already finalized");
}

// Faults in cues past the first few hundred, which the call reads after it has stored
// others: the ranking is still that of arrays checked as a whole before anything is stored.
TEST_F(CuesBulkTest, FaultsFarIntoTheArraysRankAsIfCheckedFirst) {
    const int32_t id = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    const int32_t n = 1000;
    std::vector<int32_t> starts(n, 5), ends(n, 9), counts(n, 1), lengths(n, 1);
    std::vector<uint16_t> units(n, 'a');
    std::vector<const char *> lines(n, "a");
    std::vector<int32_t> late_negative = counts;
    late_negative[900] = -1;
    std::vector<int32_t> late_lines(n, 0);
    late_lines[700] = 1;
    std::vector<int32_t> late_length(n, 0);
    late_length[600] = 2;
    const int32_t *s = starts.data(), *e = ends.data();
    struct Row {
        const char *name;
        std::function<int32_t()> call;
        const char *message;
    };
    const Row rows[] = {
        {"a negative count after lines from a null array",
         [&] { return cuemgr_add_cues(id, n, s, e, late_negative.data(), nullptr); }, "bad count"},
        {"a negative count after lines stored",
         [&] { return cuemgr_add_cues(id, n, s, e, late_negative.data(), lines.data()); }, "bad count"},
        {"UTF-16: a negative count after lines stored",
         [&] { return cuemgr_add_cues_utf16(id, n, s, e, late_negative.data(), units.data(), lengths.data()); }, "bad count"},
        {"lines from a null array after empty cues",
         [&] { return cuemgr_add_cues(id, n, s, e, late_lines.data(), nullptr); }, "null"},
        {"UTF-16: lengths from a null array after empty cues",
         [&] { return cuemgr_add_cues_utf16(id, n, s, e, late_lines.data(), units.data(), nullptr); }, "null"},
        {"UTF-16: units of a line far in, from a null array",
         [&] { return cuemgr_add_cues_utf16(id, n, s, e, counts.data(), nullptr, late_length.data()); }, "null"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), -5);
        EXPECT_STREQ(cuemgr_last_error(), row.message);
    }
    EXPECT_EQ(cuemgr_cue_end_ms(id, 0), 0);  // nothing stored
    EXPECT_EQ(cuemgr_add_cues_utf16(id, n, starts.data(), ends.data(), counts.data(), units.data(), lengths.data()), 0);
    EXPECT_STREQ(cuemgr_cue_line(id, n - 1, 0), "a");
}

// The changer of the test below, run from a timer signal (change_timer.h): it changes a line
// count and a line length.
constexpr int32_t kChangedCounts[] = {1, 2, -1};  // of cue 0, which may take cue 1's line
constexpr int32_t kChangedLengths[] = {2, 10};    // of line 0, which moves the other lines
std::atomic<int32_t *> g_changed_count{nullptr};
std::atomic<int32_t *> g_changed_length{nullptr};
std::atomic<uint32_t> g_changes{0};

extern "C" void change_arrays(int) {
    const uint32_t k = g_changes.fetch_add(1, std::memory_order_relaxed) + 1;
    __atomic_store_n(g_changed_count.load(std::memory_order_relaxed), kChangedCounts[k % 3], __ATOMIC_RELAXED);
    __atomic_store_n(g_changed_length.load(std::memory_order_relaxed), kChangedLengths[(k / 3) % 2], __ATOMIC_RELAXED);
}

// A line count and a line length change again and again while the call runs. The library
// reads each once, so the cues stored are those of one state the arrays were in, or the call
// refuses a negative count as a whole; the arrays are exactly as long as the largest state
// needs, so that a read past them shows under AddressSanitizer and valgrind.
TEST_F(CuesBulkTest, ArraysChangedDuringTheCallStoreOneOfTheirStates) {
    const int32_t n = 6000;
    std::vector<int32_t> starts(n), ends(n), counts(n, 1), lengths;
    std::vector<std::string> texts;
    std::u16string all = u"ABCDEFGHIJ";
    lengths.push_back(10);
    texts.push_back("first");
    for (int32_t j = 1; j <= n; ++j) {
        const std::string text = j == n ? std::string("end") : "line " + std::to_string(j);
        texts.push_back(text);
        all += std::u16string(text.begin(), text.end());
        lengths.push_back(static_cast<int32_t>(text.size()));
    }
    for (int32_t i = 0; i < n; ++i) {
        starts[static_cast<size_t>(i)] = i * 10;
        ends[static_cast<size_t>(i)] = i * 10 + 5;
    }
    std::vector<const char *> lines;
    for (const std::string &text : texts) lines.push_back(text.c_str());
    const std::unique_ptr<uint16_t[]> units(new uint16_t[all.size()]);
    std::copy(all.begin(), all.end(), units.get());
    g_changed_count = &counts[0];
    g_changed_length = &lengths[0];
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "UTF-16" : "UTF-8");
        const auto add = [&](int32_t id) {
            return wide ? cuemgr_add_cues_utf16(id, n, starts.data(), ends.data(), counts.data(), units.get(), lengths.data())
                        : cuemgr_add_cues(id, n, starts.data(), ends.data(), counts.data(), lines.data());
        };
        // What each state stores when it holds still.
        std::vector<std::vector<std::string>> states;
        for (const int32_t count : {kChangedCounts[0], kChangedCounts[1]}) {
            for (const int32_t length : kChangedLengths) {
                counts[0] = count;
                lengths[0] = length;
                const int32_t id = cuemgr_create("p", 0, 0, 0, 0, nullptr);
                ASSERT_EQ(add(id), 0);
                states.push_back(contents(id, n + 1));
                ASSERT_EQ(cuemgr_destroy(id), 0);
            }
        }
        int stored = 0, refused = 0;
        const uint32_t changes_before = g_changes.load();
        {
            const ChangeTimer timer(change_arrays, 20);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            while (std::chrono::steady_clock::now() < until && stored + refused < 2000) {
                const int32_t id = cuemgr_create("p", 0, 0, 0, 0, nullptr);
                const int32_t rc = add(id);
                if (rc == 0) {
                    ++stored;
                    const std::vector<std::string> got = contents(id, n + 1);
                    ASSERT_TRUE(std::find(states.begin(), states.end(), got) != states.end())
                        << "not a state of the arrays; cue 0: " << got[0] << ", cue 1: " << got[1];
                } else {
                    ++refused;
                    ASSERT_EQ(rc, -5);
                    ASSERT_STREQ(cuemgr_last_error(), "bad count");
                    ASSERT_EQ(cuemgr_cue_end_ms(id, 0), 0);
                }
                ASSERT_EQ(cuemgr_destroy(id), 0);
            }
        }
        EXPECT_GT(stored, 0);
        EXPECT_GT(g_changes.load(), changes_before);
    }
}

TEST_F(CuesBulkTest, ReservingRoomChangesNothingVisible) {
    const int32_t id = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    ASSERT_EQ(cuemgr_add_cue(id, 0, 10), 0);
    ASSERT_EQ(cuemgr_reserve_cues(id, 1000), 0);
    EXPECT_STREQ(cuemgr_last_error(), "");
    EXPECT_EQ(cuemgr_cue_start_ms(id, 1), 0);
    EXPECT_EQ(cuemgr_cue_end_ms(id, 0), 10);
    // Reserving less than is there, or nothing, is fine; the cue indices go on as before.
    EXPECT_EQ(cuemgr_reserve_cues(id, 0), 0);
    EXPECT_EQ(cuemgr_reserve_cues(id, 3), 0);
    EXPECT_EQ(cuemgr_add_cue(id, 5, 15), 1);
    struct Row {
        int32_t id, count, rc;
        const char *message;
    } rows[] = {
        {63, 1, 1, "no such id"},
        {id, -1, 5, "bad count"},
        {id, INT32_MAX - 1, 6, "oom"},  // the count would pass INT32_MAX
    };
    for (const Row &row : rows) {
        EXPECT_EQ(cuemgr_reserve_cues(row.id, row.count), row.rc) << row.count;
        EXPECT_STREQ(cuemgr_last_error(), row.message);
    }
    EXPECT_EQ(cuemgr_add_cue(id, 7, 17), 2);
    ASSERT_EQ(cuemgr_finalize(id), 0);
    EXPECT_EQ(cuemgr_reserve_cues(id, 10), 5);
    EXPECT_STREQ(cuemgr_last_error(), "already finalized");
    EXPECT_EQ(cuemgr_cue_start_ms(id, 2), 7);
    EXPECT_EQ(cuemgr_cue_line_count(id, 3), 0);
}

}  // namespace
