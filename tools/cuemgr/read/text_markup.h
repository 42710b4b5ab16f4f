// Pieces the sidecar readers share: walking text line by line over any line ending, reading
// clock times, removing HTML-like tags, decoding character references and keeping lines valid
// UTF-8 without NUL bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tool {

// Hands out the lines of a text one at a time; a line ends at CR LF, LF or CR, and the last
// line needs no ending. The views point into the text.
class LineCursor {
public:
    explicit LineCursor(std::string_view text);
    bool done() const { return pos_ >= text_.size(); }
    // The next line without its ending; an empty view once the text is used up.
    std::string_view next();

private:
    std::string_view text_;
    size_t pos_ = 0;
    // The first LF and the first CR at or after where they were last searched from (the size
    // when there is none), found with memchr and searched again only once passed, so that the
    // text is searched once for each.
    size_t lf_;
    size_t cr_;
};

// The text without a UTF-8 byte order mark at its start. The caller removes it when decoding;
// a reader drops one left in all the same, since it would hide a header or a first number.
std::string_view without_bom(std::string_view text);

// The view without spaces, tabs and other ASCII white space at either end.
std::string_view trim(std::string_view s);
std::string_view trim_end(std::string_view s);
bool is_blank(std::string_view s);

// Where "-->" first stands in the line, or npos: memchr finds each '-', which most text lines
// do not have.
size_t find_arrow(std::string_view line);
bool has_arrow(std::string_view line);

// Whether the line holds either character, by one pass over it.
bool has_either(std::string_view line, char a, char b);

// Whether the line is plain ASCII without NUL bytes, '<' or '&': text no reader changes, found
// eight bytes at a time.
bool is_plain_text(std::string_view line);

// Whether `s` starts with `prefix`, ASCII letters compared without case.
bool starts_with_nocase(std::string_view s, std::string_view prefix);

// How the fraction of a second is written.
enum class Fraction {
    kMilliseconds,  // exactly three digits
    kDecimal,       // one to three digits of a decimal fraction: ",5" is 500 ms, ",08" 80 ms
    kHundredths,    // one or two digits of hundredths, as ASS writes them; three are milliseconds
};

// How a clock time is written: how many ':'-separated fields of digits it may have, which
// characters introduce the fraction, and how its digits count.
struct ClockForm {
    int min_fields;                   // e.g. 2 for MM:SS
    int max_fields;                   // e.g. 3 for HH:MM:SS
    std::string_view fraction_marks;  // characters that may come before the fraction
    Fraction fraction;
    bool fraction_required;
    // Minutes and seconds of exactly two digits below 60, and hours (the first of max_fields
    // fields) of any number, as WebVTT writes them; a lone field is seconds and needs its
    // fraction, since a bare number is no time. Otherwise fields have any number of digits.
    bool two_digit_fields = false;
};

// Reads a whole view (no surrounding white space) as a clock time in milliseconds. Nothing for
// any other text. Times beyond 32 bits are clamped to INT32_MAX rather than wrapped.
std::optional<int32_t> parse_clock(std::string_view s, const ClockForm &form);

// Appends `cp` to `out` as UTF-8; code points that cannot be encoded become U+FFFD.
void append_utf8(std::string &out, uint32_t cp);

// The sequence starting at p[i] >= 0x80 (i < n): its length when it is well-formed UTF-8, else
// 0 with `good` set to how many of its bytes are (0 for a byte that starts no sequence), the
// bytes the WHATWG decoder replaces with one U+FFFD.
size_t utf8_sequence(const unsigned char *p, size_t i, size_t n, size_t &good);

// Appends `cp` (a scalar value, U+0000 included) to `out` as UTF-8, as it is.
void append_code_point(std::string &out, uint32_t cp);

// Decodes the character reference starting at s[0] == '&' (&amp; &lt; &gt; &quot; &apos;
// &nbsp; &lrm; &rlm; and numeric ones). On success appends the character to `out` and returns
// how many bytes the reference took; returns 0 when it is not one, leaving `out` alone.
size_t decode_reference(std::string_view s, std::string &out);

// Makes `line` valid UTF-8 in place: every byte that does not belong to a well-formed sequence
// becomes U+FFFD, and NUL bytes, which no NUL-terminated line can carry, are dropped.
void make_valid_line(std::string &line);

// Whether make_valid_line would leave the line as it is: well-formed UTF-8 without NUL bytes.
bool is_valid_line(std::string_view line);

}  // namespace tool
