// Allocation failures in line cleaning and in the rebuilding of styled cues during detection:
// every allocation point is failed in turn; a cue that cannot be rebuilt whole keeps its
// earlier lines, votes already counted stay counted, and nothing leaks.
#include <string>
#include <vector>

#include "alloc_fail.h"
#include "cuemgr_test.h"

namespace {

// Counts its calls and answers one code; it must not allocate, since it runs while a failure
// is armed.
int g_calls = 0;
const char *counting_detector(void *, const char *) {
    ++g_calls;
    return "en";
}

class AllocLanguageTest : public CuemgrTest {
protected:
    void SetUp() override {
        CuemgrTest::SetUp();
        // GoogleTest keeps the storage of its trace stack once used; use it before live
        // blocks are counted so that it is not taken for a leak.
        SCOPED_TRACE(1);
        SCOPED_TRACE(2);
        SCOPED_TRACE(3);
    }
};

std::vector<std::string> held_parts() {
    std::vector<std::string> parts;
    for (int32_t i = 0; i < cuemgr_clean_part_count(); ++i) parts.emplace_back(cuemgr_clean_part(i));
    return parts;
}

TEST_F(AllocLanguageTest, CleaningBufferAndPartCopies) {
    const std::vector<std::string> full = {"a", "b ", "c"};
    const long live_before = alloc_fail::live_blocks();
    int32_t rc = -1;
    long points = alloc_fail::sweep(
        [] {},
        [&] { rc = cuemgr_clean_line("a\\Nb{\\i1}\\Nc"); },
        [&](long n, bool fired) {
            SCOPED_TRACE(n);
            if (!fired) {
                EXPECT_EQ(rc, 0);
                EXPECT_EQ(held_parts(), full);
            } else if (n == 1) {
                // The working buffer: nothing is held and the call reports it.
                EXPECT_EQ(rc, 6);
                EXPECT_STREQ(cuemgr_last_error(), "oom");
                EXPECT_EQ(cuemgr_clean_part_count(), 0);
            } else {
                // One part copy: that part is left out and the next takes its place, silently.
                std::vector<std::string> expected = full;
                expected.erase(expected.begin() + (n - 2));
                EXPECT_EQ(rc, 0);
                EXPECT_STREQ(cuemgr_last_error(), "");
                EXPECT_EQ(held_parts(), expected);
            }
        });
    EXPECT_EQ(points, 4);
    cuemgr_clear();
    EXPECT_EQ(alloc_fail::live_blocks(), live_before);
}

struct Scenario {
    const char *what;
    std::vector<std::string> lines;
    std::vector<std::string> rebuilt;
};

// Fails each allocation of one detection over a one-cue track in turn.
void sweep_detection(const Scenario &s) {
    SCOPED_TRACE(s.what);
    int32_t id = -1;
    int32_t score_before = 0;
    std::vector<const char *> pointers_before;
    pointers_before.reserve(s.lines.size());
    const long live_before = alloc_fail::live_blocks();
    int32_t rc = -1;
    int oom_passes = 0, short_votes = 0, kept_passes = 0;
    const int all_votes = static_cast<int>(s.rebuilt.size());
    alloc_fail::sweep(
        [&] {
            cuemgr_clear();
            id = make_track({{0, 1000, s.lines}});
            score_before = cuemgr_cue_char_score(id, 0);
            pointers_before.clear();
            for (int32_t i = 0; i < cuemgr_cue_line_count(id, 0); ++i)
                pointers_before.push_back(cuemgr_cue_line(id, 0, i));
            g_calls = 0;
        },
        [&] { rc = cuemgr_detect_languages(id); },
        [&](long n, bool fired) {
            SCOPED_TRACE(n);
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(cuemgr_language1_lines(id), g_calls);
            if (!fired) {
                EXPECT_EQ(g_calls, all_votes);
                EXPECT_STREQ(cuemgr_last_error(), "");
                std::vector<std::string> lines;
                for (int32_t i = 0; i < cuemgr_cue_line_count(id, 0); ++i) lines.emplace_back(cuemgr_cue_line(id, 0, i));
                EXPECT_EQ(lines, s.rebuilt);
                return;
            }
            // No text is lost: the cue holds either its own strings and score or, when the
            // failure came after the rebuild, the whole rebuilt list.
            if (cuemgr_cue_line(id, 0, 0) != pointers_before[0]) {
                EXPECT_EQ(g_calls, all_votes);
                std::vector<std::string> lines;
                for (int32_t i = 0; i < cuemgr_cue_line_count(id, 0); ++i) lines.emplace_back(cuemgr_cue_line(id, 0, i));
                EXPECT_EQ(lines, s.rebuilt);
                return;
            }
            ++kept_passes;
            ASSERT_EQ(cuemgr_cue_line_count(id, 0), static_cast<int32_t>(pointers_before.size()));
            for (size_t i = 0; i < pointers_before.size(); ++i) {
                EXPECT_EQ(cuemgr_cue_line(id, 0, static_cast<int32_t>(i)), pointers_before[i]);
                EXPECT_EQ(std::string(pointers_before[i]), s.lines[i]);
            }
            EXPECT_EQ(cuemgr_cue_char_score(id, 0), score_before);
            // Only a failed cleaning is reported, and only its line goes without votes.
            if (std::string(cuemgr_last_error()) == "oom") {
                ++oom_passes;
                EXPECT_LT(g_calls, all_votes);
            } else {
                EXPECT_STREQ(cuemgr_last_error(), "");
                if (g_calls < all_votes) ++short_votes;  // a part copy inside the cleaning
            }
        });
    EXPECT_GT(kept_passes, all_votes);
    EXPECT_EQ(oom_passes, 1);  // one styled line, one working buffer
    EXPECT_GE(short_votes, 1);
    cuemgr_clear();
    EXPECT_EQ(alloc_fail::live_blocks(), live_before);
}

TEST_F(AllocLanguageTest, StyledCueKeepsItsLinesWhenItsRebuildFails) {
    cuemgr_set_detector(&counting_detector, nullptr);
    sweep_detection({"styled after plain", {"plain", "{\\i1}styled\\Ntwo"}, {"plain", " styled", "two"}});
    // Five entries: the replacement list grows from 4 to 8 on the last one.
    sweep_detection({"list growth", {"a", "b", "c", "d", "{\\b1}e"}, {"a", "b", "c", "d", " e"}});
}

TEST_F(AllocLanguageTest, FailedCleaningStaysReportedAfterALaterOne) {
    cuemgr_set_detector(&counting_detector, nullptr);
    int32_t id = make_track({{0, 1000, {"{\\i1}first"}}, {1000, 2000, {"{\\i1}x\\Ny"}}});
    const char *first = cuemgr_cue_line(id, 0, 0);
    g_calls = 0;
    alloc_fail::fail_nth(1);  // the first cue's working buffer
    int32_t rc = cuemgr_detect_languages(id);
    const bool fired = alloc_fail::fired();
    alloc_fail::disarm();
    ASSERT_TRUE(fired);
    EXPECT_EQ(rc, 0);
    EXPECT_STREQ(cuemgr_last_error(), "oom");
    EXPECT_EQ(cuemgr_cue_line(id, 0, 0), first);
    EXPECT_EQ(g_calls, 2);
    EXPECT_EQ(cuemgr_language1_lines(id), 2);
    EXPECT_STREQ(cuemgr_cue_line(id, 1, 0), " x");
    EXPECT_STREQ(cuemgr_cue_line(id, 1, 1), "y");
}

}  // namespace
