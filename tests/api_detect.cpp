// Language detection through a scripted detector: which texts it sees, how answers are
// counted, the rebuilt lines of styled cues, confidence and the bilingual verdict.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <yyjson.h>

#include "cuemgr_test.h"

namespace {

// A detector that records every text it is shown and answers through `answer`; by default the
// text itself is the code. The answer lives in one reused buffer, as a host's detector may.
struct ScriptedDetector {
    std::function<const char *(const std::string &)> answer;
    std::vector<std::string> calls;
    std::string buffer;
    int bad_ctx = 0;

    static const char *call(void *ctx, const char *text) {
        auto *self = static_cast<ScriptedDetector *>(ctx);
        self->calls.emplace_back(text);
        if (self->answer) return self->answer(self->calls.back());
        self->buffer = text;
        return self->buffer.c_str();
    }
    void install() { cuemgr_set_detector(&ScriptedDetector::call, this); }
};

class DetectTest : public CuemgrTest {
protected:
    ScriptedDetector det;
    void SetUp() override {
        CuemgrTest::SetUp();
        det.install();
    }
};

// One cue per line, each line being the code the identity detector answers for it.
int32_t codes_track(const std::vector<std::pair<std::string, int>> &counts) {
    std::vector<CueSpec> cues;
    int32_t t = 0;
    for (const auto &[code, n] : counts) {
        for (int i = 0; i < n; ++i, t += 1000) cues.push_back({t, t + 900, {code}});
    }
    return make_track(cues);
}

std::vector<std::string> cue_lines(int32_t id, int32_t cue) {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < cuemgr_cue_line_count(id, cue); ++i) lines.emplace_back(cuemgr_cue_line(id, cue, i));
    return lines;
}

TEST_F(DetectTest, OneLanguageForEveryLine) {
    det.answer = [](const std::string &) { return "en"; };
    int32_t id = make_track({{0, 1000, {"Hello", "there"}}, {1000, 2000, {"friend"}}});
    ASSERT_EQ(cuemgr_destroy(-1), 1);  // leaves a message that the detection must empty
    ASSERT_EQ(cuemgr_detect_languages(id), 0);
    EXPECT_STREQ(cuemgr_last_error(), "");
    EXPECT_STREQ(cuemgr_language1(id), "en");
    EXPECT_EQ(cuemgr_language1_lines(id), 3);
    EXPECT_STREQ(cuemgr_language2(id), "");
    EXPECT_EQ(cuemgr_language2_lines(id), 0);
    EXPECT_EQ(cuemgr_confidence(id), 0.0);
    EXPECT_EQ(cuemgr_is_bilingual(id), 0);
}

TEST_F(DetectTest, DefaultThresholdNeedsMoreThanSevenTenths) {
    struct Case {
        int second;
        double confidence;
        int bilingual;
    };
    for (const Case &c : {Case{70, 0.7, 0}, Case{71, 0.71, 1}}) {
        SCOPED_TRACE(c.second);
        int32_t id = codes_track({{"en", 100}, {"fr", c.second}});
        ASSERT_EQ(cuemgr_detect_languages(id), 0);
        EXPECT_STREQ(cuemgr_language1(id), "en");
        EXPECT_EQ(cuemgr_language1_lines(id), 100);
        EXPECT_STREQ(cuemgr_language2(id), "fr");
        EXPECT_EQ(cuemgr_language2_lines(id), c.second);
        EXPECT_EQ(cuemgr_confidence(id), c.confidence);
        EXPECT_EQ(cuemgr_is_bilingual(id), c.bilingual);
        cuemgr_destroy(id);
    }
}

