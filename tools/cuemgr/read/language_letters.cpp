// The letters each language writes beyond ASCII, and the scripts of the others.
#include "read/language_letters.h"

#include <algorithm>
#include <array>

namespace tool {
namespace {

}  // namespace

// The letters beyond ASCII that a language writes, in lower case, as UTF-8. Languages written
// in two scripts (Serbian, Bosnian) are left to the fallback by script.
struct Alphabet {
    std::string_view code;
    std::string_view letters;
};

// Languages written in a script of their own: the code points of their letters.
struct Range {
    uint32_t first, last;
};
struct ScriptLanguage {
    std::string_view code;
    std::array<Range, 7> ranges;  // unused ones are {0, 0}
};

namespace {

constexpr std::array<Alphabet, 32> kAlphabets = {{
    {"en", ""},
    {"pl", "ąćęłńóśźż"},
    {"cs", "áčďéěíňóřšťúůýž"},
    {"sk", "áäčďéíĺľňóôŕšťúýž"},
    {"hu", "áéíóöőúüű"},
    {"ro", "ăâîșțşţ"},
    {"hr", "čćđšž"},
    {"sl", "čšž"},
    {"de", "äöüßé"},
    {"fr", "àâçéèêëîïôœùûüÿ"},  // not the æ of a few Latin words, so that "Ææ Çç Êê" is no French
    {"es", "áéíñóúü"},
    {"pt", "áâãàçéêíóôõúü"},
    {"it", "àèéìíîòóùú"},
    {"ca", "àçèéíïòóúü"},
    {"nl", "éëïöüèáó"},
    {"sv", "åäöé"},
    {"no", "æøåéó"},
    {"da", "æøåé"},
    {"fi", "äöåšž"},
    {"et", "äõöüšž"},
    {"is", "áðéíóúýþæö"},
    {"tr", "çğıöşüâîû"},
    {"az", "çəğıöşü"},
    {"lt", "ąčęėįšųūž"},
    {"lv", "āčēģīķļņšūž"},
    {"sq", "çë"},
    {"eu", "ñ"},
    {"gl", "áéíñóúü"},
    {"ga", "áéíóú"},
    {"cy", "âêîôûŵŷ"},
    {"mt", "ċġħż"},
    {"vi", "àáâãèéêìíòóôõùúýăđĩũơư"},
}};

constexpr std::array<ScriptLanguage, 14> kScripts = {{
    {"ru", {{{0x430, 0x44F}, {0x451, 0x451}}}},
    {"bg", {{{0x430, 0x44A}, {0x44C, 0x44C}, {0x44E, 0x44F}, {0x45D, 0x45D}}}},
    {"uk", {{{0x430, 0x449}, {0x44C, 0x44C}, {0x44E, 0x44F}, {0x454, 0x454}, {0x456, 0x457}, {0x491, 0x491}}}},
    {"be", {{{0x430, 0x451}, {0x456, 0x456}, {0x45E, 0x45E}}}},
    {"mk", {{{0x430, 0x438}, {0x43A, 0x448}, {0x453, 0x453}, {0x455, 0x455}, {0x458, 0x45A}, {0x45C, 0x45C}, {0x45F, 0x45F}}}},
    {"el", {{{0x3AC, 0x3CE}}}},
    {"iw", {{{0x591, 0x5C7}, {0x5D0, 0x5EA}, {0x5F0, 0x5F4}}}},
    {"he", {{{0x591, 0x5C7}, {0x5D0, 0x5EA}, {0x5F0, 0x5F4}}}},
    {"ar", {{{0x600, 0x6FF}, {0x750, 0x77F}}}},
    {"fa", {{{0x600, 0x6FF}, {0x200C, 0x200C}}}},
    {"th", {{{0xE01, 0xE3A}, {0xE40, 0xE4E}}}},
    // Full-width forms, not the half-width katakana that a wrong reading of single-byte text
    // as Shift-JIS is full of.
    {"ja", {{{0x3040, 0x30FF}, {0x4E00, 0x9FFF}, {0x3000, 0x303F}, {0xFF00, 0xFF60}}}},
    {"ko", {{{0xAC00, 0xD7A3}, {0x3130, 0x318F}, {0x3000, 0x303F}, {0xFF00, 0xFF60}}}},
    {"zh", {{{0x4E00, 0x9FFF}, {0x3400, 0x4DBF}, {0x3000, 0x303F}, {0xFF00, 0xFF60}}}},
}};

bool in_alphabet(uint32_t lower, std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        if (next_code_point(s, i) == lower) return true;
    }
    return false;
}

// CLD2's codes as the table has them: the region or script after the language is dropped.
std::string_view base_code(std::string_view language) { return language.substr(0, language.find('-')); }

const Alphabet *alphabet_of(std::string_view code) {
    for (const Alphabet &a : kAlphabets) {
        if (code == a.code) return &a;
    }
    return nullptr;
}

const ScriptLanguage *script_language_of(std::string_view code) {
    for (const ScriptLanguage &s : kScripts) {
        if (code == s.code) return &s;
    }
    return nullptr;
}

bool is_punctuation(uint32_t cp) {
    switch (cp) {
    case 0xA0: case 0xA1: case 0xAB: case 0xB0: case 0xB7: case 0xBB: case 0xBF:
    case 0x2013: case 0x2014: case 0x2018: case 0x2019: case 0x201A: case 0x201C: case 0x201D:
    case 0x201E: case 0x2022: case 0x2026: case 0x2039: case 0x203A: case 0x20AC: case 0x266A:
    case 0x266B: case 0x060C: case 0x061B: case 0x061F: case 0x05BE: case 0x200E: case 0x200F:
        return true;
    default:
        return false;
    }
}

}  // namespace

