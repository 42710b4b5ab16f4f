// The one byte cut used wherever the library cuts a text to a byte limit: a cut never falls
// between a lead byte and the continuation bytes of its sequence, and moves back to the lead
// byte when it would. Everywhere else, ASCII and bytes that form no sequence alike, the text
// is cut exactly at the limit. Formatted texts are cut by the same rule, on the byte that
// follows the cut in the whole formatted text.
#pragma once
#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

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

// Where to cut `text` of `len` bytes so that it keeps at most `limit` bytes.
inline size_t utf8_cut_length(const char *text, size_t len, size_t limit) noexcept {
    if (len <= limit) return len;
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    if (!cut_detail::is_continuation(s[limit])) return limit;
    // The byte after the cut continues something: walk back over the continuation bytes before
    // the cut (a sequence has at most three) to the byte that may lead them.
    size_t i = limit;
    size_t continuations = 0;
    while (i > 0 && continuations < 3 && cut_detail::is_continuation(s[i - 1])) {
        --i;
        ++continuations;
    }
    if (i == 0) return limit;
    // The lead's sequence reaches past the cut when it needs more than the continuations
    // before the cut.
    const size_t seq = cut_detail::sequence_length(s[i - 1]);
    return (seq != 0 && continuations + 1 < seq) ? i - 1 : limit;
}

namespace cut_detail {
// vsnprintf into `wide`, which holds size + 1 bytes, so that the byte just past a cut at
// size - 1 is known; the cut text goes to `buf` (size bytes). Returns the stored length.
inline size_t vformat_into(char *buf, size_t size, char *wide, const char *fmt, va_list args) noexcept {
    const int full = std::vsnprintf(wide, size + 1, fmt, args);
    if (full < 0) {
        buf[0] = '\0';
        return 0;
    }
    const size_t have = static_cast<size_t>(full) < size ? static_cast<size_t>(full) : size;
    const size_t len = utf8_cut_length(wide, have, size - 1);
    std::memcpy(buf, wide, len);
    buf[len] = '\0';
    return len;
}
}  // namespace cut_detail

// vsnprintf into `buf`, keeping at most N - 1 bytes cut by utf8_cut_length. Returns the stored
// length.
template <size_t N>
inline size_t vformat_cut(char (&buf)[N], const char *fmt, va_list args) noexcept {
    static_assert(N > 0);
    char wide[N + 1];
    return cut_detail::vformat_into(buf, N, wide, fmt, args);
}

template <size_t N>
inline size_t vformat_cut(std::array<char, N> &buf, const char *fmt, va_list args) noexcept {
    static_assert(N > 0);
    char wide[N + 1];
    return cut_detail::vformat_into(buf.data(), N, wide, fmt, args);
}

// snprintf with the same cut as vformat_cut.
template <size_t N>
inline size_t format_cut(char (&buf)[N], const char *fmt, ...) noexcept __attribute__((format(printf, 2, 3)));
template <size_t N>
inline size_t format_cut(char (&buf)[N], const char *fmt, ...) noexcept {
    va_list args;
    va_start(args, fmt);
    const size_t len = vformat_cut(buf, fmt, args);
    va_end(args);
    return len;
}

template <size_t N>
inline size_t format_cut(std::array<char, N> &buf, const char *fmt, ...) noexcept __attribute__((format(printf, 2, 3)));
template <size_t N>
inline size_t format_cut(std::array<char, N> &buf, const char *fmt, ...) noexcept {
    va_list args;
    va_start(args, fmt);
    const size_t len = vformat_cut(buf, fmt, args);
    va_end(args);
    return len;
}

}  // namespace cuemgr
