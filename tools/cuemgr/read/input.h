// One input file of scan or at, read by the reader its kind calls for: the tool's own readers
// for SubRip, WebVTT, ASS/SSA and TTML files, FFmpeg for everything else.
#pragma once
#include <string>

#include "read/reader.h"

namespace tool {

enum class Format { automatic, srt, vtt, ass, ttml, ffmpeg };

// --format's value: "srt", "vtt", "ass" (ASS and SSA), "ttml" or "ffmpeg"; throws UsageError otherwise.
Format parse_format(const std::string &name);

// Reads `path`. A sidecar file is chosen by its extension (.srt .vtt .ass .ssa), confirmed by
// its content (a file that reads as another of the three is read as that one), unless `format`
// names the reader. A TTML document (.ttml .dfxp .xml, or any file whose root element is <tt>)
// is read by the TTML reader; --format ffmpeg sends it through FFmpeg as any other file. `encoding` is
// --encoding's iconv name, "" for none. Throws InputError with the reason: not found, empty,
// not a subtitle file, unsupported format, cannot decode.
MediaFile read_input(const std::string &path, Format format, const std::string &encoding);

}  // namespace tool
