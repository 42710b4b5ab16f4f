/*
 * Turns the English language names the menu is given into the UI language, and measures how many
 * terminal columns a text takes. A lookup runs backwards through ICU: it finds the locale whose
 * English name equals the given one, then asks the display names built by the constructor for that
 * locale's localised name. Each answer, a miss included, goes into the cache, which also owns the
 * text that callers get pointers to.
 */
#include "host/translator.h"

#include <cstring>
#include <stdexcept>

#include <unicode/locdspnm.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tool {
namespace {

bool is_iso_language(const std::string &code) {
    for (const char *const *p = uloc_getISOLanguages(); *p != nullptr; ++p) {
        if (code == *p) return true;
    }
    return false;
}

std::string english_display_name(const char *locale_id) {
    UChar buf[256];
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = uloc_getDisplayName(locale_id, "en", buf, 256, &status);
    // A result of exactly 256 units fills the buffer without a terminator, which ICU reports as a
    // warning rather than a failure, hence the second test.
    if (U_FAILURE(status) || n >= 256) return {};
    std::string out;
    icu::UnicodeString(buf, n).toUTF8String(out);
    return out;
}

// The ICU locale whose English name is `name`: first the plain languages ("German" is "de"),
// then every locale ICU has data for ("Chinese (Simplified)" is "zh_Hans"). "" when none.
std::string locale_for_english_name(const std::string &name) {
    for (const char *const *p = uloc_getISOLanguages(); *p != nullptr; ++p) {
        if (english_display_name(*p) == name) return *p;
    }
    for (int32_t i = 0, n = uloc_countAvailable(); i < n; ++i) {
        const char *id = uloc_getAvailable(i);
        if (english_display_name(id) == name) return id;
    }
    return {};
}

}  // namespace

Translator::Translator(const std::string &ui_lang) {
    icu::Locale ui(ui_lang.c_str());
    // ICU builds a Locale from well-formed codes it has no language for, so isBogus() alone would
    // let them through.
    if (ui.isBogus() || !is_iso_language(ui.getLanguage())) {
        throw std::invalid_argument("unknown UI language '" + ui_lang + "'");
    }
    // Menus get the capitalisation the language uses for UI lists ("Anglais", not "anglais").
    UDisplayContext contexts[] = {UDISPCTX_CAPITALIZATION_FOR_UI_LIST_OR_MENU};
    names_.reset(icu::LocaleDisplayNames::createInstance(ui, contexts, 1));
    if (!names_) throw std::invalid_argument("no display names for '" + ui_lang + "'");
}

// Defined here because the header only forward-declares LocaleDisplayNames, and unique_ptr needs
// the complete type to delete it.
Translator::~Translator() = default;

const char *Translator::translate(void *ctx, const char *english_name) {
    return static_cast<Translator *>(ctx)->lookup(english_name);
}

const char *Translator::lookup(const std::string &english_name) {
    auto it = cache_.find(english_name);
    if (it == cache_.end()) {
        std::string translated;
        std::string id = locale_for_english_name(english_name);
        if (!id.empty()) {
            icu::UnicodeString name;
            names_->localeDisplayName(id.c_str(), name);
            name.toUTF8String(translated);
        }
        // An empty string records a miss, so an unknown name costs the scan over ICU's locales
        // only once. Map nodes stay put when others are inserted, which keeps earlier pointers
        // good.
        it = cache_.emplace(english_name, translated).first;
    }
    return it->second.empty() ? nullptr : it->second.c_str();
}

size_t display_width(const std::string &text) {
    const auto *s = reinterpret_cast<const uint8_t *>(text.data());
    int32_t len = static_cast<int32_t>(text.size());
    size_t width = 0;
    for (int32_t i = 0; i < len;) {
        UChar32 c;
        U8_NEXT(s, i, len, c);
        // U8_NEXT yields a negative value for an ill-formed sequence, so this one signed
        // comparison covers it too.
        if (c < 0x20) continue;  // control bytes and invalid sequences take no column
        int8_t type = u_charType(c);
        if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR) continue;
        int ea = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
        width += (ea == U_EA_WIDE || ea == U_EA_FULLWIDTH) ? 2 : 1;
    }
    return width;
}

}  // namespace tool
