#include "session.h"

#include <cuemgr/cuemgr.h>
#include <strings.h>

#include <array>
#include <filesystem>
#include <stdexcept>

#include "cli.h"
#include "detector.h"
#include "reader.h"

namespace fs = std::filesystem;

namespace tool {
namespace {

constexpr std::array<const char *, 14> kMediaExtensions = {
    ".mkv", ".mp4", ".m4v", ".mov", ".avi", ".webm", ".ts", ".m2ts", ".wmv", ".mpg", ".mpeg",
    ".flv", ".ogv", ".mks"};

std::string base_name(const std::string &path) { return fs::path(path).filename().string(); }

// The library's extension for a stream: bitmap streams are "pgssub" (shown as " PGS"), sidecar
// files keep their own extension, embedded text streams are named after their codec.
std::string extension_for(const MediaFile &file, const Stream &s) {
    if (s.bitmap) return "pgssub";
    if (!file.container) return fs::path(file.path).extension().string();
    if (s.codec == "subrip" || s.codec == "srt") return "srt";
    if (s.codec == "webvtt") return "vtt";
    if (s.codec == "mov_text") return "tx3g";  // MP4's timed text
    return s.codec;  // "ass", "ssa", and the rest under FFmpeg's own name
}

void check(int32_t rc, const std::string &what) {
    if (rc < 0 || rc > 0) throw InputError(what + ": " + cuemgr_last_error());
}

}  // namespace

std::vector<std::string> sample_files() {
    const std::string dir = CUEMGR_SAMPLES_DIR;
    return {CUEMGR_SAMPLE_MKV, dir + "/harbor.en.srt", dir + "/harbor.zh-en.ass",
            dir + "/harbor.fr.vtt", dir + "/harbor.ru.srt"};
}

std::string checked_encoding(const std::string &name) {
    for (int32_t i = 0; i < cuemgr_codepage_count(); ++i) {
        if (strcasecmp(cuemgr_codepage(i), name.c_str()) == 0) return cuemgr_codepage(i);
    }
    throw UsageError("unknown encoding '" + name + "' (`cuemgr codepages` lists the names)");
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
    cuemgr_set_detector(detect_language, nullptr);
    if (!options.ui_lang.empty()) {
        try {
            translator_ = std::make_unique<Translator>(options.ui_lang);
        } catch (const std::invalid_argument &e) {
            throw UsageError(std::string("--ui-lang: ") + e.what());
        }
        cuemgr_set_translator(Translator::translate, translator_.get());
    }

    // Read everything first: sidecars are matched against the containers of the whole list.
    std::vector<MediaFile> media;
    std::vector<std::string> containers;
    for (const std::string &path : files) {
        try {
            media.push_back(read_media(path, options.encoding));
        } catch (const InputError &e) {
            throw InputError(path + ": " + e.what());
        }
        if (media.back().container) containers.push_back(path);
    }

    for (const MediaFile &file : media) {
        const std::string parent = file.container ? base_name(file.path)
                                                  : sidecar_parent(file.path, containers, options.media);
        for (const Stream &s : file.streams) {
            TrackInfo info;
            info.source = base_name(file.path);
            if (file.container) info.source += " #" + std::to_string(s.index);
            info.parent = parent;
            info.cues = static_cast<int32_t>(s.cues.size());
            const std::string where = file.path + (file.container ? " stream " + std::to_string(s.index) : "");
            // Index 0: the library derives it from the content, so equal content means equal Index.
            info.id = cuemgr_create(parent.c_str(), 0, 0, 0, 0, extension_for(file, s).c_str());
            if (info.id < 0) check(info.id, where);
            tracks_.push_back(info);
            for (const Cue &c : s.cues) {
                int32_t cue = cuemgr_add_cue(info.id, c.start_ms, c.end_ms);
                if (cue < 0) check(cue, where);
                for (const std::string &line : c.lines) check(cuemgr_add_cue_line(info.id, cue, line.c_str()), where);
            }
            check(cuemgr_finalize(info.id), where);
            if (!s.bitmap) cuemgr_set_encoding(info.id, s.encoding.empty() ? "utf-8" : s.encoding.c_str());
            // No language found (a bitmap track, or no line CLD2 trusts) leaves the codes empty.
            int32_t rc = cuemgr_detect_languages(info.id);
            if (rc != CUEMGR_OK && rc != CUEMGR_NO_LANGUAGE) check(rc, where);
            // A duplicate is turned away with a warning, which the commands show.
            rc = cuemgr_collection_add(info.id);
            if (rc != CUEMGR_OK && rc != CUEMGR_DUPLICATE) check(rc, where);
        }
    }
    for (int32_t i = 0; i < cuemgr_collection_count(); ++i) {
        for (TrackInfo &t : tracks_) {
            if (t.id == cuemgr_collection_at(i)) t.position = i;
        }
    }
}

Session::~Session() { release(); }

void Session::release() {
    cuemgr_clear();
    cuemgr_set_detector(nullptr, nullptr);
    cuemgr_set_translator(nullptr, nullptr);
}

const TrackInfo *Session::at_position(int32_t position) const {
    for (const TrackInfo &t : tracks_) {
        if (t.position == position && position >= 0) return &t;
    }
    return nullptr;
}

}  // namespace tool
