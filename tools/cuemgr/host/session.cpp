#include "host/session.h"

#include <cuemgr/cuemgr.h>

#include <array>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "commands/cli.h"
#include "host/detector.h"
#include "host/language_tags.h"
#include "read/reader.h"
#include "read/text_encoding.h"

namespace fs = std::filesystem;

namespace tool {
namespace {

constexpr std::array<const char *, 14> kMediaExtensions = {
    ".mkv", ".mp4", ".m4v", ".mov", ".avi", ".webm", ".ts", ".m2ts", ".wmv", ".mpg", ".mpeg",
    ".flv", ".ogv", ".mks"};

std::string base_name(const std::string &path) { return fs::path(path).filename().string(); }

// The library's extension for a stream: picture streams are named by their kind (PGS as the
// library's " PGS", then ".VobSub" and ".DVB"), sidecar files keep their own extension, embedded
// text streams are named after their codec.
std::string extension_for(const MediaFile &file, const Stream &s) {
    if (s.codec == "hdmv_pgs_subtitle") return "pgssub";
    if (s.codec == "dvd_subtitle") return ".VobSub";
    if (s.codec == "dvb_subtitle") return ".DVB";
    if (s.bitmap) return s.codec;
    if (!file.container) return fs::path(file.path).extension().string();
    if (s.codec == "subrip" || s.codec == "srt") return "srt";
    if (s.codec == "webvtt") return "vtt";
    if (s.codec == "mov_text") return "tx3g";  // MP4's timed text
    return s.codec;  // "ass", "ssa", and the rest under FFmpeg's own name
}

// A call the library refused: the track is given up with the library's message.
void check(int32_t rc) {
    if (rc != 0) throw InputError(std::string("the library refused the track: ") + cuemgr_last_error());
}

// Equal but for the case of ASCII letters, in every locale.
bool same_ascii_letters(const std::string &a, const char *b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return i == a.size() && b[i] == '\0';
}

}  // namespace

std::vector<std::string> sample_files() {
    const std::string dir = CUEMGR_SAMPLES_DIR;
    return {CUEMGR_SAMPLE_MKV, dir + "/harbor.en.srt", dir + "/harbor.zh-en.ass",
            dir + "/harbor.fr.vtt", dir + "/harbor.ru.srt"};
}

std::string checked_encoding(const std::string &name) {
    if (iconv_knows(name)) return name;
    // One of the library's names that this system's iconv has no converter for says so, so
    // that the list it comes from is not taken for a promise.
    for (int32_t i = 0; i < cuemgr_codepage_count(); ++i) {
        if (same_ascii_letters(name, cuemgr_codepage(i))) {
            throw UsageError("encoding '" + name + "' is one of the library's names, but this "
                             "system's iconv cannot convert from it (`cuemgr codepages` says "
                             "which names convert: CONVERTS yes)");
        }
    }
    throw UsageError("unknown encoding '" + name + "': iconv cannot convert from it (`cuemgr codepages` "
                     "lists the library's names, `iconv -l` all that iconv knows)");
}

std::string sidecar_parent(const std::string &sidecar, const std::vector<std::string> &containers,
                           const std::string &media) {
    if (!media.empty()) return base_name(media);
    const std::string name = base_name(sidecar);
    // Candidate stems, longest first: "harbor.zh-en.ass" gives "harbor.zh-en", then "harbor".
    std::vector<std::string> stems;
    for (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0; dot = name.rfind('.', dot - 1)) {
        stems.push_back(name.substr(0, dot));
    }
    for (const std::string &stem : stems) {
        for (const std::string &c : containers) {
            if (fs::path(base_name(c)).stem().string() == stem) return base_name(c);
        }
    }
    const fs::path dir = fs::path(sidecar).parent_path();
    for (const std::string &stem : stems) {
        for (const char *ext : kMediaExtensions) {
            std::error_code ec;
            if (fs::is_regular_file(dir / (stem + ext), ec)) return stem + ext;
        }
    }
    return stems.empty() ? name : stems.back();
}

Session::Session(const std::vector<std::string> &files, const LoadOptions &options) {
    try {
        load(files, options);
    } catch (...) {
        // The destructor does not run for a half-built session: leave no callback behind
        // that points at it.
        release();
        throw;
    }
}

void Session::load(const std::vector<std::string> &files, const LoadOptions &options) {
    cuemgr_clear();
    cuemgr_set_detector(detect_language, &detector_);
    if (!options.ui_lang.empty()) {
        try {
            translator_ = std::make_unique<Translator>(options.ui_lang);
        } catch (const std::invalid_argument &e) {
            throw UsageError(std::string("--ui-lang: ") + e.what());
        }
        cuemgr_set_translator(Translator::translate, translator_.get());
    }

    // Read everything first: sidecars are matched against the containers of the whole list.
    // A file that cannot be read is noted and the others go on.
    std::vector<MediaFile> media;
    std::vector<std::string> containers;
    for (const std::string &path : files) {
        try {
            media.push_back(read_input(path, options.format, options.encoding));
        } catch (const InputError &e) {
            failures_.push_back({path, e.what()});
            continue;
        }
        if (media.back().container) containers.push_back(path);
    }
    if (media.empty() && !failures_.empty()) {
        // Nothing to show: the failures are the whole answer.
        std::string all;
        for (const FileFailure &f : failures_) all += (all.empty() ? "" : "\ncuemgr: ") + f.path + ": " + f.reason;
        throw InputError(all);
    }

    // A track the library refuses (a 65th track, a failed finalisation) is one failure of its
    // own; the other tracks and files go on.
    for (const MediaFile &file : media) {
        const std::string parent = file.container ? base_name(file.path)
                                                  : sidecar_parent(file.path, containers, options.media);
        for (const Stream &s : file.streams) {
            try {
                add_track(file, s, parent);
            } catch (const InputError &e) {
                failures_.push_back({file.path + (file.container ? " stream " + std::to_string(s.index) : ""), e.what()});
            }
        }
    }
    for (int32_t i = 0; i < cuemgr_collection_count(); ++i) {
        for (TrackInfo &t : tracks_) {
            if (t.id == cuemgr_collection_at(i)) t.position = i;
        }
    }
    for (TrackInfo &t : tracks_) {
        if (t.position >= 0) continue;
        for (const TrackInfo &kept : tracks_) {
            if (kept.position >= 0 && cuemgr_index(kept.id) == cuemgr_index(t.id)) t.duplicate_of = kept.id;
        }
    }
}

void Session::add_track(const MediaFile &file, const Stream &s, const std::string &parent) {
    TrackInfo info;
    // The library takes nothing but UTF-8: a name with other bytes is shown with U+FFFD.
    info.source = valid_utf8_copy(base_name(file.path));
    if (file.container) info.source += " #" + std::to_string(s.index);
    info.parent = valid_utf8_copy(parent);
    info.cues = static_cast<int32_t>(s.cues.size());
    info.empty_file = file.empty;
    info.picture = s.bitmap;
    info.reader = file.reader;
    info.encoding_how = s.bitmap ? "" : s.encoding_how.empty() ? "UTF-8" : s.encoding_how;
    info.replaced = s.replaced;
    info.last_resort = s.last_resort;
    info.tag_language = language_from_tag(s.language_tag);
    // A text track's Index is left to the library, which derives it from the content, so equal
    // content means equal Index. A picture track has no text to derive it from: its Index is the
    // hash of its packets, kept positive (0 would ask the library to derive it).
    int32_t index = 0;
    if (s.bitmap) {
        index = static_cast<int32_t>(s.payload_hash & 0x7FFFFFFFu);
        if (index == 0) index = 1;
    }
    info.id = cuemgr_create(info.parent.c_str(), index, 0, 0, 0, valid_utf8_copy(extension_for(file, s)).c_str());
    if (info.id < 0) check(info.id);
    tracks_.push_back(info);
    try {
        fill_track(tracks_.back(), s);
    } catch (...) {
        cuemgr_destroy(info.id);  // a refused track is not left half made
        tracks_.pop_back();
        throw;
    }
}

void Session::fill_track(TrackInfo &t, const Stream &s) {
    // CLD2 starts on the lines the library will show it as they are (a styled one is cleaned
    // first) while the cues are handed over and finalised.
    std::vector<std::string_view> plain;
    plain.reserve(s.cues.line_total());
    for (const Cue &c : s.cues) {
        for (std::string_view line : s.cues.lines(c)) {
            if (line.find('{') == std::string_view::npos && line.find("\\N") == std::string_view::npos) {
                plain.push_back(line);
            }
        }
    }
    DetectAhead ahead(std::move(plain));
    // A tagged picture cue carries one empty line, so that the detector is asked once per
    // picture and the tag can vote.
    const bool picture_votes = s.bitmap && !t.tag_language.empty();
    std::string line_text;  // a line with its terminating NUL, the views having none
    for (const Cue &c : s.cues) {
        int32_t cue = cuemgr_add_cue(t.id, c.start_ms, c.end_ms);
        if (cue < 0) check(cue);
        for (std::string_view line : s.cues.lines(c)) {
            line_text.assign(line);
            check(cuemgr_add_cue_line(t.id, cue, line_text.c_str()));
        }
        if (picture_votes) check(cuemgr_add_cue_line(t.id, cue, ""));
    }
    check(cuemgr_finalize(t.id));
    if (!s.bitmap) {
        const std::string encoding = s.encoding.empty() ? "utf-8" : library_encoding_name(s.encoding);
        cuemgr_set_encoding(t.id, encoding.c_str());
    }
    // No language found (a picture track, or no line CLD2 trusts) leaves the codes empty, unless
    // the container's tag names one: then every line votes for the tag.
    detector_.tag.clear();
    ahead.finish();
    detector_.ahead = &ahead;
    detector_.next = 0;
    int32_t rc = cuemgr_detect_languages(t.id);
    detector_.ahead = nullptr;
    if (rc == CUEMGR_OK) {
        t.language_from = "detected";
    } else if (rc == CUEMGR_NO_LANGUAGE && !t.tag_language.empty()) {
        detector_.tag = t.tag_language;
        rc = cuemgr_detect_languages(t.id);
        detector_.tag.clear();
        if (rc == CUEMGR_OK) t.language_from = "tagged";
    }
    if (rc != CUEMGR_OK && rc != CUEMGR_NO_LANGUAGE) check(rc);
    // A duplicate is turned away with a warning, which the commands show.
    rc = cuemgr_collection_add(t.id);
    if (rc != CUEMGR_OK && rc != CUEMGR_DUPLICATE) check(rc);
}

int Session::report_failures() const {
    for (const FileFailure &f : failures_) std::cerr << "cuemgr: " << f.path << ": " << f.reason << '\n';
    return failures_.empty() ? 0 : 1;
}

Session::~Session() { release(); }

void Session::release() {
    cuemgr_clear();
    cuemgr_set_detector(nullptr, nullptr);
    cuemgr_set_translator(nullptr, nullptr);
}

const TrackInfo &Session::track(int32_t id) const {
    for (const TrackInfo &t : tracks_) {
        if (t.id == id) return t;
    }
    throw std::out_of_range("no track " + std::to_string(id));
}

const TrackInfo *Session::at_position(int32_t position) const {
    for (const TrackInfo &t : tracks_) {
        if (t.position == position && position >= 0) return &t;
    }
    return nullptr;
}

}  // namespace tool
