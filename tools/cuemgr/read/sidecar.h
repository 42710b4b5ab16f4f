// The tool's own readers of sidecar subtitle text files: SubRip, WebVTT and ASS/SSA. Each is a
// pure function from the whole file, already decoded to UTF-8 (byte order mark removed), to its
// cues in file order; the lines are views into the text where reading leaves them as they
// are, so the text must outlive the list. A reader never throws for bad content: what it cannot read it skips, one
// block or event at a time, and it never returns a cue whose end is before its start or a line
// that is not valid UTF-8.
#pragma once
#include <string_view>

#include "read/reader.h"

namespace tool {

// SubRip: blocks of an optional sequence number, a "start --> end" timing line and text lines.
CueList read_srt(std::string_view text);

// WebVTT: a "WEBVTT" header, then cues; NOTE, STYLE and REGION blocks are skipped.
CueList read_vtt(std::string_view text);

// ASS/SSA: the Dialogue events of the [Events] section, read by the section's own Format line.
CueList read_ass(std::string_view text);

// Whether the decoded text looks like the format, for confirming a choice made by extension.
bool looks_like_srt(std::string_view text);
bool looks_like_vtt(std::string_view text);
bool looks_like_ass(std::string_view text);

}  // namespace tool