uint32_t next_code_point(std::string_view s, size_t &i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    i += len;
    return cp;
}

uint32_t lower_case(uint32_t cp) {
    if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)) return cp + 0x20;
    if ((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177) || (cp >= 0x1EA0 && cp <= 0x1EF9)) {
        return cp | 1u;
    }
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) return cp % 2 == 1 ? cp + 1 : cp;
    if (cp == 0x178) return 0xFF;
    if (cp == 0x1A0 || cp == 0x1AF || cp == 0x218 || cp == 0x21A) return cp + 1;
    if (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) return cp + 0x20;
    if (cp == 0x386) return 0x3AC;
    if (cp >= 0x388 && cp <= 0x38A) return cp + 0x25;
    if (cp == 0x38C) return 0x3CC;
    if (cp == 0x38E || cp == 0x38F) return cp + 0x3F;
    if (cp >= 0x410 && cp <= 0x42F) return cp + 0x20;
    if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;
    if (cp >= 0x490 && cp <= 0x4BF) return cp | 1u;
    return cp;
}

bool written_in_latin(std::string_view language) { return alphabet_of(base_code(language)) != nullptr; }

bool script_of_its_own(std::string_view language) {
    const std::string_view code = base_code(language);
    return code == "el" || code == "iw" || code == "he" || code == "th" || code == "hy" || code == "ka";
}

bool knows_language(std::string_view language) {
    const std::string_view code = base_code(language);
    return alphabet_of(code) != nullptr || script_language_of(code) != nullptr;
}

