// Reading subtitle streams with FFmpeg: every subtitle stream of a file becomes one list of cues.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tool {

// A failure the user can act on: a missing or unreadable file, a wrong encoding. Exit code 1.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Cue {
    int32_t start_ms = 0;
    int32_t end_ms = 0;
    std::vector<std::string> lines;  // empty for bitmap cues
};

struct Stream {
    int index = 0;              // the stream's number in its file
    std::string codec;          // FFmpeg's codec name, e.g. "subrip" or "hdmv_pgs_subtitle"
    bool bitmap = false;        // picture-based subtitles carry no text lines
    std::string language_tag;   // the container's language tag, "" when absent
    std::string encoding;       // the encoding the text was converted from (an iconv name), "" for UTF-8
    std::string encoding_how;   // why that encoding: "BOM", "UTF-8", "--encoding" or "guessed"
    uint32_t payload_hash = 0;  // FNV-1a of every packet's bytes in order (picture streams)
    std::vector<Cue> cues;
};

struct MediaFile {
    std::string path;
    bool container = false;  // holds audio or video, or is a multiplexed format such as Matroska
    bool empty = false;      // a sidecar file without any text (0 bytes, or a BOM and blanks)
    std::string reader;      // what read it: "SubRip", "WebVTT", "ASS/SSA" or "FFmpeg <format>"
    std::vector<Stream> streams;
};

// Reads every subtitle stream of `path` with FFmpeg. Text that is not valid UTF-8 is converted
// from `encoding` when one is given (FFmpeg's sub_charenc), else from uchardet's guess; when
// there is none either it is an InputError naming the option. A file without subtitle streams
// is an InputError too.
MediaFile read_media(const std::string &path, const std::string &encoding);

}  // namespace tool
