// WebVTT: after the header, blocks separated by blank lines; a cue block is an optional
// identifier, a timing line with optional settings and the text. A cue whose timing line
// cannot be read is skipped alone.
#include "read/sidecar.h"
#include "read/text_markup.h"

namespace tool {

namespace {

// [HH:]MM:SS.mmm, read leniently: one to three fields, the milliseconds optional but of
// exactly three digits when present.
constexpr ClockForm kVttClock{1, 3, ".", Fraction::kMilliseconds, false};

struct Timing {
    int32_t start;
    int32_t end;
};

// "start --> end settings"; the settings (position, alignment, region) are not needed.
std::optional<Timing> parse_timing(std::string_view line) {
    const size_t arrow = find_arrow(line);
    if (arrow == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view start = trim(line.substr(0, arrow));
    std::string_view end = trim(line.substr(arrow + 3));
    const size_t space = end.find_first_of(" \t");
    if (space != std::string_view::npos) {
        end = end.substr(0, space);
    }
    const std::optional<int32_t> s = parse_clock(start, kVttClock);
    const std::optional<int32_t> e = parse_clock(end, kVttClock);
    if (!s || !e) {
        return std::nullopt;
    }
    return Timing{*s, *e};
}

// Whether the line opens a block of the given kind: the word alone or followed by white space.
bool opens(std::string_view line, std::string_view word) {
    return line.substr(0, word.size()) == word &&
           (line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t');
}

bool is_header(std::string_view line) {
    return opens(line, "WEBVTT");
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
    cues.reserve(text.size() / 96, text.size() / 64);
    LineCursor cursor(text);
    std::optional<std::string_view> held;  // a timing line that ended the text before it
    auto next = [&]() {
        const std::string_view line = held ? *held : cursor.next();
        held.reset();
        return line;
    };
    auto more = [&]() { return held.has_value() || !cursor.done(); };
    auto skip_block = [&]() {
        while (more() && !is_blank(next())) {
        }
    };

    bool first = true;
    while (more()) {
        std::string_view line = next();
        if (first) {
            first = false;
            if (is_header(line)) {
                // The header's own lines run to a blank line, or to a first cue that
                // follows it without one.
                while (more()) {
                    const std::string_view h = next();
                    if (is_blank(h)) {
                        break;
                    }
                    if (has_arrow(h)) {
                        held = h;
                        break;
                    }
                }
                continue;
            }
        }
        if (is_blank(line)) {
            continue;
        }
        if (opens(line, "NOTE") || opens(line, "STYLE") || opens(line, "REGION")) {
            skip_block();
            continue;
        }
        if (!has_arrow(line)) {
            // A cue identifier: the timing line must follow it.
            if (!more()) {
                break;
            }
            line = next();
            if (!has_arrow(line)) {
                if (!is_blank(line)) {
                    skip_block();
                }
                continue;
            }
        }
        const std::optional<Timing> timing = parse_timing(line);
        bool in_ruby_text = false;
        while (more()) {
            const std::string_view t = next();
            if (is_blank(t)) {
                break;
            }
            if (has_arrow(t)) {
                held = t;  // cue text never holds "-->": this line starts the next cue
                break;
            }
            if (!timing) {
                continue;
            }
            std::string shown = clean_line(trim_end(t), in_ruby_text);
            make_valid_line(shown);
            if (!is_blank(shown)) {
                cues.add_own_line(std::move(shown));
            }
        }
        if (!timing || timing->end < timing->start || cues.pending_lines() == 0) {
            cues.drop_pending_lines();
            continue;
        }
        cues.add_cue(timing->start, timing->end);
    }
    return cues;
}

bool looks_like_vtt(std::string_view text) {
    text = without_bom(text);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                             text.front() == '\n')) {
        text.remove_prefix(1);
    }
    if (text.substr(0, 6) != "WEBVTT") {
        return false;
    }
    return text.size() == 6 || text[6] == ' ' || text[6] == '\t' || text[6] == '\r' ||
           text[6] == '\n';
}

}  // namespace tool
