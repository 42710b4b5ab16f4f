// The language detector the tool registers with the library: CLD2, trusted answers only, or
// the container's language tag for a track CLD2 cannot vote on.
#pragma once
#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "read/encoding_guess.h"

namespace tool {

// CLD2's answers for a track's texts, worked out on worker threads while the caller goes on
// (CLD2 keeps no state between calls, and a long track's detection is most of its load). The
// texts are taken in small batches by whichever thread is free, the caller too once it waits,
// so that a thread the machine delays holds up no fixed share. CLD2 gives the same text the
// same answer, so each thread asks it once per distinct short text: subtitles repeat short
// lines.
class DetectAhead {
public:
    DetectAhead() = default;
    // Starts the work over `texts`, which must outlive this object; a short list is left to
    // the detector itself.
    explicit DetectAhead(std::vector<std::string_view> texts);
    ~DetectAhead();
    DetectAhead(const DetectAhead &) = delete;
    DetectAhead &operator=(const DetectAhead &) = delete;

    // Works on the texts left alongside the workers, then waits for them. Then answer(i) is
    // CLD2's answer for text i.
    void finish();
    size_t size() const { return texts_.size(); }
    std::string_view text(size_t i) const { return texts_[i]; }
    const char *answer(size_t i) const { return answers_[i]; }

private:
    // Takes batches until none is left.
    void work();

    std::vector<std::string_view> texts_;
    std::atomic<size_t> next_batch_{0};
    std::vector<const char *> answers_;
    std::vector<std::thread> workers_;
};

// The context registered with detect_language.
struct DetectorContext {
    // While not empty every text votes for it: the tool sets it to run a second detection over
    // a track whose first one found nothing.
    std::string tag;
    // Answers worked out ahead, finished, for the texts in the order the library will show
    // them; `next` is the one expected next. Null for none.
    const DetectAhead *ahead = nullptr;
    size_t next = 0;
};

// CLD2's trusted answer for one text, or null.
const char *cld2_language(std::string_view text);

// CLD2's answer for a text, trusted or not, for ranking the encodings it may be in.
LanguageVerdict cld2_verdict(std::string_view text);

// A cuemgr_detect_fn over a DetectorContext (or null for CLD2 alone): the tag when one is set,
// else CLD2's answer for the text: the one worked out ahead when the text is the one expected
// next, else asked now. It is the language code CLD2 finds, or null when CLD2 does not know or
// does not trust its answer, so that only reliable lines cast a vote.
const char *detect_language(void *ctx, const char *text);

}  // namespace tool
