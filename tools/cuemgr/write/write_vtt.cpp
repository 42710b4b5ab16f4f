// WebVTT: the header, then cues separated by blank lines.
#include <string_view>

#include "read/text_markup.h"
#include "write/write_common.h"
#include "write/writer.h"

namespace tool {
namespace {

// Cue text holds no raw '&' or '<', and escaping '>' keeps "-->" out of it too, which would
// start a cue.
std::string escaped(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (char c : line) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;  // a line break decoded from a reference stays one
        case '\n': out += "&#10;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::string write_vtt(const std::vector<TextCue> &cues) {
    std::string out = "WEBVTT\n";
    for (const TextCue &c : cues) {
        out += '\n' + writing::clock(c.start_ms, '.', false) + " --> " + writing::clock(c.end_ms, '.', false) + '\n';
        for (const std::string &line : c.lines) out += escaped(trim_end(line)) + '\n';
    }
    return out;
}

}  // namespace tool
