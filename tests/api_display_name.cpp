// Menu names: language names from the table, the translator, the extension, the bracket and
// brace marks and the byte cuts, which never split a UTF-8 character.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cuemgr_test.h"

namespace {

using Counts = std::vector<std::pair<std::string, int>>;

// Hands back the very pointer it was given, so a cue line "en" is detected as the code "en" and a
// test picks its languages by picking its line texts.
const char *identity_detector(void *, const char *text) { return text; }

// Answers from a fixed map (null for a name it lacks) and records every name it is given.
struct ScriptedTranslator {
    // An answer is handed out as a pointer into this map, so it stays valid only until the entry
    // is changed or the map is assigned anew. The loops below therefore swap the map between
    // tracks and not while a name is being built.
    std::map<std::string, std::string> answers;
    std::vector<std::string> calls;

    // The context pointer is the ScriptedTranslator registered together with this function. The
    // name is recorded before the lookup, so names that get a null answer show up in `calls` too.
    static const char *call(void *ctx, const char *english) {
        auto *self = static_cast<ScriptedTranslator *>(ctx);
        self->calls.emplace_back(english);
        auto it = self->answers.find(english);
        return it != self->answers.end() ? it->second.c_str() : nullptr;
    }
};

class DisplayNameTest : public CuemgrTest {
protected:
    void SetUp() override {
        CuemgrTest::SetUp();
        cuemgr_set_detector(&identity_detector, nullptr);
    }

