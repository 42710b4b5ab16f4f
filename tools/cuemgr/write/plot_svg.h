// A picture of one alignment as SVG: the reference's coverage, the track before and after, the
// segments with their delays and the stretches in doubt, in lanes over one time axis on the
// reference's clock. A pure function from a plot model to the document's text, so that tests
// can draw any result without the library, and a fixed layout that tests can find lanes in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tool {

struct PlotSpan {
    int32_t from_ms = 0;
    int32_t to_ms = 0;
};

// A segment holds from `from_ms` on the reference's clock to the next segment's start; the
// first also holds before it and the last to the end of the axis, as the map does.
struct PlotSegment {
    int32_t from_ms = 0;
    int32_t delay_ms = 0;
    std::string label;  // e.g. "+1500 ms"
};

// A stretch of the track that fits clearly better at another delay than the map gives it, in
// the track's own times, with the delay it would rather have.
struct PlotDoubt {
    int32_t from_ms = 0;
    int32_t to_ms = 0;
    int32_t delay_ms = 0;
    std::string label;  // e.g. "0:41:20-0:52:10 would rather have +61500 ms"
};

struct SyncPlot {
    std::string title;       // names the two inputs
    std::string verdict;     // "matched (confidence 0.974)"
    bool matched = false;    // colours the verdict
    std::string summary;     // the offset, rate, segment count and scores in words
    std::string reference_name, track_name;  // for the legend
    bool reference_is_speech = false;        // the reference lane shows speech found in audio
    double rate = 1.0;                       // the map's rate, with `segments` its delays
    std::vector<PlotSpan> reference;         // on the reference's clock
    std::vector<PlotSpan> before;            // the track's cues as read, on its own clock
    std::vector<PlotSpan> after;             // the same cues aligned, on the reference's clock
    std::vector<PlotSegment> segments;       // increasing starts; none draws no segment lane bars
    std::vector<PlotDoubt> doubts;
};

// Why no picture can be made of `plot`, or "" when one can: every time lies at or before 0:00,
// so the axis would be empty.
std::string plot_problem(const SyncPlot &plot);

// Where the time axis ends: the latest time of the model (the track's stretches in doubt at
// their place on the reference's clock too) rounded up to the next tick, a tick being the
// roundest step that makes at most a dozen of them. 0 when plot_problem() is not "".
int64_t plot_axis_end_ms(const SyncPlot &plot);

// The whole SVG document, UTF-8. Every text of the model is written as XML character data, so
// file names and labels may hold any bytes (ill-formed UTF-8 and characters XML cannot carry
// become U+FFFD). Spans are clipped to the axis, which runs from 0:00 to the latest time of the
// model rounded up to a tick; runs of spans less than a pixel apart are drawn as one, and each
// drawn run is at least a pixel wide, so a short cue on a two-hour axis still shows and a dense
// track stays a few hundred elements. `plot_problem(plot)` must be "".
std::string plot_svg(const SyncPlot &plot);

// The fixed layout, in SVG pixels, which the rendered picture keeps at its natural size. Lanes
// stand in this order from the top, each kLaneHeight high and kLaneGap apart; time runs from
// kPlotLeft (0:00) to kPlotRight (the axis end).
namespace plot_layout {
inline constexpr int kWidth = 1280;
inline constexpr int kPlotLeft = 160;
inline constexpr int kPlotRight = 1250;
inline constexpr int kLanesTop = 92;
inline constexpr int kLaneHeight = 30;
inline constexpr int kLaneGap = 12;
enum Lane { reference, before, after, segments, lane_count };
inline constexpr int lane_top(Lane lane) { return kLanesTop + lane * (kLaneHeight + kLaneGap); }

// The fills, as "#rrggbb", which tests look for in the rendered picture.
inline constexpr const char *kReferenceFill = "#2f6db5";
inline constexpr const char *kBeforeFill = "#8c8c8c";
inline constexpr const char *kAfterFill = "#e07b10";
inline constexpr const char *kSegmentFills[2] = {"#bfe0c6", "#9ccaa8"};
inline constexpr const char *kDoubtFill = "#d62728";
}  // namespace plot_layout

}  // namespace tool
