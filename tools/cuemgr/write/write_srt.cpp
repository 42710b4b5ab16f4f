// SubRip: numbered blocks separated by a blank line.
#include <string_view>

#include "read/text_markup.h"
#include "write/write_common.h"
#include "write/writer.h"

namespace tool {
namespace {

bool is_tag_name(std::string_view name) {
    for (std::string_view k : {"i", "b", "u", "s", "font"}) {
        if (name.size() != k.size()) continue;
        bool same = true;
        for (size_t j = 0; j < k.size(); ++j) {
            char c = name[j];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = same && c == k[j];
        }
        if (same) return true;
    }
    return false;
}

// Whether the '<' at s[0] may open one of the formatting tags the reader removes (<i>, </b>,
// <font ...>). It errs on the side of escaping: an escaped '<' reads back as itself either way.
bool may_open_tag(std::string_view s) {
    size_t i = 1;
    if (i < s.size() && s[i] == '/') ++i;
    const size_t begin = i;
    while (i < s.size() && ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z'))) ++i;
    return is_tag_name(s.substr(begin, i - begin)) && i < s.size() && (s[i] == '>' || s[i] == ' ' || s[i] == '\t');
}

// The line as the reader will read it back: the characters it would decode or remove escaped.
std::string escaped(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    std::string scratch;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '&' && decode_reference(line.substr(i), scratch) != 0) {
            out += "&amp;";
        } else if (c == '<' && may_open_tag(line.substr(i))) {
            out += "&lt;";
        } else if (c == '\r' || c == '\n') {
            // A line break decoded from a reference stays one, written as it was.
            out += c == '\r' ? "&#13;" : "&#10;";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool is_number(std::string_view line) {
    line = trim(line);
    if (line.empty()) return false;
    for (char c : line) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// After a line that is only a number, a line with "-->" would read as the next block's number
// and timing line: its arrows are written "--&gt;", which reads back as "-->".
std::string without_arrows(const std::string &line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line.compare(i, 3, "-->") == 0) {
            out += "--&gt;";
            i += 2;
        } else {
            out.push_back(line[i]);
        }
    }
    return out;
}

}  // namespace

std::string write_srt(const std::vector<TextCue> &cues) {
    std::string out;
    size_t number = 0;
    for (const TextCue &c : cues) {
        if (number > 0) out += '\n';
        out += std::to_string(++number) + '\n';
        out += writing::clock(c.start_ms, ',', false) + " --> " + writing::clock(c.end_ms, ',', false) + '\n';
        for (size_t l = 0; l < c.lines.size(); ++l) {
            std::string line = escaped(trim_end(c.lines[l]));
            if (l > 0 && is_number(c.lines[l - 1]) && has_arrow(line)) line = without_arrows(line);
            out += line + '\n';
        }
    }
    return out;
}

}  // namespace tool
