// Allocation failures while the lookup index is built: at finalisation (first and repeated)
// and when detection changes scores. Whatever allocation fails, the lookups give the answers
// of a plain loop over every cue through the getters, and no block is lost.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "alloc_fail.h"
#include "cuemgr_test.h"

namespace {

// Overlaps, equal starts, a cue over everything, empty and reversed cues, a negative start,
// blank and styled lines (detection lowers the styled ones' scores).
const std::vector<CueSpec> kCues = {
    {0, 100000, {"{\\b1}sign over the whole track"}},
    {1000, 3000, {"first line", "second"}},
    {1000, 2500, {"{\\i1}same start\\Nsplit"}},
    {2000, 2000, {"empty"}},
    {2400, 5000, {" "}},
    {-500, 4000, {"negative start"}},
    {4500, 4400, {"reversed"}},
    {4000, 9000, {"{\\an8}top"}},
    {6000, 7000, {"abc"}},
    {6500, 8000, {"abc"}},
    {99999, 100001, {"edge"}},
};

// The oracle: every cue with a start of 0 or more, through the getters.
struct Expected {
    int32_t cue = -1;
    std::vector<int32_t> active;
};

Expected oracle(int32_t id, int32_t t) {
    Expected e;
    std::vector<std::pair<int32_t, int32_t>> by_start;
    int32_t best_score = 0;
    for (int32_t c = 0; c < static_cast<int32_t>(kCues.size()); ++c) {
        const int32_t start = cuemgr_cue_start_ms(id, c), end = cuemgr_cue_end_ms(id, c);
        if (start < 0 || t < start || t >= end) continue;
        by_start.emplace_back(start, c);
        const int32_t score = cuemgr_cue_char_score(id, c);
        if (e.cue < 0 || score > best_score) {
            e.cue = c;
            best_score = score;
        }
    }
    std::sort(by_start.begin(), by_start.end());
    for (const auto &[start, c] : by_start) e.active.push_back(c);
    return e;
}

std::vector<int32_t> probe_times() {
    std::vector<int32_t> times = {INT32_MIN, -1, INT32_MAX};
    for (const CueSpec &c : kCues) {
        for (int32_t edge : {c.start_ms, c.end_ms}) {
            for (int32_t d : {-1, 0, 1}) times.push_back(edge + d);
        }
    }
    return times;
}

// Mismatches between the lookups and the oracle over every probe time, described.
std::string lookup_mismatch(int32_t id) {
    for (int32_t t : probe_times()) {
        const Expected want = oracle(id, t);
        const int32_t got = cuemgr_cue_at(id, t);
        EXPECT_EQ(cuemgr_active_cues(id, t), 0);
        std::vector<int32_t> list;
        for (int32_t i = 0; i < cuemgr_active_count(); ++i) list.push_back(cuemgr_active_index(i));
        if (got != want.cue || list != want.active) {
            return "t=" + std::to_string(t) + " cue_at " + std::to_string(got) + " want " +
                   std::to_string(want.cue);
        }
    }
    return "";
}

class AllocLookupIndexTest : public CuemgrTest {
protected:
    int32_t id = -1;

    void fresh_track(bool finalize) {
        if (id >= 0) cuemgr_destroy(id);
        id = make_track(kCues, finalize);
    }
};

const char *answer_en(void *, const char *) { return "en"; }

TEST_F(AllocLookupIndexTest, FirstFinalisationWithEachAllocationFailing) {
    int index_failures = 0;
    for (bool repeat : {false, true}) {
        long n = 1;
        for (;; ++n) {
            fresh_track(false);
            alloc_fail::fail_nth(n, repeat);
            const int32_t rc = cuemgr_finalize(id);
            const bool hit = alloc_fail::fired();
            alloc_fail::disarm();
            if (rc == CUEMGR_NO_MEMORY) {
                // Only the order itself is reported; the track stays open.
                EXPECT_STREQ(cuemgr_last_error(), "oom");
                EXPECT_EQ(cuemgr_cue_at(id, 1500), -1);
                EXPECT_EQ(cuemgr_active_cues(id, 1500), 1);
                continue;
            }
            ASSERT_EQ(rc, 0) << n;
            EXPECT_STREQ(cuemgr_last_error(), "");
            EXPECT_EQ(lookup_mismatch(id), "") << "allocation " << n << (repeat ? " on" : "");
            if (hit) ++index_failures;
            if (!hit) break;
        }
        EXPECT_GE(n, 3) << "finalisation allocates the order and the index";
    }
    EXPECT_GE(index_failures, 4);
}

// A repeated finalisation keeps the previous order when the new one cannot be had, and the
// index matches whichever order the track ends with.
TEST_F(AllocLookupIndexTest, RepeatedFinalisationWithEachAllocationFailing) {
    for (bool repeat : {false, true}) {
        for (long n = 1;; ++n) {
            fresh_track(true);
            const long live = alloc_fail::live_blocks();
            alloc_fail::fail_nth(n, repeat);
            const int32_t rc = cuemgr_finalize(id);
            const bool hit = alloc_fail::fired();
            alloc_fail::disarm();
            EXPECT_TRUE(rc == 0 || rc == CUEMGR_NO_MEMORY) << rc;
            EXPECT_EQ(lookup_mismatch(id), "") << "allocation " << n << (repeat ? " on" : "");
            // What the failed run built is released; what it replaced is released too.
            EXPECT_LE(alloc_fail::live_blocks(), live) << n;
            if (!hit) break;
        }
    }
}

TEST_F(AllocLookupIndexTest, DetectionWithEachAllocationFailing) {
    cuemgr_set_detector(answer_en, nullptr);
    for (long n = 1;; ++n) {
        fresh_track(true);
        const int32_t sign_score = cuemgr_cue_char_score(id, 0);
        alloc_fail::fail_nth(n);
        const int32_t rc = cuemgr_detect_languages(id);
        const bool hit = alloc_fail::fired();
        alloc_fail::disarm();
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(lookup_mismatch(id), "") << "allocation " << n;
        // A later finalisation over whatever lines the cues hold agrees as well.
        ASSERT_EQ(cuemgr_finalize(id), 0);
        EXPECT_EQ(lookup_mismatch(id), "") << "allocation " << n << ", finalised again";
        if (!hit) {
            // The run without failure lowered scores, so the answers had to be rebuilt.
            EXPECT_LT(cuemgr_cue_char_score(id, 0), sign_score);
            break;
        }
    }
}

TEST_F(AllocLookupIndexTest, DestroyAndClearReleaseTheIndex) {
    const long before = alloc_fail::live_blocks();
    fresh_track(true);
    ASSERT_EQ(cuemgr_destroy(id), 0);
    id = -1;
    EXPECT_EQ(alloc_fail::live_blocks(), before);
    fresh_track(true);
    fresh_track(true);
    cuemgr_clear();
    id = -1;
    EXPECT_EQ(alloc_fail::live_blocks(), before);
}

}  // namespace
