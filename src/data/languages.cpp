// The language table: short code (may be absent), three-letter code and English name, walked
// in order so that the first matching row wins ("chi" gives "Chinese", not a script variant).
#include <array>
#include <cstddef>

#include "data/tables.h"

namespace cuemgr {
namespace {

struct LangRow {
    const char *short_code;
    const char *long_code;
    const char *name;
};

// 39 rows followed by the terminating row of three nulls.
constexpr std::array<LangRow, 40> ISO_LANGS = {{
    {"en", "eng", "English"},
    {"zh", "chi", "Chinese"},
    {"zh", "zho", "Chinese"},
    {"chs", "chi", "Chinese (Simplified)"},
    {"cht", "chi", "Chinese (Traditional)"},
    {"ja", "jpn", "Japanese"},
    {"ko", "kor", "Korean"},
    {"fr", "fre", "French"},
    {"fr", "fra", "French"},
    {"de", "ger", "German"},
    {"de", "deu", "German"},
    {"es", "spa", "Spanish"},
    {"pt", "por", "Portuguese"},
    {"ru", "rus", "Russian"},
    {"it", "ita", "Italian"},
    {"ar", "ara", "Arabic"},
    {"nl", "dut", "Dutch"},
    {"nl", "nld", "Dutch"},
    {"sv", "swe", "Swedish"},
    {"no", "nor", "Norwegian"},
    {"da", "dan", "Danish"},
    {"fi", "fin", "Finnish"},
    {"pl", "pol", "Polish"},
    {"tr", "tur", "Turkish"},
    {"th", "tha", "Thai"},
    {"vi", "vie", "Vietnamese"},
    {"hi", "hin", "Hindi"},
    {"he", "heb", "Hebrew"},
    {"cs", "cze", "Czech"},
    {"cs", "ces", "Czech"},
    {"hu", "hun", "Hungarian"},
    {"ro", "rum", "Romanian"},
    {"ro", "ron", "Romanian"},
    {"uk", "ukr", "Ukrainian"},
    {"el", "gre", "Greek"},
    {"el", "ell", "Greek"},
    {"id", "ind", "Indonesian"},
    {"ms", "may", "Malay"},
    {"ms", "msa", "Malay"},
    {nullptr, nullptr, nullptr},
}};
constexpr size_t kLangRows = 39;
static_assert(ISO_LANGS.size() == kLangRows + 1);
static_assert(ISO_LANGS[kLangRows].long_code == nullptr);

// Whether `a` and `b` are equal when ASCII letters are taken as lowercase. The folding is done
// here rather than by strcasecmp, whose case table follows the process locale: under a Turkish
// locale "I" is not the capital of "i", and "HIN" or "ITA" would match no row.
bool equal_ascii_fold(const char *a, const char *b) noexcept {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + ('a' - 'A'));
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + ('a' - 'A'));
        if (x != y) return false;
        if (x == '\0') return true;
    }
}

}  // namespace

const char *cuemgr_data_lang_name(const char *code) noexcept {
    if (code == nullptr || code[0] == '\0') return nullptr;
    for (size_t i = 0; i < kLangRows; ++i) {
        const LangRow &row = ISO_LANGS[i];
        if ((row.short_code != nullptr && equal_ascii_fold(row.short_code, code)) ||
            equal_ascii_fold(row.long_code, code)) {
            return row.name;
        }
    }
    return nullptr;
}

}  // namespace cuemgr
