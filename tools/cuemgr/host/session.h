// Loads subtitle files into the library the way a player host does: one track per stream,
// detected, named and offered to the collection.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/detector.h"
#include "read/input.h"
#include "host/translator.h"

namespace tool {

struct LoadOptions {
    std::string encoding;  // --encoding: a name iconv knows, "" for none
    Format format = Format::automatic;  // --format
    std::string media;     // --media: the media file that sidecar files belong to
    std::string ui_lang;   // --ui-lang: the language of the menu names, "" for English
};

struct TrackInfo {
    int32_t id = -1;
    std::string source;  // "harbor.en.srt", or "harbor.mkv #2" for an embedded stream
    std::string parent;  // the parent text given to cuemgr_create
    int32_t cues = 0;       // cues handed to the library
    int32_t position = -1;  // position in the collection, -1 when it was turned away
    int32_t duplicate_of = -1;  // the kept track whose Index it has, when it was turned away
    bool empty_file = false;    // the file held no text at all
    bool picture = false;       // a picture-based stream: its cues show pictures, not lines
    std::string reader;         // what read the file ("SubRip", "FFmpeg matroska,webm" ...)
    std::string encoding_how;   // "BOM", "UTF-8", "--encoding", "guessed", "" for pictures
    std::string tag_language;   // the code of the container's language tag, "" for none
    std::string language_from;  // "detected", "tagged" or "" when the track has no language
    size_t replaced = 0;        // sequences of the text that were not text in its encoding
    bool last_resort = false;   // read as windows-1252 since no encoding fit any language
};

// A file that could not be read, or a track of it that the library refused: its path (and
// " stream N" for a container's stream) and the reason.
struct FileFailure {
    std::string path;
    std::string reason;
};

class Session {
public:
    // Registers the detector (and the translator for a UI language), then loads every file.
    // Throws InputError or UsageError.
    Session(const std::vector<std::string> &files, const LoadOptions &options);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    const std::vector<TrackInfo> &tracks() const { return tracks_; }
    // The files that could not be read, in command-line order; the others were loaded.
    const std::vector<FileFailure> &failures() const { return failures_; }
    // Prints one line per failure on stderr and returns the exit code: 1 when any file failed.
    int report_failures() const;
    // The track of a library id the session created.
    const TrackInfo &track(int32_t id) const;
    // The track at a collection position, or null.
    const TrackInfo *at_position(int32_t position) const;

private:
    void load(const std::vector<std::string> &files, const LoadOptions &options);
    // Empties the library and unregisters the callbacks.
    void release();

    // Creates, fills, detects and offers the track of one stream. Throws InputError with the
    // library's message when the library refuses it; the track is then gone.
    void add_track(const MediaFile &file, const Stream &s, const std::string &parent);
    void fill_track(TrackInfo &t, const Stream &s);

    std::unique_ptr<Translator> translator_;
    DetectorContext detector_;
    std::vector<TrackInfo> tracks_;
    std::vector<FileFailure> failures_;
};

// The bundled samples, in the order the default run loads them.
std::vector<std::string> sample_files();

// Checks that iconv knows an --encoding value and returns it; throws UsageError otherwise.
std::string checked_encoding(const std::string &name);

// The parent text of a sidecar file: --media when given, else the name of a container given on
// the command line, or of a media file in the same directory, whose name without extension is
// the sidecar's name up to one of its dots ("harbor.mkv" for "harbor.en.srt"; the longest such
// name wins), else the sidecar's name up to its first dot.
std::string sidecar_parent(const std::string &sidecar, const std::vector<std::string> &containers,
                           const std::string &media);

}  // namespace tool
