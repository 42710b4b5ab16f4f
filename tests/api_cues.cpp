// Adding cues and lines, and finalisation as the host sees it: scores, content hash, Index,
// start-time order, the longest duration, refusals and repeated runs.
#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "cuemgr_test.h"
#include "splitmix.h"

namespace {

class CuesTest : public CuemgrTest {};

int32_t hash_of(const std::string &text) {
    int32_t out = -1;
    EXPECT_EQ(cuemgr_stable_hash_utf8(text.c_str(), &out), 0);
    return out;
}

// The active list at time t as a vector.
std::vector<int32_t> active_at(int32_t id, int32_t t) {
    EXPECT_EQ(cuemgr_active_cues(id, t), 0);
    std::vector<int32_t> out;
    for (int32_t i = 0; i < cuemgr_active_count(); ++i) out.push_back(cuemgr_active_index(i));
    return out;
}

TEST_F(CuesTest, CueIndicesAndStoredTimes) {
    const int32_t id = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    struct Times {
        int32_t start, end;
    };
    const std::vector<Times> times = {
        {1000, 2000}, {5000, 4000}, {7, 7}, {-300, -100}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}};
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_EQ(cuemgr_add_cue(id, times[i].start, times[i].end), static_cast<int32_t>(i));
        EXPECT_STREQ(cuemgr_last_error(), "");
    }
    for (size_t i = 0; i < times.size(); ++i) {
        const auto c = static_cast<int32_t>(i);
        EXPECT_EQ(cuemgr_cue_start_ms(id, c), times[i].start);
        EXPECT_EQ(cuemgr_cue_end_ms(id, c), times[i].end);
        EXPECT_EQ(cuemgr_cue_line_count(id, c), 0);
        EXPECT_EQ(cuemgr_cue_char_score(id, c), -1);
        EXPECT_EQ(cuemgr_cue_line(id, c, 0), nullptr);
    }
}