    // A track whose cues each hold one line, the line being the code detection finds for it.
    static int32_t lang_track(const Counts &counts, const char *extension = nullptr, int bracketed = 0,
                              int server = 0) {
        int32_t id = cuemgr_create("movie.mkv", 0, 0, bracketed, 0, extension);
        // EXPECT and not ASSERT in this helper: a failing ASSERT expands to a bare return, which
        // does not compile in a function that returns an id.
        EXPECT_GE(id, 0);
        int32_t t = 0;
        for (const auto &[code, n] : counts) {
            // The start time runs on across codes, so the cues follow each other without overlap:
            // 0 to 500, 1000 to 1500 and so on. With {"en", 10}, {"fr", 9} this gives 19 cues and
            // a ratio of 0.9 for the bilingual verdict.
            for (int i = 0; i < n; ++i, t += 1000) {
                int32_t cue = cuemgr_add_cue(id, t, t + 500);
                EXPECT_EQ(cuemgr_add_cue_line(id, cue, code.c_str()), 0);
            }
        }
        // Has to come before the detection, which refuses a track that is still open.
        EXPECT_EQ(cuemgr_finalize(id), 0);
        // A track without cues has nothing to vote for and its detection returns an error, so it
        // is skipped. The track then has no languages, which the cases with empty counts rely on.
        if (!counts.empty()) {
            EXPECT_EQ(cuemgr_detect_languages(id), 0);
        }
        EXPECT_EQ(cuemgr_set_talvero_server_file(id, server), 0);
        return id;
    }
};

// Uses the library's own hash function as the validity check: only its return code matters, 0
// meaning the text was accepted, and the hash itself is dropped.
bool valid_utf8(const char *text) {
    int32_t hash = 0;
    return cuemgr_stable_hash_utf8(text, &hash) == 0;
}

std::string repeat(const std::string &unit, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += unit;
    return s;
}

// One row of the table below: the first fields describe the track and the translator, `expected`
// is the whole menu name and `calls` the English names the translator must be asked for, in order.
// With `translator` false a null function is registered and `calls` has to stay empty.
struct NameCase {
    const char *what;
    Counts counts;
    std::string extension;  // "" for none
    int bracketed, server;
    bool translator;
    std::map<std::string, std::string> answers;
    std::string expected;
    std::vector<std::string> calls;
};

TEST_F(DisplayNameTest, NamesAreComposedFromLanguagesExtensionAndMarks) {
    const std::string a600 = repeat("a", 600);
    // With "English" in front: 505, 507, 508 and 607 bytes.
    const std::string ext498 = "." + repeat("x", 497);
    const std::string ext500 = ext498 + "xx";
    const std::string ext501 = ext498 + "xxx";
    const std::string ext600 = "." + repeat("x", 599);
    // Two limits apply in turn. The language part, " & " included, is cut to 399 bytes, so a
    // 600-byte first name pushes out the second although both were translated. Then the name with
    // its extension is cut to 511, and to 507 before each wrap, which adds 4 bytes. With both
    // marks, 505 bytes become 509 in brackets, are cut to 507 and lose the " ]", then reach 511 in
    // braces. The split literal "\xc3\xa7" "ais" is needed because the "a" would otherwise be read
    // as another hex digit of the escape.
    const NameCase cases[] = {
        {"one language", {{"en", 3}}, "", 0, 0, false, {}, "English", {}},
        {"case ignored, short", {{"EN", 1}}, "", 0, 0, false, {}, "English", {}},
        {"case ignored, long", {{"Eng", 1}}, "", 0, 0, false, {}, "English", {}},
        {"script variant", {{"chs", 1}}, "", 0, 0, false, {}, "Chinese (Simplified)", {}},
        {"first row wins", {{"chi", 1}}, "", 0, 0, false, {}, "Chinese", {}},
        {"unknown code verbatim, untranslated", {{"xx", 1}}, "", 0, 0, true, {}, "xx", {}},
        {"region suffix unknown", {{"en-US", 1}}, "", 0, 0, true, {}, "en-US", {}},
        {"bilingual", {{"en", 10}, {"fr", 9}}, "", 0, 0, false, {}, "English & French", {}},
        {"bilingual translated", {{"en", 10}, {"fr", 9}}, "", 0, 0, true,
         {{"English", "Anglais"}, {"French", "Fran\xc3\xa7" "ais"}}, "Anglais & Fran\xc3\xa7" "ais",
         {"English", "French"}},
        {"translator answers null", {{"en", 10}, {"fr", 9}}, "", 0, 0, true,
         {{"French", "Franz\xc3\xb6sisch"}}, "English & Franz\xc3\xb6sisch", {"English", "French"}},
        {"bilingual, second unknown", {{"en", 10}, {"xx", 10}}, "", 0, 0, true, {}, "English",
         {"English"}},
        {"bilingual, first unknown", {{"aa", 10}, {"fr", 10}}, "", 0, 0, true, {}, "French",
         {"French"}},
        {"bilingual, neither known", {{"aa", 10}, {"qq", 10}}, "", 0, 0, true, {}, "aa", {}},
        {"ratio not above threshold", {{"en", 10}, {"fr", 7}}, "", 0, 0, true, {}, "English",
         {"English"}},
        {"both marks", {{"en", 1}}, ".srt", 1, 1, false, {}, "{ [ English.srt ] }", {}},
        {"bracket only", {{"de", 1}}, "ass", 1, 0, false, {}, "[ German.ass ]", {}},
        {"server file only", {{"ja", 1}}, "", 0, 1, false, {}, "{ Japanese }", {}},
        {"PGS alone", {}, "pgssub", 0, 0, true, {}, " PGS", {}},
        {"nothing detected", {}, "", 0, 0, false, {}, "", {}},
        {"marks alone", {}, "", 1, 1, false, {}, "{ [  ] }", {}},
        {"600-byte translation", {{"en", 1}}, ".srt", 1, 0, true, {{"English", a600}},
         "[ " + repeat("a", 399) + ".srt ]", {"English"}},
        {"600-byte first of two", {{"en", 5}, {"fr", 5}}, "", 0, 0, true, {{"English", a600}},
         repeat("a", 399), {"English", "French"}},
        {"name cut to 511", {{"en", 1}}, ext600, 0, 0, false, {},
         ("English" + ext600).substr(0, 511), {}},
        {"505 bytes, both marks", {{"en", 1}}, ext498, 1, 1, false, {},
         "{ [ English" + ext498 + " }", {}},
        {"507 bytes bracketed", {{"en", 1}}, ext500, 1, 0, false, {}, "[ English" + ext500 + " ]", {}},
        {"508 bytes bracketed", {{"en", 1}}, ext501, 1, 0, false, {}, "[ English" + ext500 + " ]", {}},
    };
    ScriptedTranslator tr;
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Answers and recorded calls are reset for each row, since one translator object serves
        // the whole table.
        tr.answers = c.answers;
        tr.calls.clear();
        cuemgr_set_translator(c.translator ? &ScriptedTranslator::call : nullptr, &tr);
        // An empty extension in the table becomes a null pointer, the form that stands for no
        // extension.
        int32_t id = lang_track(c.counts, c.extension.empty() ? nullptr : c.extension.c_str(),
                                c.bracketed, c.server);
        const char *name = cuemgr_display_name(id);
        // Stops the test here on null, because building a std::string from a null pointer is
        // undefined.
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string(name), c.expected);
        EXPECT_EQ(tr.calls, c.calls);
        EXPECT_LE(std::string(name).size(), 511u);
        // Comes after the last use of `name`, which is memory the library returned for this track.
        cuemgr_destroy(id);
    }
}

