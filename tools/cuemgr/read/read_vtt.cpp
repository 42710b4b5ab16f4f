// WebVTT, read by the WebVTT file-parsing algorithm that browsers implement: the "WEBVTT"
// signature, a header up to the first empty line, then blocks separated by empty lines, where a
// line holding "-->" as a block's first line (or its second, after an identifier) is the cue's
// timing line and any later one starts the next block. NUL is read as U+FFFD. Three leniencies
// that real files need: a timestamp's fraction may be absent or have one to three digits, read
// as a decimal fraction (then the time ends at white space, the arrow or the line's end); the
// hours may have any number of digits or be absent; and seconds may stand alone before their
// fraction ("02.345"), as Media3 reads them. A cue whose timing line cannot be read is skipped
// alone, and so is one that ends before it starts, which is never shown.
#include "read/cue_blocks.h"
#include "read/sidecar.h"

#include <string>
#include <vector>

namespace tool {

namespace {

// [H...:]MM:SS.f[f[f]], MM:SS and SS.f[f[f]]: minutes and seconds of exactly two digits below
// 60, hours of any number, a decimal fraction of one to three digits. Times beyond 32 bits are
// clamped.
constexpr ClockForm kVttClock{1, 3, ".", Fraction::kDecimal, false, true};

// The timing line's white space: space, tab and form feed (not the vertical tab).
bool is_timing_space(char c) { return c == ' ' || c == '\t' || c == '\f'; }

void skip_blanks(std::string_view s, size_t &pos) {
    while (pos < s.size() && is_timing_space(s[pos])) ++pos;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The timestamp at `pos`, which ends where its digits do. A fraction of fewer than three
// digits (or none), which browsers would not read, is read only when the time ends there: at
// white space, the arrow or the line's end, so that "00:01.0x00" is no time.
std::optional<int32_t> collect_timestamp(std::string_view s, size_t &pos) {
    const size_t begin = pos;
    while (pos < s.size() && (is_digit(s[pos]) || s[pos] == ':')) ++pos;
    size_t fraction_digits = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        while (pos < s.size() && is_digit(s[pos])) {
            ++pos;
            ++fraction_digits;
        }
    }
    const std::optional<int32_t> time = parse_clock(s.substr(begin, pos - begin), kVttClock);
    const bool time_ends_here = pos == s.size() || is_timing_space(s[pos]) || s.substr(pos, 3) == "-->";
    if (!time || (fraction_digits < 3 && !time_ends_here)) return std::nullopt;
    return time;
}

// "start --> end settings": blanks around the arrow optional, the settings (position,
// alignment, region) not needed.
std::optional<Timing> parse_timing(std::string_view line) {
    size_t pos = 0;
    skip_blanks(line, pos);
    const std::optional<int32_t> start = collect_timestamp(line, pos);
    if (!start) return std::nullopt;
    skip_blanks(line, pos);
    if (line.substr(pos, 3) != "-->") return std::nullopt;
    pos += 3;
    skip_blanks(line, pos);
    const std::optional<int32_t> end = collect_timestamp(line, pos);
    if (!end) return std::nullopt;
    return Timing{*start, *end};
}

// "WEBVTT" alone, or followed by a space, a tab or the line's end.
bool has_signature(std::string_view text) {
    return text.substr(0, 6) == "WEBVTT" &&
           (text.size() == 6 || text[6] == ' ' || text[6] == '\t' || text[6] == '\n' || text[6] == '\r');
}

// Cue text as shown. Every '<' opens a tag (a literal one is written &lt;), which is removed;
// ruby text (<rt>, and <rp> fallbacks) is dropped with it so that only the base text stays.
// `in_ruby_text` carries over from one line of a cue to the next.
std::string clean_line(std::string_view line, bool &in_ruby_text) {
    std::string out;
    out.reserve(line.size());
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '<') {
            const size_t close = line.find('>', i);
            const size_t tag_end = close == std::string_view::npos ? line.size() : close;
            std::string_view tag = line.substr(i + 1, tag_end - i - 1);
            const bool closing = !tag.empty() && tag[0] == '/';
            if (closing) {
                tag.remove_prefix(1);
            }
            const size_t name_end = tag.find_first_of(". \t");
            const std::string_view name = tag.substr(0, name_end);
            if (name == "rt" || name == "rp") {
                in_ruby_text = !closing;
            } else if (name == "ruby" && closing) {
                in_ruby_text = false;
            }
            i = close == std::string_view::npos ? line.size() : close + 1;
            continue;
        }
        if (in_ruby_text) {
            ++i;
            continue;
        }
        if (c == '&') {
            if (const size_t n = decode_reference(line.substr(i), out)) {
                i += n;
                continue;
            }
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

// The text with every NUL read as U+FFFD, in `storage` when it has any (else the text itself).
std::string_view with_nul_replaced(std::string_view text, std::string &storage) {
    if (text.find('\0') == std::string_view::npos) return text;
    storage.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '\0') {
            storage += "\xEF\xBF\xBD";
        } else {
            storage += c;
        }
    }
    return storage;
}

// Reads past the header, the signature line included: it runs to an empty line, and a line
// with "-->" ends it too, held back as the first block's.
void skip_header(HeldLineCursor &lines) {
    lines.next();
    while (lines.more()) {
        const std::string_view line = lines.next();
        if (line.empty()) return;
        if (has_arrow(line)) {
            lines.hold(line);
            return;
        }
    }
}

// The identifier rule: a line holding "-->" is the block's timing line when it is the block's
// first line, or its second after an identifier; any other one starts the next block.
bool is_timing_line_place(size_t line_number, bool timing_seen) {
    return line_number == 1 || (line_number == 2 && !timing_seen);
}

// Reads one block from its first line (not empty) to an empty line or the next block's timing
// line, which is held back. `text` gets the lines after the timing line. The timing, or
// nothing for a block without a readable one: NOTE, STYLE and REGION blocks, stray lines and
// cues whose times are malformed.
std::optional<Timing> read_block(HeldLineCursor &lines, std::string_view line, std::vector<std::string_view> &text) {
    text.clear();
    size_t line_number = 0;
    bool timing_seen = false;
    std::optional<Timing> timing;
    for (;;) {
        ++line_number;
        if (has_arrow(line)) {
            if (!is_timing_line_place(line_number, timing_seen)) {
                lines.hold(line);
                break;
            }
            timing_seen = true;
            timing = parse_timing(line);
            text.clear();  // the identifier
        } else if (line.empty()) {
            break;
        } else {
            text.push_back(line);
        }
        if (!lines.more()) break;
        line = lines.next();
    }
    return timing;
}

// Adds the cue of a block's text lines, as they are shown.
void add_cue(CueList &cues, const Timing &timing, const std::vector<std::string_view> &text) {
    bool in_ruby_text = false;
    for (std::string_view t : text) {
        add_shown_line(cues, clean_line(trim_end(t), in_ruby_text));
    }
    add_cue_if_shown(cues, timing);
}

}  // namespace

CueList read_vtt(std::string_view text) {
    text = without_bom(text);
    CueList cues;
    if (!has_signature(text)) {
        return cues;
    }
    std::string replaced;  // the cues own their lines: none points into it
    text = with_nul_replaced(text, replaced);
    reserve_for_text(cues, text);
    HeldLineCursor lines(text);
    skip_header(lines);
    std::vector<std::string_view> block_text;
    while (lines.more()) {
        const std::string_view line = lines.next();
        if (line.empty()) continue;
        const std::optional<Timing> timing = read_block(lines, line, block_text);
        if (timing && timing->shown()) add_cue(cues, *timing, block_text);
    }
    return cues;
}

bool looks_like_vtt(std::string_view text) {
    return has_signature(without_bom(text));
}

}  // namespace tool