TEST_F(CuesTest, RefusalsAndTheirMessages) {
    const int32_t id = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    ASSERT_EQ(cuemgr_add_cue(id, 0, 10), 0);
    for (int32_t bad : {-1, 1, 64, INT32_MIN}) {
        EXPECT_EQ(cuemgr_add_cue(bad, 0, 10), -1);
        EXPECT_STREQ(cuemgr_last_error(), "no such id");
        EXPECT_EQ(cuemgr_add_cue_line(bad, 0, "x"), 1);
        EXPECT_STREQ(cuemgr_last_error(), "no such id");
        EXPECT_EQ(cuemgr_finalize(bad), 1);
        EXPECT_STREQ(cuemgr_last_error(), "no such id");
    }
    for (int32_t bad_cue : {-1, 1, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(cuemgr_add_cue_line(id, bad_cue, "x"), 5);
        EXPECT_STREQ(cuemgr_last_error(), "bad cue");
    }
    // Each call empties the buffer once the id is accepted.
    EXPECT_EQ(cuemgr_add_cue_line(id, 0, nullptr), 0);
    EXPECT_STREQ(cuemgr_last_error(), "");
    EXPECT_STREQ(cuemgr_cue_line(id, 0, 0), "");
    EXPECT_EQ(cuemgr_cue_line_count(id, 0), 1);

    ASSERT_EQ(cuemgr_finalize(id), 0);
    EXPECT_EQ(cuemgr_add_cue(id, 0, 10), -5);
    EXPECT_STREQ(cuemgr_last_error(), "already finalized");
    EXPECT_EQ(cuemgr_add_cue_line(id, 0, "x"), 5);
    EXPECT_STREQ(cuemgr_last_error(), "already finalized");
    // The cue index is tested before the state.
    EXPECT_EQ(cuemgr_add_cue_line(id, 1, "x"), 5);
    EXPECT_STREQ(cuemgr_last_error(), "bad cue");
    EXPECT_EQ(cuemgr_finalize(id), 0);
    EXPECT_STREQ(cuemgr_last_error(), "");
    EXPECT_EQ(cuemgr_cue_line_count(id, 0), 1);
}

TEST_F(CuesTest, ArraysGrowAndLinePointersStayValid) {
    const int32_t id = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    constexpr int32_t kCues = 70;  // past 16, 32 and 64
    constexpr int32_t kLines = 9;  // past 4 and 8
    std::vector<const char *> first_pointers;
    std::vector<std::vector<const char *>> pointers(kCues);
    for (int32_t c = 0; c < kCues; ++c) {
        ASSERT_EQ(cuemgr_add_cue(id, c * 10, c * 10 + 5), c);
        for (int32_t l = 0; l < kLines; ++l) {
            const std::string text = "cue " + std::to_string(c) + " line " + std::to_string(l);
            ASSERT_EQ(cuemgr_add_cue_line(id, c, text.c_str()), 0);
            pointers[c].push_back(cuemgr_cue_line(id, c, l));
        }
    }
    ASSERT_EQ(cuemgr_finalize(id), 0);
    for (int32_t c = 0; c < kCues; ++c) {
        ASSERT_EQ(cuemgr_cue_line_count(id, c), kLines);
        EXPECT_EQ(cuemgr_cue_start_ms(id, c), c * 10);
        for (int32_t l = 0; l < kLines; ++l) {
            const std::string text = "cue " + std::to_string(c) + " line " + std::to_string(l);
            // The same allocation as when it was added, still holding its text.
            EXPECT_EQ(cuemgr_cue_line(id, c, l), pointers[c][l]);
            EXPECT_STREQ(pointers[c][l], text.c_str());
        }
        EXPECT_EQ(cuemgr_cue_line(id, c, kLines), nullptr);
        EXPECT_EQ(cuemgr_cue_line(id, c, -1), nullptr);
    }
}

// Lines added in any order: to the newest cue, back to earlier cues between the lines of
// others, in bulk, long ones (which the storage keeps apart from the short ones) between short
// ones, and more lines to one cue than a run of lines holds. Every line reads back as added,
// through the pointer handed out when it was added, after finalisation too.
TEST_F(CuesTest, LinesReadBackWhateverOrderTheyAreAddedIn) {
    Rng rng{0x11e5u};
    const int32_t id = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    std::vector<std::vector<std::string>> want;
    std::vector<std::vector<const char *>> handed;
    auto text_of = [&rng](size_t cue, size_t line) {
        const int kind = rng.range(0, 9);
        // Mostly short, now and then longer than a quarter of any chunk, once in a while empty.
        const size_t length = kind == 0 ? 0 : kind == 1 ? static_cast<size_t>(rng.range(17000, 70000)) : static_cast<size_t>(rng.range(1, 60));
        std::string text = std::to_string(cue) + ":" + std::to_string(line) + ":";
        text.resize(std::max(text.size(), length), static_cast<char>('a' + rng.range(0, 25)));
        return kind == 0 ? std::string() : text;
    };
    auto add_line = [&](int32_t cue) {
        const std::string text = text_of(static_cast<size_t>(cue), want[static_cast<size_t>(cue)].size());
        ASSERT_EQ(cuemgr_add_cue_line(id, cue, text.c_str()), 0);
        want[static_cast<size_t>(cue)].push_back(text);
        handed[static_cast<size_t>(cue)].push_back(
            cuemgr_cue_line(id, cue, static_cast<int32_t>(want[static_cast<size_t>(cue)].size()) - 1));
    };
    for (int round = 0; round < 400; ++round) {
        const int what = rng.range(0, 9);
        if (what < 5 || want.empty()) {
            // A new cue with zero to three lines of its own.
            const int32_t cue = cuemgr_add_cue(id, round * 10, round * 10 + 5);
            ASSERT_EQ(cue, static_cast<int32_t>(want.size()));
            want.emplace_back();
            handed.emplace_back();
            for (int l = rng.range(0, 3); l > 0; --l) add_line(cue);
        } else if (what < 8) {
            add_line(rng.range(0, static_cast<int64_t>(want.size()) - 1));  // back to an earlier cue
        } else {
            // A few cues in bulk, their lines as one array.
            const int32_t n = rng.range(1, 4);
            std::vector<int32_t> starts, ends, counts;
            std::vector<std::string> texts;
            for (int32_t k = 0; k < n; ++k) {
                starts.push_back(round * 10);
                ends.push_back(round * 10 + 7);
                counts.push_back(rng.range(0, 4));
                for (int32_t l = 0; l < counts.back(); ++l) texts.push_back(text_of(want.size() + static_cast<size_t>(k), static_cast<size_t>(l)));
            }
            std::vector<const char *> lines;
            for (const std::string &t : texts) lines.push_back(t.c_str());
            const int32_t first = cuemgr_add_cues(id, n, starts.data(), ends.data(), counts.data(), lines.data());
            ASSERT_EQ(first, static_cast<int32_t>(want.size()));
            size_t next = 0;
            for (int32_t k = 0; k < n; ++k) {
                want.emplace_back();
                handed.emplace_back();
                for (int32_t l = 0; l < counts[static_cast<size_t>(k)]; ++l) {
                    want.back().push_back(texts[next++]);
                    handed.back().push_back(cuemgr_cue_line(id, first + k, l));
                }
            }
        }
    }
    // One cue with more lines than a run holds, every other line going to another cue.
    const int32_t many = cuemgr_add_cue(id, 0, 1);
    const int32_t other = cuemgr_add_cue(id, 0, 1);
    want.resize(want.size() + 2);
    handed.resize(handed.size() + 2);
    for (int i = 0; i < 9000; ++i) {
        add_line(many);
        if (i % 2 == 0 && i < 200) add_line(other);
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t c = 0; c < want.size(); ++c) {
            const auto cue = static_cast<int32_t>(c);
            ASSERT_EQ(cuemgr_cue_line_count(id, cue), static_cast<int32_t>(want[c].size())) << "cue " << c;
            for (size_t l = 0; l < want[c].size(); ++l) {
                ASSERT_EQ(cuemgr_cue_line(id, cue, static_cast<int32_t>(l)), want[c][l]) << "cue " << c << " line " << l;
                ASSERT_EQ(handed[c][l], want[c][l]) << "cue " << c << " line " << l;
            }
        }
        if (pass == 0) {
            ASSERT_EQ(cuemgr_finalize(id), 0);
        }
    }
}