TEST_F(DisplayNameTest, MultiByteNamesAreCutAtCharacterBoundaries) {
    const std::string e300 = repeat("\xc3\xa9", 300);  // 600 bytes of two-byte characters
    const std::string euro200 = repeat("\xe2\x82\xac", 200);  // 600 bytes of three-byte ones
    struct Case {
        const char *what;
        std::string translation;
        std::string extension;
        int bracketed;
        std::string expected;
    };
    // The expected lengths follow from the limits of 399 and 511 bytes, and 507 before a wrap: 199
    // two-byte characters are 398 bytes, 133 three-byte ones are exactly 399.
    const Case cases[] = {
        // 399 falls inside a two-byte character: back to 398.
        {"language part", e300, "", 0, repeat("\xc3\xa9", 199)},
        // 399 is a character boundary for three-byte characters: cut exactly.
        {"language part on a boundary", euro200, "", 0, repeat("\xe2\x82\xac", 133)},
        // "English." is 8 bytes, so 511 falls inside a character: back to 510.
        {"whole name", "", "." + e300, 0, "English." + repeat("\xc3\xa9", 251)},
        // 508 bytes before the bracket wrap; the cut at 507 backs off to 506.
        {"before the wrap", "", "." + repeat("\xc3\xa9", 250), 1,
         "[ English." + repeat("\xc3\xa9", 249) + " ]"},
    };
    ScriptedTranslator tr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tr.answers = {};
        // Without an entry the translator answers null and "English" stays, so the rows about the
        // extension start from a known 7-byte name.
        if (!c.translation.empty()) tr.answers["English"] = c.translation;
        cuemgr_set_translator(&ScriptedTranslator::call, &tr);
        int32_t id = lang_track({{"en", 1}}, c.extension.empty() ? nullptr : c.extension.c_str(), c.bracketed);
        const char *name = cuemgr_display_name(id);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string(name), c.expected);
        // Checks the property itself besides the exact text: a cut inside a character would leave
        // a lone lead byte at the end, or one before the closing mark.
        EXPECT_TRUE(valid_utf8(name));
        cuemgr_destroy(id);
    }
}

// Text that is not valid UTF-8 is cut by the same rule as the rest: only a cut between a lead
// byte and its own continuation bytes moves back, so a lead byte followed by ASCII is kept.
TEST_F(DisplayNameTest, InvalidUtf8IsCutOnlyInsideASequence) {
    // Puts the byte that follows at position 399, the last one the language part can keep. Whether
    // it stays depends on the byte after it: before "b" it is kept, before a continuation byte it
    // is dropped and 398 bytes remain.
    const std::string a398 = repeat("a", 398);
    const std::string ext = "." + repeat("a", 502);  // "English" and this end at byte 510
    struct Case {
        const char *what;
        std::string translation;
        std::string extension;
        std::string expected;
    };
    // In the row of stray continuation bytes there is no lead byte to go back to, so the cut stays
    // at 399 and does not run back through the text. Validity is not checked in this test, as the
    // inputs are invalid to begin with.
    const Case cases[] = {
        {"lead byte before the 399 cut, then ASCII", a398 + "\xE2" + repeat("b", 100), "",
         a398 + "\xE2"},
        {"lead byte before the 399 cut, then its continuation", a398 + "\xE2\x82" + repeat("b", 100), "",
         a398},
        {"stray continuation bytes across the 399 cut", repeat("\x80", 600), "", repeat("\x80", 399)},
        {"lead byte before the 511 cut, then ASCII", "", ext + "\xE2" + repeat("b", 50),
         "English" + ext + "\xE2"},
        {"lead byte before the 511 cut, then its continuation", "", ext + "\xE2\x82\xAC" + repeat("b", 50),
         "English" + ext},
    };
    ScriptedTranslator tr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tr.answers = {};
        if (!c.translation.empty()) tr.answers["English"] = c.translation;
        cuemgr_set_translator(&ScriptedTranslator::call, &tr);
        int32_t id = lang_track({{"en", 1}}, c.extension.empty() ? nullptr : c.extension.c_str());
        const char *name = cuemgr_display_name(id);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string(name), c.expected);
        cuemgr_destroy(id);
    }
}