// The confidence is the quotient rounded to a double, and the verdict compares that rounded
// value: a threshold equal to it is not exceeded, one just below it is. On x87 (i686) a
// quotient kept in an 80-bit register lies above or below its double and gets both wrong.
TEST_F(DetectTest, VerdictComparesTheRatioRoundedToADouble) {
    struct Case {
        int larger, smaller;
    };
    // 7/10, 70/100, 1/3 and 2/3 round down to their doubles, 1/10 rounds up.
    for (const Case &c : {Case{10, 7}, Case{100, 70}, Case{3, 1}, Case{3, 2}, Case{10, 1}}) {
        SCOPED_TRACE(std::to_string(c.smaller) + "/" + std::to_string(c.larger));
        int32_t id = codes_track({{"en", c.larger}, {"fr", c.smaller}});
        ASSERT_EQ(cuemgr_detect_languages(id), 0);
        volatile double a = c.smaller, b = c.larger;
        const double exact = a / b;
        // Read as long double, a result that was never rounded would show its extra bits.
        const long double confidence = cuemgr_confidence(id);
        EXPECT_EQ(confidence, static_cast<long double>(exact));

        cuemgr_set_bilingual_threshold(exact);
        EXPECT_EQ(cuemgr_is_bilingual(id), 0);
        EXPECT_STREQ(cuemgr_display_name(id), "English");
        cuemgr_set_bilingual_threshold(std::nextafter(exact, 0.0));
        EXPECT_EQ(cuemgr_is_bilingual(id), 1);
        EXPECT_STREQ(cuemgr_display_name(id), "English & French");
        cuemgr_destroy(id);
    }
}

TEST_F(DetectTest, EqualCountsGoByByteOrderAndCaseIsDistinct) {
    struct Case {
        std::vector<std::pair<std::string, int>> counts;
        const char *lang1;
        const char *lang2;
        int lines1, lines2;
    };
    const Case cases[] = {
        {{{"fr", 3}, {"en", 3}}, "en", "fr", 3, 3},
        {{{"en", 2}, {"EN", 2}}, "EN", "en", 2, 2},
        {{{"en", 2}, {"En", 1}, {"EN", 1}}, "en", "EN", 2, 1},
        {{{"eng", 1}, {"en", 1}}, "en", "eng", 1, 1},
        // Bytes compare unsigned: a non-ASCII lead byte sorts after every ASCII letter.
        {{{"\xc3\xa9s", 1}, {"zz", 1}}, "zz", "\xc3\xa9s", 1, 1},
        {{{"de", 1}, {"fr", 5}, {"it", 5}}, "fr", "it", 5, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lang1);
        int32_t id = codes_track(c.counts);
        ASSERT_EQ(cuemgr_detect_languages(id), 0);
        EXPECT_STREQ(cuemgr_language1(id), c.lang1);
        EXPECT_STREQ(cuemgr_language2(id), c.lang2);
        EXPECT_EQ(cuemgr_language1_lines(id), c.lines1);
        EXPECT_EQ(cuemgr_language2_lines(id), c.lines2);
        cuemgr_destroy(id);
    }
}

TEST_F(DetectTest, EveryTextReachesTheDetectorOnceInStorageOrder) {
    det.answer = [](const std::string &) { return "xx"; };
    int32_t id = make_track({{5000, 6000, {"plain one", "", " \t\r\n"}},
                             {1000, 2000, {}},
                             {0, 900, {"{\\i1}styled\\Nend{\\i0}", "\\N", "last"}}});
    ASSERT_EQ(cuemgr_detect_languages(id), 0);
    const std::vector<std::string> expected = {"plain one", "", " \t\r\n", " styled", "end ", "", "", "last"};
    EXPECT_EQ(det.calls, expected);
    // Blank and empty texts are voted for like any other.
    EXPECT_STREQ(cuemgr_language1(id), "xx");
    EXPECT_EQ(cuemgr_language1_lines(id), 8);
    // The shared part table holds the parts of the last cleaned line.
    ASSERT_EQ(cuemgr_clean_part_count(), 2);
    EXPECT_STREQ(cuemgr_clean_part(0), "");
}