// Scores beyond 16 bits are kept exactly, and rank cues as any other score does.
TEST_F(CuesTest, LargeScoresAreExact) {
    const std::string big(70000, 'w'), half(40000, 'h'), most(65534, 'm'), edge(65535, 'e');
    const int32_t id = make_track({{0, 100, {big}},
                                   {0, 100, {half, "  ", half}},
                                   {200, 300, {most}},
                                   {200, 300, {edge}},
                                   {200, 300, {"x"}}});
    EXPECT_EQ(cuemgr_cue_char_score(id, 0), 70000);
    EXPECT_EQ(cuemgr_cue_char_score(id, 1), 80000);
    EXPECT_EQ(cuemgr_cue_char_score(id, 2), 65534);
    EXPECT_EQ(cuemgr_cue_char_score(id, 3), 65535);
    EXPECT_EQ(cuemgr_cue_at(id, 50), 1);
    EXPECT_EQ(cuemgr_cue_at_linear(id, 50), 1);
    EXPECT_EQ(cuemgr_cue_at(id, 250), 3);
    EXPECT_EQ(cuemgr_cue_at_linear(id, 250), 3);
}

TEST_F(CuesTest, LinesAreCopiesTakenAsBytes) {
    const int32_t id = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    ASSERT_EQ(cuemgr_add_cue(id, 0, 10), 0);
    char text[] = "hello";
    ASSERT_EQ(cuemgr_add_cue_line(id, 0, text), 0);
    text[0] = 'J';
    EXPECT_STREQ(cuemgr_cue_line(id, 0, 0), "hello");
    // Invalid UTF-8 is stored as given; only a first line is ever decoded.
    ASSERT_EQ(cuemgr_add_cue_line(id, 0, "\xC0\x80\xFF"), 0);
    EXPECT_STREQ(cuemgr_cue_line(id, 0, 1), "\xC0\x80\xFF");
    EXPECT_EQ(cuemgr_finalize(id), 0);
    EXPECT_EQ(cuemgr_cue_char_score(id, 0), 5 + 3);
}

