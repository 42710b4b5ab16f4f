// SubRip, read leniently: blocks are found by their timing line, so a missing or stray sequence
// number, a block without a timing line or one with an unreadable time costs that block only.
#include <array>

#include "sidecar.h"
#include "text_markup.h"

namespace tool {

namespace {

// HH:MM:SS,mmm with the hours optional, "." allowed for ",", and the milliseconds optional
// but of exactly three digits when present.
constexpr ClockForm kSrtClock{2, 3, ",.", false, false};

struct Timing {
    int32_t start;
    int32_t end;
};

// "start --> end", where anything after the end time (old players' box coordinates) is
// ignored. Nothing when either time is unreadable.
std::optional<Timing> parse_timing(std::string_view line) {
    const size_t arrow = line.find("-->");
    if (arrow == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view start = trim(line.substr(0, arrow));
    std::string_view end = trim(line.substr(arrow + 3));
    const size_t space = end.find_first_of(" \t");
    if (space != std::string_view::npos) {
        end = end.substr(0, space);
    }
    const std::optional<int32_t> s = parse_clock(start, kSrtClock);
    const std::optional<int32_t> e = parse_clock(end, kSrtClock);
    if (!s || !e) {
        return std::nullopt;
    }
    return Timing{*s, *e};
}

bool is_sequence_number(std::string_view line) {
    line = trim(line);
    if (line.empty()) {
        return false;
    }
    for (char c : line) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of the formatting tag at s[0] == '<' (<i> <b> <u> <s> <font ...> or a closing
// of one), or 0 when the '<' is text.
size_t tag_length(std::string_view s) {
    static constexpr std::array<std::string_view, 5> kNames{"i", "b", "u", "s", "font"};
    size_t i = 1;
    if (i < s.size() && s[i] == '/') {
        ++i;
    }
    const size_t name_begin = i;
    while (i < s.size() && ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z'))) {
        ++i;
    }
    const std::string_view name = s.substr(name_begin, i - name_begin);
    bool known = false;
    for (std::string_view k : kNames) {
        if (k.size() == name.size()) {
            known = true;
            for (size_t j = 0; j < k.size(); ++j) {
                known = known && lower(name[j]) == k[j];
            }
            if (known) {
                break;
            }
        }
    }
    if (!known || i >= s.size()) {
        return 0;
    }
    if (s[i] == '>') {
        return i + 1;
    }
    // Only <font ...> has attributes; "<bold>", "<i2>" or "a<b c" are text.
    if (name.size() != 4 || (s[i] != ' ' && s[i] != '\t')) {
        return 0;
    }
    const size_t close = s.find_first_of("<>", i);
    return close == std::string_view::npos || s[close] == '<' ? 0 : close + 1;
}

// The line as it is shown: formatting tags removed, character references decoded. ASS
// override blocks such as {\an8} stay for the library, which reads them.
std::string clean_line(std::string_view line) {
    if (line.find_first_of("<&") == std::string_view::npos) {
        return std::string(line);
    }
    std::string out;
    out.reserve(line.size());
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '<') {
            if (const size_t n = tag_length(line.substr(i))) {
                i += n;
                continue;
            }
        } else if (c == '&') {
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

std::vector<Cue> read_srt(std::string_view text) {
    std::vector<Cue> cues;
    cues.reserve(text.size() / 64);
    LineCursor cursor(text);
    std::optional<std::string_view> held;  // a timing line met while reading a block's text
    std::vector<std::string_view> lines;
    while (held || !cursor.done()) {
        const std::string_view line = held ? *held : cursor.next();
        held.reset();
        if (line.find("-->") == std::string_view::npos) {
            continue;  // a sequence number, a blank line or a stray line of a broken block
        }
        const std::optional<Timing> timing = parse_timing(line);
        // The text runs to the next blank line. A readable timing line ends it too, so that a
        // block whose blank line is missing is not swallowed by the one before it.
        lines.clear();
        while (!cursor.done()) {
            const std::string_view t = cursor.next();
            if (is_blank(t)) {
                break;
            }
            if (t.find("-->") != std::string_view::npos && parse_timing(t)) {
                held = t;
                if (!lines.empty() && is_sequence_number(lines.back())) {
                    lines.pop_back();
                }
                break;
            }
            lines.push_back(trim_end(t));
        }
        if (!timing || timing->end < timing->start) {
            continue;  // the block is skipped alone
        }
        Cue cue;
        cue.start_ms = timing->start;
        cue.end_ms = timing->end;
        for (std::string_view l : lines) {
            std::string shown = clean_line(l);
            make_valid_line(shown);
            if (!is_blank(shown)) {
                cue.lines.push_back(std::move(shown));
            }
        }
        if (!cue.lines.empty()) {
            cues.push_back(std::move(cue));
        }
    }
    return cues;
}

bool looks_like_srt(std::string_view text) {
    // The first timing line comes within the first few lines, after at most a sequence number
    // and blank lines.
    LineCursor cursor(text.substr(0, 4096));
    for (int n = 0; n < 8 && !cursor.done(); ++n) {
        const std::string_view line = cursor.next();
        if (parse_timing(line)) {
            return true;
        }
        if (!is_blank(line) && !is_sequence_number(line)) {
            return false;
        }
    }
    return false;
}

}  // namespace tool
