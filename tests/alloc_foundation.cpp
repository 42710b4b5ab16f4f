// Allocation failures in track creation, cue and line storage, finalisation, the encoding
// copy and the stable hash: each reports what it must (or nothing, for the silent ones),
// leaves the track as it was, and loses no block.
#include <climits>
#include <string>
#include <vector>

#include "alloc_fail.h"
#include "cuemgr_test.h"

namespace {

class AllocFoundationTest : public CuemgrTest {
protected:
    void SetUp() override {
        CuemgrTest::SetUp();
        alloc_fail::disarm();
        baseline_ = alloc_fail::live_blocks();
    }
    void TearDown() override {
        alloc_fail::disarm();
        cuemgr_clear();
        // Everything the library held is released again.
        EXPECT_EQ(alloc_fail::live_blocks(), baseline_);
        CuemgrTest::TearDown();
    }

    // Runs `call` with the n-th allocation from now failing; returns its result.
    template <class Call>
    static auto failing(long n, Call call) {
        alloc_fail::fail_nth(n);
        auto result = call();
        alloc_fail::disarm();
        return result;
    }

    long baseline_ = 0;
};

// The active list of a finalised track at t, or {-1} when the track is not finalised.
std::vector<int32_t> active_at(int32_t id, int32_t t) {
    if (cuemgr_active_cues(id, t) != 0) return {-1};
    std::vector<int32_t> out;
    for (int32_t i = 0; i < cuemgr_active_count(); ++i) out.push_back(cuemgr_active_index(i));
    return out;
}

TEST_F(AllocFoundationTest, CreateParentCopyFails) {
    ASSERT_EQ(cuemgr_create("first", 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(failing(1, [] { return cuemgr_create("second", 4, 0, 0, 0, "srt"); }), -6);
    EXPECT_TRUE(alloc_fail::fired());
    EXPECT_STREQ(cuemgr_last_error(), "oom");
    // The slot is free again and nothing of the failed call stays.
    EXPECT_EQ(cuemgr_index(1), -1);
    EXPECT_EQ(cuemgr_parent_file_hash(1), nullptr);
    EXPECT_EQ(cuemgr_create("third", 0, 0, 0, 0, nullptr), 1);
    EXPECT_STREQ(cuemgr_last_error(), "");
}

TEST_F(AllocFoundationTest, ExtensionCopyFailsSilently) {
    for (const char *extension : {"srt", ".ass", "pgssub", "\xC3\xA9\xC3\xA9"}) {
        const int32_t id = failing(2, [&] { return cuemgr_create("p", 3, 250, 1, 0, extension); });
        EXPECT_TRUE(alloc_fail::fired()) << extension;
        ASSERT_EQ(id, 0) << extension;
        EXPECT_STREQ(cuemgr_last_error(), "");
        // The track exists with every other field; only the extension is missing.
        EXPECT_STREQ(cuemgr_parent_file_hash(id), "p");
        EXPECT_EQ(cuemgr_index(id), 3);
        EXPECT_EQ(cuemgr_delay_ms(id), 250);
        EXPECT_STREQ(cuemgr_display_name(id), "[  ]");
        EXPECT_EQ(cuemgr_destroy(id), 0);
    }
    // With no extension there is no second allocation.
    alloc_fail::reset_count();
    ASSERT_EQ(cuemgr_create("p", 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(alloc_fail::count(), 1);
}

TEST_F(AllocFoundationTest, EncodingCopyFailsSilently) {
    const int32_t id = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    ASSERT_EQ(cuemgr_set_encoding(id, "koi8-r"), 0);
    ASSERT_EQ(cuemgr_destroy(20), 1);  // a message that must stay
    EXPECT_EQ(failing(1, [&] { return cuemgr_set_encoding(id, "utf-8"); }), 0);
    EXPECT_TRUE(alloc_fail::fired());
    // The old name is released and no new one is stored.
    EXPECT_EQ(cuemgr_encoding(id), nullptr);
    EXPECT_STREQ(cuemgr_last_error(), "no such id");
    EXPECT_EQ(cuemgr_set_encoding(id, "utf-8"), 0);
    EXPECT_STREQ(cuemgr_encoding(id), "utf-8");
}

TEST_F(AllocFoundationTest, FirstCueArrayAndItsGrowthFail) {
    const int32_t id = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    EXPECT_EQ(failing(1, [&] { return cuemgr_add_cue(id, 10, 20); }), -6);
    EXPECT_STREQ(cuemgr_last_error(), "oom");
    EXPECT_EQ(cuemgr_cue_start_ms(id, 0), 0);
    EXPECT_EQ(cuemgr_cue_line_count(id, 0), 0);
    EXPECT_EQ(cuemgr_add_cue_line(id, 0, "x"), 5);  // still no cue 0

    std::vector<const char *> lines;
    for (int32_t c = 0; c < 16; ++c) {
        ASSERT_EQ(cuemgr_add_cue(id, c, c + 100), c);
        ASSERT_EQ(cuemgr_add_cue_line(id, c, ("line " + std::to_string(c)).c_str()), 0);
        lines.push_back(cuemgr_cue_line(id, c, 0));
    }
    // The 17th cue needs the array to grow from 16 to 32.
    EXPECT_EQ(failing(1, [&] { return cuemgr_add_cue(id, 99, 199); }), -6);
    EXPECT_TRUE(alloc_fail::fired());
    EXPECT_STREQ(cuemgr_last_error(), "oom");
    EXPECT_EQ(cuemgr_add_cue_line(id, 16, "x"), 5);
    for (int32_t c = 0; c < 16; ++c) {
        EXPECT_EQ(cuemgr_cue_start_ms(id, c), c);
        EXPECT_EQ(cuemgr_cue_line(id, c, 0), lines[static_cast<size_t>(c)]);
        EXPECT_STREQ(lines[static_cast<size_t>(c)], ("line " + std::to_string(c)).c_str());
    }
    EXPECT_EQ(cuemgr_add_cue(id, 99, 199), 16);
    EXPECT_STREQ(cuemgr_last_error(), "");
    EXPECT_EQ(cuemgr_finalize(id), 0);
}

// Lines are copied into chunks of the track's text storage: the first line of a track takes
// the first chunk, later lines take none until a chunk is full, and a long line takes a chunk
// of its own. A failure leaves the cue as it was and never moves a text handed out.
TEST_F(AllocFoundationTest, LineStorageFailsWithoutLosingLines) {
    const int32_t id = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    ASSERT_EQ(cuemgr_add_cue(id, 0, 10), 0);
    ASSERT_EQ(cuemgr_add_cue(id, 20, 30), 1);
    // The first chunk, for a text and for the null text alike.
    EXPECT_EQ(failing(1, [&] { return cuemgr_add_cue_line(id, 0, "a"); }), 6);
    EXPECT_STREQ(cuemgr_last_error(), "oom");
    EXPECT_EQ(failing(1, [&] { return cuemgr_add_cue_line(id, 0, nullptr); }), 6);
    EXPECT_EQ(cuemgr_cue_line_count(id, 0), 0);

    // Lines on both cues, one cue growing past one, two and four lines, until the storage
    // needs a chunk more; every pointer handed out still reads its text afterwards.
    // The texts and the record are made first: the count of allocations is the library's.
    const std::vector<std::string> letters = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
    const std::string long_line(100000, 'w');
    std::vector<std::pair<const char *, const std::string *>> handed;
    handed.reserve(10000);
    auto add = [&](int32_t cue, const std::string &text) {
        ASSERT_EQ(cuemgr_add_cue_line(id, cue, text.c_str()), 0);
        handed.emplace_back(cuemgr_cue_line(id, cue, cuemgr_cue_line_count(id, cue) - 1), &text);
    };
    alloc_fail::reset_count();
    for (const std::string &letter : letters) add(0, letter);
    EXPECT_EQ(alloc_fail::count(), 1);  // the first chunk only
    int added = 0;
    const std::string filler = "a line of text";
    while (alloc_fail::count() == 1 && added < 9000) {
        add(1, filler);
        ++added;
    }
    EXPECT_GT(added, 10);
    EXPECT_LT(added, 9000);

    // A failure on a full list (8 lines, about to grow) and on a long line, which needs a
    // chunk of its own: nothing changes.
    const int32_t last = cuemgr_add_cue(id, 40, 50);
    const std::string x = "x", y = "y";
    for (int i = 0; i < 8; ++i) add(last, x);
    alloc_fail::reset_count();
    EXPECT_EQ(failing(1, [&] { return cuemgr_add_cue_line(id, last, long_line.c_str()); }), 6);
    EXPECT_STREQ(cuemgr_last_error(), "oom");
    EXPECT_EQ(cuemgr_cue_line_count(id, last), 8);
    add(last, long_line);
    EXPECT_EQ(alloc_fail::count(), 2);  // the refused chunk and the one taken
    // The chunk in use was not given up for the long line: a short line needs nothing new.
    add(last, y);
    EXPECT_EQ(alloc_fail::count(), 2);
    EXPECT_EQ(cuemgr_cue_line_count(id, last), 10);
    for (const auto &[pointer, text] : handed) EXPECT_EQ(pointer, *text);

    // Once the storage is full, the failure of the next chunk leaves the cue alone too.
    alloc_fail::reset_count();
    int32_t before = cuemgr_cue_line_count(id, 1);
    int32_t status = 0;
    while (status == 0 && alloc_fail::count() == 0) {
        before = cuemgr_cue_line_count(id, 1);
        status = failing(1, [&] { return cuemgr_add_cue_line(id, 1, "more text for the chunk"); });
    }
    EXPECT_EQ(status, 6);
    EXPECT_EQ(cuemgr_cue_line_count(id, 1), before);
    EXPECT_EQ(cuemgr_add_cue_line(id, 1, "z"), 0);
    EXPECT_STREQ(cuemgr_cue_line(id, 1, before), "z");
    for (const auto &[pointer, text] : handed) EXPECT_EQ(pointer, *text);
}

// Room made ahead is used: after a reservation the cues go in without growing the cue array,
// and a reservation that fails leaves the track as it was.
TEST_F(AllocFoundationTest, ReservedRoomTakesTheCuesWithoutGrowing) {
    const int32_t id = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    ASSERT_EQ(cuemgr_add_cue(id, 0, 10), 0);
    EXPECT_EQ(failing(1, [&] { return cuemgr_reserve_cues(id, 500); }), 6);
    EXPECT_STREQ(cuemgr_last_error(), "oom");
    EXPECT_EQ(cuemgr_add_cue(id, 1, 11), 1);
    ASSERT_EQ(cuemgr_reserve_cues(id, 500), 0);
    alloc_fail::reset_count();
    for (int32_t i = 2; i < 502; ++i) ASSERT_EQ(cuemgr_add_cue(id, i, i + 10), i);
    const int32_t starts[] = {600, 700}, ends[] = {650, 750}, counts[] = {0, 0};
    ASSERT_EQ(cuemgr_add_cues(id, 2, starts, ends, counts, nullptr), 502);
    EXPECT_EQ(alloc_fail::count(), 1);  // only the bulk call's cue, the 503rd, grows the array
    EXPECT_EQ(cuemgr_cue_end_ms(id, 1), 11);
    EXPECT_EQ(cuemgr_cue_end_ms(id, 503), 750);
}

// Every allocation of a first finalisation failing in turn: the call either succeeds with
// the full results or reports its failure with the track left open.
TEST_F(AllocFoundationTest, FirstFinalisationFailsAtEachAllocation) {
    const std::string long_line(300, 'w');  // hashed in one pass, without a buffer
    const std::vector<CueSpec> cues = {{300, 400, {"c"}}, {100, 250, {long_line, "x"}}, {100, 150, {"b"}}};
    const int32_t reference = make_track(cues, true, "p", 0);
    const std::string hash = cuemgr_file_hash(reference);
    const int32_t index = cuemgr_index(reference);
    ASSERT_EQ(active_at(reference, 120), (std::vector<int32_t>{1, 2}));
    ASSERT_EQ(cuemgr_destroy(reference), 0);

    int32_t id = -1;
    int failures_seen = 0;
    const long points = alloc_fail::sweep(
        [&] {
            cuemgr_clear();
            id = make_track(cues, false, "p", 0);
        },
        [&] { (void)cuemgr_finalize(id); },
        [&](long n, bool hit) {
            // Run again to learn what the armed run returned: the repeat must succeed.
            const std::string message = cuemgr_last_error();
            const std::string stored_hash = cuemgr_file_hash(id);
            const int32_t stored_index = cuemgr_index(id);
            const std::vector<int32_t> active = active_at(id, 120);
            if (!hit || message.empty()) {
                EXPECT_EQ(stored_hash, hash) << n;
                EXPECT_EQ(stored_index, index) << n;
                EXPECT_EQ(active, (std::vector<int32_t>{1, 2})) << n;
            } else {
                ++failures_seen;
                // The hash allocates nothing, so only the order array can fail the call.
                EXPECT_EQ(message, "oom") << n;
                // Still open: no lookups, and cues may be added.
                EXPECT_EQ(active, std::vector<int32_t>{-1}) << n;
                EXPECT_EQ(cuemgr_cue_at(id, 120), -1);
                if (message == "hash utf8") {
                    EXPECT_EQ(stored_hash, "") << n;
                    EXPECT_EQ(stored_index, 0) << n;
                } else {
                    EXPECT_EQ(stored_hash, hash) << n;
                    EXPECT_EQ(stored_index, index) << n;
                }
                EXPECT_EQ(cuemgr_finalize(id), 0);
                EXPECT_EQ(active_at(id, 120), (std::vector<int32_t>{1, 2}));
            }
            EXPECT_EQ(cuemgr_cue_char_score(id, 1), 301);
        });
    // The order array, which fails the call, and the parts of the index, which do not.
    EXPECT_GE(points, 2);
    EXPECT_EQ(failures_seen, 1);
}

// Long first lines and a long parent text are hashed without memory: the first allocation of
// a finalisation is the order array ("oom", the hash already stored), and a track without cues
// has none that can fail it.
TEST_F(AllocFoundationTest, FinalisationResultCodesOfTheFirstAllocation) {
    const std::string long_line(300, 'w');
    const int32_t id = make_track({{10, 20, {long_line}}, {0, 5, {"a"}}}, false);
    EXPECT_EQ(failing(1, [&] { return cuemgr_finalize(id); }), 6);
    EXPECT_STREQ(cuemgr_last_error(), "oom");
    EXPECT_STRNE(cuemgr_file_hash(id), "");
    EXPECT_EQ(cuemgr_add_cue(id, 30, 40), 2);  // still open

    const std::string parent(600, 'p');
    int32_t parent_hash = 0;
    ASSERT_EQ(cuemgr_stable_hash_utf8((parent + "0").c_str(), &parent_hash), 0);  // parent, then "0"
    const int32_t empty = make_track({}, false, parent.c_str());
    EXPECT_EQ(failing(1, [&] { return cuemgr_finalize(empty); }), 0);
    EXPECT_EQ(cuemgr_file_hash(empty), std::to_string(parent_hash));
}

// A repeated finalisation whose new order cannot be had keeps the previous order, and the
// track stays finalised and usable.
TEST_F(AllocFoundationTest, RepeatedFinalisationKeepsThePreviousOrder) {
    const int32_t id = make_track({{300, 400, {"c"}}, {100, 250, {"a", "x"}}, {100, 150, {"b"}}}, true, "p", -9);
    const std::string hash = cuemgr_file_hash(id);
    const std::vector<int32_t> order = active_at(id, 120);
    ASSERT_EQ(order, (std::vector<int32_t>{1, 2}));
    const char *line = cuemgr_cue_line(id, 1, 1);

    EXPECT_EQ(failing(1, [&] { return cuemgr_finalize(id); }), 6);
    EXPECT_TRUE(alloc_fail::fired());
    EXPECT_STREQ(cuemgr_last_error(), "oom");
    EXPECT_EQ(cuemgr_add_cue(id, 0, 1), -5);  // still finalised
    EXPECT_EQ(active_at(id, 120), order);
    EXPECT_EQ(active_at(id, 350), std::vector<int32_t>{0});
    EXPECT_EQ(cuemgr_cue_at(id, 120), 1);
    EXPECT_EQ(cuemgr_cue_at(id, 399), 0);
    EXPECT_EQ(cuemgr_file_hash(id), hash);
    EXPECT_EQ(cuemgr_index(id), 9);
    EXPECT_EQ(cuemgr_cue_line(id, 1, 1), line);

    // Every later allocation failing in turn changes nothing either.
    for (long n = 2; n < 6; ++n) {
        const int32_t rc = failing(n, [&] { return cuemgr_finalize(id); });
        EXPECT_TRUE(rc == 0 || rc == 6) << n;
        EXPECT_EQ(active_at(id, 120), order) << n;
        EXPECT_EQ(cuemgr_cue_at(id, 399), 0) << n;
    }
    EXPECT_EQ(cuemgr_finalize(id), 0);
    EXPECT_EQ(active_at(id, 120), order);
}

// The hash decodes and takes units in one pass: no buffer and no allocation at any length, on
// either side of the 256 units that once divided a stack buffer from a heap one, and with
// every allocation failing it still answers.
TEST_F(AllocFoundationTest, HashNeverAllocates) {
    const std::string emoji = "\xF0\x9F\x98\x80";
    const std::vector<std::string> texts = {
        std::string(256, 'a'),          std::string(254, 'a') + emoji,
        std::string(257, 'a'),          std::string(255, 'a') + emoji,
        std::string(1 << 20, 'x'),      std::string(100000, 'b') + "\xC3\xA9" + emoji,
    };
    for (const std::string &text : texts) {
        int32_t out = -1;
        alloc_fail::reset_count();
        ASSERT_EQ(cuemgr_stable_hash_utf8(text.c_str(), &out), 0);
        EXPECT_EQ(alloc_fail::count(), 0) << text.size();
        const int32_t expected = out;
        out = 12;
        EXPECT_EQ(failing(1, [&] { return cuemgr_stable_hash_utf8(text.c_str(), &out); }), 0);
        EXPECT_FALSE(alloc_fail::fired());
        EXPECT_EQ(out, expected);
    }
}

// Creating, filling, finalising and destroying tracks returns every block.
TEST_F(AllocFoundationTest, DestroyAndClearReleaseEverything) {
    const long before = alloc_fail::live_blocks();
    {
        std::vector<CueSpec> cues;
        for (int32_t c = 0; c < 40; ++c) cues.push_back({c, c + 5, {"one", "two", "three", "four", "five"}});
        const int32_t a = make_track(cues, true, "p", 0, "srt");
        const int32_t b = make_track(cues, false, "q", 1, ".ass");
        ASSERT_EQ(cuemgr_set_encoding(a, "utf-8"), 0);
        ASSERT_EQ(cuemgr_set_encoding(b, "utf-16"), 0);
        ASSERT_EQ(cuemgr_set_encoding(b, "utf-32"), 0);
        ASSERT_EQ(cuemgr_finalize(a), 0);
        ASSERT_EQ(cuemgr_destroy(a), 0);
        (void)b;
    }
    cuemgr_clear();
    EXPECT_EQ(alloc_fail::live_blocks(), before);
}

}  // namespace