int script_of(uint32_t cp) {
    if ((cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7) || (cp >= 0x1E00 && cp <= 0x1EFF) ||
        (cp >= 0x300 && cp <= 0x36F)) {
        return 1;  // Latin, and the combining marks Vietnamese writes tones with
    }
    if (cp >= 0x386 && cp <= 0x3FF) return 2;
    if (cp >= 0x400 && cp <= 0x52F) return 3;
    if (cp >= 0x591 && cp <= 0x5F4) return 4;
    if (cp >= 0x600 && cp <= 0x6FF) return 5;
    if ((cp >= 0xE01 && cp <= 0xE3A) || (cp >= 0xE40 && cp <= 0xE4E)) return 6;  // not the baht sign nor digits
    if ((cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
        (cp >= 0x3000 && cp <= 0x303F) || (cp >= 0xFF00 && cp <= 0xFFEF)) {
        return 7;  // the CJK scripts
    }
    return 0;
}

double spelling_faults(std::string_view text, std::string_view language) {
    const std::string_view code = base_code(language);
    const bool greek = code == "el";
    const bool hebrew = code == "iw" || code == "he";
    if (!greek && !hebrew) return 0;
    auto in_word = [&](uint32_t cp) {
        return greek ? (cp >= 0x386 && cp <= 0x3CE) : (cp >= 0x5D0 && cp <= 0x5EA) || (cp >= 0x591 && cp <= 0x5C7);
    };
    auto is_final = [](uint32_t cp) { return cp == 0x5DA || cp == 0x5DD || cp == 0x5DF || cp == 0x5E3 || cp == 0x5E5; };
    auto has_final = [](uint32_t cp) { return cp == 0x5DB || cp == 0x5DE || cp == 0x5E0 || cp == 0x5E4 || cp == 0x5E6; };
    auto accented = [](uint32_t cp) {
        return (cp >= 0x3AC && cp <= 0x3B0) || (cp >= 0x3CC && cp <= 0x3CE) || cp == 0x390 || cp == 0x386 ||
               (cp >= 0x388 && cp <= 0x38F);
    };
    size_t words = 0, faults = 0;
    size_t length = 0;        // letters of the word being read
    uint32_t last = 0;        // its last letter
    bool accent = false, upper_inside = false, fault = false;
    auto end_word = [&]() {
        if (length >= 2) {
            ++words;
            if (greek && (last == 0x3C3 || (length >= 4 && !accent && !upper_inside))) fault = true;
            if (hebrew && has_final(last)) fault = true;
            faults += fault ? 1 : 0;
        }
        length = 0;
        accent = upper_inside = fault = false;
    };
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = next_code_point(text, i);
        if (!in_word(cp)) {
            end_word();
            continue;
        }
        if (hebrew && cp < 0x5D0) continue;  // a point: part of the letter before it
        if (length > 0 && ((greek && last == 0x3C2) || (hebrew && is_final(last)))) fault = true;
        if (greek && length > 0 && lower_case(cp) != cp) upper_inside = true;
        accent = accent || (greek && accented(cp));
        last = cp;
        ++length;
    }
    end_word();
    return words == 0 ? 0 : static_cast<double>(faults) / static_cast<double>(words);
}

namespace {

// Thai vowel signs and tone marks written above or below a consonant, and the Thai block.
bool is_thai_mark(uint32_t cp) { return cp == 0xE31 || (cp >= 0xE34 && cp <= 0xE3A) || (cp >= 0xE47 && cp <= 0xE4E); }
bool is_thai(uint32_t cp) { return cp >= 0xE01 && cp <= 0xE4E; }

// Arabic short vowels and marks: each follows a letter (or the tatweel that stretches one), or
// a shadda, which takes a vowel after it; two vowels on one letter are no writing.
bool is_arabic_mark(uint32_t cp) { return cp >= 0x64B && cp <= 0x652; }
bool carries_arabic_mark(uint32_t previous, uint32_t mark) {
    return (previous >= 0x621 && previous <= 0x64A) || (previous == 0x651 && mark != 0x651);
}

// Consonants in a row that no Greek or Cyrillic word has, nor as many letters without a vowel.
constexpr size_t kLongestCluster = 5;

// The code point that ends just before `end` (a boundary in well-formed UTF-8).
uint32_t previous_code_point(std::string_view s, size_t end) {
    size_t begin = end - 1;
    while (begin > 0 && (static_cast<unsigned char>(s[begin]) & 0xC0) == 0x80) --begin;
    return next_code_point(s, begin);
}

bool is_ideograph(uint32_t cp) { return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF); }

