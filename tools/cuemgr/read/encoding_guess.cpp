// Ranking the code pages a text that is not UTF-8 may be in, by the detector's verdict on each
// reading and how its letters fit that language.
#include "read/encoding_guess.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <vector>

#include "read/language_letters.h"
#include "read/text_encoding.h"

namespace tool {
namespace {

LanguageHooks g_hooks;

// The encodings tried, as iconv names, in the order that breaks a tie: for each script the
// Windows code page first, since most legacy subtitle files were written on Windows. Thai's
// code page is left to uchardet, which knows it: the detector takes any Thai letters for Thai,
// and a wrong reading of other text as windows-874 is all Thai letters.
constexpr const char *kCandidates[] = {
    "WINDOWS-1252", "ISO-8859-15", "ISO-8859-1",  "WINDOWS-1250", "ISO-8859-2",  "WINDOWS-1254",
    "ISO-8859-9",   "WINDOWS-1257", "ISO-8859-13", "ISO-8859-4",  "WINDOWS-1258", "WINDOWS-1251",
    "KOI8-R",       "KOI8-U",       "ISO-8859-5",  "CP866",       "WINDOWS-1253", "ISO-8859-7",
    "WINDOWS-1255", "ISO-8859-8",   "WINDOWS-1256", "ISO-8859-6", "CP932",        "EUC-JP",
    "CP949",        "BIG5",         "GBK",
};
constexpr size_t kCandidateCount = sizeof kCandidates / sizeof kCandidates[0];

// On a text too short for the detector, where the letters alone judge a reading, Thai's code
// page is tried too, last: a wrong reading as Thai breaks Thai spelling (a vowel sign without
// its consonant), which is_clean_reading sees.
constexpr const char *kShortTextCandidate = "WINDOWS-874";

// How many bytes of the file's non-ASCII lines a candidate is tried on: enough for the
// detector to be sure, few enough that trying every candidate costs a few milliseconds.
constexpr size_t kSampleBytes = 12 * 1024;

// The lines holding a byte above 0x7F, the ones that tell encodings apart, up to the sample
// size. Every candidate keeps CR, LF and ASCII as they are, so lines are cut at either; a line
// longer than what is left of the sample is cut too.
std::string sample_of(std::string_view bytes) {
    std::string sample;
    size_t pos = 0;
    while (pos < bytes.size() && sample.size() < kSampleBytes) {
        size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(pos, end - pos);
        if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            sample.append(line.substr(0, kSampleBytes - sample.size())).push_back('\n');
        }
        pos = end + 1;
    }
    return sample;
}

// Whether the bytes are UTF-8 with a few broken sequences: well-formed multi-byte sequences
// outnumber the broken ones eight to one. Text in a legacy code page seldom holds a
// well-formed sequence at all.
bool mostly_utf8(std::string_view bytes) {
    std::string repaired;
    const size_t broken = repair_utf8(bytes, repaired);
    size_t multibyte = 0;
    for (unsigned char c : repaired) multibyte += c >= 0xC0 ? 1 : 0;
    multibyte -= std::min(multibyte, broken);  // each U+FFFD counted above is no sequence of the text
    return multibyte > 0 && broken * 8 <= multibyte;
}

// How much of a reading the detector is shown: the lines of its first 4 KB, enough for a
// verdict it trusts, while the letters are counted over the whole sample. The detector is most
// of the guess's cost.
constexpr size_t kJudgedBytes = 4096;

std::string_view judged_part(std::string_view text) {
    if (text.size() <= kJudgedBytes) return text;
    const size_t cut = text.rfind('\n', kJudgedBytes);
    return text.substr(0, cut == std::string_view::npos ? text.size() : cut + 1);
}

// The words of a reading that hold a character beyond ASCII, where readings differ, up to the
// same size: the detector asked about them says what language those letters write, which
// English words around a Hebrew name would hide.
std::string words_beyond_ascii(std::string_view text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size() && out.size() < kJudgedBytes) {
        size_t end = text.find_first_of(" \t\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(pos, end - pos);
        if (std::any_of(word.begin(), word.end(), [](char c) { return (c & 0x80) != 0; })) {
            out.append(word).push_back(' ');
        }
        pos = end + 1;
    }
    return out;
}

bool same_language(std::string_view a, std::string_view b) {
    auto base = [](std::string_view c) {
        c = c.substr(0, c.find('-'));
        return c == "iw" ? std::string_view("he") : c;
    };
    return !a.empty() && base(a) == base(b);
}

// How well one reading fits: in [-6, 1] from its characters beyond ASCII (letters of the
// language count for it, foreign letters and symbols twice against it, controls three times),
// less a share for letters whose case flips inside a word, which a wrong Cyrillic or Latin
// code page makes, and one for words a Greek or Hebrew reading misspells.
double letter_fit(const std::string &text, std::string_view language, double *share = nullptr) {
    uint32_t script_letter = 0;  // the first letter beyond ASCII, for a language the table lacks
    size_t letters = 0, foreign = 0, controls = 0, flips = 0, ascii_letters = 0;
    bool previous_lower = false;  // the character before was a lower-case letter
    bool previous_ascii = true;
    const LetterFit fit(language);
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = next_code_point(text, i);
        const bool ascii = cp < 0x80;
        const bool letter = ascii ? (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') : script_of(cp) != 0;
        const bool upper = ascii ? cp >= 'A' && cp <= 'Z' : lower_case(cp) != cp;
        // Only a flip beside a letter beyond ASCII counts: "McDonald" reads the same in every
        // code page.
        if (letter && upper && previous_lower && !(ascii && previous_ascii)) ++flips;
        previous_lower = letter && !upper;
        previous_ascii = ascii;
        ascii_letters += ascii && letter ? 1 : 0;
        if (cp < 0x80) continue;
        if (script_letter == 0 && script_of(cp) != 0) script_letter = cp;
        switch (fit.of(cp, script_letter)) {
        case CharFit::letter: ++letters; break;
        case CharFit::punctuation: break;
        case CharFit::foreign: ++foreign; break;
        case CharFit::control: ++controls; break;
        }
    }
    if (share != nullptr) {
        *share = letters + ascii_letters == 0 ? 0 : static_cast<double>(letters) / static_cast<double>(letters + ascii_letters);
    }
    const size_t counted = letters + foreign + controls;
    if (counted == 0) return 0;
    const double n = static_cast<double>(counted);
    return (static_cast<double>(letters) - 2.0 * static_cast<double>(foreign) - 3.0 * static_cast<double>(controls)) / n -
           std::min(1.0, 4.0 * static_cast<double>(flips) / n) - spelling_faults(text, language);
}

// A reading's score, in the order the weights matter: how its letters fit the language
// (letter_fit, in [-6, 1]), a verdict the detector trusts, the language the file names, bad
// sequences against it, and to break near ties uchardet's answer and then the candidates'
// order.
constexpr double kTrustedVerdict = 1.0;
constexpr double kNamedLanguage = 0.5;
constexpr double kUchardetAnswer = 0.05;
constexpr double kReplacementWeight = 3.0;  // for as many replacements as half the sample's bytes
constexpr double kOrderStep = 0.001;
// Letters that fit a language this well confirm it: more than half of them count for it.
constexpr double kFittingLetters = 0.5;
// A language of another script than Latin is trusted only when it writes at least this share
// of the letters, not a few characters among English words.
constexpr double kScriptShare = 0.5;
// Greek and Hebrew spellings are trusted with fewer faults than this share of words.
constexpr double kSpellingFaults = 0.2;

// How much the specificity of a one-language reading counts on a text too short for the
// detector, against a fit of at most 1.
constexpr double kSpecificity = 1.0;
// A letter list's capitals beside their own small letters, which only the right cased script
// makes, against a fit of at most 1.
constexpr double kCasePairs = 0.5;

// The detector has words to judge when the sample holds this many words beyond ASCII, or this
// many bytes beyond ASCII (a script written without spaces); below both (letter lists, names,
// one-word cues, a line of a few words) its verdict on a short reading means little: any
// Greek letters are Greek to it.
constexpr size_t kWordsForDetector = 6;
constexpr size_t kWordBytes = 3;
constexpr size_t kBytesForDetector = 64;

struct Reading {
    const char *encoding = nullptr;
    bool uchardet = false;  // uchardet's answer
    size_t order = 0;       // its place among the candidates (uchardet's other answers after them)
    std::string text;
    size_t replaced = 0;
    bool judged = false;  // few enough replacements, and no earlier reading gave the same text
    LanguageVerdict verdict;
    double fit_detected = 0;  // letter_fit against the detected language
    double fit_named = 0;     // and against the language named for the file
    double share = 0;         // the detected language's letters among all letters, ASCII ones too
    double score = 0;
    bool confirmed = false;  // the detector trusts its verdict, or it is the named language, and the letters fit
    // Judged by the letters alone, when the detector has too few words:
    bool clean = false;  // is_clean_reading
    LetterSpreadOf spread;
    std::string_view letters_of;  // for one_language: the language that explains its letters best
    double specificity = 0;       // how seldom the code page reads bytes as that language's letters
};

std::string folded_name(std::string_view name) {
    std::string out;
    for (unsigned char c : name) {
        if (c != '-' && c != '_') out += static_cast<char>(std::toupper(c));
    }
    return out;
}

}  // namespace

