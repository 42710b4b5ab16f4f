// The pieces the sidecar readers share: line endings, the arrow, clock times, plain text and
// UTF-8 repair.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "read/text_markup.h"

namespace {

using tool::ClockForm;
using tool::Fraction;

// CR, LF and CRLF each end one line, so "c\r\r\nd" gives "c", an empty line and "d": the second CR
// belongs to the LF after it. An ending at the very end of the text opens no further line, which
// is why "a\nb\nc\n" has three lines and not four.
TEST(ToolTextMarkup, SplitsLinesOnEveryEnding) {
    // The cursor remembers where the next LF and CR stand: texts where one of them is far
    // ahead, or absent, or each follows the other.
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\n\rb\n\nc\r\r\nd", {"a", "", "b", "", "c", "", "d"}},
        {"one\rtwo\rthree\r\nfour\nfive", {"one", "two", "three", "four", "five"}},
        {"a\nb\nc\n", {"a", "b", "c"}},
        {"a\rb\r\r", {"a", "b", ""}},
        {"\n\n\r", {"", "", ""}},
        {"no ending", {"no ending"}},
        {"", {}},
    };
    for (const auto &c : cases) {
        // A std::string keeps a NUL behind its last byte, which would hide a read one past the
        // end. The vector holds the bytes alone, so a memory checker can catch such a read.
        const std::vector<char> exact(c.text.begin(), c.text.end());
        tool::LineCursor cursor(std::string_view(exact.data(), exact.size()));
        std::vector<std::string> lines;
        while (!cursor.done()) {
            lines.emplace_back(cursor.next());
        }
        EXPECT_EQ(lines, c.lines) << c.text;
        // Once done, the cursor must still answer a call to next() with an empty line. For the
        // empty text this is its first call.
        EXPECT_EQ(cursor.next(), "");
    }
}

TEST(ToolTextMarkup, FindsTheArrowAmongDashes) {
    const struct {
        const char *line;
        // Offset of the arrow's first dash, npos where there is none. In "---->" only the last two
        // dashes belong to the arrow, hence 2.
        size_t at;
    } cases[] = {
        {"00:00:01,000 --> 00:00:02,000", 13},
        {"- No -- not that -->", 17},
        {"---->", 2},
        {"-->", 0},
        {"- - -- ->", std::string_view::npos},
        {"ends in --", std::string_view::npos},
        {"ends in -", std::string_view::npos},
        {"", std::string_view::npos},
    };
    for (const auto &c : cases) {
        const std::string text = c.line;
        // No terminator here either: lines ending in "-" or "--" tempt a search to look for the
        // rest of the arrow beyond the end.
        const std::vector<char> exact(text.begin(), text.end());
        EXPECT_EQ(tool::find_arrow(std::string_view(exact.data(), exact.size())), c.at) << c.line;
    }
}

TEST(ToolTextMarkup, PlainTextIsAsciiWithoutNulTagsOrReferences) {
    // Lengths around the eight-byte steps, the odd byte in the steps and in the tail.
    const struct {
        // A std::string, because the cases with a NUL inside need their length given; a plain
        // literal would be cut at the NUL.
        std::string line;
        bool plain;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"exactly8", true},
        {"sixteen bytes ok", true},
        {"seventeen bytes o", true},
        {"<i>", false},
        {"seven <", false},
        {"eight b<", false},
        {"nine byt<", false},
        {"sixteen bytes o&", false},
        {"seventeen bytes &", false},
        {"caf\xC3\xA9", false},
        {"eight by\x80", false},
        {"\x7F is ASCII", true},
        {std::string("abc\0efgh", 8), false},
        {std::string("abcdefghij\0", 11), false},
        {"a > b; c = d", true},
    };
    for (const auto &c : cases) {
        const std::vector<char> exact(c.line.begin(), c.line.end());
        EXPECT_EQ(tool::is_plain_text(std::string_view(exact.data(), exact.size())), c.plain) << c.line;
    }
}

// One text with the answer of each form; nullopt means that the form refuses the text, which is
// different from a time of 0.
struct ClockCase {
    const char *text;
    std::optional<int32_t> srt;  // 2-3 fields, ',' or '.', decimal fraction
    std::optional<int32_t> vtt;  // 1-3 fields, '.', three digits
    std::optional<int32_t> ass;  // 2-3 fields, ':' or '.', hundredths, fraction required
};

