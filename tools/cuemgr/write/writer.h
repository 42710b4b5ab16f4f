// The tool's writers of sidecar subtitle text: SubRip, WebVTT and ASS. Each is a pure function
// from cues to the whole file as UTF-8 text, written so that the tool's own reader of the format
// reads it back to the same cues (ASS keeps hundredths of a second, so its times round to 10 ms).
// The cues are written in the order given; times must not be negative. White space at the end
// of a line is not written: it does not show, and the readers drop it.
#pragma once
#include <string>
#include <vector>

#include "read/reader.h"

namespace tool {

// A cue with lines of its own, as the writers take it (a CueList's lines are views into the text
// they were read from).
struct TextCue {
    int32_t start_ms = 0;
    int32_t end_ms = 0;
    std::vector<std::string> lines;
};

// The cues of a list with copies of their lines.
std::vector<TextCue> text_cues(const CueList &cues);

// Numbered blocks "HH:MM:SS,mmm --> HH:MM:SS,mmm" and one text line per cue line. A '&' or '<'
// that the reader would take for a character reference or a formatting tag is written as
// "&amp;" or "&lt;", so that it reads back as itself, and a line break inside a line (decoded
// from a reference) as "&#13;" or "&#10;"; so is the '>' of "-->" in a line after a
// line that is only a number, which would read as the next block's number and timing line.
std::string write_srt(const std::vector<TextCue> &cues);

// "WEBVTT", then cues "HH:MM:SS.mmm --> HH:MM:SS.mmm" with their lines; '&', '<' and '>' are
// written as character references, as WebVTT requires, and so are line breaks inside a line.
std::string write_vtt(const std::vector<TextCue> &cues);

// A script with one Default style and one Dialogue event per cue, its lines joined by \N.
// Lines keep their override blocks {...}.
std::string write_ass(const std::vector<TextCue> &cues);

}  // namespace tool
