// WebVTT, read by the WebVTT file-parsing algorithm that browsers implement: the "WEBVTT"
// signature, a header up to the first empty line, then blocks separated by empty lines, where a
// line holding "-->" as a block's first line (or its second, after an identifier) is the cue's
// timing line and any later one starts the next block. NUL is read as U+FFFD. Two leniencies
// that real files need: a timestamp's fraction may be absent or have one to three digits, read
// as a decimal fraction. A cue whose timing line cannot be read is skipped alone, and so is one
// that ends before it starts, which is never shown.
#include "read/sidecar.h"
#include "read/text_markup.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace tool {

namespace {

constexpr int64_t kMaxMs = 0x7FFFFFFF;

struct Timing {
    int32_t start;
    int32_t end;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The timing line's only separators.
void skip_blanks(std::string_view s, size_t &pos) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
}

// The digits at `pos`, their value capped so that no sum can overflow; returns how many.
size_t collect_digits(std::string_view s, size_t &pos, int64_t &value) {
    const size_t begin = pos;
    value = 0;
    while (pos < s.size() && is_digit(s[pos])) {
        value = std::min<int64_t>(value * 10 + (s[pos] - '0'), kMaxMs);
        ++pos;
    }
    return pos - begin;
}

// [H...:]MM:SS[.f[f[f]]] at `pos`: hours of any number of digits, minutes and seconds of
// exactly two and below 60, a decimal fraction of one to three digits or none; a time without
// a fraction must end at a blank, the arrow or the line's end. Times beyond 32 bits are clamped.
std::optional<int32_t> collect_timestamp(std::string_view s, size_t &pos) {
    int64_t first = 0, second = 0, third = 0;
    const size_t first_digits = collect_digits(s, pos, first);
    if (first_digits == 0) return std::nullopt;
    const bool hours_first = first_digits != 2 || first > 59;
    if (pos >= s.size() || s[pos] != ':') return std::nullopt;
    ++pos;
    if (collect_digits(s, pos, second) != 2) return std::nullopt;
    if (hours_first || (pos < s.size() && s[pos] == ':')) {
        if (pos >= s.size() || s[pos] != ':') return std::nullopt;
        ++pos;
        if (collect_digits(s, pos, third) != 2) return std::nullopt;
    } else {
        third = second;
        second = first;
        first = 0;
    }
    int64_t fraction_ms = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        const size_t digits = collect_digits(s, pos, fraction_ms);
        if (digits == 0 || digits > 3) return std::nullopt;
        for (size_t k = digits; k < 3; ++k) fraction_ms *= 10;
    } else if (pos < s.size() && s[pos] != ' ' && s[pos] != '\t' && s[pos] != '-') {
        return std::nullopt;  // without a fraction the time ends at a blank or the arrow: not "00:01,000"
    }
    if (second > 59 || third > 59) return std::nullopt;
    return static_cast<int32_t>(std::min(kMaxMs, ((first * 60 + second) * 60 + third) * 1000 + fraction_ms));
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

}  // namespace

CueList read_vtt(std::string_view text) {
    text = without_bom(text);
    CueList cues;
    if (!has_signature(text)) {
        return cues;
    }
    std::string replaced;  // the text with NUL read as U+FFFD, when it has any
    if (text.find('\0') != std::string_view::npos) {
        replaced.reserve(text.size() + 16);
        for (char c : text) {
            if (c == '\0') {
                replaced += "\xEF\xBF\xBD";
            } else {
                replaced += c;
            }
        }
        text = replaced;  // the cues own their lines: none points into it
    }
    cues.reserve(text.size() / 96, text.size() / 64);
    LineCursor cursor(text);
    std::optional<std::string_view> held;  // a timing line that ended the block before it
    auto next = [&]() {
        const std::string_view line = held ? *held : cursor.next();
        held.reset();
        return line;
    };
    auto more = [&]() { return held.has_value() || !cursor.done(); };

    next();  // the signature line
    // The header runs to an empty line; a line with "-->" ends it and starts the first block.
    while (more()) {
        const std::string_view h = next();
        if (h.empty()) {
            break;
        }
        if (has_arrow(h)) {
            held = h;
            break;
        }
    }
    std::vector<std::string_view> buffer;  // the block's lines after its timing line
    while (more()) {
        std::string_view line = next();
        if (line.empty()) {
            continue;
        }
        // One block: NOTE, STYLE and REGION blocks and stray lines hold no timing line.
        buffer.clear();
        size_t line_count = 0;
        bool seen_arrow = false;
        std::optional<Timing> timing;
        for (;;) {
            ++line_count;
            if (has_arrow(line)) {
                if (line_count == 1 || (line_count == 2 && !seen_arrow)) {
                    seen_arrow = true;
                    timing = parse_timing(line);
                    buffer.clear();  // the identifier
                } else {
                    held = line;  // the next block's timing line
                    break;
                }
            } else if (line.empty()) {
                break;
            } else {
                buffer.push_back(line);
            }
            if (!more()) {
                break;
            }
            line = next();
        }
        if (!timing || timing->end < timing->start) {
            continue;
        }
        bool in_ruby_text = false;
        for (std::string_view t : buffer) {
            std::string shown = clean_line(trim_end(t), in_ruby_text);
            make_valid_line(shown);
            if (!is_blank(shown)) {
                cues.add_own_line(std::move(shown));
            }
        }
        if (cues.pending_lines() == 0) {
            continue;
        }
        cues.add_cue(timing->start, timing->end);
    }
    return cues;
}

bool looks_like_vtt(std::string_view text) {
    return has_signature(without_bom(text));
}

}  // namespace tool
