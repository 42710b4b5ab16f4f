// SubRip: numbered blocks separated by a blank line.
#include <string_view>

#include "text_markup.h"
#include "write_common.h"
#include "writer.h"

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
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::string write_srt(const std::vector<Cue> &cues) {
    std::string out;
    size_t number = 0;
    for (const Cue &c : cues) {
        if (number > 0) out += '\n';
        out += std::to_string(++number) + '\n';
        out += writing::clock(c.start_ms, ',', false) + " --> " + writing::clock(c.end_ms, ',', false) + '\n';
        for (const std::string &line : c.lines) out += escaped(line) + '\n';
    }
    return out;
}

}  // namespace tool
