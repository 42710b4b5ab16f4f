// Loads subtitle files into the library the way a player host does: one track per stream,
// detected, named and offered to the collection.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "translator.h"

namespace tool {

struct LoadOptions {
    std::string encoding;  // one of the library's encoding names, "" for none
    std::string media;     // --media: the media file that sidecar files belong to
    std::string ui_lang;   // --ui-lang: the language of the menu names, "" for English
};

struct TrackInfo {
    int32_t id = -1;
    std::string source;  // "harbor.en.srt", or "harbor.mkv #2" for an embedded stream
    std::string parent;  // the parent text given to cuemgr_create
    int32_t cues = 0;       // cues handed to the library
    int32_t position = -1;  // position in the collection, -1 when it was turned away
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
    // The track at a collection position, or null.
    const TrackInfo *at_position(int32_t position) const;

private:
    void load(const std::vector<std::string> &files, const LoadOptions &options);
    // Empties the library and unregisters the callbacks.
    void release();

    std::unique_ptr<Translator> translator_;
    std::vector<TrackInfo> tracks_;
};

// The bundled samples, in the order the default run loads them.
std::vector<std::string> sample_files();

// Checks an --encoding value against the library's names (letter case aside) and returns the
// library's spelling; throws UsageError for any other name.
std::string checked_encoding(const std::string &name);

// The parent text of a sidecar file: --media when given, else the name of a container given on
// the command line, or of a media file in the same directory, whose name without extension is
// the sidecar's name up to one of its dots ("harbor.mkv" for "harbor.en.srt"; the longest such
// name wins), else the sidecar's name up to its first dot.
std::string sidecar_parent(const std::string &sidecar, const std::vector<std::string> &containers,
                           const std::string &media);

}  // namespace tool
