// ASS/SSA: the Dialogue events of the [Events] section, each read by the section's own Format
// line. Styles, fonts and graphics are not needed for the text and are skipped; an event whose
// times cannot be read is skipped alone.
#include <array>

#include "read/sidecar.h"
#include "read/text_markup.h"

namespace tool {

namespace {

// H:MM:SS.cc with one or more hour digits (or none), ':' or '.' before the hundredths.
constexpr ClockForm kAssClock{2, 3, ".:", Fraction::kHundredths, true};

// The fields of an event, in order; the last one, Text, takes the rest of the line.
struct EventFormat {
    size_t fields = 10;  // Marked/Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
    size_t start = 1;
    size_t end = 2;
};

EventFormat parse_format(std::string_view names) {
    EventFormat format;
    format.fields = 0;
    format.start = format.end = SIZE_MAX;
    for (;;) {
        const size_t comma = names.find(',');
        const std::string_view name = trim(names.substr(0, comma));
        if (starts_with_nocase(name, "start") && name.size() == 5) {
            format.start = format.fields;
        } else if (starts_with_nocase(name, "end") && name.size() == 3) {
            format.end = format.fields;
        }
        ++format.fields;
        if (comma == std::string_view::npos) {
            break;
        }
        names.remove_prefix(comma + 1);
    }
    return format;
}

// Whether the line is "Key: ..." for the key, without case; `value` gets the rest.
bool keyed(std::string_view line, std::string_view key, std::string_view &value) {
    if (!starts_with_nocase(line, key)) {
        return false;
    }
    std::string_view rest = line.substr(key.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
        rest.remove_prefix(1);
    }
    if (rest.empty() || rest.front() != ':') {
        return false;
    }
    value = trim(rest.substr(1));
    return true;
}

// The event's Text as the library takes it: override blocks and \N stay; \n becomes a hard
// break \N or a space as the script's header decides; \h becomes a no-break space.
std::string event_text(std::string_view text, bool soft_break_is_hard) {
    std::string out;
    out.reserve(text.size());
    bool in_block = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{') {
            in_block = true;
        } else if (c == '}') {
            in_block = false;
        } else if (c == '\\' && !in_block && i + 1 < text.size()) {
            if (text[i + 1] == 'n') {
                out += soft_break_is_hard ? "\\N" : " ";
                ++i;
                continue;
            }
            if (text[i + 1] == 'h') {
                out += "\xC2\xA0";
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

CueList read_ass(std::string_view text) {
    text = without_bom(text);
    CueList cues;
    LineCursor cursor(text);
    EventFormat format;  // the usual ten fields until the section states its own
    bool in_events = false;
    // \n is a soft break, shown as a space, only in a script whose header says it is ASS
    // (ScriptType v4.00+) and wraps lines itself; SSA v4 scripts, WrapStyle 2 and scripts that
    // do not say what they are take it as a hard break.
    bool stated_ass = false;
    bool ssa_v4 = false;
    bool wrap_style_2 = false;
    std::vector<std::string_view> fields;
    while (!cursor.done()) {
        const std::string_view line = trim(cursor.next());
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            in_events = starts_with_nocase(line, "[events]");
            if (starts_with_nocase(line, "[v4 styles]")) {
                ssa_v4 = true;
            }
            continue;
        }
        std::string_view value;
        if (!in_events) {
            if (keyed(line, "ScriptType", value)) {
                stated_ass = starts_with_nocase(value, "v4.00+");
                ssa_v4 = !stated_ass && starts_with_nocase(value, "v4.00");
            } else if (keyed(line, "WrapStyle", value)) {
                wrap_style_2 = value == "2";
            }
            continue;
        }
        if (keyed(line, "Format", value)) {
            format = parse_format(value);
            continue;
        }
        if (!keyed(line, "Dialogue", value) || format.start == SIZE_MAX || format.end == SIZE_MAX ||
            format.start + 1 >= format.fields || format.end + 1 >= format.fields) {
            continue;  // comments and other event kinds; or a format without times
        }
        fields.clear();
        std::string_view rest = value;
        while (fields.size() + 1 < format.fields) {
            const size_t comma = rest.find(',');
            if (comma == std::string_view::npos) {
                break;
            }
            fields.push_back(rest.substr(0, comma));
            rest.remove_prefix(comma + 1);
        }
        if (fields.size() + 1 < format.fields) {
            continue;  // too few fields for the format
        }
        const std::optional<int32_t> start = parse_clock(trim(fields[format.start]), kAssClock);
        const std::optional<int32_t> end = parse_clock(trim(fields[format.end]), kAssClock);
        if (!start || !end || *end <= *start) {
            continue;
        }
        std::string shown = event_text(rest, ssa_v4 || wrap_style_2 || !stated_ass);
        make_valid_line(shown);
        if (is_blank(shown)) {
            continue;
        }
        cues.add_own_line(std::move(shown));
        cues.add_cue(*start, *end);
    }
    return cues;
}

bool looks_like_ass(std::string_view text) {
    text = without_bom(text);
    LineCursor cursor(text.substr(0, 4096));
    while (!cursor.done()) {
        const std::string_view line = trim(cursor.next());
        if (line.empty() || line.front() == ';') {
            continue;
        }
        return starts_with_nocase(line, "[script info]") || starts_with_nocase(line, "[events]") ||
               starts_with_nocase(line, "[v4 styles]") || starts_with_nocase(line, "[v4+ styles]");
    }
    return false;
}

}  // namespace tool