bool is_ascii_letter(uint32_t cp) { return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z'); }
bool is_letter(uint32_t cp) { return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= 0x80 && script_of(cp) != 0); }
bool is_upper(uint32_t cp) { return (cp >= 'A' && cp <= 'Z') || (cp >= 0x80 && lower_case(cp) != cp); }

}  // namespace

double case_pairs(std::string_view text) {
    size_t words = 0, pairs = 0;
    size_t i = 0;
    while (i < text.size()) {
        // A word of exactly two letters, one of them beyond ASCII, between non-letters.
        const size_t begin = i;
        const uint32_t first = next_code_point(text, i);
        if (!is_letter(first) || (begin > 0 && is_letter(previous_code_point(text, begin)))) continue;
        if (i >= text.size()) break;
        size_t j = i;
        const uint32_t second = next_code_point(text, j);
        if (!is_letter(second) || (first < 0x80 && second < 0x80)) continue;
        if (j < text.size()) {
            size_t k = j;
            if (is_letter(next_code_point(text, k))) continue;
        }
        ++words;
        pairs += is_upper(first) && !is_upper(second) && lower_case(first) == second ? 1 : 0;
        i = j;
    }
    return words == 0 ? 0 : static_cast<double>(pairs) / static_cast<double>(words);
}

double bare_latin_words(std::string_view text) {
    size_t words = 0, faults = 0;
    size_t i = 0;
    while (i < text.size()) {
        // One word: a run of letters.
        size_t length = 0, beyond = 0;
        uint32_t first = 0, second = 0;
        bool latin = true;
        while (i < text.size()) {
            size_t next = i;
            const uint32_t cp = next_code_point(text, next);
            if (!is_letter(cp) || is_punctuation(cp)) break;
            i = next;
            if (length == 0) first = cp;
            if (length == 1) second = cp;
            ++length;
            beyond += cp >= 0x80 ? 1 : 0;
            latin = latin && (cp < 0x80 || script_of(cp) == 1);
        }
        if (length == 0) {
            next_code_point(text, i);
            continue;
        }
        if (!latin || beyond == 0) continue;
        ++words;
        const bool pair = length == 2 && is_upper(first) && !is_upper(second) && lower_case(first) == second;
        faults += length >= 2 && beyond == length && !pair ? 1 : 0;
    }
    return words == 0 ? 0 : static_cast<double>(faults) / static_cast<double>(words);
}

size_t alphabet_size(std::string_view language) {
    const Alphabet *a = alphabet_of(base_code(language));
    if (a == nullptr) return 0;
    size_t n = 0;
    for (size_t i = 0; i < a->letters.size();) {
        next_code_point(a->letters, i);
        ++n;
    }
    return n;
}