TEST_F(DetectTest, NoAnswerAndEmptyAnswerAreNoVote) {
    det.answer = [](const std::string &text) -> const char * {
        if (text == "silent") return nullptr;
        if (text == "empty") return "";
        return "de";
    };
    int32_t id = make_track({{0, 1000, {"silent", "empty", "spoken"}}});
    ASSERT_EQ(cuemgr_detect_languages(id), 0);
    EXPECT_STREQ(cuemgr_language1(id), "de");
    EXPECT_EQ(cuemgr_language1_lines(id), 1);
    EXPECT_STREQ(cuemgr_language2(id), "");
}

TEST_F(DetectTest, StyledCuesAreRebuiltFromTheirParts) {
    int32_t id = make_track({{0, 1000, {"{\\an8}Top\\Nline", "plain"}},
                             {1000, 2000, {"keep", "  "}},
                             {2000, 3000, {"{unclosed"}},
                             {3000, 4000, {"{\\b1}\\N"}}});
    ASSERT_EQ(cuemgr_cue_char_score(id, 0), 20);
    ASSERT_EQ(cuemgr_cue_char_score(id, 3), 7);
    const char *keep = cuemgr_cue_line(id, 1, 0);
    const char *unclosed = cuemgr_cue_line(id, 2, 0);

    ASSERT_EQ(cuemgr_detect_languages(id), 0);
    EXPECT_EQ(cue_lines(id, 0), (std::vector<std::string>{" Top", "line", "plain"}));
    EXPECT_EQ(cuemgr_cue_char_score(id, 0), 13);
    // A cue without markup keeps its own strings.
    EXPECT_EQ(cuemgr_cue_line(id, 1, 0), keep);
    EXPECT_EQ(cue_lines(id, 1), (std::vector<std::string>{"keep", "  "}));
    EXPECT_EQ(cuemgr_cue_char_score(id, 1), 4);
    // An opening brace alone counts as markup: same text, new string.
    EXPECT_EQ(cue_lines(id, 2), (std::vector<std::string>{"{unclosed"}));
    EXPECT_NE(cuemgr_cue_line(id, 2, 0), unclosed);
    EXPECT_EQ(cuemgr_cue_char_score(id, 2), 9);
    // Parts that are all blank score -1.
    EXPECT_EQ(cue_lines(id, 3), (std::vector<std::string>{" ", ""}));
    EXPECT_EQ(cuemgr_cue_char_score(id, 3), -1);

    // A repeat sees the rebuilt lines and counts the same texts again.
    const std::vector<std::string> first = det.calls;
    const int32_t lines1 = cuemgr_language1_lines(id);
    det.calls.clear();
    ASSERT_EQ(cuemgr_detect_languages(id), 0);
    EXPECT_EQ(det.calls, first);
    EXPECT_EQ(cuemgr_language1_lines(id), lines1);
}

TEST_F(DetectTest, DetectorThatNeverAnswersStillRebuildsStyledCues) {
    det.answer = [](const std::string &) -> const char * { return nullptr; };
    int32_t id = make_track({{0, 1000, {"{\\i1}a\\Nb"}}, {1000, 2000, {"c"}}});
    EXPECT_EQ(cuemgr_detect_languages(id), 2);
    EXPECT_STREQ(cuemgr_last_error(), "detect no languages");
    EXPECT_STREQ(cuemgr_language1(id), "");
    EXPECT_EQ(cue_lines(id, 0), (std::vector<std::string>{" a", "b"}));
    EXPECT_EQ(det.calls.size(), 3u);
}

