// Localised language names for the menu, from ICU's display names.
#pragma once
#include <map>
#include <memory>
#include <string>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class LocaleDisplayNames;
U_NAMESPACE_END

namespace tool {

class Translator {
public:
    // `ui_lang` is a language code such as "de" or "zh"; throws std::invalid_argument when ICU
    // does not know it as a language.
    explicit Translator(const std::string &ui_lang);
    ~Translator();

    // A cuemgr_translate_fn over a Translator passed as the context: the name in the UI
    // language for one of the library's English names, or null to keep the English one.
    static const char *translate(void *ctx, const char *english_name);

private:
    const char *lookup(const std::string &english_name);

    std::unique_ptr<icu::LocaleDisplayNames> names_;
    // Answers live here for the whole run, so the pointers handed out stay valid across the
    // two calls of one display name.
    std::map<std::string, std::string> cache_;
};

// The number of terminal columns a UTF-8 text takes (wide East Asian characters count two).
size_t display_width(const std::string &text);

}  // namespace tool
