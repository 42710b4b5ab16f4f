// Language voting through the host's detector, confidence, bilingual verdict and threshold.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/tracks/state.h"
#include "engine/text/text_cut.h"
#include "stable/checked_size.h"

namespace cuemgr {

int32_t clean_line(const char *text, bool *piece_lost) noexcept;

namespace {

constexpr int32_t kMaxVotes = 64;
constexpr size_t kCodeBytes = 15;

struct LangVote {
    char code[16];
    int32_t count;
};

struct VoteTable {
    LangVote rows[kMaxVotes];
    int32_t n = 0;

    // Shows one text to the detector and counts its answer. A code longer than 15 bytes is
    // counted under its cut form, the form a row keeps, so it matches its own row.
    void vote(const char *text) noexcept {
        // Read anew for every text: a detector that unregisters itself meanwhile gets no
        // further texts, and one that registers another hands the rest over to it.
        const cuemgr_detect_fn detect = g_detect;
        if (detect == nullptr) return;
        const char *answer = detect(g_detect_ctx, text);
        if (answer == nullptr || answer[0] == '\0') return;
        const size_t len = utf8_cut_length(answer, std::strlen(answer), kCodeBytes);
        for (int32_t i = 0; i < n; ++i) {
            if (std::strncmp(rows[i].code, answer, len) == 0 && rows[i].code[len] == '\0') {
                ++rows[i].count;
                return;
            }
        }
        if (n == kMaxVotes) return;
        std::memcpy(rows[n].code, answer, len);
        rows[n].code[len] = '\0';
        rows[n].count = 1;
        ++n;
    }
};

// Most votes first; equal counts by code in ascending byte order.
bool vote_cmp(const LangVote &a, const LangVote &b) noexcept {
    if (a.count != b.count) return a.count > b.count;
    return std::strcmp(a.code, b.code) < 0;
}

bool needs_cleaning(const char *line) noexcept {
    for (const char *p = line; *p != '\0'; ++p) {
        if (*p == '{' || (p[0] == '\\' && p[1] == 'N')) return true;
    }
    return false;
}

// The texts of a cue's new lines one after another, each with its NUL, in a buffer kept for
// the whole detection so that a cue costs no allocation for it once it has grown.
class TextRun {
public:
    TextRun() = default;
    TextRun(const TextRun &) = delete;
    TextRun &operator=(const TextRun &) = delete;
    ~TextRun() { std::free(bytes_); }

    void clear() noexcept { size_ = 0; }
    const char *data() const noexcept { return bytes_; }
    size_t size() const noexcept { return size_; }

    // Appends the text and its NUL; false, with the run unchanged, when memory runs out.
    bool add(const char *text) noexcept {
        const size_t len = host_text_length(text);
        size_t need = 0;
        if (!block_bytes(len, 1, size_ + 1, &need)) return false;
        if (need > cap_) {
            size_t grown = cap_ <= kMaxBlockBytes / 2 ? cap_ * 2 : kMaxBlockBytes;
            if (grown < need) grown = need;
            void *more = std::realloc(bytes_, grown);
            if (more == nullptr) return false;
            bytes_ = static_cast<char *>(more);
            cap_ = grown;
        }
        std::memcpy(bytes_ + size_, text, len + 1);
        size_ = need;
        return true;
    }

private:
    char *bytes_ = nullptr;
    size_t size_ = 0;
    size_t cap_ = 0;
};

// The new lines of one cue. `complete` turns false as soon as any text could not be taken in,
// so that such a cue keeps its earlier lines and no text is lost.
struct Replacement {
    TextRun &texts;
    int32_t count = 0;
    bool complete = true;

    explicit Replacement(TextRun &run) noexcept : texts(run) { texts.clear(); }

    void append(const char *text) noexcept {
        if (count == INT32_MAX || !texts.add(text)) {
            complete = false;
            return;
        }
        ++count;
    }
};

// The smaller count over the larger, rounded to a double. On x87 the quotient is computed in
// 80-bit registers and may be kept there, so 7 / 10 would stay a little above the double 0.7;
// the store into a volatile double forces the rounding on every target, and the verdict
// compares the same rounded value that cuemgr_confidence returns.
double ratio(const TrackHandle &h) noexcept {
    if (h.lang1_lines == 0 || h.lang2_lines == 0) return 0.0;
    const double a = h.lang1_lines, b = h.lang2_lines;
    volatile double rounded = a < b ? a / b : b / a;
    return rounded;
}

// Votes every line of one cue and, when a line was cleaned, gives the cue the cleaned lines.
// Returns whether the cue's lines were replaced. Sets `clean_oom` when a cleaning ran out of
// memory.
bool detect_cue(CueText &texts, Cue &cue, VoteTable &votes, TextRun &run, bool &clean_oom) noexcept {
    Replacement repl(run);
    bool cleaned = false;
    const int32_t lines = texts.count(cue);
    for (int32_t i = 0; i < lines; ++i) {
        const char *line = texts.line(cue, i);
        if (!needs_cleaning(line)) {
            votes.vote(line);
            repl.append(line);
            continue;
        }
        bool piece_lost = false;
        if (clean_line(line, &piece_lost) != CUEMGR_OK) {
            clean_oom = true;
            repl.complete = false;
            continue;
        }
        // A part that could not be copied is missing from the table; its parts are still
        // voted for, but the cue must keep the line that holds its text.
        if (piece_lost) repl.complete = false;
        cleaned = true;
        for (int32_t p = 0; p < g_clean_n; ++p) {
            votes.vote(g_clean_parts[static_cast<size_t>(p)]);
            repl.append(g_clean_parts[static_cast<size_t>(p)]);
        }
    }
    if (!cleaned || repl.count == 0 || !repl.complete) return false;
    if (!texts.adopt(cue, run.data(), run.size(), repl.count)) return false;
    cue.set_score(texts.score_of_lines(cue));
    return true;
}

}  // namespace

bool is_bilingual(const TrackHandle &h) noexcept {
    return h.lang1[0] != '\0' && h.lang2[0] != '\0' && h.lang1_lines != 0 &&
           h.lang2_lines != 0 && ratio(h) > g_bilingual_threshold;
}

}  // namespace cuemgr