TEST_F(CuesTest, ScoresCountNonBlankLines) {
    struct Case {
        std::vector<std::string> lines;
        int32_t score;
    };
    const std::vector<Case> cases = {
        {{}, -1},
        {{""}, -1},
        {{" \t\r\n  "}, -1},
        {{"", "   ", "\n"}, -1},
        {{"", "\tHi"}, 3},
        {{"\v"}, 1},
        {{"\f"}, 1},
        {{"\x01"}, 1},
        {{"  a  "}, 5},
        {{"ab", "  ", "cde "}, 6},
        {{"\xC3\xA9t\xC3\xA9"}, 5},
        {{"one", "two", "three"}, 11},
    };
    std::vector<CueSpec> cues;
    for (size_t i = 0; i < cases.size(); ++i)
        cues.push_back({static_cast<int32_t>(i) * 10, static_cast<int32_t>(i) * 10 + 5, cases[i].lines});
    const int32_t id = make_track(cues, false);
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cuemgr_cue_char_score(id, static_cast<int32_t>(i)), -1);
    ASSERT_EQ(cuemgr_finalize(id), 0);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cuemgr_cue_char_score(id, static_cast<int32_t>(i)), cases[i].score) << "case " << i;
}

TEST_F(CuesTest, WorkedValues) {
    const int32_t empty = make_track({}, true, "abc", 0);
    EXPECT_STREQ(cuemgr_file_hash(empty), "1852437318");
    EXPECT_EQ(cuemgr_index(empty), 757280582);
    EXPECT_EQ(active_at(empty, 0), std::vector<int32_t>{});

    const int32_t two = make_track({{0, 10, {"Hello"}}, {10, 20, {"World"}}}, true, "abc", 0);
    EXPECT_STREQ(cuemgr_file_hash(two), "350938034");
    EXPECT_EQ(cuemgr_index(two), 1146851963);
    // The derived index is the hash of the decimal text.
    EXPECT_EQ(cuemgr_index(two), hash_of("350938034"));
}

TEST_F(CuesTest, ContentHashIsTheFirstLinesInInsertionOrder) {
    const std::string base = cuemgr_file_hash(make_track({{0, 10, {"Hello"}}, {10, 20, {"World"}}}));
    // Further lines, times and the parent text play no part.
    EXPECT_EQ(cuemgr_file_hash(make_track({{5, 6, {"Hello", "x"}}, {-9, 0, {"World", "y", "z"}}}, true, "q")), base);
    // Insertion order counts, not start time.
    EXPECT_EQ(cuemgr_file_hash(make_track({{10, 20, {"World"}}, {0, 10, {"Hello"}}})),
              std::to_string(hash_of("WorldHello")));
    EXPECT_NE(cuemgr_file_hash(make_track({{10, 20, {"World"}}, {0, 10, {"Hello"}}})), base);
    // The first lines chain without separator; cues without lines add nothing.
    EXPECT_EQ(cuemgr_file_hash(make_track({{0, 1, {"HelloWorld"}}})), base);
    EXPECT_EQ(cuemgr_file_hash(make_track({{0, 1, {"Hel"}}, {0, 1, {}}, {0, 1, {""}}, {0, 1, {"loWorld"}}})), base);
    // Characters split across cues, one unit on each side of a lane boundary.
    EXPECT_EQ(cuemgr_file_hash(make_track({{0, 1, {"a\xF0\x9F\x98\x80"}}, {0, 1, {"b"}}})),
              std::to_string(hash_of("a\xF0\x9F\x98\x80" "b")));
    // A track whose cues have no lines hashes the empty text.
    EXPECT_EQ(cuemgr_file_hash(make_track({{0, 1, {}}, {2, 3, {}}})), std::string("371857150"));
}

