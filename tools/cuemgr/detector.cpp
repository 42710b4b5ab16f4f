#include "detector.h"

#include <cstdio>  // CLD2's header uses FILE without including it
#include <cld2/public/compact_lang_det.h>
#include <cstring>
#include <limits>

namespace tool {

const char *detect_language(void *ctx, const char *text) {
    const auto *context = static_cast<const DetectorContext *>(ctx);
    if (context != nullptr && !context->tag.empty()) return context->tag.c_str();
    size_t len = std::strlen(text);
    if (len == 0 || len > static_cast<size_t>(std::numeric_limits<int>::max())) return nullptr;
    CLD2::Language top3[3];
    int percent3[3];
    int text_bytes = 0;
    bool reliable = false;
    CLD2::Language lang = CLD2::ExtDetectLanguageSummary(text, static_cast<int>(len), true, top3,
                                                         percent3, &text_bytes, &reliable);
    if (lang == CLD2::UNKNOWN_LANGUAGE || !reliable) return nullptr;
    // LanguageCode returns a constant string of CLD2's table, valid for the whole run.
    return CLD2::LanguageCode(lang);
}

}  // namespace tool
