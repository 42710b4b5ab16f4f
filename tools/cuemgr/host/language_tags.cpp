#include "host/language_tags.h"

#include <array>
#include <cctype>
#include <string_view>

namespace tool {
namespace {

struct TagRow {
    const char *tag;   // ISO 639-2, bibliographic and terminological forms
    const char *code;  // the two-letter code the library's language table names
};

// Every language of the library's table, under both of its ISO 639-2 forms where they differ.
constexpr std::array<TagRow, 37> kTags = {{
    {"eng", "en"}, {"chi", "zh"}, {"zho", "zh"}, {"jpn", "ja"}, {"kor", "ko"}, {"fre", "fr"},
    {"fra", "fr"}, {"ger", "de"}, {"deu", "de"}, {"spa", "es"}, {"por", "pt"}, {"rus", "ru"},
    {"ita", "it"}, {"ara", "ar"}, {"dut", "nl"}, {"nld", "nl"}, {"swe", "sv"}, {"nor", "no"},
    {"dan", "da"}, {"fin", "fi"}, {"pol", "pl"}, {"tur", "tr"}, {"tha", "th"}, {"vie", "vi"},
    {"hin", "hi"}, {"heb", "he"}, {"cze", "cs"}, {"ces", "cs"}, {"hun", "hu"}, {"rum", "ro"},
    {"ron", "ro"}, {"ukr", "uk"}, {"gre", "el"}, {"ell", "el"}, {"ind", "id"}, {"may", "ms"},
    {"msa", "ms"},
}};

}  // namespace

std::string language_from_tag(const std::string &tag) {
    std::string t;
    for (unsigned char c : tag) {
        // A language tag is ASCII letters, digits and separators; anything else names none.
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && c != '-' && c != '_') return "";
        t += static_cast<char>(std::tolower(c));
    }
    // BCP 47 "en-US", "zh-Hans": the primary language subtag.
    t = t.substr(0, t.find_first_of("-_"));
    if (t.empty() || t == "und" || t == "mul" || t == "mis" || t == "zxx") return "";
    for (const TagRow &row : kTags) {
        if (t == row.tag || t == row.code) return row.code;
    }
    return t;
}

}  // namespace tool
