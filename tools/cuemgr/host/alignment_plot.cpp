/*
 * Turns an alignment result into the model a sync picture is drawn from. The spans_of overloads
 * reduce cues or speech to start and end pairs, one per entry in the same order, and
 * alignment_plot takes such lists as its three lanes. It only words and copies the result,
 * shifting no span, so `after` must come in already aligned.
 */
#include "host/alignment_plot.h"

#include <utility>

#include "read/timecode.h"

namespace tool {

std::vector<PlotSpan> spans_of(const CueList &cues) {
    std::vector<PlotSpan> out;
    out.reserve(cues.size());
    for (const Cue &c : cues) out.push_back({c.start_ms, c.end_ms});
    return out;
}

std::vector<PlotSpan> spans_of(const std::vector<TextCue> &cues) {
    std::vector<PlotSpan> out;
    out.reserve(cues.size());
    for (const TextCue &c : cues) out.push_back({c.start_ms, c.end_ms});
    return out;
}

// Pairs the two lists by index, so ends_ms must hold at least as many entries as starts_ms.
std::vector<PlotSpan> spans_of(const Speech &speech) {
    std::vector<PlotSpan> out;
    out.reserve(speech.starts_ms.size());
    for (size_t i = 0; i < speech.starts_ms.size(); ++i) out.push_back({speech.starts_ms[i], speech.ends_ms[i]});
    return out;
}

SyncPlot alignment_plot(const Alignment &a, const PlotNames &names, std::vector<PlotSpan> reference, std::vector<PlotSpan> before, std::vector<PlotSpan> after) {
    SyncPlot p;
    p.reference_name = names.reference;
    p.track_name = names.track;
    p.reference_is_speech = names.speech;
    p.title = names.track + " aligned to " + (names.speech ? "the speech in " : "") + names.reference;
    p.verdict = "verdict: " + verdict_text(a);
    p.matched = a.matched;
    p.summary = "delay " + signed_ms(a.delay_ms) + " (the best constant offset), rate " + rate_text(a.rate) + ", " +
                std::to_string(a.segments.size()) + (a.segments.size() == 1 ? " segment" : " segments") +
                ", score " + score_text(a.score_before) + " before, " + score_text(a.score_after) + " after";
    p.rate = a.rate;
    p.reference = std::move(reference);
    p.before = std::move(before);
    p.after = std::move(after);
    // Segment times are on the reference's clock, the doubts' below on the track's own. Both are
    // passed on unconverted.
    for (const Segment &s : a.segments) p.segments.push_back({s.from_ms, s.delay_ms, signed_ms(s.delay_ms)});
    for (const Doubt &d : a.doubts) {
        p.doubts.push_back({d.from_ms, d.to_ms, d.delay_ms,
                            "the track's " + format_time(d.from_ms) + " to " + format_time(d.to_ms) +
                                " would rather have " + signed_ms(d.delay_ms)});
    }
    return p;
}

}  // namespace tool