double impossible_words(std::string_view text) {
    auto vowel = [](uint32_t cp) {
        const uint32_t c = lower_case(cp);
        switch (c) {
        case 0x430: case 0x435: case 0x451: case 0x438: case 0x43E: case 0x443: case 0x44B: case 0x44D:
        case 0x44E: case 0x44F: case 0x456: case 0x457: case 0x454:  // а е ё и о у ы э ю я і ї є
        case 0x3B1: case 0x3B5: case 0x3B7: case 0x3B9: case 0x3BF: case 0x3C5: case 0x3C9:  // α ε η ι ο υ ω
        case 0x3AC: case 0x3AD: case 0x3AE: case 0x3AF: case 0x3CC: case 0x3CD: case 0x3CE:  // accented
        case 0x3CA: case 0x3CB: case 0x390: case 0x3B0:
            return true;
        default:
            return false;
        }
    };
    // Serbian and Macedonian make syllables of р and л ("српски"): they end a run.
    auto sonorant = [](uint32_t cp) { const uint32_t c = lower_case(cp); return c == 0x440 || c == 0x43B; };
    size_t words = 0, faults = 0, run = 0, length = 0;
    bool fault = false, has_vowel = false, starts_with_sign = false;  // not a letter list's "Ыы"
    for (size_t i = 0; i <= text.size();) {
        const uint32_t cp = i < text.size() ? next_code_point(text, i) : 0;
        const int script = cp >= 0x80 ? script_of(cp) : 0;
        if (script != 2 && script != 3) {
            if (length > 0) {
                ++words;
                faults += fault || (length >= kLongestCluster && !has_vowel) || (length >= 3 && starts_with_sign) ? 1 : 0;
            }
            fault = has_vowel = starts_with_sign = false;
            run = length = 0;
            if (i >= text.size()) break;
            continue;
        }
        // No Cyrillic word starts with a hard or soft sign or with ы.
        const uint32_t lower = lower_case(cp);
        if (length == 0 && (lower == 0x44A || lower == 0x44C || lower == 0x44B)) starts_with_sign = true;
        ++length;
        has_vowel = has_vowel || vowel(cp);
        run = vowel(cp) || sonorant(cp) ? 0 : run + 1;
        fault = fault || run >= kLongestCluster;
    }
    return words == 0 ? 0 : static_cast<double>(faults) / static_cast<double>(words);
}

double case_faults(std::string_view text) {
    size_t words = 0, faults = 0;
    size_t length = 0, uppers = 0;  // letters of the word being read, and its capitals so far
    bool beyond_ascii = false, fault = false, previous_upper = false;
    auto end_word = [&]() {
        if (length >= 2 && beyond_ascii) {
            ++words;
            faults += fault ? 1 : 0;
        }
        length = uppers = 0;
        beyond_ascii = fault = false;
    };
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = next_code_point(text, i);
        if (!is_letter(cp) || is_punctuation(cp)) {
            end_word();
            continue;
        }
        const bool upper = is_upper(cp);
        // A capital after a small letter, or a small letter after two capitals ("ИЖЖѓ").
        if (length > 0 && ((upper && !previous_upper) || (!upper && uppers >= 2 && previous_upper))) fault = true;
        previous_upper = upper;
        uppers += upper ? 1 : 0;
        beyond_ascii = beyond_ascii || cp >= 0x80;
        ++length;
    }
    end_word();
    return words == 0 ? 0 : static_cast<double>(faults) / static_cast<double>(words);
}

bool is_clean_reading(std::string_view text) {
    enum class Kind { other, letter, symbol };
    auto kind_of = [](uint32_t cp) {
        if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= 0x80 && script_of(cp) != 0)) return Kind::letter;
        const bool digit = cp >= 0xE50 && cp <= 0xE59;  // Thai digits, beside ASCII ones
        return cp >= 0xA0 && !is_punctuation(cp) && !digit ? Kind::symbol : Kind::other;
    };
    Kind before = Kind::other;  // the kind of the code point before the one read
    uint32_t previous = 0;
    uint32_t before_space = 0;  // the last code point that is not a space
    bool symbol_pending = false;  // the code point before is a symbol the next one judges
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = next_code_point(text, i);
        if (cp == 0xFFFD || (cp >= 0x80 && cp <= 0x9F) || (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r')) {
            return false;
        }
        const Kind kind = kind_of(cp);
        // A symbol is judged by both its neighbours: the one before when it is read, the one
        // after on the next step.
        if (symbol_pending && kind != Kind::other) return false;
        if (kind == Kind::symbol && before != Kind::other) return false;
        if (is_thai_mark(cp) && !is_thai(previous)) return false;  // a vowel or tone mark needs its consonant
        if (is_arabic_mark(cp) && !carries_arabic_mark(previous, cp)) return false;
        // Chinese and Japanese put no space between words: ideographs a space apart are what a
        // multi-byte code page makes of words in a single-byte one ("設 切" for "잘 자").
        if (is_ideograph(cp) && previous == ' ' && is_ideograph(before_space)) return false;
        if (cp != ' ') before_space = cp;
        // A word is written in one script: a letter of another script than Latin beside an
        // ASCII letter is a wrong reading ("mщj" for "můj").
        if (kind == Kind::letter && before == Kind::letter && (is_ascii_letter(cp) || is_ascii_letter(previous)) &&
            std::max(script_of(cp), script_of(previous)) > 1) {
            return false;
        }
        previous = cp;
        symbol_pending = kind == Kind::symbol;
        before = kind;
    }
    return true;
}