TEST_F(DetectTest, LinelessTracksAndRefusals) {
    // No cues, and cues without lines: nothing to vote for.
    int32_t empty = make_track({});
    EXPECT_EQ(cuemgr_detect_languages(empty), 2);
    EXPECT_STREQ(cuemgr_last_error(), "detect no languages");
    int32_t lineless = make_track({{0, 1000, {}}});
    EXPECT_EQ(cuemgr_detect_languages(lineless), 2);
    EXPECT_STREQ(cuemgr_language1(lineless), "");

    int32_t open = make_track({{0, 1000, {"x"}}}, false);
    EXPECT_EQ(cuemgr_detect_languages(open), 5);
    EXPECT_STREQ(cuemgr_last_error(), "not finalized");
    EXPECT_TRUE(det.calls.empty());

    for (int32_t bad : {-1, 64, INT32_MIN, 40}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(cuemgr_detect_languages(bad), 1);
        EXPECT_STREQ(cuemgr_last_error(), "no such id");
        EXPECT_EQ(cuemgr_language1(bad), nullptr);
        EXPECT_EQ(cuemgr_language2(bad), nullptr);
        EXPECT_EQ(cuemgr_language1_lines(bad), 0);
        EXPECT_EQ(cuemgr_language2_lines(bad), 0);
        EXPECT_EQ(cuemgr_confidence(bad), 0.0);
        EXPECT_EQ(cuemgr_is_bilingual(bad), 0);
    }
}

TEST_F(DetectTest, RefusalsKeepEarlierLanguages) {
    int32_t id = codes_track({{"en", 4}, {"fr", 3}});
    ASSERT_EQ(cuemgr_detect_languages(id), 0);
    cuemgr_set_detector(nullptr, nullptr);
    EXPECT_EQ(cuemgr_detect_languages(id), 3);
    EXPECT_STREQ(cuemgr_last_error(), "no detector");
    EXPECT_STREQ(cuemgr_language1(id), "en");
    EXPECT_EQ(cuemgr_language1_lines(id), 4);
    EXPECT_STREQ(cuemgr_language2(id), "fr");
    EXPECT_EQ(cuemgr_language2_lines(id), 3);

    // A detection that finds nothing starts from empty.
    det.answer = [](const std::string &) -> const char * { return nullptr; };
    det.install();
    EXPECT_EQ(cuemgr_detect_languages(id), 2);
    EXPECT_STREQ(cuemgr_language1(id), "");
    EXPECT_EQ(cuemgr_language2_lines(id), 0);
}

TEST_F(DetectTest, SixtyFiveDistinctCodesLeaveTheLastWithoutARow) {
    std::vector<std::pair<std::string, int>> counts;
    for (int i = 0; i < 64; ++i) counts.push_back({"c" + std::to_string(100 + i), 1});
    counts.push_back({"zz-new", 5});
    counts.push_back({"c100", 1});
    int32_t id = codes_track(counts);
    ASSERT_EQ(cuemgr_detect_languages(id), 0);
    EXPECT_STREQ(cuemgr_language1(id), "c100");
    EXPECT_EQ(cuemgr_language1_lines(id), 2);
    EXPECT_STREQ(cuemgr_language2(id), "c101");
    EXPECT_EQ(cuemgr_language2_lines(id), 1);
}

TEST_F(DetectTest, LongCodesAreCountedUnderTheirCutForm) {
    struct Case {
        std::vector<std::pair<std::string, int>> counts;
        const char *lang1;
        int lines1;
        const char *lang2;
    };
    const Case cases[] = {
        // 20 bytes: one row of the first 15 bytes, which the 15-byte form also matches.
        {{{"abcdefghijklmnopqrst", 3}, {"abcdefghijklmno", 1}, {"xx", 2}}, "abcdefghijklmno", 4, "xx"},
        // Exactly 15 bytes is kept whole; 16 with a different last byte shares its row.
        {{{"abcdefghijklmnX", 2}, {"abcdefghijklmnXY", 1}}, "abcdefghijklmnX", 3, ""},
        // The cut never splits a character: a two-byte and a three-byte one across byte 15.
        {{{"abcdefghijklmn\xc3\xa9", 2}}, "abcdefghijklmn", 2, ""},
        {{{"abcdefghijklm\xe2\x82\xac", 2}, {"abcdefghijklm", 1}}, "abcdefghijklm", 3, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lang1);
        int32_t id = codes_track(c.counts);
        ASSERT_EQ(cuemgr_detect_languages(id), 0);
        EXPECT_STREQ(cuemgr_language1(id), c.lang1);
        EXPECT_EQ(cuemgr_language1_lines(id), c.lines1);
        EXPECT_STREQ(cuemgr_language2(id), c.lang2);
        cuemgr_destroy(id);
    }
}

