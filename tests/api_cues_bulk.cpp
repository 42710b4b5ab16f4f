// Adding cues in bulk: the cues and lines stored are those of the one-at-a-time calls, the
// call refuses as a whole, and it writes the message buffer like cuemgr_add_cue.
#include <string>
#include <vector>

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
