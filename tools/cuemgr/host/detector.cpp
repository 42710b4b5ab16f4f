#include "host/detector.h"

#include <cstdio>  // CLD2's header uses FILE without including it
#include <cld2/public/compact_lang_det.h>
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <unordered_map>

namespace tool {
namespace {

// Below this many texts the threads cost more than they save.
constexpr size_t kAheadMinimum = 4096;
// Workers at most, besides the caller.
constexpr unsigned kMaxWorkers = 15;
// Texts a thread takes at a time: enough that taking them costs nothing next to CLD2, few
// enough that the threads finish together.
constexpr size_t kBatch = 256;
// The longest text whose answer a thread remembers. Short replies ("Yes.", "What?") are what
// dialogue repeats; a full sentence seldom comes twice, and remembering every one would cost
// more than the few repeats save.
constexpr size_t kRememberedLength = 32;

}  // namespace

const char *cld2_language(std::string_view text) {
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

LanguageVerdict cld2_verdict(std::string_view text) {
    LanguageVerdict v;
    if (text.empty() || text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return v;
    CLD2::Language top3[3];
    int percent3[3];
    int text_bytes = 0;
    bool reliable = false;
    const CLD2::Language lang = CLD2::ExtDetectLanguageSummary(text.data(), static_cast<int>(text.size()), true, top3,
                                                               percent3, &text_bytes, &reliable);
    if (lang == CLD2::UNKNOWN_LANGUAGE) return v;
    v.code = CLD2::LanguageCode(lang);
    v.reliable = reliable;
    return v;
}

DetectAhead::DetectAhead(std::vector<std::string_view> texts) {
    // A worker for every hardware thread but the caller's: the caller hands the cues over
    // meanwhile, then joins the workers.
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const unsigned workers = std::min(kMaxWorkers, hardware - 1);
    if (texts.size() < kAheadMinimum || workers == 0) return;
    texts_ = std::move(texts);
    answers_.assign(texts_.size(), nullptr);
    for (unsigned t = 0; t < workers; ++t) {
        try {
            workers_.emplace_back([this] { work(); });
        } catch (const std::system_error &) {
            break;  // no more threads to be had: the others and the caller do the work
        }
    }
}

DetectAhead::~DetectAhead() { finish(); }

void DetectAhead::work() {
    // This thread's answers by text, for the short texts it has already asked CLD2 about.
    std::unordered_map<std::string_view, const char *> asked;
    for (;;) {
        const size_t begin = next_batch_.fetch_add(kBatch, std::memory_order_relaxed);
        if (begin >= texts_.size()) return;
        const size_t end = std::min(texts_.size(), begin + kBatch);
        for (size_t i = begin; i < end; ++i) {
            if (texts_[i].size() > kRememberedLength) {
                answers_[i] = cld2_language(texts_[i]);
                continue;
            }
            try {
                const auto [it, fresh] = asked.try_emplace(texts_[i], nullptr);
                if (fresh) it->second = cld2_language(texts_[i]);
                answers_[i] = it->second;
            } catch (const std::bad_alloc &) {
                answers_[i] = cld2_language(texts_[i]);  // no room to remember it: asked all the same
            }
        }
    }
}

void DetectAhead::finish() {
    work();
    for (std::thread &t : workers_) t.join();
    workers_.clear();
}

const char *detect_language(void *ctx, const char *text) {
    auto *context = static_cast<DetectorContext *>(ctx);
    const std::string_view t(text);
    if (context != nullptr) {
        if (!context->tag.empty()) return context->tag.c_str();
        // The library shows the lines in order: the next one is the one worked out next. Any
        // other text (a cleaned part, say) is asked now; the answer is the same either way.
        const DetectAhead *ahead = context->ahead;
        if (ahead != nullptr && context->next < ahead->size() && ahead->text(context->next) == t) {
            return ahead->answer(context->next++);
        }
    }
    return cld2_language(t);
}

}  // namespace tool