void set_language_hooks(const LanguageHooks &hooks) { g_hooks = hooks; }

std::string language_of_tag(const std::string &tag) {
    return g_hooks.code_of_tag != nullptr ? g_hooks.code_of_tag(tag) : "";
}

std::string language_of_file_name(const std::string &path) {
    const std::string name = std::filesystem::path(path).filename().string();
    // The parts between the first dot and the extension, last first: "movie.2019.he.srt".
    size_t end = name.rfind('.');
    while (end != std::string::npos && end > 0) {
        const size_t dot = name.rfind('.', end - 1);
        if (dot == std::string::npos) break;
        const std::string part = name.substr(dot + 1, end - dot - 1);
        const std::string primary = part.substr(0, part.find_first_of("-_"));
        if (primary.size() >= 2 && primary.size() <= 3 &&
            std::all_of(primary.begin(), primary.end(), [](unsigned char c) { return std::isalpha(c) != 0; })) {
            const std::string code = language_of_tag(part);
            if (!code.empty() && knows_language(code)) return code;
        }
        end = dot;
    }
    return "";
}

namespace {

// How many words beyond ASCII the sample has for the detector to judge: words of three bytes
// or more, since the pairs of a letter list ("Жж Зз") tell it nothing; and whether they are
// enough for its verdict to decide, or a script written without spaces gives it as much.
struct WordCount {
    size_t words = 0;
    bool enough = false;
};
WordCount count_words(std::string_view sample) {
    size_t words = 0, bytes = 0;
    size_t length = 0;  // bytes of the word being read
    bool beyond = false;  // it has one beyond ASCII
    auto end_word = [&]() {
        words += beyond && length >= kWordBytes ? 1 : 0;
        length = 0;
        beyond = false;
    };
    for (unsigned char c : sample) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            end_word();
            continue;
        }
        ++length;
        if (c >= 0x80) {
            ++bytes;
            beyond = true;
        }
    }
    end_word();
    return {words, words >= kWordsForDetector || bytes >= kBytesForDetector};
}