TEST_F(CuesTest, InvalidFirstLineFailsAndLeavesTheTrackOpen) {
    const int32_t id = make_track({{0, 10, {"fine"}}, {10, 20, {"\xC0\x80", "ok"}}}, false, "p", 3);
    EXPECT_EQ(cuemgr_finalize(id), 5);
    EXPECT_STREQ(cuemgr_last_error(), "hash utf8");
    EXPECT_STREQ(cuemgr_file_hash(id), "");
    EXPECT_EQ(cuemgr_index(id), 3);
    // The scores are new; the track is still open.
    EXPECT_EQ(cuemgr_cue_char_score(id, 1), 4);
    EXPECT_EQ(cuemgr_cue_at(id, 5), -1);
    EXPECT_EQ(cuemgr_active_cues(id, 5), 1);
    EXPECT_EQ(cuemgr_add_cue(id, 30, 40), 2);
    EXPECT_EQ(cuemgr_add_cue_line(id, 0, "more"), 0);
    // The scores stay those of the attempt until the next one: the linear lookup ranks by
    // them (a new cue, and new lines, are not scored yet).
    EXPECT_EQ(cuemgr_cue_char_score(id, 0), 4);
    EXPECT_EQ(cuemgr_cue_char_score(id, 2), -1);
    EXPECT_EQ(cuemgr_add_cue(id, 0, 10), 3);
    EXPECT_EQ(cuemgr_add_cue_line(id, 3, "a longer line"), 0);
    EXPECT_EQ(cuemgr_cue_at_linear(id, 5), 0);
    // Invalid bytes in a later line are never noticed.
    const int32_t later = make_track({{0, 10, {"fine", "\xFF\xFE"}}}, false);
    EXPECT_EQ(cuemgr_finalize(later), 0);
    EXPECT_STREQ(cuemgr_file_hash(later), std::to_string(hash_of("fine")).c_str());
}

TEST_F(CuesTest, TrackWithoutCuesHashesParentAndDigitZero) {
    const int32_t id = make_track({}, true, "movie.mkv", 12);
    EXPECT_STREQ(cuemgr_file_hash(id), std::to_string(hash_of("movie.mkv0")).c_str());
    EXPECT_EQ(cuemgr_index(id), 12);
    EXPECT_EQ(cuemgr_cue_at(id, 0), -1);
    EXPECT_EQ(cuemgr_add_cue(id, 0, 1), -5);

    const int32_t bad = make_track({}, false, "\xC0\x80");
    EXPECT_EQ(cuemgr_finalize(bad), 5);
    EXPECT_STREQ(cuemgr_last_error(), "hash");
    EXPECT_STREQ(cuemgr_file_hash(bad), "");
    EXPECT_EQ(cuemgr_add_cue(bad, 0, 1), 0);
}

