// The picture of an alignment drawn from plot models built here, without the library: what the
// SVG says (segments, delays, verdict, stretches in doubt, escaped names) and, drawn by
// rsvg-convert, where its colours stand in the lanes of a two-hour film.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "splitmix.h"
#include "tool_support.h"
#include "write/plot_svg.h"

namespace {

using namespace tooltest;
using tool::PlotSpan;
using tool::SyncPlot;
namespace layout = tool::plot_layout;

constexpr int32_t kBreakAt = 3600000, kGapFrom = 5000000, kGapTo = 5600000, kTinyAt = 5300000;
constexpr int32_t kDoubtFrom = 2000000, kDoubtTo = 2300000;

// A two-hour film: dense dialogue with ten minutes of silence that hold one 1 ms cue; the track
// runs 700 ms late, and 90 s more after an ad break at 1:00:00; one stretch of it in doubt.
SyncPlot two_hour_film() {
    SyncPlot p;
    p.title = "late.srt aligned to film.srt";
    p.verdict = "verdict: no reliable match (confidence 0.214)";
    p.summary = "delay +700 ms (the best constant offset), rate 1, 2 segments, score 0.400 before, 0.900 after";
    p.reference_name = "film.srt";
    p.track_name = "late.srt";
    Rng rng{33};
    for (int32_t t = 2000; t < 7100000;) {
        if (t >= kGapFrom && t < kGapTo) {
            t = kGapTo;
            continue;
        }
        const int32_t len = rng.range(800, 4000);
        p.reference.push_back({t, t + len});
        t += len + rng.range(150, 3000);
    }
    p.reference.push_back({kTinyAt, kTinyAt + 1});
    for (const PlotSpan &r : p.reference) {
        const int32_t delay = r.from_ms < kBreakAt ? 700 : 90700;
        p.before.push_back({r.from_ms + delay, r.to_ms + delay});
        p.after.push_back(r);
    }
    p.segments = {{2000, 700, "+700 ms"}, {kBreakAt, 90700, "+90700 ms"}};
    p.doubts = {{kDoubtFrom, kDoubtTo, 30000, "the track's 0:33:20 to 0:38:20 would rather have +30000 ms"}};
    return p;
}

int lane_y0(layout::Lane lane) { return layout::lane_top(lane); }
int lane_y1(layout::Lane lane) { return layout::lane_top(lane) + layout::kLaneHeight; }

// Draws the model into the scratch directory and decodes the picture.
Picture drawn(const SyncPlot &p, const std::string &name, std::string &svg) {
    const fs::path path = scratch_dir() / name;
    svg = tool::plot_svg(p);
    write_file(path, svg);
    return render_svg(path, layout::kWidth);
}

TEST(ToolPlot, ATwoHourFilmShowsEveryLaneAndEveryMarkOfTheResult) {
    const SyncPlot p = two_hour_film();
    ASSERT_EQ(tool::plot_problem(p), "");
    ASSERT_EQ(tool::plot_axis_end_ms(p), 7200000);  // ten-minute ticks up to 2:00
    std::string svg;
    const Picture pic = drawn(p, "two-hours.svg", svg);
    ASSERT_GT(pic.height, lane_y1(layout::segments));

    // What the result says, in the document's own terms.
    EXPECT_EQ(count_of(svg, "<g class=\"segment\">"), 2u);
    EXPECT_NE(svg.find(">+700 ms</text>"), std::string::npos);
    EXPECT_NE(svg.find(">+90700 ms</text>"), std::string::npos);
    EXPECT_EQ(count_of(svg, "<g class=\"doubt\">"), 1u);
    EXPECT_EQ(count_of(svg, "class=\"doubt-band\""), 2u);
    EXPECT_NE(svg.find(">in doubt: the track&apos;s 0:33:20 to 0:38:20 would rather have +30000 ms</text>"),
              std::string::npos);
    EXPECT_NE(svg.find(">verdict: no reliable match (confidence 0.214)</text>"), std::string::npos);
    EXPECT_EQ(count_of(svg, "class=\"split\""), 1u);
    for (const char *tick : {">0:00<", ">0:10<", ">1:00<", ">2:00<"}) EXPECT_NE(svg.find(tick), std::string::npos) << tick;
    // 1,400 cues merge into runs: never more than one per pixel of the axis.
    EXPECT_GT(p.reference.size(), 1000u);
    EXPECT_LT(count_of(svg, "class=\"reference\""), static_cast<size_t>(layout::kPlotRight - layout::kPlotLeft) / 2);

    const auto x_of = [](double ms) {
        return static_cast<int>(layout::kPlotLeft + ms * (layout::kPlotRight - layout::kPlotLeft) / 7200000.0);
    };
    const auto ref_px = near_colour(layout::kReferenceFill);
    const int ry0 = lane_y0(layout::reference), ry1 = lane_y1(layout::reference);
    // Dialogue is drawn nearly solid at six seconds a pixel; the silence stays empty but for the
    // one-millisecond cue, widened to a pixel.
    const size_t dialogue = pic.count(x_of(100000), x_of(4900000), ry0, ry1, ref_px);
    EXPECT_GT(dialogue, static_cast<size_t>(x_of(4900000) - x_of(100000)) * 15) << dialogue;
    EXPECT_GT(pic.count(x_of(kTinyAt) - 1, x_of(kTinyAt) + 2, ry0, ry1, ref_px), 10u);
    EXPECT_EQ(pic.count(x_of(kGapFrom) + 2, x_of(kTinyAt) - 2, ry0, ry1, ref_px), 0u);
    EXPECT_EQ(pic.count(x_of(kTinyAt) + 3, x_of(kGapTo) - 2, ry0, ry1, ref_px), 0u);
    // The track before lies 90.7 s later after the break: its silence starts there.
    const auto before_px = near_colour(layout::kBeforeFill);
    const int by0 = lane_y0(layout::before), by1 = lane_y1(layout::before);
    EXPECT_GT(pic.count(x_of(kGapFrom - 60000), x_of(kGapFrom), by0, by1, before_px), 100u);
    EXPECT_GT(pic.count(x_of(kGapFrom + 20000), x_of(kGapFrom + 80000), by0, by1, before_px), 100u);
    EXPECT_EQ(pic.count(x_of(kGapFrom + 100000), x_of(kTinyAt), by0, by1, before_px), 0u);
    EXPECT_GT(pic.count(x_of(100000), x_of(1900000), lane_y0(layout::after), lane_y1(layout::after),
                        near_colour(layout::kAfterFill)),
              1000u);
    // Each segment in its own colour on its side of the split.
    const int sy0 = lane_y0(layout::segments), sy1 = lane_y1(layout::segments);
    const auto first = near_colour(layout::kSegmentFills[0], 6), second = near_colour(layout::kSegmentFills[1], 6);
    EXPECT_GT(pic.count(x_of(0) + 2, x_of(kBreakAt) - 2, sy0, sy1, first), 1000u);
    EXPECT_EQ(pic.count(x_of(kBreakAt) + 2, x_of(7200000), sy0, sy1, first), 0u);
    EXPECT_GT(pic.count(x_of(kBreakAt) + 2, x_of(7200000) - 2, sy0, sy1, second), 1000u);

    // The doubt's outline stands at the track's times in the lane before, and at their place
    // on the reference's clock (700 ms earlier) across the lanes after and segments; nowhere else.
    const auto doubt_px = near_colour(layout::kDoubtFill, 30);
    const int d0 = x_of(kDoubtFrom - 700) - 3, d1 = x_of(kDoubtTo - 700) + 4;
    EXPECT_GT(pic.count(d0, d1, by0 - 2, by1 + 2, doubt_px), 20u);
    EXPECT_GT(pic.count(d0, d1, lane_y0(layout::after) - 2, sy1 + 2, doubt_px), 40u);
    EXPECT_EQ(pic.count(0, d0, ry0 - 2, sy1 + 2, doubt_px), 0u);
    EXPECT_EQ(pic.count(d1, pic.width, ry0 - 2, sy1 + 2, doubt_px), 0u);
    EXPECT_EQ(pic.count(0, pic.width, ry0 - 2, ry1, doubt_px), 0u);
}

// File names and labels come from outside: every character arrives as text in a document that
// rsvg-convert reads, whatever the bytes; a name too long for the title is cut with an ellipsis.
TEST(ToolPlot, TextFromTheInputsIsWrittenAsXmlText) {
    SyncPlot p;
    p.reference = {{1000, 5000}};
    p.before = p.after = p.reference;
    struct Case {
        std::string raw, written;
    };
    const Case cases[] = {
        {"<b>&\"'.srt", "&lt;b&gt;&amp;&quot;&apos;.srt"},
        {"bad\xff\xfe.srt", "bad\xEF\xBF\xBD\xEF\xBF\xBD.srt"},
        {std::string("ctl\x01\x1b nul\0.srt", 14), "ctl\xEF\xBF\xBD\xEF\xBF\xBD nul.srt"},
        {"nonchar\xEF\xBF\xBE.srt", "nonchar\xEF\xBF\xBD.srt"},
        {"]]><!-- -->.srt", "]]&gt;&lt;!-- --&gt;.srt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written);
        p.title = c.raw + " aligned to " + c.raw;
        p.track_name = p.reference_name = c.raw;
        p.segments = {{1000, 0, c.raw}};
        std::string svg;
        const Picture pic = drawn(p, "names.svg", svg);
        EXPECT_GT(pic.height, 0);
        EXPECT_NE(svg.find(">" + c.written + " aligned to " + c.written + "</text>"), std::string::npos) << svg;
        EXPECT_GE(count_of(svg, c.written), 4u);
        EXPECT_EQ(svg.find(c.raw), std::string::npos);
    }
    p.title = std::string(400, 'x');
    std::string svg;
    drawn(p, "long.svg", svg);
    const size_t title = svg.find("<text class=\"title\"");
    ASSERT_NE(title, std::string::npos);
    const std::string shown = svg.substr(title, svg.find("</text>", title) - title);
    EXPECT_NE(shown.find(std::string(100, 'x') + "\xE2\x80\xA6"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(std::string(150, 'x')), std::string::npos) << shown;
}

// The axis ends at the latest time, stretches in doubt included, rounded up to the roundest tick
// that makes at most twelve; a result that lies wholly before 0:00 cannot be drawn.
TEST(ToolPlot, TheAxisFitsTheFilmAndANothingToDrawIsSaid) {
    struct Case {
        const char *name;
        int32_t latest_ms;
        int32_t doubt_to_ms;  // 0: none
        int64_t axis_end_ms;
        const char *last_tick;
    };
    const Case cases[] = {
        {"a second", 1, 0, 1000, ">0:00:01<"},
        {"the sample scene", 90000, 0, 90000, ">0:01:30<"},
        {"two hours", 7194700, 0, 7200000, ">2:00<"},
        {"just over two hours", 7300000, 0, 8100000, ">2:15<"},
        {"a doubt past the last cue", 3000000, 4000000, 4200000, ">1:10<"},
        {"the 32-bit end", INT32_MAX, 0, 2332800000, ">648:00<"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SyncPlot p;
        p.reference = {{0, c.latest_ms}};
        p.segments = {{0, 0, "0 ms"}};
        if (c.doubt_to_ms > 0) p.doubts = {{c.doubt_to_ms - 1000, c.doubt_to_ms, 500, "late"}};
        ASSERT_EQ(tool::plot_problem(p), "");
        EXPECT_EQ(tool::plot_axis_end_ms(p), c.axis_end_ms);
        const std::string svg = tool::plot_svg(p);
        EXPECT_NE(svg.find(c.last_tick), std::string::npos) << c.last_tick;
        EXPECT_LE(count_of(svg, "class=\"tick\""), 13u);
    }
    SyncPlot before_zero;
    before_zero.reference = {{-5000, -1000}};
    before_zero.after = {{-3000, 0}};
    EXPECT_NE(tool::plot_problem(before_zero).find("at or before 0:00"), std::string::npos);
    EXPECT_EQ(tool::plot_axis_end_ms(before_zero), 0);
}

}  // namespace
