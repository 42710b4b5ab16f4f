// The sidecar writers: the text they write, and that the tool's own readers read it back to the
// cues written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read/sidecar.h"
#include "read/text_markup.h"
#include "write/writer.h"

namespace {

using Cue = tool::TextCue;

struct Format {
    const char *name;
    std::string (*write)(const std::vector<Cue> &);
    std::vector<Cue> (*read)(std::string_view);
    int32_t grain;  // the time step the format keeps
};

const Format kFormats[] = {
    {"SubRip", tool::write_srt, [](std::string_view t) { return tool::text_cues(tool::read_srt(t)); }, 1},
    {"WebVTT", tool::write_vtt, [](std::string_view t) { return tool::text_cues(tool::read_vtt(t)); }, 1},
    {"ASS", tool::write_ass, [](std::string_view t) { return tool::text_cues(tool::read_ass(t)); }, 10},
};

// Rounds to the format's step the way the writer does: halves up, but not past the 32-bit end.
int32_t kept(int32_t ms, int32_t grain) {
    const int64_t up = int64_t{ms} + grain / 2;
    return static_cast<int32_t>((up > INT32_MAX ? ms : up) / grain * grain);
}

TEST(ToolWriters, WriteTheFormatsOwnLayout) {
    const std::vector<Cue> cues = {{1000, 2500, {"First line.", "Second line."}}, {3723004, 3724999, {"Later."}}};
    EXPECT_EQ(tool::write_srt(cues),
              "1\n00:00:01,000 --> 00:00:02,500\nFirst line.\nSecond line.\n\n"
              "2\n01:02:03,004 --> 01:02:04,999\nLater.\n");
    EXPECT_EQ(tool::write_vtt(cues),
              "WEBVTT\n\n00:00:01.000 --> 00:00:02.500\nFirst line.\nSecond line.\n\n"
              "01:02:03.004 --> 01:02:04.999\nLater.\n");
    const std::string ass = tool::write_ass(cues);
    EXPECT_NE(ass.find("Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,First line.\\NSecond line.\n"),
              std::string::npos)
        << ass;
    // 04.999 is nearer 05.00 than 04.99.
    EXPECT_NE(ass.find("Dialogue: 0,1:02:03.00,1:02:05.00,Default,,0,0,0,,Later.\n"), std::string::npos) << ass;
    for (const Format &f : kFormats) EXPECT_EQ(f.write({}).empty(), f.write == tool::write_srt) << f.name;
}

// Text the readers would take for markup is written so that it reads back as itself, and cues
// keep their order, times and lines, also where SubRip's and WebVTT's readers are lenient.
TEST(ToolWriters, ReadersReadTheWrittenCuesBack) {
    const std::vector<std::vector<Cue>> tracks = {
        {{0, 1, {"At zero, one millisecond."}}, {1500, 4000, {"Two", "lines"}}, {4000, 4000, {"Empty span."}}},
        {{10, 20, {"AT&T, Q&A, &amp; as text, &#65; too"}}, {30, 40, {"a <i>tag</i> as text, 1 < 2 > 0"}}},
        {{100, 200, {"arrow --> in the text"}}, {300, 400, {"42"}}, {500, 600, {"</b> <font color=red>x"}}},
        // A line that is only a number, then one that reads as a timing line.
        {{1000, 2000, {"7", "00:00:03,000 --> 00:00:04,000", "after"}}, {5000, 6000, {"  12 ", "x --> y"}}},
        // A line break inside a line, as a reference such as &#13; decodes to.
        {{1000, 2000, {"one\rline", "and\nanother"}}},
        {{5000, 6000, {"Überall Größe 東京 😀"}}, {2000, 3000, {"earlier, written after"}}},
        {{359999999, 360000000, {"a hundred hours in"}}, {2147483000, 2147483647, {"the 32-bit end"}}},
    };
    for (const Format &f : kFormats) {
        for (const std::vector<Cue> &cues : tracks) {
            const std::string text = f.write(cues);
            const std::vector<Cue> back = f.read(text);
            SCOPED_TRACE(std::string(f.name) + "\n" + text);
            // ASS drops an event that does not last; the others keep it. White space at the end
            // of a line does not show and is not written.
            std::vector<Cue> want;
            for (const Cue &c : cues) {
                Cue w = {kept(c.start_ms, f.grain), kept(c.end_ms, f.grain), {}};
                for (const std::string &l : c.lines) w.lines.emplace_back(tool::trim_end(l));
                if (f.write == tool::write_ass) {
                    if (w.end_ms <= w.start_ms) continue;
                    // Its lines are joined by \N, and so are the pieces of a line with a line
                    // break (a CR alone is dropped): an event is one line of the script.
                    std::string joined;
                    for (const std::string &l : c.lines) {
                        if (!joined.empty()) joined += "\\N";
                        for (char ch : l) {
                            if (ch == '\n') joined += "\\N";
                            else if (ch != '\r') joined += ch;
                        }
                    }
                    w.lines = {std::string(tool::trim_end(joined))};
                }
                want.push_back(w);
            }
            ASSERT_EQ(back.size(), want.size());
            for (size_t i = 0; i < back.size(); ++i) {
                EXPECT_EQ(back[i].start_ms, want[i].start_ms) << i;
                EXPECT_EQ(back[i].end_ms, want[i].end_ms) << i;
                EXPECT_EQ(back[i].lines, want[i].lines) << i;
            }
        }
    }
}

TEST(ToolWriters, AssKeepsOverrideBlocksAndBreaksOfItsOwnLines) {
    const std::vector<Cue> cues = {{1000, 2000, {"{\\an8}Top\\Nsecond {\\i1}italic{\\i0}"}}};
    const std::vector<Cue> back = tool::text_cues(tool::read_ass(tool::write_ass(cues)));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].lines, cues[0].lines);
}

}  // namespace