using namespace cuemgr;

extern "C" {

CUEMGR_API void cuemgr_set_detector(cuemgr_detect_fn detect, void *ctx) noexcept {
    g_detect = detect;
    g_detect_ctx = ctx;
}

CUEMGR_API void cuemgr_set_bilingual_threshold(double threshold) noexcept {
    // NaN passes both tests and is stored as it is: no later comparison with it holds.
    if (threshold < 0.0) threshold = 0.0;
    else if (threshold > 1.0) threshold = 1.0;
    g_bilingual_threshold = threshold;
}

CUEMGR_API int32_t cuemgr_detect_languages(int32_t id) noexcept {
    TrackHandle *h = track(id);
    if (h == nullptr) return fail(CUEMGR_NO_SUCH_ID, "no such id");
    clear_error();
    if (!h->finalized) return fail(CUEMGR_BAD_STATE, "not finalized");
    if (g_detect == nullptr) return fail(CUEMGR_NO_DETECTOR, "no detector");

    h->lang1.fill('\0');
    h->lang2.fill('\0');
    h->lang1_lines = 0;
    h->lang2_lines = 0;
    if (h->cue_count() == 0) return fail(CUEMGR_NO_LANGUAGE, "detect no languages");

    VoteTable votes;
    TextRun run;
    bool clean_oom = false;
    // A changed score makes the precomputed cue-at answers stale: they are dropped at once, so
    // that a lookup made meanwhile (from the detector) scans, and rebuilt after the last cue.
    bool rescored = false;
    for (Cue &cue : h->cues) {
        if (h->line_count(cue) == 0) continue;
        const int32_t score = h->score(cue);
        if (detect_cue(h->texts, cue, votes, run, clean_oom) && h->score(cue) != score) {
            rescored = true;
            h->lookup.drop_rank();
        }
    }
    if (rescored) h->lookup.rebuild_rank(h->cues.data(), h->order_or_null(), h->cue_count(), h->texts);

    if (votes.n == 0) return fail(CUEMGR_NO_LANGUAGE, "detect no languages");
    std::sort(votes.rows, votes.rows + votes.n, vote_cmp);
    std::memcpy(h->lang1.data(), votes.rows[0].code, sizeof votes.rows[0].code);
    h->lang1_lines = votes.rows[0].count;
    if (votes.n >= 2) {
        std::memcpy(h->lang2.data(), votes.rows[1].code, sizeof votes.rows[1].code);
        h->lang2_lines = votes.rows[1].count;
    }
    // A cleaning that ran out of memory is reported even when a later cleaning succeeded.
    if (clean_oom) fail(CUEMGR_OK, "oom");
    return CUEMGR_OK;
}

CUEMGR_API const char *cuemgr_language1(int32_t id) noexcept {
    const TrackHandle *h = track(id);
    return h != nullptr ? h->lang1.data() : nullptr;
}

CUEMGR_API const char *cuemgr_language2(int32_t id) noexcept {
    const TrackHandle *h = track(id);
    return h != nullptr ? h->lang2.data() : nullptr;
}

CUEMGR_API int32_t cuemgr_language1_lines(int32_t id) noexcept {
    const TrackHandle *h = track(id);
    return h != nullptr ? h->lang1_lines : 0;
}

CUEMGR_API int32_t cuemgr_language2_lines(int32_t id) noexcept {
    const TrackHandle *h = track(id);
    return h != nullptr ? h->lang2_lines : 0;
}

CUEMGR_API double cuemgr_confidence(int32_t id) noexcept {
    const TrackHandle *h = track(id);
    return h != nullptr ? ratio(*h) : 0.0;
}

CUEMGR_API int32_t cuemgr_is_bilingual(int32_t id) noexcept {
    const TrackHandle *h = track(id);
    return (h != nullptr && is_bilingual(*h)) ? 1 : 0;
}

}  // extern "C"
