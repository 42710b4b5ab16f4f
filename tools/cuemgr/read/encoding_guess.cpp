// Ranking the code pages a text that is not UTF-8 may be in, by the detector's verdict on each
// reading and how its letters fit that language.
#include "read/encoding_guess.h"

#include <algorithm>
#include <cctype>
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

struct Reading {
    const char *encoding = nullptr;
    std::string text;
    size_t replaced = 0;
    bool judged = false;  // few enough replacements, and no earlier reading gave the same text
    LanguageVerdict verdict;
    double fit_detected = 0;  // letter_fit against the detected language
    double fit_named = 0;     // and against the language named for the file
    double share = 0;         // the detected language's letters among all letters, ASCII ones too
    double score = 0;
    bool confirmed = false;  // the detector trusts its verdict, or it is the named language, and the letters fit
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

EncodingGuess rank_encodings(std::string_view bytes, const std::string &language) {
    const std::string sample = sample_of(bytes);
    if (mostly_utf8(sample)) return {"UTF-8", false};
    std::string uchardet_answer = guess_encoding(sample);
    const std::string uchardet_folded = folded_name(uchardet_answer);
    if (uchardet_folded == "ASCII" || uchardet_folded == "UTF8" || !iconv_knows(uchardet_answer)) {
        uchardet_answer.clear();
    }

    std::vector<Reading> readings;
    auto add = [&readings](const char *encoding) {
        Reading r;
        r.encoding = encoding;
        readings.push_back(std::move(r));
    };
    if (!uchardet_answer.empty()) add(uchardet_answer.c_str());
    for (const char *c : kCandidates) {
        if (folded_name(c) != folded_name(uchardet_answer)) add(c);
    }
    size_t fewest = static_cast<size_t>(-1);
    for (Reading &r : readings) {
        if (!convert_to_utf8(sample, r.encoding, r.text, r.replaced)) r.replaced = static_cast<size_t>(-1);
        fewest = std::min(fewest, r.replaced);
    }
    // A reading with many more replacements than the best one is not that text's encoding.
    const size_t allowed = fewest + std::max<size_t>(1, sample.size() / 200);
    for (size_t i = 0; i < readings.size(); ++i) {
        Reading &r = readings[i];
        if (r.replaced > allowed) continue;
        bool repeated = false;  // the same text as a reading ranked before it: that one stands
        for (size_t k = 0; k < i && !repeated; ++k) repeated = readings[k].judged && readings[k].text == r.text;
        if (repeated) continue;
        r.judged = true;
        if (g_hooks.judge != nullptr) {
            // The words beyond ASCII first; when the detector does not trust what it makes of
            // them alone (a few accented words), the reading as a whole. A verdict it does not
            // trust names no language: the letters are then weighed by their script alone.
            r.verdict = g_hooks.judge(words_beyond_ascii(r.text));
            if (!r.verdict.reliable) r.verdict = g_hooks.judge(judged_part(r.text));
            if (!r.verdict.reliable) r.verdict = LanguageVerdict{};
        }
        const std::string_view code = r.verdict.code != nullptr ? r.verdict.code : "";
        r.fit_detected = letter_fit(r.text, code, &r.share);
        if (!language.empty()) r.fit_named = letter_fit(r.text, language);
    }
    // Letters are weighed against the language the file or its container names: on a short
    // text the detector may trust a wrong reading (Hebrew read as Greek makes Greek words), but
    // the name says which letters to expect. A name that no reading fits is a wrong one, and
    // the detected language decides instead.
    bool use_name = false;
    for (const Reading &r : readings) use_name = use_name || (r.judged && !language.empty() && r.fit_named > 0.5);
    const Reading *best = nullptr;
    for (size_t i = 0; i < readings.size(); ++i) {
        Reading &r = readings[i];
        if (!r.judged) continue;
        const bool named = use_name && r.verdict.code != nullptr && same_language(r.verdict.code, language);
        const double fit = use_name ? r.fit_named : r.fit_detected;
        // A trusted verdict counts. For a language that is the only one of its script the
        // detector trusts any reading in that script, so there the spelling must agree too; and
        // a language of another script than Latin must write most of the letters, not a few
        // characters among English words (a Hebrew word read as two Chinese characters).
        const bool trusted = r.verdict.reliable &&
                             (!script_of_its_own(r.verdict.code) || spelling_faults(r.text, r.verdict.code) < 0.2) &&
                             (written_in_latin(r.verdict.code) || r.share >= 0.5);
        r.score = fit + (trusted ? 1.0 : 0.0) + (named ? 0.5 : 0.0) +
                  (r.encoding == uchardet_answer.c_str() ? 0.05 : 0.0) -
                  3.0 * static_cast<double>(r.replaced) / static_cast<double>(std::max<size_t>(1, sample.size() / 2)) -
                  0.001 * static_cast<double>(i);
        r.confirmed = (r.verdict.reliable || use_name) && fit > 0.5;
        if (best == nullptr || r.score > best->score) best = &r;
    }
    if (best != nullptr && (best->confirmed || best->encoding == uchardet_answer.c_str())) return {best->encoding, false};
    // Nothing confirmed (a text too short for the detector): uchardet's answer, unless its
    // reading is broken, with control characters or bad sequences where the best reading has
    // letters ("Łódź" in windows-1250 read as ISO-8859-2).
    if (!uchardet_answer.empty()) {
        const Reading &u = readings.front();
        const double fit = best == nullptr ? 0 : use_name ? best->fit_named : best->fit_detected;
        const bool broken = !u.judged || (use_name ? u.fit_named : u.fit_detected) < 0;
        if (best != nullptr && fit > 0.5 && broken) return {best->encoding, false};
        return {uchardet_answer, false};
    }
    return {"WINDOWS-1252", true};
}

}  // namespace tool
