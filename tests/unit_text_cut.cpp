// The one cut rule of the library, for plain texts (utf8_cut_length) and formatted ones
// (format_cut): a cut never falls between a lead byte and the continuation bytes of its
// sequence; everywhere else, valid UTF-8 or not, the text is cut exactly at the limit.
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "engine/text/text_cut.h"

namespace {

// The rule read forwards: the text is a run of units, a unit being a lead byte with the
// continuation bytes that follow it up to its sequence length, or any other single byte. A cut
// inside a unit moves back to the unit's start.
size_t reference_cut(const std::string &text, size_t limit) {
    if (text.size() <= limit) return text.size();
    size_t unit = 0;
    while (unit < text.size()) {
        const auto lead = static_cast<unsigned char>(text[unit]);
        const size_t want = lead >= 0xF0 && lead <= 0xF7 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xC0 && lead <= 0xDF ? 2 : 1;
        size_t end = unit + 1;
        while (end < text.size() && end - unit < want && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        if (end > limit) return unit < limit ? unit : limit;
        unit = end;
    }
    return limit;
}

// format_cut into a buffer of N bytes, with the text as the one "%s" argument.
template <size_t N>
std::string format_into(const std::string &text) {
    char buf[N];
    const size_t len = cuemgr::format_cut(buf, "%s", text.c_str());
    EXPECT_EQ(len, std::strlen(buf));
    return std::string(buf, len);
}

std::string hex(const std::string &s) {
    std::string out;
    for (unsigned char c : s) {
        static const char digits[] = "0123456789ABCDEF";
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

TEST(TextCut, TableOfCutsAtFourBytes) {
    struct Row {
        const char *what;
        std::string text;
        size_t kept;  // at a limit of 4 bytes
    };
    const Row rows[] = {
        {"short text", "abc", 3},
        {"ASCII at the limit", "abcd", 4},
        {"ASCII past the limit", "abcdef", 4},
        {"lead byte then ASCII across the cut", "abc\xE2" "bb", 4},
        {"lead byte last before the cut, continuation after", "abc\xE2\x82\xAC", 3},
        {"two-byte character exactly at the limit", "ab\xC3\xA9x", 4},
        {"three-byte character exactly at the limit", "a\xE2\x82\xACx", 4},
        {"four-byte character exactly at the limit", "\xF0\x9F\x8E\xAC" "x", 4},
        {"four-byte character straddling the cut by one", "a\xF0\x9F\x8E\xAC", 1},
        {"four-byte character straddling the cut by three", "abc\xF0\x9F\x8E\xAC", 3},
        {"stray continuation bytes", "\x80\x80\x80\x80\x80\x80", 4},
        {"continuation bytes after a complete character", "\xC3\xA9\x80\x80\x80", 4},
        {"continuations past a lead's sequence", "ab\xC3\x80\x80", 4},
        {"lead byte cut short by another lead", "a\xE2\xE2\x82\xAC", 2},
        {"bytes that lead nothing", "ab\xF8\x80\x80", 4},
        {"0xFF before continuations", "abc\xFF\x80", 4},
        {"truncated sequence ended by ASCII", "\xF0\x9F" "ab\x80", 4},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.what) + ": " + hex(row.text));
        EXPECT_EQ(reference_cut(row.text, 4), row.kept);
        EXPECT_EQ(cuemgr::utf8_cut_length(row.text.data(), row.text.size(), 4), row.kept);
        EXPECT_EQ(format_into<5>(row.text), row.text.substr(0, row.kept));
    }
}

// Both cuts agree with the reference on every text of up to five bytes drawn from bytes of
// every kind, at every limit up to five.
template <size_t... N>
void check_every_short_text(std::index_sequence<N...>) {
    const unsigned char alphabet[] = {'a', 0x80, 0xBF, 0xC3, 0xE2, 0xF0, 0xF8, 0xFF};
    constexpr size_t kSymbols = sizeof alphabet;
    size_t disagreements = 0;
    for (size_t len = 0; len <= 5; ++len) {
        size_t combos = 1;
        for (size_t i = 0; i < len; ++i) combos *= kSymbols;
        for (size_t code = 0; code < combos; ++code) {
            std::string text(len, '\0');
            for (size_t i = 0, c = code; i < len; ++i, c /= kSymbols) text[i] = static_cast<char>(alphabet[c % kSymbols]);
            const std::array<std::string, sizeof...(N)> formatted = {format_into<N + 1>(text)...};
            const std::array<size_t, sizeof...(N)> limits = {N...};
            for (size_t k = 0; k < limits.size(); ++k) {
                const size_t want = reference_cut(text, limits[k]);
                const bool same = cuemgr::utf8_cut_length(text.data(), text.size(), limits[k]) == want &&
                                  formatted[k] == text.substr(0, want);
                if (!same && ++disagreements <= 5) ADD_FAILURE() << hex(text) << "at " << limits[k];
            }
        }
    }
    EXPECT_EQ(disagreements, 0u);
}

TEST(TextCut, EveryShortTextAgreesWithTheReference) { check_every_short_text(std::make_index_sequence<6>()); }

}  // namespace
