/*
 * Works on text already in memory: it cuts the text into lines, trims and tests them, turns clock
 * strings into milliseconds, decodes character references and repairs UTF-8. LineCursor is the one
 * part that keeps state between calls; the functions work from their arguments alone.
 * append_code_point packs the bits for append_utf8, which first swaps what cannot be encoded for
 * U+FFFD and serves both decode_reference and make_valid_line. is_valid_line and make_valid_line
 * share plain_ascii_prefix and utf8_sequence, so they agree on which lines need a change. Returned
 * views point into the caller's text, which has to outlive them.
 */
#include "read/text_markup.h"

#include <array>
#include <cstring>

namespace tool {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Every field is capped at this value while it is read, so that no sum can overflow.
constexpr uint64_t kCap = uint64_t{1} << 40;

}  // namespace

namespace {

// Where `c` first stands at or after `from`, or the size of the text.
size_t find_from(std::string_view text, char c, size_t from) {
    // Returning early keeps the length given to memchr from wrapping below zero, and lets a cursor
    // at the end of the text ask again.
    if (from >= text.size()) {
        return text.size();
    }
    const void *hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit == nullptr ? text.size() : static_cast<size_t>(static_cast<const char *>(hit) - text.data());
}

}  // namespace

LineCursor::LineCursor(std::string_view text)
    : text_(text), lf_(find_from(text, '\n', 0)), cr_(find_from(text, '\r', 0)) {}

// The nearer of the two cached positions ends the line. In "a\r\nb" the first call sees CR at 1
// and LF at 2, returns "a" and moves to 3, behind both, so the second call searches for both
// again.
std::string_view LineCursor::next() {
    const size_t begin = pos_;
    const size_t n = text_.size();
    if (lf_ < begin) {
        lf_ = find_from(text_, '\n', begin);
    }
    if (cr_ < begin) {
        cr_ = find_from(text_, '\r', begin);
    }
    // Both positions equal the size when no ending is left, so the last line runs to the end of
    // the text and no character is read there.
    size_t i = lf_ < cr_ ? lf_ : cr_;
    std::string_view line = text_.substr(begin, i - begin);
    if (i < n && text_[i] == '\r') {
        ++i;
        // An LF right after the CR belongs to the same ending; left in place it would come out as
        // an extra empty line.
        if (i < n && text_[i] == '\n') {
            ++i;
        }
    } else if (i < n) {
        ++i;
    }
    pos_ = i;
    return line;
}

std::string_view without_bom(std::string_view text) {
    // substr shortens its result at the end of the text, so a text of fewer than three bytes
    // simply compares unequal.
    return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
}

