// Reading subtitle streams with FFmpeg: every subtitle stream of a file becomes one list of cues.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tool {

// A failure the user can act on: a missing or unreadable file, a wrong encoding. Exit code 1.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One cue: its times, and where its lines stand in the CueList that holds it.
struct Cue {
    int32_t start_ms = 0;
    int32_t end_ms = 0;
    uint32_t first_line = 0;
    uint32_t line_count = 0;  // 0 for bitmap cues
};

// The cues of one stream and their lines, built once. A line is a view: into the text the cues
// were read from when it is shown as the text has it (the usual case, so a large file costs no
// copy per line), or into the list's own store when reading changed it (tags removed,
// references decoded, bytes repaired). The text must outlive the list; `source` keeps it alive
// when the list owns it. Move-only, since the views point into the store.
class CueList {
public:
    CueList() = default;
    CueList(CueList &&) = default;
    CueList &operator=(CueList &&) = default;
    CueList(const CueList &) = delete;
    CueList &operator=(const CueList &) = delete;

    size_t size() const { return cues_.size(); }
    bool empty() const { return cues_.empty(); }
    const Cue &operator[](size_t i) const { return cues_[i]; }
    std::vector<Cue>::const_iterator begin() const { return cues_.begin(); }
    std::vector<Cue>::const_iterator end() const { return cues_.end(); }
    // Every cue's lines, in order.
    size_t line_total() const { return lines_.size(); }
    std::span<const std::string_view> lines(const Cue &c) const {
        return {lines_.data() + c.first_line, c.line_count};
    }

    void reserve(size_t cues, size_t lines) {
        cues_.reserve(cues);
        lines_.reserve(lines);
    }
    // Adds a line to the cue being built: a view into text that outlives the list, or a line
    // of the list's own.
    void add_line(std::string_view line) { lines_.push_back(line); }
    void add_own_line(std::string line) { lines_.push_back(own_.emplace_back(std::move(line))); }
    // How many lines the cue being built has so far.
    size_t pending_lines() const { return lines_.size() - first_pending_; }
    // Forgets the lines of the cue being built.
    void drop_pending_lines() { lines_.resize(first_pending_); }
    // Ends the cue being built: it gets the lines added since the last cue.
    void add_cue(int32_t start_ms, int32_t end_ms) {
        cues_.push_back(Cue{start_ms, end_ms, static_cast<uint32_t>(first_pending_),
                            static_cast<uint32_t>(lines_.size() - first_pending_)});
        first_pending_ = lines_.size();
    }

    std::shared_ptr<const void> source;  // keeps the text the views point into, when owned

private:
    std::vector<Cue> cues_;
    std::vector<std::string_view> lines_;
    size_t first_pending_ = 0;
    std::deque<std::string> own_;  // a deque: its strings stay where they are as it grows
};

struct Stream {
    int index = 0;              // the stream's number in its file
    std::string codec;          // FFmpeg's codec name, e.g. "subrip" or "hdmv_pgs_subtitle"; "ttml" for TTML
    bool bitmap = false;        // picture-based subtitles carry no text lines
    std::string language_tag;   // the container's language tag, "" when absent
    std::string encoding;       // the encoding the text was converted from (an iconv name), "" for UTF-8
    std::string encoding_how;   // why that encoding: "BOM", "UTF-8", "--encoding" or "guessed"
    size_t replaced = 0;        // sequences that were not text in that encoding, now U+FFFD
    bool last_resort = false;   // read as windows-1252 since no encoding fit any language
    uint32_t payload_hash = 0;  // FNV-1a of every packet's bytes in order (picture streams)
    CueList cues;
};

struct MediaFile {
    std::string path;
    bool container = false;  // holds audio or video, or is a multiplexed format such as Matroska
    bool empty = false;      // a sidecar file without any text (0 bytes, or a BOM and blanks)
    std::string reader;      // what read it: "SubRip", "WebVTT", "ASS/SSA", "TTML" or "FFmpeg <format>"
    std::vector<Stream> streams;
};

// Reads every subtitle stream of `path` with FFmpeg. The packets of a text stream that are not
// valid UTF-8 are converted from `encoding` when one is given, else from the best ranked guess
// (from the stream's packets beyond ASCII, helped by its language tag and the file name), with
// every sequence that is not text in it replaced by U+FFFD. A file without subtitle streams is an InputError.
MediaFile read_media(const std::string &path, const std::string &encoding);

}  // namespace tool