// One guess: every candidate converted, judged and scored, then the best chosen.
class Ranking {
public:
    Ranking(std::string_view bytes, const std::string &language) : sample_(sample_of(bytes)), language_(language) {}

    EncodingGuess best() {
        if (mostly_utf8(sample_)) return {"UTF-8", false};
        words_ = count_words(sample_);
        list_candidates(words_.enough);
        convert();
        detect();
        if (!words_.enough) return best_without_words();
        const Reading *best = score();
        if (best != nullptr && best->confirmed) return {best->encoding, false};
        // Words the detector confirms in no reading are judged by their letters, as a few are.
        return best_without_words();
    }

private:
    // uchardet's answer first, when iconv knows it, then the other candidates.
    void list_candidates(bool words) {
        uchardet_answer_ = guess_encoding(sample_);
        const std::string folded = folded_name(uchardet_answer_);
        if (folded == "ASCII" || folded == "UTF8" || !iconv_knows(uchardet_answer_)) uchardet_answer_.clear();
        if (!uchardet_answer_.empty()) {
            readings_.push_back(Reading{});
            readings_.back().encoding = uchardet_answer_.c_str();
            readings_.back().uchardet = true;
            readings_.back().order = kCandidateCount + 1;
        }
        auto add = [&](const char *c, size_t order) {
            if (folded_name(c) == folded) {
                readings_.front().order = order;
                return;
            }
            readings_.push_back(Reading{});
            readings_.back().encoding = c;
            readings_.back().order = order;
        };
        for (size_t i = 0; i < kCandidateCount; ++i) add(kCandidates[i], i);
        if (!words) add(kShortTextCandidate, kCandidateCount);
    }

