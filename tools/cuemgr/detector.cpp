/*
 * Finds the language code of a text and can work out many of them ahead on several threads.
 * detect_language answers from its context first, by the tag and then by the map that detect_ahead
 * filled, and asks CLD2 only for what is left. The map is filled after the threads have been
 * joined, so they never touch it.
 */
#include "detector.h"

#include <cstdio>  // CLD2's header uses FILE without including it
#include <cld2/public/compact_lang_det.h>
#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

namespace tool {
namespace {

// Below this many texts the threads cost more than they save.
constexpr size_t kAheadMinimum = 4096;
constexpr unsigned kMaxThreads = 8;

}  // namespace

const char *cld2_language(std::string_view text) {
    // CLD2 takes the length as an int, so a longer text gets no answer instead of a wrapped
    // length.
    if (text.empty() || text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return nullptr;
    CLD2::Language top3[3];
    int percent3[3];
    int text_bytes = 0;
    bool reliable = false;
    CLD2::Language lang = CLD2::ExtDetectLanguageSummary(text.data(), static_cast<int>(text.size()), true, top3,
                                                         percent3, &text_bytes, &reliable);
    if (lang == CLD2::UNKNOWN_LANGUAGE || !reliable) return nullptr;
    // LanguageCode returns a constant string of CLD2's table, valid for the whole run.
    return CLD2::LanguageCode(lang);
}

const char *detect_language(void *ctx, const char *text) {
    const auto *context = static_cast<const DetectorContext *>(ctx);
    const std::string_view t(text);
    if (context != nullptr) {
        if (!context->tag.empty()) return context->tag.c_str();
        // A null stored here counts as an answer, so CLD2 is not asked again.
        if (auto it = context->ahead.find(t); it != context->ahead.end()) return it->second;
    }
    return cld2_language(t);
}

void detect_ahead(DetectorContext &ctx, const std::vector<std::string_view> &texts) {
    ctx.ahead.clear();
    const unsigned threads = std::min(kMaxThreads, std::max(1u, std::thread::hardware_concurrency()));
    if (texts.size() < kAheadMinimum || threads < 2) return;
    std::vector<const char *> answers(texts.size());
    std::vector<std::thread> pool;
    // Rounded up so that no text is left over: 4097 texts on 8 threads give shares of 513, and the
    // last thread takes 506.
    const size_t share = (texts.size() + threads - 1) / threads;
    for (unsigned k = 0; k < threads; ++k) {
        const size_t begin = k * share, end = std::min(texts.size(), begin + share);
        if (begin >= end) break;
        // begin and end are copied because they end with each turn of the loop. The threads share
        // answers without a lock, as each writes only its own range.
        pool.emplace_back([&, begin, end] {
            for (size_t i = begin; i < end; ++i) answers[i] = cld2_language(texts[i]);
        });
    }
    for (std::thread &t : pool) t.join();
    ctx.ahead.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) ctx.ahead.emplace(texts[i], answers[i]);
}

}  // namespace tool