TEST(ToolTextMarkup, ReadsClockTimesInEachForm) {
    // The fraction rule changes the value: "02:03.4" is 123400 ms as a decimal (.4 s) but 123040
    // as hundredths (4 * 10 ms), and is refused where three digits are required. Three digits
    // count as milliseconds in the hundredths form too. As ':' may also start the fraction there,
    // "1:2:3:4" reads as 1 h 2 min 3 s and 40 ms.
    const ClockForm srt{2, 3, ",.", Fraction::kDecimal, false};
    const ClockForm vtt{1, 3, ".", Fraction::kMilliseconds, false};
    const ClockForm ass{2, 3, ".:", Fraction::kHundredths, true};
    // The largest time is INT32_MAX ms: 596 h + 31 min + 23.647 s = 2145600000 + 1860000 + 23647 =
    // 2147483647. The last row's hours would not fit 64 bits either, so the limit has to hold
    // while the digits are being read.
    const ClockCase cases[] = {
        {"01:02:03,456", 3723456, std::nullopt, std::nullopt},
        {"99:59:59,999", 359999999, std::nullopt, std::nullopt},
        {"00:00:00.000", 0, 0, 0},
        {"0a:02:03,456", std::nullopt, std::nullopt, std::nullopt},
        {"01:02:03;456", std::nullopt, std::nullopt, std::nullopt},
        {"01:02:03,45x", std::nullopt, std::nullopt, std::nullopt},
        {"01:02:03:456", std::nullopt, std::nullopt, 3723456},
        {"01:02:03,4567", std::nullopt, std::nullopt, std::nullopt},
        {"01:02:03.456", 3723456, 3723456, 3723456},
        {"02:03.4", 123400, std::nullopt, 123040},
        {"0:00:04:56", std::nullopt, std::nullopt, 4560},
        {"0:00:04.56", 4560, std::nullopt, 4560},
        {"02.345", std::nullopt, 2345, std::nullopt},
        {"00:00", 0, 0, std::nullopt},
        {"5", std::nullopt, 5000, std::nullopt},
        {"00:03,4560", std::nullopt, std::nullopt, std::nullopt},
        {"00:03.", std::nullopt, std::nullopt, std::nullopt},
        {"1:2:3:4", std::nullopt, std::nullopt, 3723040},
        {"1:2:3:4:5", std::nullopt, std::nullopt, std::nullopt},
        {"-0:00:01.000", std::nullopt, std::nullopt, std::nullopt},
        {"0:0a:01", std::nullopt, std::nullopt, std::nullopt},
        {" 0:01", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"596:31:23.647", 2147483647, 2147483647, 2147483647},
        {"596:31:23.648", 2147483647, 2147483647, 2147483647},  // clamped, not wrapped
        {"99999999999999999999999:00:00.000", 2147483647, 2147483647, 2147483647},
    };
    for (const ClockCase &c : cases) {
        EXPECT_EQ(tool::parse_clock(c.text, srt), c.srt) << "srt " << c.text;
        EXPECT_EQ(tool::parse_clock(c.text, vtt), c.vtt) << "vtt " << c.text;
        EXPECT_EQ(tool::parse_clock(c.text, ass), c.ass) << "ass " << c.text;
    }
    // A form without hours takes no HH:MM:SS,mmm, however usual.
    const ClockForm minutes{2, 2, ",.", Fraction::kDecimal, false};
    EXPECT_EQ(tool::parse_clock("01:02:03,456", minutes), std::nullopt);
    EXPECT_EQ(tool::parse_clock("02:03,456", minutes), 123456);
}

// Bytes that can't be part of a valid sequence become one U+FFFD (EF BF BD) each, so the surrogate
// ED A0 80 gives three. A sequence that starts well but is cut off, such as E2 82, gives just one
// for both bytes. A NUL is dropped without a replacement.
TEST(ToolTextMarkup, RepairsUtf8) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x9B", "caf\xC3\xA9 \xF0\x9F\x98\x9B"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},              // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
        {"a\xE2\x82", "a\xEF\xBF\xBD"},                          // cut off at the end
        {"\xE2\x82z", "\xEF\xBF\xBDz"},                          // cut off before a letter
        {std::string("a\0b", 3), "ab"},
    };
    for (const auto &c : cases) {
        // The repair works in place, so it gets a copy and c.in stays as it was for the check
        // below.
        std::string line = c.in;
        tool::make_valid_line(line);
        EXPECT_EQ(line, c.out);
        // The two functions must agree: a line is valid exactly when the repair would leave it
        // unchanged. A line with a NUL is therefore invalid, although NUL is legal UTF-8.
        EXPECT_EQ(tool::is_valid_line(c.in), c.in == c.out) << c.in;
    }
}

}  // namespace