    // Each reading of the sample. One with many more replacements than the best one is not
    // that text's encoding, nor is one that repeats the text of a reading before it.
    void convert() {
        size_t fewest = static_cast<size_t>(-1);
        for (Reading &r : readings_) {
            if (!convert_to_utf8(sample_, r.encoding, r.text, r.replaced)) r.replaced = static_cast<size_t>(-1);
            fewest = std::min(fewest, r.replaced);
        }
        const size_t allowed = fewest + std::max<size_t>(1, sample_.size() / 200);
        for (size_t i = 0; i < readings_.size(); ++i) {
            Reading &r = readings_[i];
            if (r.replaced > allowed) continue;
            r.judged = true;
            for (size_t k = 0; k < i && r.judged; ++k) {
                if (readings_[k].judged && readings_[k].text == r.text) {
                    r.judged = false;  // the reading before stands, in the earlier place of the two
                    readings_[k].order = std::min(readings_[k].order, r.order);
                }
            }
        }
    }

    // The detector's verdict on each reading and how its letters fit the detected language and
    // the named one.
    void detect() {
        for (Reading &r : readings_) {
            if (!r.judged) continue;
            if (g_hooks.judge != nullptr) {
                // The words beyond ASCII first; when the detector does not trust what it makes
                // of them alone (a few accented words), the reading as a whole. A verdict it
                // does not trust names no language: the letters are then weighed by their
                // script alone.
                r.verdict = g_hooks.judge(words_beyond_ascii(r.text));
                if (!r.verdict.reliable) r.verdict = g_hooks.judge(judged_part(r.text));
                if (!r.verdict.reliable) r.verdict = LanguageVerdict{};
            }
            const std::string_view code = r.verdict.code != nullptr ? r.verdict.code : "";
            r.fit_detected = letter_fit(r.text, code, &r.share);
            if (!language_.empty()) r.fit_named = letter_fit(r.text, language_);
        }
        // Letters are weighed against the language the file or its container names: on a
        // short text the detector may trust a wrong reading (Hebrew read as Greek makes Greek
        // words), but the name says which letters to expect. A name that no reading fits is a
        // wrong one, and the detected language decides instead.
        for (const Reading &r : readings_) {
            use_name_ = use_name_ || (r.judged && !language_.empty() && r.fit_named > kFittingLetters);
        }
    }

