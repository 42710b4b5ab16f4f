// Menu names built from the detected languages, the extension and the bracket and brace marks,
// translated through the host's translator. No heap memory is used.
#include <cstring>

#include "data/tables.h"
#include "engine/tracks/state.h"
#include "engine/text/text_cut.h"

namespace cuemgr {

bool is_bilingual(const TrackHandle &h) noexcept;

namespace {

constexpr size_t kScratch = 400;
constexpr size_t kWrapLimit = 507;

// The translator's answer for an English name, or the name itself.
const char *translate(const char *english) noexcept {
    if (g_translate == nullptr) return english;
    const char *answer = g_translate(g_translate_ctx, english);
    return answer != nullptr ? answer : english;
}

// Composes the language part into `scratch` (at most 399 bytes).
void compose_languages(const TrackHandle &h, char (&scratch)[kScratch]) noexcept {
    const char *name1 = cuemgr_data_lang_name(h.lang1.data());
    if (is_bilingual(h)) {
        const char *name2 = cuemgr_data_lang_name(h.lang2.data());
        if (name1 != nullptr && name2 != nullptr) {
            // Both answers are read before either is copied, as the translator allows.
            const char *first = translate(name1);
            const char *second = translate(name2);
            format_cut(scratch, "%s & %s", first, second);
            return;
        }
        if (name1 == nullptr && name2 != nullptr) {
            format_cut(scratch, "%s", translate(name2));
            return;
        }
    }
    format_cut(scratch, "%s", name1 != nullptr ? translate(name1) : h.lang1.data());
}

// Wraps `text` (length `len`) in `open` and `close`, first cutting it to 507 bytes when it is
// 508 or longer, so the result fits in 511 bytes. Returns the new length.
size_t wrap(char *text, size_t len, const char *open, const char *close) noexcept {
    if (len >= kWrapLimit + 1) len = utf8_cut_length(text, len, kWrapLimit);
    std::memmove(text + 2, text, len);
    std::memcpy(text, open, 2);
    std::memcpy(text + 2 + len, close, 2);
    len += 4;
    text[len] = '\0';
    return len;
}

}  // namespace

}  // namespace cuemgr

using namespace cuemgr;

extern "C" {

CUEMGR_API void cuemgr_set_translator(cuemgr_translate_fn translate, void *ctx) noexcept {
    g_translate = translate;
    g_translate_ctx = ctx;
}

CUEMGR_API const char *cuemgr_display_name(int32_t id) noexcept {
    TrackHandle *h = track(id);
    if (h == nullptr) return nullptr;
    char scratch[kScratch];
    const uint32_t releases = g_slot_releases[static_cast<size_t>(id)];
    compose_languages(*h, scratch);
    // The translator may have destroyed the track or cleared the library; a destroyed track
    // has an empty name, so none is built into the slot, whoever holds it now.
    if (g_slot_releases[static_cast<size_t>(id)] != releases) return nullptr;
    char *name = h->display_name.data();
    size_t len = h->extension ? format_cut(h->display_name, "%s%s", scratch, h->extension.get())
                              : format_cut(h->display_name, "%s", scratch);
    if (h->bracketed) len = wrap(name, len, "[ ", " ]");
    if (h->server_file) wrap(name, len, "{ ", " }");
    return name;
}

}  // extern "C"