std::string_view trim_end(std::string_view s) {
    while (!s.empty() && is_space(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) {
        s.remove_prefix(1);
    }
    return trim_end(s);
}

bool is_blank(std::string_view s) {
    for (char c : s) {
        if (!is_space(c)) {
            return false;
        }
    }
    return true;
}

size_t find_arrow(std::string_view line) {
    const size_t n = line.size();
    size_t i = 0;
    while (i + 2 < n) {
        // The search stops two bytes before the end, so that line[i + 1] and line[i + 2] exist for
        // any dash it finds.
        const void *dash = std::memchr(line.data() + i, '-', n - 2 - i);
        if (dash == nullptr) {
            break;
        }
        i = static_cast<size_t>(static_cast<const char *>(dash) - line.data());
        if (line[i + 1] == '-' && line[i + 2] == '>') {
            return i;
        }
        // Moves on by one byte only, since arrows may follow more dashes: in "--->" the dash at 0
        // fails and the one at 1 matches.
        ++i;
    }
    return std::string_view::npos;
}

bool has_arrow(std::string_view line) { return find_arrow(line) != std::string_view::npos; }

bool has_either(std::string_view line, char a, char b) {
    bool found = false;
    for (char c : line) {
        found |= c == a || c == b;
    }
    return found;
}

// Problems are gathered in `bad` and looked at once at the end. Which byte of a word was at fault
// does not matter, so byte order plays no part.
bool is_plain_text(std::string_view line) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHighs = 0x8080808080808080u;
    // Nonzero when a byte of v is zero (exact as to whether one is).
    auto zero_byte = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const char *p = line.data();
    size_t n = line.size();
    uint64_t bad = 0;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        // Copying with memcpy allows a word to start at any address, which a cast pointer would
        // not.
        std::memcpy(&w, p, 8);
        // XOR with a word of eight '<' turns a '<' byte into zero, so the same zero test finds
        // NUL, '<' and '&'; kHighs picks out the bytes from 0x80 up.
        bad |= (w & kHighs) | zero_byte(w) | zero_byte(w ^ (kOnes * '<')) | zero_byte(w ^ (kOnes * '&'));
    }
    for (; n > 0; ++p, --n) {
        const auto c = static_cast<unsigned char>(*p);
        bad |= static_cast<uint64_t>(c >= 0x80 || c == 0 || c == '<' || c == '&');
    }
    return bad == 0;
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (lower(s[i]) != lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

// Reads digit fields, then an optional mark and fraction, and folds the fields in base 60.
// "01:02:03,500" gives 1 * 60 + 2 = 62 minutes, 62 * 60 + 3 = 3723 seconds and so 3723500 ms.
// form.max_fields must not exceed 3, the number of slots in `fields`.
std::optional<int32_t> parse_clock(std::string_view s, const ClockForm &form) {
    // The usual HH:MM:SS,mmm at once: what the loops below make of it, without them.
    if (s.size() == 12 && form.min_fields <= 3 && form.max_fields >= 3 && s[2] == ':' && s[5] == ':' &&
        form.fraction_marks.find(s[8]) != std::string_view::npos) {
        bool digits = true;
        for (size_t k : {0, 1, 3, 4, 6, 7, 9, 10, 11}) {
            digits = digits && is_digit(s[k]);
        }
        // If one of the nine places holds no digit, the general loops below decide. Three fraction
        // digits mean milliseconds in every Fraction form, so form.fraction need not be asked
        // here.
        if (digits) {
            auto two = [&](size_t k) { return (s[k] - '0') * 10 + (s[k + 1] - '0'); };
            if (form.two_digit_fields && (two(3) > 59 || two(6) > 59)) {
                return std::nullopt;
            }
            const int32_t fraction = (s[9] - '0') * 100 + two(10);
            // Fits 32 bits without a clamp: even 99:99:99,999 is only 362439999 ms.
            return ((two(0) * 60 + two(3)) * 60 + two(6)) * 1000 + fraction;
        }
    }
    std::array<uint64_t, 3> fields{};
    std::array<size_t, 3> field_digits{};
    int count = 0;
    size_t i = 0;
    const size_t n = s.size();
    for (;;) {
        // Also refuses empty text, a leading ':' and a trailing one, because a field has to start
        // with a digit here.
        if (i >= n || !is_digit(s[i])) {
            return std::nullopt;
        }
        const size_t begin = i;
        uint64_t v = 0;
        while (i < n && is_digit(s[i])) {
            v = v * 10 + static_cast<uint64_t>(s[i] - '0');
            if (v > kCap) {
                v = kCap;
            }
            ++i;
        }
        fields[static_cast<size_t>(count)] = v;
        field_digits[static_cast<size_t>(count)] = i - begin;
        ++count;
        // A ':' after the last allowed field is not consumed; it then has to pass as a fraction
        // mark below or the text is refused.
        if (i < n && s[i] == ':' && count < form.max_fields) {
            ++i;
            continue;
        }
        break;
    }
    if (count < form.min_fields) {
        return std::nullopt;
    }
    if (form.two_digit_fields) {
        if (count == 1 && (i >= n || form.fraction_marks.find(s[i]) == std::string_view::npos)) {
            return std::nullopt;
        }
        // With max_fields 3, "123:04:05.678" has its hours exempt from the check, while in
        // "04:05.678" both fields are checked.
        const int first_sexagesimal = count == form.max_fields ? 1 : 0;  // after the hours, if any
        for (int k = first_sexagesimal; k < count; ++k) {
            if (field_digits[static_cast<size_t>(k)] != 2 || fields[static_cast<size_t>(k)] > 59) {
                return std::nullopt;
            }
        }
    }
    uint64_t fraction_ms = 0;
    if (i < n) {
        if (form.fraction_marks.find(s[i]) == std::string_view::npos) {
            return std::nullopt;
        }
        ++i;
        const size_t digits_begin = i;
        uint64_t v = 0;
        while (i < n && is_digit(s[i])) {
            // A long run of digits may wrap this unsigned value, which does no harm: more than
            // three digits are refused in every case below.
            v = v * 10 + static_cast<uint64_t>(s[i] - '0');
            ++i;
        }
        const size_t digits = i - digits_begin;
        if (i != n) {
            return std::nullopt;
        }
        switch (form.fraction) {
        case Fraction::kMilliseconds:
            if (digits != 3) {
                return std::nullopt;
            }
            fraction_ms = v;
            break;
        case Fraction::kDecimal:
            if (digits < 1 || digits > 3) {
                return std::nullopt;
            }
            // Scales by place: "5" becomes 500, "08" becomes 80 and "125" stays 125.
            fraction_ms = digits == 1 ? v * 100 : digits == 2 ? v * 10 : v;
            break;
        case Fraction::kHundredths:
            if (digits < 1 || digits > 3) {
                return std::nullopt;
            }
            // Counts hundredths instead, so "5" is 50 ms here and not 500; "50" is 500 ms.
            fraction_ms = digits == 3 ? v : v * 10;
            break;
        }
    } else if (form.fraction_required) {
        return std::nullopt;
    }
    uint64_t seconds = 0;
    for (int k = 0; k < count; ++k) {
        seconds = seconds * 60 + fields[static_cast<size_t>(k)];
    }
    // Three fields of at most 2^40 stay far below 2^64 after the multiplications.
    const uint64_t ms = seconds * 1000 + fraction_ms;
    // The largest result stands for 596:31:23.647; a time of 597:00:00 already comes back as
    // INT32_MAX.
    return ms > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(ms);
}

// The lead byte carries the length and the top bits, and each following byte carries six more:
// U+00E9 becomes C3 A9. The range is not checked, so callers pass a scalar value.
void append_code_point(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void append_utf8(std::string &out, uint32_t cp) {
    // Zero is replaced too, so the reference "&#0;" yields U+FFFD and puts no NUL byte into the
    // text.
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        cp = 0xFFFD;
    }
    append_code_point(out, cp);
}

size_t decode_reference(std::string_view s, std::string &out) {
    struct Named {
        std::string_view name;
        uint32_t cp;
    };
    static constexpr std::array<Named, 8> kNamed{{{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'},
        {"quot;", '"'}, {"apos;", '\''}, {"nbsp;", 0xA0}, {"lrm;", 0x200E}, {"rlm;", 0x200F}}};
    // The shortest reference has more than three bytes, and this test also makes rest[0] readable.
    if (s.size() < 3 || s[0] != '&') {
        return 0;
    }
    const std::string_view rest = s.substr(1);
    if (rest[0] != '#') {
        for (const Named &e : kNamed) {
            // The names include their ';', so "&amp" without one is left as text. The comparison
            // minds letter case.
            if (rest.substr(0, e.name.size()) == e.name) {
                append_utf8(out, e.cp);
                return 1 + e.name.size();
            }
        }
        return 0;
    }
    size_t i = 1;
    const bool hex = i < rest.size() && (rest[i] == 'x' || rest[i] == 'X');
    if (hex) {
        ++i;
    }
    const size_t digits_begin = i;
    uint32_t cp = 0;
    while (i < rest.size()) {
        const char c = rest[i];
        uint32_t d;
        if (is_digit(c)) {
            d = static_cast<uint32_t>(c - '0');
        } else if (hex && lower(c) >= 'a' && lower(c) <= 'f') {
            d = static_cast<uint32_t>(lower(c) - 'a' + 10);
        } else {
            break;
        }
        cp = cp * (hex ? 16u : 10u) + d;
        if (cp > 0x10FFFF) {
            // Holding the value here also keeps the next multiplication by 16 within 32 bits.
            // append_utf8 then turns it into U+FFFD, and the reference still counts as decoded.
            cp = 0x110000;  // stays out of range however many digits follow
        }
        ++i;
    }
    if (i == digits_begin || i >= rest.size() || rest[i] != ';') {
        return 0;
    }
    append_utf8(out, cp);
    // Counts the '&', the i bytes before the ';' and the ';' itself: "&#x41;" has i = 4 and takes
    // 6 bytes.
    return 1 + i + 1;
}

size_t utf8_sequence(const unsigned char *p, size_t i, size_t n, size_t &good) {
    const unsigned char c = p[i];
    size_t len = 0;
    // Only the second byte has a narrowed range: E0 and F0 would otherwise allow overlong forms,
    // ED surrogates and F4 values beyond U+10FFFF. C0, C1, F5 and up, and stray continuation bytes
    // start nothing.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    }
    good = 0;
    if (len == 0) {
        return 0;
    }
    // The lead byte counts as good from here on. For E2 82 41 the loop stops at 41 with good = 2
    // and the result is 0, so the caller replaces two bytes and reads 41 afresh.
    good = 1;
    while (good < len && i + good < n) {
        const unsigned char t = p[i + good];
        if (t < (good == 1 ? lo : 0x80) || t > (good == 1 ? hi : 0xBF)) {
            break;
        }
        ++good;
    }
    return good == len ? len : 0;
}

namespace {

// Where the first byte that is not plain ASCII, or is NUL, stands; the size when none is.
size_t plain_ascii_prefix(std::string_view line) {
    size_t i = 0;
    const size_t n = line.size();
    while (i < n && static_cast<unsigned char>(line[i]) < 0x80 && line[i] != '\0') {
        ++i;
    }
    return i;
}

}  // namespace

bool is_valid_line(std::string_view line) {
    size_t i = plain_ascii_prefix(line);
    const size_t n = line.size();
    const auto *p = reinterpret_cast<const unsigned char *>(line.data());
    while (i < n) {
        if (p[i] == 0) {
            return false;
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        size_t good = 0;
        const size_t len = utf8_sequence(p, i, n, good);
        if (len == 0) {
            return false;
        }
        i += len;
    }
    return true;
}

// Builds the repaired line in a second string, because a replaced byte can grow to the three bytes
// of U+FFFD. `p` points into `line`, which therefore stays untouched until the final swap.
void make_valid_line(std::string &line) {
    size_t i = plain_ascii_prefix(line);
    const size_t n = line.size();
    if (i == n) {
        return;  // plain ASCII, the usual case
    }
    std::string out;
    out.reserve(n + 8);
    out.append(line, 0, i);
    const auto *p = reinterpret_cast<const unsigned char *>(line.data());
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c != 0) {
                out.push_back(static_cast<char>(c));
            }
            ++i;
            continue;
        }
        size_t good = 0;
        const size_t len = utf8_sequence(p, i, n, good);
        if (len != 0) {
            out.append(line, i, len);
            i += len;
        } else {
            append_utf8(out, 0xFFFD);
            // Moves on by at least one byte, or a byte that starts no sequence would hold the loop
            // forever.
            i += good == 0 ? 1 : good;  // a cut-off sequence is replaced once
        }
    }
    line.swap(out);
}

}  // namespace tool
