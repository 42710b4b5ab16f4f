// Cleaning of styled subtitle lines into plain parts.
#include <cstring>

#include "engine/tracks/state.h"

namespace cuemgr {
namespace {

// Frees the working buffer on every path.
struct Buffer {
    char *p = nullptr;
    ~Buffer() { std::free(p); }
};

// Rewrites `text` into `out` in one pass: an override block "{...}" becomes one space, a
// backslash followed by an uppercase N becomes a line feed; an opening brace without a closing
// one, and every other byte, is copied. The output is never longer than the input.
// Once a search for "}" has reached the end of the line, no later "{" can have one either:
// those are copied without searching again, which keeps a line of many unclosed braces linear.
void rewrite(const char *text, char *out) noexcept {
    const char *p = text;
    char *w = out;
    bool close_ahead = true;
    while (*p != '\0') {
        if (p[0] == '\\' && p[1] == 'N') {
            *w++ = '\n';
            p += 2;
        } else if (*p == '{' && close_ahead) {
            const char *close = std::strchr(p + 1, '}');
            if (close != nullptr) {
                *w++ = ' ';
                p = close + 1;
            } else {
                close_ahead = false;
                *w++ = *p++;
            }
        } else {
            *w++ = *p++;
        }
    }
    *w = '\0';
}

}  // namespace

// Cleans `text` into g_clean_parts; the body of cuemgr_clean_line. `piece_lost`, when given, is
// set when a piece within the first 64 could not be copied, so that a caller rebuilding a cue
// from the parts knows they no longer hold the whole line.
int32_t clean_line(const char *text, bool *piece_lost) noexcept {
    if (piece_lost != nullptr) *piece_lost = false;
    clear_error();
    // The line is rewritten before the previous parts are released, so that a part handed
    // back in as the line (a host cleaning a part further) is still readable.
    Buffer buf;
    if (text != nullptr) {
        // Twice the length plus 8; a text so long that this size does not fit fails as
        // memory running out, rather than getting a wrapped, too small buffer.
        size_t bytes = 0;
        if (block_bytes(host_text_length(text), 2, 8, &bytes)) buf.p = static_cast<char *>(std::malloc(bytes));
        if (buf.p != nullptr) rewrite(text, buf.p);
    }
    release_clean_parts();
    if (text == nullptr) return fail(CUEMGR_BAD_STATE, "null");
    if (buf.p == nullptr) return fail(CUEMGR_NO_MEMORY, "oom");

    // Split at every line feed; empty pieces are parts too. A piece whose copy fails is
    // skipped and the next one takes its place; pieces beyond the 64th are dropped.
    const char *piece = buf.p;
    for (;;) {
        const char *lf = std::strchr(piece, '\n');
        const size_t piece_len = lf != nullptr ? static_cast<size_t>(lf - piece) : std::strlen(piece);
        if (g_clean_n < kMaxCleanParts) {
            OwnedText copy = dup_bytes(piece, piece_len);
            if (copy) {
                g_clean_parts[static_cast<size_t>(g_clean_n++)] = copy.release();
            } else if (piece_lost != nullptr) {
                *piece_lost = true;
            }
        }
        if (lf == nullptr || g_clean_n >= kMaxCleanParts) break;
        piece = lf + 1;
    }
    return CUEMGR_OK;
}

}  // namespace cuemgr

using namespace cuemgr;

extern "C" {

CUEMGR_API int32_t cuemgr_clean_line(const char *text) noexcept { return clean_line(text, nullptr); }

CUEMGR_API int32_t cuemgr_clean_part_count(void) noexcept { return g_clean_n; }

CUEMGR_API const char *cuemgr_clean_part(int32_t i) noexcept {
    return (i >= 0 && i < g_clean_n) ? g_clean_parts[static_cast<size_t>(i)] : nullptr;
}

}  // extern "C"