TEST_F(DisplayNameTest, EveryTableRowAnswersByBothCodesInAnyCase) {
    struct Row {
        const char *short_code, *long_code, *name;
    };
    // Several languages have two rows, one for each long code, with the same short code and name.
    // The three rows with "chi" differ in name, so for them the order of the table decides.
    const Row rows[] = {
        {"en", "eng", "English"}, {"zh", "chi", "Chinese"}, {"zh", "zho", "Chinese"},
        {"chs", "chi", "Chinese (Simplified)"}, {"cht", "chi", "Chinese (Traditional)"},
        {"ja", "jpn", "Japanese"}, {"ko", "kor", "Korean"}, {"fr", "fre", "French"},
        {"fr", "fra", "French"}, {"de", "ger", "German"}, {"de", "deu", "German"},
        {"es", "spa", "Spanish"}, {"pt", "por", "Portuguese"}, {"ru", "rus", "Russian"},
        {"it", "ita", "Italian"}, {"ar", "ara", "Arabic"}, {"nl", "dut", "Dutch"},
        {"nl", "nld", "Dutch"}, {"sv", "swe", "Swedish"}, {"no", "nor", "Norwegian"},
        {"da", "dan", "Danish"}, {"fi", "fin", "Finnish"}, {"pl", "pol", "Polish"},
        {"tr", "tur", "Turkish"}, {"th", "tha", "Thai"}, {"vi", "vie", "Vietnamese"},
        {"hi", "hin", "Hindi"}, {"he", "heb", "Hebrew"}, {"cs", "cze", "Czech"},
        {"cs", "ces", "Czech"}, {"hu", "hun", "Hungarian"}, {"ro", "rum", "Romanian"},
        {"ro", "ron", "Romanian"}, {"uk", "ukr", "Ukrainian"}, {"el", "gre", "Greek"},
        {"el", "ell", "Greek"}, {"id", "ind", "Indonesian"}, {"ms", "may", "Malay"},
        {"ms", "msa", "Malay"},
    };
    ASSERT_EQ(std::size(rows), 39u);
    // Changes ASCII letters only, by their fixed distance of 32, and so does not depend on the
    // locale.
    auto upper = [](std::string s) {
        for (char &ch : s) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
        return s;
    };
    // The name is copied into a string before the track is destroyed. No translator, extension or
    // mark is set, so the result is the table's name alone, or the code itself if no row matches.
    auto name_of = [](const std::string &code) {
        int32_t id = lang_track({{code, 1}});
        std::string name = cuemgr_display_name(id);
        cuemgr_destroy(id);
        return name;
    };
    for (const Row &row : rows) {
        // Traces the long code because short codes such as "zh" occur in more than one row.
        SCOPED_TRACE(row.long_code);
        // "chi" belongs to the first row that lists it.
        const std::string long_name = std::string(row.long_code) == "chi" ? "Chinese" : row.name;
        EXPECT_EQ(name_of(row.short_code), row.name);
        EXPECT_EQ(name_of(upper(row.short_code)), row.name);
        EXPECT_EQ(name_of(row.long_code), long_name);
        EXPECT_EQ(name_of(upper(row.long_code)), long_name);
    }
    // Near misses: a code has to match in full, so a prefix, a longer word, a suffix or a trailing
    // space finds no row. The text comes back unchanged, with the capital in "zh-Hans" kept.
    for (const char *unknown : {"e", "engl", "zh-Hans", "iw", "sr", "eng "}) {
        EXPECT_EQ(name_of(unknown), unknown);
    }
}

TEST_F(DisplayNameTest, NameIsRebuiltInPlaceOnEveryCall) {
    ScriptedTranslator tr;
    tr.answers = {{"English", "Inglese"}};
    int32_t id = lang_track({{"en", 2}}, ".srt");
    const char *first = cuemgr_display_name(id);
    // Must be checked before the next call, which writes the new name over the same memory.
    EXPECT_STREQ(first, "English.srt");
    // Both changes are made after the first name was built, so the second one shows that
    // translator and server mark are read at each call and not remembered.
    cuemgr_set_translator(&ScriptedTranslator::call, &tr);
    ASSERT_EQ(cuemgr_set_talvero_server_file(id, 1), 0);
    const char *second = cuemgr_display_name(id);
    EXPECT_EQ(second, first);
    EXPECT_STREQ(second, "{ Inglese.srt }");
    // One entry only: the first name was built before this translator was registered.
    EXPECT_EQ(tr.calls, (std::vector<std::string>{"English"}));

    // Fails on purpose to leave a known message, so that the last check can tell whether the
    // refused display names cleared it.
    ASSERT_EQ(cuemgr_destroy(-1), 1);
    for (int32_t bad : {-1, 64, id + 1}) EXPECT_EQ(cuemgr_display_name(bad), nullptr) << bad;
    EXPECT_STREQ(cuemgr_last_error(), "no such id");  // untouched by display names
}

}  // namespace