    // For a reading whose letters are all of one language: which language's letters a wrong
    // code page would least often make by chance, and how seldom. A single-byte code page that
    // reads k of the 128 bytes above 0x7F as that language's letters makes one by chance k
    // times in 128: windows-1251 reads nearly every byte as a Russian letter, windows-1255 a
    // fifth of them as Hebrew ones, so a clean Hebrew reading says more than a clean Russian
    // one. A multi-byte code page is weighed the same way over the pairs of such bytes, per
    // byte: EUC-KR reads fewer pairs as Hangul than EUC-JP reads as kanji.
    void weigh_letters(Reading &r) const {
        if (r.spread.spread != LetterSpread::one_language) return;
        r.letters_of = r.spread.languages.front();
        const bool single = count_code_points(r.text) == sample_.size();  // one character a byte
        std::string probe;  // every byte above 0x7F, or pair of them, each followed by a space
        for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
            for (unsigned trail = 0x80; trail <= (single ? 0x80u : 0xFFu); ++trail) {
                probe.push_back(static_cast<char>(lead));
                if (!single) probe.push_back(static_cast<char>(trail));
                probe.push_back(' ');
            }
        }
        std::string reading;
        size_t replaced = 0;
        if (!convert_to_utf8(probe, r.encoding, reading, replaced)) return;
        const double combinations = single ? 128.0 : 128.0 * 128.0;
        const double bits_per_character = single ? 7.0 : 14.0;
        std::vector<std::string_view> written;  // the languages the code page writes
        for (std::string_view language : r.spread.languages) {
            size_t letters = 0;
            size_t in_chunk = 0;  // code points since the last space
            bool letter = false;  // the chunk's one code point is a letter of the language
            std::vector<uint32_t> small;  // the distinct small letters among them
            for (size_t i = 0; i < reading.size();) {
                const uint32_t cp = next_code_point(reading, i);
                if (cp == ' ') {
                    letters += in_chunk == 1 && letter ? 1 : 0;
                    in_chunk = 0;
                    continue;
                }
                ++in_chunk;
                letter = is_letter_of(cp, language);
                const uint32_t lower = lower_case(cp);
                if (letter && std::find(small.begin(), small.end(), lower) == small.end()) small.push_back(lower);
            }
            // A single-byte code page that cannot write a Latin language's letters (all but one
            // in ten) is not that language's code page: windows-1250 is no Vietnamese one,
            // ISO-8859-2 no Estonian one, windows-1256 no German one.
            const size_t alphabet = single ? alphabet_size(language) : 0;
            if (small.size() + alphabet / 10 < alphabet) continue;
            written.push_back(language);
            const double specificity =
                std::log2(combinations / static_cast<double>(std::max<size_t>(1, letters))) / bits_per_character;
            if (specificity > r.specificity) {
                r.specificity = specificity;
                r.letters_of = language;
            }
        }
        if (written.empty()) {
            r.spread = {LetterSpread::one_script, {}};  // letters of one script, in no code page of theirs
            r.letters_of = {};
        } else {
            r.spread.languages = std::move(written);
            if (r.specificity == 0) r.letters_of = r.spread.languages.front();
        }
    }

    static size_t count_code_points(std::string_view text) {
        size_t n = 0;
        for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
        return n;
    }

    // A trusted verdict counts. For a language that is the only one of its script the detector
    // trusts any reading in that script, so there the spelling must agree too; and a language
    // of another script than Latin must write most of the letters, not a few characters among
    // English words (a Hebrew word read as two Chinese characters).
    static bool trusted(const Reading &r) {
        return r.verdict.reliable &&
               (!script_of_its_own(r.verdict.code) || spelling_faults(r.text, r.verdict.code) < kSpellingFaults) &&
               (written_in_latin(r.verdict.code) || r.share >= kScriptShare);
    }

    double fit_of(const Reading &r) const { return use_name_ ? r.fit_named : r.fit_detected; }

    double tie_breaks(const Reading &r, size_t index) const {
        return (r.uchardet ? kUchardetAnswer : 0.0) -
               kReplacementWeight * static_cast<double>(r.replaced) /
                   static_cast<double>(std::max<size_t>(1, sample_.size() / 2)) -
               kOrderStep * static_cast<double>(index);
    }

    const Reading *score() {
        const Reading *best = nullptr;
        for (size_t i = 0; i < readings_.size(); ++i) {
            Reading &r = readings_[i];
            if (!r.judged) continue;
            const bool named = use_name_ && r.verdict.code != nullptr && same_language(r.verdict.code, language_);
            const double fit = fit_of(r);
            r.score = fit + (trusted(r) ? kTrustedVerdict : 0.0) + (named ? kNamedLanguage : 0.0) + tie_breaks(r, i);
            r.confirmed = (r.verdict.reliable || use_name_) && fit > kFittingLetters;
            if (best == nullptr || r.score > best->score) best = &r;
        }
        return best;
    }

    // Too few words for the detector (letter lists, names, one-word cues, a line of a few
    // words), or none it confirms: a clean reading beats one with bad sequences, controls or
    // symbols among its letters; then letters of one language's alphabet beat letters of one
    // script, which beat a mix of scripts. Among equals the score: the letters' fit to the
    // named language or to the one whose alphabet they are (its spelling included: Hebrew
    // read as Greek misspells it), less words that no spelling of the script has, more for a
    // letter list's case pairs, for the code page's specificity and for a verdict the
    // detector trusts on a few words of a language that shares its script.
    EncodingGuess best_without_words() {
        const Reading *best = nullptr;
        auto rank = [](const Reading &r) { return (r.clean ? 8 : 0) + static_cast<int>(r.spread.spread); };
        for (Reading &r : readings_) {
            if (!r.judged) continue;
            r.clean = is_clean_reading(r.text);
            r.spread = letter_spread(r.text);
            weigh_letters(r);
            // A verdict the detector trusts on a few words still counts when it names a language
            // that shares its script with others and the letters agree: it knows the words of
            // "Kde je můj klíč?". For another script its verdict on a few letters says no more
            // than their script does (any Greek letters are Greek to it, any kanji Japanese).
            const bool trusted = words_.words > 0 && r.verdict.reliable && shares_its_script(r.verdict.code) &&
                                 letter_fit(r.text, r.verdict.code) > kFittingLetters;
            if (trusted) r.letters_of = r.verdict.code;
            const double fit = use_name_ ? r.fit_named : letter_fit(r.text, r.letters_of);
            const bool named = use_name_ && same_language(r.letters_of, language_);
            // uchardet's answer breaks a near tie, as the candidates' order does; its place at
            // the head of the list is no sign of more.
            r.score = fit - case_faults(r.text) - impossible_words(r.text) - bare_latin_words(r.text) +
                      kCasePairs * case_pairs(r.text) +
                      kSpecificity * r.specificity + (trusted ? kTrustedVerdict : 0.0) +
                      (named ? kNamedLanguage : 0.0) + (r.uchardet ? kUchardetAnswer : 0.0) -
                      kOrderStep * static_cast<double>(r.order);
            if (best == nullptr || rank(r) > rank(*best) || (rank(r) == rank(*best) && r.score > best->score)) best = &r;
        }
        if (best != nullptr && best->clean && best->spread.spread >= LetterSpread::one_script) return {best->encoding, false};
        return fall_back(score());
    }

    // Nothing confirmed: uchardet's answer, unless its reading is broken, with control
    // characters or bad sequences where the best reading has letters ("Łódź" in windows-1250
    // read as ISO-8859-2); without an answer, windows-1252 as a last resort.
    EncodingGuess fall_back(const Reading *best) const {
        if (uchardet_answer_.empty()) return {"WINDOWS-1252", true};
        const auto u = std::find_if(readings_.begin(), readings_.end(), [](const Reading &r) { return r.uchardet; });
        const double fit = best == nullptr ? 0 : fit_of(*best);
        const bool broken = !u->judged || fit_of(*u) < 0;
        if (best != nullptr && fit > kFittingLetters && broken) return {best->encoding, false};
        return {uchardet_answer_, false};
    }

    const std::string sample_;
    const std::string &language_;
    std::string uchardet_answer_;  // "" when it has none that iconv knows
    std::vector<Reading> readings_;
    bool use_name_ = false;
    WordCount words_;
};

}  // namespace

EncodingGuess rank_encodings(std::string_view bytes, const std::string &language) {
    return Ranking(bytes, language).best();
}

}  // namespace tool
