// ASS: a small script of one style whose events carry the cues' text.
#include "write/write_common.h"
#include "write/writer.h"

namespace tool {

std::string write_ass(const std::vector<TextCue> &cues) {
    std::string out =
        "[Script Info]\n"
        "ScriptType: v4.00+\n"
        "WrapStyle: 0\n"
        "PlayResX: 384\n"
        "PlayResY: 288\n"
        "\n"
        "[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
        "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
        "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
        "Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,1,"
        "2,10,10,10,1\n"
        "\n"
        "[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    for (const TextCue &c : cues) {
        out += "Dialogue: 0," + writing::clock(c.start_ms, '.', true) + ',' + writing::clock(c.end_ms, '.', true) +
               ",Default,,0,0,0,,";
        for (size_t l = 0; l < c.lines.size(); ++l) {
            if (l > 0) out += "\\N";
            // A line break inside a line would end the event: it becomes a hard break too.
            for (char ch : c.lines[l]) {
                if (ch == '\n') {
                    out += "\\N";
                } else if (ch != '\r') {
                    out.push_back(ch);
                }
            }
        }
        out += '\n';
    }
    return out;
}

}  // namespace tool
