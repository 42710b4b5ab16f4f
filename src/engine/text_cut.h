// The one byte cut used wherever the library cuts a text to a byte limit: a cut never splits
// a UTF-8 character. Only a cut between a lead byte and its continuation bytes moves (back to
// the lead byte); ASCII and bytes that form no sequence are cut exactly at the limit.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace cuemgr {

namespace cut_detail {
inline bool is_continuation(unsigned char b) noexcept { return (b & 0xC0u) == 0x80u; }
inline size_t sequence_length(unsigned char lead) noexcept {
    if (lead >= 0xC0u && lead <= 0xDFu) return 2;
    if (lead >= 0xE0u && lead <= 0xEFu) return 3;
    if (lead >= 0xF0u && lead <= 0xF7u) return 4;
    return 0;
}
}  // namespace cut_detail

// `len` bytes of `text`, less a trailing character whose sequence the end cuts short.
inline size_t utf8_trim_split_tail(const char *text, size_t len) noexcept {
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    size_t i = len;
    size_t continuations = 0;
    while (i > 0 && continuations < 3 && cut_detail::is_continuation(s[i - 1])) {
        --i;
        ++continuations;
    }
    if (i == 0) return len;
    const size_t seq = cut_detail::sequence_length(s[i - 1]);
    return (seq != 0 && continuations + 1 < seq) ? i - 1 : len;
}

// Where to cut `text` of `len` bytes so that it keeps at most `limit` bytes.
inline size_t utf8_cut_length(const char *text, size_t len, size_t limit) noexcept {
    if (len <= limit) return len;
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    if (!cut_detail::is_continuation(s[limit])) return limit;
    return utf8_trim_split_tail(text, limit);
}

// vsnprintf into `buf` of `size` bytes; when the output is cut, the cut is moved back so that
// it does not split a character. Returns the stored length.
inline size_t vformat_cut(char *buf, size_t size, const char *fmt, va_list args) noexcept {
    const int full = std::vsnprintf(buf, size, fmt, args);
    if (full < 0) {
        buf[0] = '\0';
        return 0;
    }
    if (static_cast<size_t>(full) < size) return static_cast<size_t>(full);
    const size_t len = utf8_trim_split_tail(buf, size - 1);
    buf[len] = '\0';
    return len;
}

}  // namespace cuemgr

namespace cuemgr {

// snprintf with the same character-safe cut as vformat_cut.
inline size_t format_cut(char *buf, size_t size, const char *fmt, ...) noexcept
    __attribute__((format(printf, 3, 4)));
inline size_t format_cut(char *buf, size_t size, const char *fmt, ...) noexcept {
    va_list args;
    va_start(args, fmt);
    const size_t len = vformat_cut(buf, size, fmt, args);
    va_end(args);
    return len;
}

}  // namespace cuemgr
