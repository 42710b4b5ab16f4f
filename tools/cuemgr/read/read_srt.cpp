// SubRip, read leniently: blocks are found by their timing line, so a missing or stray sequence
// number, a block without a timing line or one with an unreadable time costs that block only.
#include <array>

#include "read/cue_blocks.h"
#include "read/sidecar.h"

namespace tool {

namespace {

// HH:MM:SS,mmm with the hours optional, "." allowed for ",", and the fraction optional.
constexpr ClockForm kSrtClock{2, 3, ",.", Fraction::kDecimal, false};

// How many digits the time's fraction has; 0 without one.
size_t fraction_digits(std::string_view time) {
    for (size_t i = time.size(); i > 0; --i) {
        if (time[i - 1] == ',' || time[i - 1] == '.') {
            return time.size() - i;
        }
    }
    return 0;
}

// "start --> end", where anything after the end time (old players' box coordinates) is
// ignored. Nothing when either time is unreadable, or when both have a fraction but of
// different lengths: a writer keeps one precision, so "00:00:04,567 --> 00:00:08,90" is a
// damaged line rather than a cue ending at 8.9 s.
std::optional<Timing> parse_timing(std::string_view line) {
    const size_t arrow = find_arrow(line);
    if (arrow == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view start = trim(line.substr(0, arrow));
    std::string_view end = trim(line.substr(arrow + 3));
    for (size_t i = 0; i < end.size(); ++i) {
        if (end[i] == ' ' || end[i] == '\t') {
            end = end.substr(0, i);
            break;
        }
    }
    const std::optional<int32_t> s = parse_clock(start, kSrtClock);
    const std::optional<int32_t> e = parse_clock(end, kSrtClock);
    if (!s || !e) {
        return std::nullopt;
    }
    const size_t sd = fraction_digits(start);
    const size_t ed = fraction_digits(end);
    if (sd != 0 && ed != 0 && sd != ed) {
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
        known = known || (name.size() == k.size() && starts_with_nocase(name, k));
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
    if (!has_either(line, '<', '&')) {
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

CueList read_srt(std::string_view text) {
    text = without_bom(text);
    CueList cues;
    reserve_for_text(cues, text);
    HeldLineCursor cursor(text);
    // Whether the file numbers its blocks, decided by its first block. In a numbered file a
    // timing line without its number before it is a damaged block and is skipped; a file that
    // never numbers its blocks is read all the same.
    std::optional<bool> numbered;
    bool after_number = false;  // the line before was a sequence number
    std::vector<std::string_view> lines;
    while (cursor.more()) {
        const std::string_view line = cursor.next();
        // A held line is a timing line that ended the text before it, its number before it.
        const bool held_line = cursor.last_was_held();
        if (!held_line && !has_arrow(line)) {
            // A sequence number, a blank line or a stray line of a broken block.
            after_number = is_sequence_number(line);
            continue;
        }
        const bool has_number = held_line || after_number;
        after_number = false;
        std::optional<Timing> timing = parse_timing(line);
        if (timing && !numbered) {
            numbered = has_number;
        }
        if (numbered && *numbered && !has_number) {
            timing.reset();
        }
        // The text runs to the next blank line. A timing line with its number before it ends
        // it too (one that needs no number, in a file without numbers), so that a block whose
        // blank line is missing is not swallowed by the one before it.
        lines.clear();
        while (cursor.more()) {
            const std::string_view t = cursor.next();
            if (is_blank(t)) {
                break;
            }
            if (has_arrow(t) && parse_timing(t)) {
                const bool numbered_here = !lines.empty() && is_sequence_number(lines.back());
                if (numbered_here || (numbered && !*numbered)) {
                    cursor.hold(t);
                    if (numbered_here) {
                        lines.pop_back();
                    }
                    break;
                }
            }
            lines.push_back(trim_end(t));
        }
        if (!timing || !timing->shown()) {
            continue;  // the block is skipped alone
        }
        // A line shown as the file has it (not blank, as the loop above ensures, once its end
        // is trimmed) stays a view into the text; only a changed one is copied.
        for (std::string_view l : lines) {
            if (is_plain_text(l) || (!has_either(l, '<', '&') && is_valid_line(l))) {
                cues.add_line(l);
                continue;
            }
            add_shown_line(cues, clean_line(l));
        }
        add_cue_if_shown(cues, *timing);
    }
    return cues;
}

bool looks_like_srt(std::string_view text) {
    text = without_bom(text);
    // The file opens with a sequence number or a timing line, and a readable timing line comes
    // within its first lines (the first one may be damaged).
    LineCursor cursor(text.substr(0, 4096));
    bool opened = false;
    for (int n = 0; n < 32 && !cursor.done(); ++n) {
        const std::string_view line = cursor.next();
        if (!opened && !is_blank(line)) {
            if (!is_sequence_number(line) && !has_arrow(line)) {
                return false;
            }
            opened = true;
        }
        if (has_arrow(line) && parse_timing(line)) {
            return true;
        }
    }
    return false;
}

}  // namespace tool