TEST_F(DetectTest, ThresholdIsClampedAndNaNMakesNoTrackBilingual) {
    int32_t even = codes_track({{"en", 10}, {"fr", 10}});
    int32_t lopsided = codes_track({{"en", 100}, {"fr", 1}});
    int32_t single = codes_track({{"en", 5}});
    for (int32_t id : {even, lopsided, single}) ASSERT_EQ(cuemgr_detect_languages(id), 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double threshold;
        int even, lopsided, single;
    };
    const Case cases[] = {
        {-1.0, 1, 1, 0}, {0.0, 1, 1, 0},  {0.01, 1, 0, 0}, {0.7, 1, 0, 0},
        {0.999, 1, 0, 0}, {1.0, 0, 0, 0}, {2.0, 0, 0, 0},  {nan, 0, 0, 0},
        {0.5, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.threshold);
        cuemgr_set_bilingual_threshold(c.threshold);
        EXPECT_EQ(cuemgr_is_bilingual(even), c.even);
        EXPECT_EQ(cuemgr_is_bilingual(lopsided), c.lopsided);
        EXPECT_EQ(cuemgr_is_bilingual(single), c.single);
        // The confidence does not depend on the threshold.
        EXPECT_EQ(cuemgr_confidence(even), 1.0);
        EXPECT_EQ(cuemgr_confidence(lopsided), 0.01);
    }

    // The threshold stays across a clear.
    cuemgr_set_bilingual_threshold(-1.0);
    cuemgr_clear();
    int32_t again = codes_track({{"en", 100}, {"fr", 1}});
    ASSERT_EQ(cuemgr_detect_languages(again), 0);
    EXPECT_EQ(cuemgr_is_bilingual(again), 1);
}

TEST_F(DetectTest, DetectorGetsItsContextAndPlainTracksLeavePartsAlone) {
    static void *seen_ctx;
    int token = 0;
    cuemgr_set_detector(
        [](void *ctx, const char *) -> const char * {
            seen_ctx = ctx;
            return "ja";
        },
        &token);
    ASSERT_EQ(cuemgr_clean_line("p\\Nq"), 0);
    int32_t id = make_track({{0, 1000, {"plain"}}});
    ASSERT_EQ(cuemgr_detect_languages(id), 0);
    EXPECT_EQ(seen_ctx, &token);
    EXPECT_STREQ(cuemgr_language1(id), "ja");
    ASSERT_EQ(cuemgr_clean_part_count(), 2);
    EXPECT_STREQ(cuemgr_clean_part(1), "q");
}

TEST_F(DetectTest, SummaryShowsTheDetectedCodes) {
    int32_t two = codes_track({{"en", 3}, {"fr", 2}});
    int32_t one = codes_track({{"ja", 2}});
    int32_t none = codes_track({{"de", 1}});
    ASSERT_EQ(cuemgr_detect_languages(two), 0);
    ASSERT_EQ(cuemgr_detect_languages(one), 0);
    for (int32_t id : {two, one, none}) ASSERT_EQ(cuemgr_collection_add(id), 0) << cuemgr_last_error();

    const char *json = cuemgr_result_json();
    yyjson_doc *doc = yyjson_read(json, std::strlen(json), 0);
    ASSERT_NE(doc, nullptr) << json;
    yyjson_val *items = yyjson_obj_get(yyjson_doc_get_root(doc), "items");
    ASSERT_EQ(yyjson_arr_size(items), 3u) << json;
    const char *expected[3][2] = {{"en", "fr"}, {"ja", ""}, {"", ""}};
    for (size_t i = 0; i < 3; ++i) {
        yyjson_val *item = yyjson_arr_get(items, i);
        EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(item, "lang1")), expected[i][0]) << json;
        EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(item, "lang2")), expected[i][1]) << json;
    }
    yyjson_doc_free(doc);
}

}  // namespace