LetterSpreadOf letter_spread(std::string_view text) {
    std::array<uint32_t, 64> letters{};  // the distinct letters beyond ASCII, in lower case
    size_t count = 0;
    int script = 0;
    bool one_script = true;
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = next_code_point(text, i);
        if (cp < 0x80 || script_of(cp) == 0 || is_punctuation(cp)) continue;
        const int s = script_of(cp);
        one_script = one_script && (script == 0 || s == script);
        script = s;
        const uint32_t lower = lower_case(cp);
        if (std::find(letters.begin(), letters.begin() + static_cast<std::ptrdiff_t>(count), lower) ==
                letters.begin() + static_cast<std::ptrdiff_t>(count) &&
            count < letters.size()) {
            letters[count++] = lower;
        }
    }
    if (count == 0) return {};
    if (!one_script) return {LetterSpread::mixed, {}};
    LetterSpreadOf out{LetterSpread::one_script, {}};
    auto add_if_all_fit = [&](std::string_view code) {
        const LetterFit fit(code);
        for (size_t k = 0; k < count; ++k) {
            if (fit.of(letters[k], letters[0]) != CharFit::letter) return;
        }
        out.spread = LetterSpread::one_language;
        out.languages.push_back(code);
    };
    for (const Alphabet &a : kAlphabets) add_if_all_fit(a.code);
    for (const ScriptLanguage &l : kScripts) add_if_all_fit(l.code);
    return out;
}

bool shares_its_script(std::string_view language) {
    const std::string_view code = base_code(language);
    return written_in_latin(code) || code == "ru" || code == "uk" || code == "bg" || code == "be" || code == "mk" ||
           code == "sr" || code == "ar" || code == "fa" || code == "ur";
}

bool is_letter_of(uint32_t cp, std::string_view language) {
    return knows_language(language) && LetterFit(language).of(cp, cp) == CharFit::letter;
}

LetterFit::LetterFit(std::string_view language)
    : code_(base_code(language)), alphabet_(alphabet_of(code_)), script_(script_language_of(code_)) {}

CharFit LetterFit::of(uint32_t cp, uint32_t script_letter) const {
    if ((cp >= 0x80 && cp <= 0x9F) || cp == 0xFFFD) return CharFit::control;
    if (is_punctuation(cp)) return CharFit::punctuation;
    const uint32_t lower = lower_case(cp);
    if (alphabet_ != nullptr) {
        // Vietnamese letters with tone marks: the whole Latin Extended Additional block, and the
        // combining tone marks of a decomposed spelling.
        if (code_ == "vi" && ((cp >= 0x1EA0 && cp <= 0x1EF9) || cp == 0x300 || cp == 0x301 || cp == 0x303 ||
                              cp == 0x309 || cp == 0x323)) {
            return CharFit::letter;
        }
        if (code_ == "tr" && cp == 0x130) return CharFit::letter;  // İ, whose lower case is ASCII
        return in_alphabet(lower, alphabet_->letters) ? CharFit::letter : CharFit::foreign;
    }
    if (script_ != nullptr) {
        for (const Range &r : script_->ranges) {
            if (r.last != 0 && lower >= r.first && lower <= r.last) return CharFit::letter;
        }
        return CharFit::foreign;
    }
    const int script = script_of(script_letter);
    return script != 0 && script_of(cp) == script ? CharFit::letter : CharFit::foreign;
}

}  // namespace tool