TEST_F(CuesTest, LongParentIsCutTo1023BytesAtACharacterBoundary) {
    auto repeat = [](const char *piece, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += piece;
        return s;
    };
    struct Case {
        std::string parent;
        std::string hashed;
    };
    const std::vector<Case> cases = {
        // The digit fits exactly, or is the byte cut off.
        {std::string(1022, 'a'), std::string(1022, 'a') + "0"},
        {std::string(1023, 'a'), std::string(1023, 'a')},
        {std::string(3000, 'a'), std::string(1023, 'a')},
        // A two-byte character that would be split at byte 1023 goes whole.
        {repeat("\xC3\xA9", 600), repeat("\xC3\xA9", 511)},
        {std::string(1022, 'a') + "\xC3\xA9", std::string(1022, 'a')},
        {std::string(1021, 'a') + "\xC3\xA9", std::string(1021, 'a') + "\xC3\xA9"},
        // Three- and four-byte characters.
        {repeat("\xE4\xB8\xAD", 400), repeat("\xE4\xB8\xAD", 341)},
        {"b" + repeat("\xE4\xB8\xAD", 400), "b" + repeat("\xE4\xB8\xAD", 340)},
        {repeat("\xF0\x9F\x98\x80", 300), repeat("\xF0\x9F\x98\x80", 255)},
        {std::string(1020, 'a') + "\xF0\x9F\x98\x80", std::string(1020, 'a')},
        {std::string(1019, 'a') + "\xF0\x9F\x98\x80", std::string(1019, 'a') + "\xF0\x9F\x98\x80"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        const std::string &parent = c.parent;
        const std::string &hashed = c.hashed;
        const int32_t id = make_track({}, false, parent.c_str());
        ASSERT_EQ(cuemgr_finalize(id), 0) << "case " << i << ": " << cuemgr_last_error();
        EXPECT_LE(hashed.size(), 1023u);
        EXPECT_STREQ(cuemgr_file_hash(id), std::to_string(hash_of(hashed)).c_str()) << "case " << i;
        // The parent itself is stored whole.
        EXPECT_EQ(std::strlen(cuemgr_parent_file_hash(id)), parent.size());
        cuemgr_destroy(id);
    }
}

TEST_F(CuesTest, IndexIsSettledNonNegative) {
    struct Case {
        int32_t given;
        int32_t settled;
    };
    const std::vector<Case> cases = {
        {-5, 5}, {5, 5}, {INT32_MIN, 0}, {INT32_MAX, INT32_MAX}, {-INT32_MAX, INT32_MAX}, {-1, 1}};
    for (const Case &c : cases) {
        const int32_t id = make_track({{0, 10, {"x"}}}, true, "p", c.given);
        EXPECT_EQ(cuemgr_index(id), c.settled) << c.given;
        cuemgr_destroy(id);
    }
    // An index that came out 0 is derived from the content on the next run.
    const int32_t id = make_track({{0, 10, {"Hello"}}, {10, 20, {"World"}}}, true, "p", INT32_MIN);
    EXPECT_EQ(cuemgr_index(id), 0);
    EXPECT_EQ(cuemgr_finalize(id), 0);
    EXPECT_EQ(cuemgr_index(id), 1146851963);
}

TEST_F(CuesTest, OrderIsByStartThenInsertion) {
    const int32_t small = make_track({{5000, 20000, {"a"}}, {1000, 20000, {"b"}}, {1000, 20000, {"c"}}});
    EXPECT_EQ(active_at(small, 6000), (std::vector<int32_t>{1, 2, 0}));

    // Many cues with few distinct start times, checked against a stable sort.
    std::vector<CueSpec> cues;
    std::vector<int32_t> starts;
    uint32_t x = 12345;
    for (int32_t i = 0; i < 200; ++i) {
        x = x * 1103515245u + 12345u;
        const auto start = static_cast<int32_t>((x >> 16) % 40u);
        starts.push_back(start);
        cues.push_back({start, 1000, {"c" + std::to_string(i)}});
    }
    const int32_t id = make_track(cues);
    std::vector<int32_t> expected(200);
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int32_t a, int32_t b) { return starts[a] < starts[b]; });
    EXPECT_EQ(active_at(id, 500), expected);
}

TEST_F(CuesTest, LongestDurationBoundsTheLookup) {
    // The lookup reaches back by the longest duration, so a cue of 2000 ms is found late in
    // its span while a reversed cue neither counts nor shows.
    const int32_t id = make_track({{1000, 3000, {"long"}}, {5000, 4000, {"reversed"}}, {2900, 2950, {"s"}}});
    EXPECT_EQ(cuemgr_cue_at(id, 2999), 0);
    EXPECT_EQ(cuemgr_cue_at(id, 4500), -1);
    EXPECT_EQ(cuemgr_cue_at(id, 2920), 0);  // "long" scores 4, "s" 1
}

TEST_F(CuesTest, RepeatedFinalisationReproducesTheResults) {
    const int32_t id = make_track({{300, 400, {"c"}}, {100, 200, {"a", "x"}}, {100, 150, {"b"}}}, true, "p", -8);
    const std::string hash = cuemgr_file_hash(id);
    const int32_t index = cuemgr_index(id);
    const std::vector<int32_t> order = active_at(id, 120);
    const char *line = cuemgr_cue_line(id, 1, 1);
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(cuemgr_finalize(id), 0);
        EXPECT_STREQ(cuemgr_last_error(), "");
        EXPECT_EQ(cuemgr_file_hash(id), hash);
        EXPECT_EQ(cuemgr_index(id), index);
        EXPECT_EQ(active_at(id, 120), order);
        EXPECT_EQ(cuemgr_cue_at(id, 350), 0);
        EXPECT_EQ(cuemgr_cue_line(id, 1, 1), line);
    }
    EXPECT_EQ(index, 8);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2}));
}

}  // namespace
