// The picture of one alignment (write/plot_svg.h) as the tool draws it: the result's words,
// made the way the human output makes them, and the lanes' spans from what the tool read.
#pragma once
#include <string>
#include <vector>

#include "host/alignment.h"
#include "host/speech.h"
#include "read/reader.h"
#include "write/plot_svg.h"
#include "write/writer.h"

namespace tool {

std::vector<PlotSpan> spans_of(const CueList &cues);
std::vector<PlotSpan> spans_of(const std::vector<TextCue> &cues);
std::vector<PlotSpan> spans_of(const Speech &speech);

// What the picture names: the reference ("harbor.en.srt", "harbor.mkv #3"), whether it is the
// speech found in its audio, and the track.
struct PlotNames {
    std::string reference;
    bool speech = false;
    std::string track;
};

// The model of the picture of result `a` with its stretches in doubt (a.doubts); `before` holds the
// track's cues as read, `after` the same cues aligned.
SyncPlot alignment_plot(const Alignment &a, const PlotNames &names, std::vector<PlotSpan> reference, std::vector<PlotSpan> before, std::vector<PlotSpan> after);

}  // namespace tool
