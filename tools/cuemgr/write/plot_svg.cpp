// The alignment picture: a header of three lines (what was aligned to what, the verdict, the
// numbers), four lanes over one time axis, a row of labels that did not fit inside their
// segment, the axis with its ticks, and a legend. Everything is placed from the fixed layout
// in plot_svg.h; text widths are estimated from the number of characters, which is enough to
// keep labels from running into each other.
#include "write/plot_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "read/text_markup.h"

namespace tool {
namespace {

using namespace plot_layout;

constexpr int kTitleSize = 18;
constexpr int kVerdictSize = 15;
constexpr int kTextSize = 13;
constexpr int kSmallSize = 11;
// The width of an average character of a sans-serif font, in ems; a little generous, so that
// estimated widths rather overshoot.
constexpr double kCharEm = 0.62;
constexpr int kMargin = 12;
constexpr int kMaxTicks = 12;
// Tick steps from a second to a day; wider axes take whole days.
constexpr int64_t kTickSteps[] = {1000,    2000,    5000,    10000,   15000,    30000,    60000,    120000,  300000,
                                  600000,  900000,  1800000, 3600000, 7200000,  10800000, 21600000, 43200000, 86400000};
constexpr int64_t kDayMs = 86400000;
constexpr const char *kReplacement = "\xEF\xBF\xBD";

// Coordinates with one decimal, by integer arithmetic: printf's decimal mark follows the locale.
std::string num(double v) {
    const long long tenths = std::llround(v * 10.0);
    const long long whole = tenths / 10, part = tenths % 10;
    if (part == 0) return std::to_string(whole);
    return (tenths < 0 && whole == 0 ? "-" : "") + std::to_string(whole) + "." + std::to_string(part < 0 ? -part : part);
}

size_t code_points(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

double text_width(std::string_view s, int size) { return static_cast<double>(code_points(s)) * size * kCharEm; }

// `raw` as XML character data no wider than `max_px` at `size` (cut, with an ellipsis, when it
// would be wider; 0 for no limit). Ill-formed UTF-8 and the characters XML 1.0 cannot hold
// (control characters but tab and line breaks, U+FFFE, U+FFFF) become U+FFFD.
std::string xml_text(std::string_view raw, double max_px = 0, int size = kTextSize) {
    std::string s(raw);
    make_valid_line(s);
    if (max_px > 0 && text_width(s, size) > max_px) {
        const size_t keep = static_cast<size_t>(std::max(0.0, max_px / (size * kCharEm) - 1));
        size_t i = 0;
        for (size_t kept = 0; i < s.size(); ++i) {
            if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && kept++ == keep) break;
        }
        s = s.substr(0, i) + "\xE2\x80\xA6";
    }
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                out += kReplacement;
            } else if (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
                       (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xBE) {
                out += kReplacement;
                i += 2;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    return out;
}

// "1:05" (h:mm) or, for steps under a minute, "0:01:05" (h:mm:ss).
std::string clock_label(int64_t ms, bool seconds) {
    char buf[48];
    const long long h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60;
    if (seconds) {
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", h, m, s);
    } else {
        std::snprintf(buf, sizeof buf, "%lld:%02lld", h, m);
    }
    return buf;
}

// Where track time `track_ms` stands on the reference's clock under the map: in the segment
// whose stretch of the track holds it (segment 0 reaches back and the last one forward without
// end), else in the last segment that starts on the track before it.
double on_reference_clock(const SyncPlot &p, int32_t track_ms) {
    if (p.segments.empty() || !(p.rate > 0)) return track_ms;
    const double u = track_ms;
    size_t pick = 0;
    for (size_t i = 0; i < p.segments.size(); ++i) {
        const double start = i == 0 ? -INFINITY : p.segments[i].from_ms * p.rate + p.segments[i].delay_ms;
        const double end = i + 1 < p.segments.size() ? p.segments[i + 1].from_ms * p.rate + p.segments[i].delay_ms
                                                     : INFINITY;
        if (u >= start && u < end) {
            pick = i;
            break;
        }
        if (u >= start) pick = i;
    }
    return (u - p.segments[pick].delay_ms) / p.rate;
}

int64_t latest_ms(const SyncPlot &p) {
    int64_t end = 0;
    for (const std::vector<PlotSpan> *lane : {&p.reference, &p.before, &p.after}) {
        for (const PlotSpan &s : *lane) end = std::max<int64_t>(end, s.to_ms);
    }
    for (const PlotSegment &s : p.segments) end = std::max<int64_t>(end, s.from_ms);
    for (const PlotDoubt &d : p.doubts) {
        end = std::max<int64_t>(end, d.to_ms);
        end = std::max<int64_t>(end, std::llround(std::min(on_reference_clock(p, d.to_ms), 4e12)));
    }
    return end;
}

int64_t tick_step(int64_t end) {
    for (int64_t step : kTickSteps) {
        if ((end + step - 1) / step <= kMaxTicks) return step;
    }
    return kDayMs * ((end + kDayMs * kMaxTicks - 1) / (kDayMs * kMaxTicks));
}

struct Axis {
    int64_t end_ms = 1;
    int64_t step_ms = 1000;
    double x(double ms) const {
        const double clipped = std::clamp(ms, 0.0, static_cast<double>(end_ms));
        return kPlotLeft + clipped * (kPlotRight - kPlotLeft) / static_cast<double>(end_ms);
    }
};

Axis axis_of(const SyncPlot &p) {
    Axis a;
    const int64_t end = std::max<int64_t>(latest_ms(p), 1);
    a.step_ms = tick_step(end);
    a.end_ms = (end + a.step_ms - 1) / a.step_ms * a.step_ms;
    return a;
}

struct Run {
    double x0, x1;
};

// The spans as drawn runs: clipped to the axis, on whole pixels (crisp edges, and a short cue a
// full pixel rather than two faint halves), at least a pixel wide, and merged where less than a
// pixel would stand between them.
std::vector<Run> runs_of(std::vector<PlotSpan> spans, const Axis &axis) {
    std::sort(spans.begin(), spans.end(), [](const PlotSpan &a, const PlotSpan &b) { return a.from_ms < b.from_ms; });
    std::vector<Run> runs;
    for (const PlotSpan &s : spans) {
        if (s.to_ms <= s.from_ms || s.to_ms <= 0 || s.from_ms >= axis.end_ms) continue;
        const double x0 = std::min(std::round(axis.x(s.from_ms)), kPlotRight - 1.0);
        const double x1 = std::max(std::round(axis.x(s.to_ms)), x0 + 1.0);
        if (!runs.empty() && x0 <= runs.back().x1) {
            runs.back().x1 = std::max(runs.back().x1, x1);
        } else {
            runs.push_back({x0, x1});
        }
    }
    return runs;
}

// Labels set in rows below the lanes, each where it is centred if it does not run into the
// label before it in that row; a label that fits in no row is left out (the element's title
// still holds it).
struct LabelRows {
    static constexpr int kRows = 2;
    double right_edge[kRows] = {-1e9, -1e9};
    // The row, or -1; on success `x` is the label's left edge.
    int place(double centre, double width, double &x) {
        x = std::clamp(centre - width / 2, static_cast<double>(kPlotLeft), kPlotRight - width);
        for (int r = 0; r < kRows; ++r) {
            if (x >= right_edge[r] + 8) {
                right_edge[r] = x + width;
                return r;
            }
        }
        return -1;
    }
};

struct Svg {
    std::string out;
    void rect(const char *cls, double x0, double x1, int y, int h, const char *extra = "") {
        out += std::string("<rect class=\"") + cls + "\" x=\"" + num(x0) + "\" y=\"" + std::to_string(y) +
               "\" width=\"" + num(x1 - x0) + "\" height=\"" + std::to_string(h) + "\"" + extra + "/>\n";
    }
    void text(const char *cls, double x, double y, int size, const std::string &escaped, const char *extra = "") {
        out += std::string("<text class=\"") + cls + "\" x=\"" + num(x) + "\" y=\"" + num(y) + "\" font-size=\"" +
               std::to_string(size) + "\"" + extra + ">" + escaped + "</text>\n";
    }
};

void draw_lane_names(Svg &svg, const SyncPlot &p) {
    const char *names[lane_count][2] = {{"reference", p.reference_is_speech ? "speech found" : "its cues"},
                                        {"track before", "its own clock"},
                                        {"track after", "reference's clock"},
                                        {"segments", "with their delays"}};
    for (int lane = 0; lane < lane_count; ++lane) {
        const int top = lane_top(static_cast<Lane>(lane));
        svg.text("lane-name", kMargin, top + 13, kTextSize, names[lane][0], " font-weight=\"bold\"");
        svg.text("lane-name", kMargin, top + 27, kSmallSize, names[lane][1], " fill=\"#666\"");
        svg.rect("lane", kPlotLeft, kPlotRight, top, kLaneHeight, " fill=\"#f3f3f3\"");
    }
}

void draw_grid(Svg &svg, const Axis &axis, int bottom) {
    for (int64_t t = 0; t <= axis.end_ms; t += axis.step_ms) {
        const std::string x = num(axis.x(static_cast<double>(t)));
        svg.out += "<line class=\"grid\" x1=\"" + x + "\" y1=\"" + std::to_string(kLanesTop) + "\" x2=\"" + x +
                   "\" y2=\"" + std::to_string(bottom + 5) + "\" stroke=\"#d8d8d8\"/>\n";
        svg.text("tick", axis.x(static_cast<double>(t)), bottom + 19, kSmallSize,
                 clock_label(t, axis.step_ms < 60000), " text-anchor=\"middle\"");
    }
    svg.out += "<line class=\"axis\" x1=\"" + std::to_string(kPlotLeft) + "\" y1=\"" + std::to_string(bottom) +
               "\" x2=\"" + std::to_string(kPlotRight) + "\" y2=\"" + std::to_string(bottom) + "\" stroke=\"#444\"/>\n";
}

void draw_spans(Svg &svg, const char *cls, const char *fill, const std::vector<PlotSpan> &spans, Lane lane,
                const Axis &axis) {
    svg.out += std::string("<g fill=\"") + fill + "\">\n";
    for (const Run &r : runs_of(spans, axis)) svg.rect(cls, r.x0, r.x1, lane_top(lane) + 3, kLaneHeight - 6);
    svg.out += "</g>\n";
}

void draw_segments(Svg &svg, const SyncPlot &p, const Axis &axis, LabelRows &rows, int rows_top) {
    const int top = lane_top(segments);
    for (size_t i = 0; i < p.segments.size(); ++i) {
        const PlotSegment &s = p.segments[i];
        const double x0 = i == 0 ? kPlotLeft : axis.x(s.from_ms);
        const double x1 = std::max(i + 1 < p.segments.size() ? axis.x(p.segments[i + 1].from_ms) : kPlotRight, x0 + 1);
        const std::string label = xml_text(s.label);
        svg.out += "<g class=\"segment\">\n<title>" + xml_text("from " + clock_label(s.from_ms, true) + ": " + s.label) +
                   "</title>\n";
        svg.rect("segment", x0, x1, top, kLaneHeight, (std::string(" fill=\"") + kSegmentFills[i % 2] + "\"").c_str());
        const double width = text_width(s.label, kTextSize);
        double x = 0;
        if (width + 6 <= x1 - x0) {
            svg.text("segment-label", (x0 + x1) / 2, top + 20, kTextSize, label, " text-anchor=\"middle\" fill=\"#1d4d2a\"");
        } else if (const int row = rows.place((x0 + x1) / 2, width, x); row >= 0) {
            svg.text("segment-label", x, rows_top + 13 + row * 16, kTextSize, label, " fill=\"#1d4d2a\"");
        }
        svg.out += "</g>\n";
        if (i > 0) {
            const std::string sx = num(x0);
            svg.out += "<line class=\"split\" x1=\"" + sx + "\" y1=\"" + std::to_string(kLanesTop) + "\" x2=\"" + sx +
                       "\" y2=\"" + std::to_string(top + kLaneHeight) +
                       "\" stroke=\"#1d4d2a\" stroke-width=\"1.5\" stroke-dasharray=\"5 3\"/>\n";
        }
    }
}

// Each stretch in doubt twice: on the track's own clock in the lane before, and where the map
// puts it on the reference's clock across the lanes after and segments. The bands stand on whole
// pixels with a two-pixel outline, so that their edges keep their colour when drawn.
void draw_doubts(Svg &svg, const SyncPlot &p, const Axis &axis, LabelRows &rows, int rows_top) {
    const std::string look = std::string(" fill=\"") + kDoubtFill + "\" fill-opacity=\"0.35\" stroke=\"" + kDoubtFill +
                             "\" stroke-width=\"2\"";
    const auto band = [&](double from_ms, double to_ms, int top, int height) {
        const double x0 = std::round(axis.x(from_ms)), x1 = std::max(std::round(axis.x(to_ms)), x0 + 2);
        svg.rect("doubt-band", x0, x1, top, height, look.c_str());
        return (x0 + x1) / 2;
    };
    for (const PlotDoubt &d : p.doubts) {
        svg.out += "<g class=\"doubt\">\n<title>" + xml_text("in doubt: " + d.label) + "</title>\n";
        band(d.from_ms, d.to_ms, lane_top(before), kLaneHeight);
        const double centre = band(on_reference_clock(p, d.from_ms), on_reference_clock(p, d.to_ms), lane_top(after),
                                   lane_top(segments) + kLaneHeight - lane_top(after));
        const std::string text = "in doubt: " + d.label;
        const double width = text_width(text, kTextSize);
        double x = 0;
        if (const int row = rows.place(centre, width, x); row >= 0) {
            svg.text("doubt-label", x, rows_top + 13 + row * 16, kTextSize, xml_text(text),
                     (std::string(" fill=\"") + kDoubtFill + "\"").c_str());
        }
        svg.out += "</g>\n";
    }
}

// The legend in rows from the left; returns the bottom of its last row.
int draw_legend(Svg &svg, const SyncPlot &p, int top) {
    struct Item {
        std::string fill, text;
    };
    std::vector<Item> items = {
        {kReferenceFill, (p.reference_is_speech ? "speech found in " : "cues of ") + p.reference_name},
        {kBeforeFill, "track as read: " + p.track_name},
        {kAfterFill, "track aligned (as --write writes it)"},
        {kSegmentFills[0], "segment of the map, labelled with its delay"},
    };
    if (!p.doubts.empty()) items.push_back({kDoubtFill, "stretch in doubt: fits better at another delay"});
    double x = kPlotLeft;
    int y = top;
    const double room = kPlotRight - kPlotLeft - 20;
    for (const Item &item : items) {
        const double width = std::min(text_width(item.text, kSmallSize), room);
        if (x > kPlotLeft && x + 20 + width > kPlotRight) {
            x = kPlotLeft;
            y += 18;
        }
        svg.rect("legend", x, x + 14, y, 12, (" fill=\"" + item.fill + "\"").c_str());
        svg.text("legend", x + 20, y + 10, kSmallSize, xml_text(item.text, room, kSmallSize));
        x += 20 + width + 24;
    }
    svg.text("legend", kMargin, top + 10, kSmallSize, "legend", " font-weight=\"bold\"");
    return y + 12;
}

}  // namespace

std::string plot_problem(const SyncPlot &plot) {
    if (latest_ms(plot) <= 0) return "every time of the result lies at or before 0:00: there is nothing to draw";
    return "";
}

int64_t plot_axis_end_ms(const SyncPlot &plot) { return plot_problem(plot).empty() ? axis_of(plot).end_ms : 0; }

std::string plot_svg(const SyncPlot &p) {
    const Axis axis = axis_of(p);
    const int lanes_bottom = lane_top(segments) + kLaneHeight;
    const int rows_top = lanes_bottom + 2;
    const int axis_y = rows_top + LabelRows::kRows * 16 + 4;
    Svg body;
    body.text("title", kMargin, 26, kTitleSize, xml_text(p.title, kWidth - 2 * kMargin, kTitleSize),
              " font-weight=\"bold\"");
    body.text("verdict", kMargin, 50, kVerdictSize, xml_text(p.verdict, kWidth - 2 * kMargin, kVerdictSize),
              p.matched ? " font-weight=\"bold\" fill=\"#1b7f3b\"" : " font-weight=\"bold\" fill=\"#b3261e\"");
    body.text("summary", kMargin, 72, kTextSize, xml_text(p.summary, kWidth - 2 * kMargin), " fill=\"#333\"");
    draw_lane_names(body, p);
    draw_grid(body, axis, axis_y);
    draw_spans(body, "reference", kReferenceFill, p.reference, reference, axis);
    draw_spans(body, "before", kBeforeFill, p.before, before, axis);
    draw_spans(body, "after", kAfterFill, p.after, after, axis);
    LabelRows rows;
    draw_segments(body, p, axis, rows, rows_top);
    draw_doubts(body, p, axis, rows, rows_top);
    body.text("axis-name", kPlotRight, axis_y + 36, kSmallSize,
              std::string("time (") + (axis.step_ms < 60000 ? "h:mm:ss" : "h:mm") +
                  "): the track before on its own clock, the other lanes on the reference's clock",
              " text-anchor=\"end\" fill=\"#444\"");
    const int height = draw_legend(body, p, axis_y + 48) + kMargin;

    const std::string w = std::to_string(kWidth), h = std::to_string(height);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w +
           " " + h + "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\">\n<title>" + xml_text(p.title) +
           "</title>\n<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"#ffffff\"/>\n" + body.out + "</svg>\n";
}

}  // namespace tool
