// Which characters a language is written with: what tells a right reading of a legacy text
// from a wrong one, whose letters belong to no language or to another script.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tool {

enum class CharFit {
    letter,       // a letter of the language (or, for a language the table lacks, of its script)
    punctuation,  // typographic punctuation any language uses: « » – — … “ ” ¿ ♪ ...
    foreign,      // a letter of no such kind, or a symbol
    control,      // a C1 control or U+FFFD: no text has them
};

// The lower-case form of a letter of the Latin, Greek and Cyrillic blocks (the code point
// itself for any other), enough to tell case changes apart inside a word.
uint32_t lower_case(uint32_t cp);

// One code point of UTF-8 at s[i], which must be well formed; advances i.
uint32_t next_code_point(std::string_view s, size_t &i);

// Whether the table knows `language` (a code as CLD2 gives it: "pl", "iw", "zh-Hant" ...).
bool knows_language(std::string_view language);

struct Alphabet;
struct ScriptLanguage;

// How code points above U+007F fit text in one language, looked up once for a whole text.
class LetterFit {
public:
    explicit LetterFit(std::string_view language);
    // `script_letter` is a letter of the text that stands for its script, used when the
    // language is not in the table ("" language or unknown): then any letter of that script
    // fits.
    CharFit of(uint32_t cp, uint32_t script_letter) const;

private:
    std::string_view code_;
    const Alphabet *alphabet_ = nullptr;
    const ScriptLanguage *script_ = nullptr;
};

// Whether the table names the language's letters as Latin ones.
bool written_in_latin(std::string_view language);

// Whether the language is the only one of its script (Greek, Hebrew, Thai, Armenian,
// Georgian): the detector then trusts any text in that script, right reading or not.
bool script_of_its_own(std::string_view language);

// Greek and Hebrew are the only languages of their scripts, so the detector takes any text in
// them for the language, whatever its letters spell; a wrong code page reads Hebrew as Greek
// words. Their spelling tells: in Greek a final sigma only ends a word and a word of four
// lower-case letters or more nearly always carries an accent; in Hebrew the five final letters only end a
// word and their other forms never do. The share of words of `text` that break these rules,
// in [0, 1]; 0 for other languages.
double spelling_faults(std::string_view text, std::string_view language);

// The share of words holding a letter beyond ASCII whose letter case no spelling has: a capital
// after a small letter, or a small letter after two capitals. A wrong code page of a cased
// script swaps capitals and small letters ("оПХБЕР" for "Привет"). In [0, 1].
double case_faults(std::string_view text);

// The share of two-letter words beyond ASCII that are a capital and its own small letter, as a
// letter list writes them ("Жж Зз"); in [0, 1], 0 without such words.
double case_pairs(std::string_view text);

// The share of Greek and Cyrillic words spelt as no word of those languages is, which a wrong
// code page makes: five consonants in a row or five letters without a vowel ("Ехчбсйуфю" for
// "Ευχαριστώ"), or a Cyrillic word that starts with ъ, ь or ы ("Ъсычьнёс" for "Καλημέρα").
// In [0, 1].
double impossible_words(std::string_view text);

// The share of Latin words beyond ASCII that have no ASCII letter at all and are no letter
// list's capital beside its own small letter: real words of Latin languages mix in ASCII
// letters, while a Latin reading of another script is all accents ("Äŕ" for "Да"). In [0, 1].
double bare_latin_words(std::string_view text);

// How many letters beyond ASCII a language of Latin letters writes (in lower case); 0 for
// another language.
size_t alphabet_size(std::string_view language);

// The script a letter belongs to, as a small number (0 for none), for the fallback above.
int script_of(uint32_t cp);

// Whether a reading has nothing that no text holds: no U+FFFD, no C0 control but tab and line
// ends, no C1 control, and no symbol beyond ASCII beside a letter or another symbol (what a
// wrong code page makes of letters: "мій" read as "μ³ι", "Ąą" as "¥¹"). Typographic punctuation
// and a symbol standing apart ("20 °C", "5 €") are text.
bool is_clean_reading(std::string_view text);

// How the letters beyond ASCII of a text spread over the languages of the table.
enum class LetterSpread {
    none,          // it has no letter beyond ASCII
    mixed,         // letters of several scripts
    one_script,    // of one script, but of no one language's alphabet
    one_language,  // all of one language's alphabet
};
struct LetterSpreadOf {
    LetterSpread spread = LetterSpread::none;
    std::vector<std::string_view> languages;  // for one_language: every language that fits, in table order
};
LetterSpreadOf letter_spread(std::string_view text);

// Whether the language shares its script with others (Latin, Cyrillic and Arabic ones): then a
// verdict the detector trusts on a few words comes from the words, not from the script.
bool shares_its_script(std::string_view language);

// Whether `cp` is a letter of `language`'s alphabet (for a language the table knows).
bool is_letter_of(uint32_t cp, std::string_view language);

}  // namespace tool
