// What tells a right reading of a short legacy text from a wrong one by its letters alone: the
// checks the encoding guess ranks readings by when the detector has too few words.
#include <gtest/gtest.h>

#include "read/language_letters.h"

namespace {

using tool::LetterSpread;

TEST(ToolLetters, CleanReadingsHoldNothingThatNoTextHolds) {
    const struct {
        const char *text;
        bool clean;
    } cases[] = {
        {"Ąą Ćć Ęę Łł", true},
        {"20 °C, 5 €, « Où ? »", true},        // typographic punctuation and symbols standing apart
        {"ขอบคุณครับ", true},
        {"أين مفتاحي؟", true},
        {"잘 자, 마라.", true},
        {"我祖父在老魚市場後面放著一條小船。", true},
        {"Kde je m\xEF\xBF\xBDj", false},       // U+FFFD
        {"Caf\xC2\x81", false},                 // a C1 control
        {"a\x01" "b", false},                   // a C0 control
        {"μ³ι", false},                         // a symbol between letters
        {"¥¹ Ææ", false},                       // symbols side by side where letters stood
        {"Kde je mщj", false},                  // a Cyrillic letter inside a Latin word
        {"Chiּa", false},                       // a Hebrew point inside a Latin word
        {"ฦๆ ว ็ส", false},                      // a Thai vowel sign after a space
        {"دًٍ", false},                          // two Arabic vowels on one letter
        {"設 切, 原虞.", false},                 // Chinese characters a space apart
        {"ภ฿", false},                          // the baht sign after a letter
    };
    for (const auto &c : cases) {
        EXPECT_EQ(tool::is_clean_reading(c.text), c.clean) << c.text;
    }
}

TEST(ToolLetters, LettersSpreadOverOneLanguageOneScriptOrSeveral) {
    const struct {
        const char *text;
        LetterSpread spread;
        const char *first_language;  // for one_language
    } cases[] = {
        {"Ąą Ćć Ęę Łł", LetterSpread::one_language, "pl"},
        {"Жж Зз Кк Лл Ыы", LetterSpread::one_language, "ru"},
        {"Ææ Çç Êê Ëë Ûû", LetterSpread::one_script, ""},  // no one language writes æ and ç
        {"Ľš Ćć Ęę Łł", LetterSpread::one_script, ""},
        {"Ææ Жж", LetterSpread::mixed, ""},
        {"plain ASCII", LetterSpread::none, ""},
    };
    for (const auto &c : cases) {
        const tool::LetterSpreadOf s = tool::letter_spread(c.text);
        EXPECT_EQ(s.spread, c.spread) << c.text;
        if (c.spread == LetterSpread::one_language) {
            ASSERT_FALSE(s.languages.empty()) << c.text;
            EXPECT_EQ(s.languages.front(), c.first_language) << c.text;
        }
    }
}

// The shares of words that argue for or against a reading, each in [0, 1].
TEST(ToolLetters, WordsThatNoSpellingHasAndLetterListPairs) {
    EXPECT_DOUBLE_EQ(tool::case_pairs("Жж Зз Кк"), 1.0);
    EXPECT_DOUBLE_EQ(tool::case_pairs("ΐΰ Ββ"), 0.5);
    EXPECT_DOUBLE_EQ(tool::case_pairs("Где мой ключ?"), 0.0);

    EXPECT_DOUBLE_EQ(tool::case_faults("оПХБЕР"), 1.0);
    EXPECT_DOUBLE_EQ(tool::case_faults("Привет ИЖЖѓ"), 0.5);
    EXPECT_DOUBLE_EQ(tool::case_faults("Привет McDonald"), 0.0);  // ASCII words are not judged

    EXPECT_DOUBLE_EQ(tool::impossible_words("Ехчбсйуфю"), 1.0);    // five consonants in a row
    EXPECT_DOUBLE_EQ(tool::impossible_words("Рбрбдьрпхлпт"), 1.0);  // no vowel
    EXPECT_DOUBLE_EQ(tool::impossible_words("Ъсычьнёс Мара"), 0.5);  // a hard sign first
    EXPECT_DOUBLE_EQ(tool::impossible_words("Ыы Ьь српски"), 0.0);  // letter pairs; a Serbian word
    EXPECT_DOUBLE_EQ(tool::impossible_words("Ευχαριστώ Здравствуйте"), 0.0);

    EXPECT_DOUBLE_EQ(tool::bare_latin_words("Äŕ"), 1.0);
    EXPECT_DOUBLE_EQ(tool::bare_latin_words("Ąą võti Łukasz"), 0.0);
}

}  // namespace
