// Everything a host can observe of the library, read through the exported getters into plain
// values, so that a test can say exactly which part of the state a call changed.
#pragma once
#include <cuemgr/cuemgr.h>

#include <string>
#include <vector>

struct CueSnap {
    int32_t start = 0, end = 0, score = 0, consumed = 0;
    std::vector<std::string> lines;
    // With the lookups probed: cuemgr_cue_at at the cue's first and last millisecond, and
    // cuemgr_active_cues at its first (-1 when refused, else the count).
    int32_t at_start = 0, at_last = 0, active = 0;
    bool operator==(const CueSnap &) const = default;
};

struct TrackSnap {
    bool in_use = false;
    std::string parent, file_hash, encoding, lang1, lang2, display;
    bool has_encoding = false;
    int32_t index = 0, delay = 0, lang1_lines = 0, lang2_lines = 0;
    std::vector<CueSnap> cues;
    bool operator==(const TrackSnap &) const = default;
};

struct Snap {
    std::vector<TrackSnap> tracks;
    std::vector<int32_t> collection, active;
    int32_t primary = 0, secondary = 0;
    std::vector<std::string> warnings, parts;
    std::string error;
    bool operator==(const Snap &) const = default;
};

inline std::string snap_text(const char *s) { return s != nullptr ? s : "<null>"; }

// Reads the whole state. There is no getter for the number of cues: a cue exists when setting
// its consumed mark to the value it has succeeds, which changes nothing. With
// `probe_lookups` every cue also records the lookups at its edges; the probes replace the
// active list, so the active list and the message buffer are then left out. Display names
// are rebuilt, which the translator (if any) sees.
inline Snap snap(bool probe_lookups) {
    Snap s;
    if (!probe_lookups) {
        s.error = cuemgr_last_error();
        for (int32_t i = 0; i < cuemgr_active_count(); ++i) s.active.push_back(cuemgr_active_index(i));
    }
    for (int32_t id = 0; id < CUEMGR_MAX_TRACKS; ++id) {
        TrackSnap t;
        t.in_use = cuemgr_parent_file_hash(id) != nullptr;
        if (t.in_use) {
            t.parent = cuemgr_parent_file_hash(id);
            t.file_hash = snap_text(cuemgr_file_hash(id));
            t.has_encoding = cuemgr_encoding(id) != nullptr;
            t.encoding = snap_text(cuemgr_encoding(id));
            t.lang1 = snap_text(cuemgr_language1(id));
            t.lang2 = snap_text(cuemgr_language2(id));
            t.display = snap_text(cuemgr_display_name(id));
            t.index = cuemgr_index(id);
            t.delay = cuemgr_delay_ms(id);
            t.lang1_lines = cuemgr_language1_lines(id);
            t.lang2_lines = cuemgr_language2_lines(id);
            for (int32_t c = 0; cuemgr_cue_set_consumed(id, c, cuemgr_cue_consumed(id, c)) == 0; ++c) {
                CueSnap cue;
                cue.start = cuemgr_cue_start_ms(id, c);
                cue.end = cuemgr_cue_end_ms(id, c);
                cue.score = cuemgr_cue_char_score(id, c);
                cue.consumed = cuemgr_cue_consumed(id, c);
                for (int32_t l = 0; l < cuemgr_cue_line_count(id, c); ++l)
                    cue.lines.push_back(snap_text(cuemgr_cue_line(id, c, l)));
                if (probe_lookups) {
                    cue.at_start = cuemgr_cue_at(id, cue.start);
                    cue.at_last = cuemgr_cue_at(id, cue.end - 1);
                    cue.active = cuemgr_active_cues(id, cue.start) == 0 ? cuemgr_active_count() : -1;
                }
                t.cues.push_back(std::move(cue));
            }
        }
        s.tracks.push_back(std::move(t));
    }
    for (int32_t i = 0; i < cuemgr_collection_count(); ++i) s.collection.push_back(cuemgr_collection_at(i));
    s.primary = cuemgr_primary();
    s.secondary = cuemgr_secondary();
    for (int32_t i = 0; i < cuemgr_warning_count(); ++i) s.warnings.push_back(snap_text(cuemgr_warning(i)));
    for (int32_t i = 0; i < cuemgr_clean_part_count(); ++i) s.parts.push_back(snap_text(cuemgr_clean_part(i)));
    return s;
}

// The first difference between two states, for failure messages.
inline std::string snap_diff(const Snap &a, const Snap &b) {
    auto list = [](const std::vector<std::string> &v) {
        std::string out;
        for (const std::string &x : v) out += "[" + x.substr(0, 60) + "]";
        return out;
    };
    auto cue = [&list](const CueSnap &c) {
        return std::to_string(c.start) + ".." + std::to_string(c.end) + " score " + std::to_string(c.score) +
               " consumed " + std::to_string(c.consumed) + " at " + std::to_string(c.at_start) + "/" +
               std::to_string(c.at_last) + " active " + std::to_string(c.active) + " lines " + list(c.lines);
    };
    auto langs = [](const TrackSnap &t) {
        return t.lang1 + ":" + std::to_string(t.lang1_lines) + "," + t.lang2 + ":" + std::to_string(t.lang2_lines);
    };
    for (size_t id = 0; id < a.tracks.size() && id < b.tracks.size(); ++id) {
        const TrackSnap &x = a.tracks[id], &y = b.tracks[id];
        if (x == y) continue;
        const std::string at = "track " + std::to_string(id) + ": ";
        if (x.in_use != y.in_use) return at + "in use " + std::to_string(x.in_use) + " vs " + std::to_string(y.in_use);
        if (x.parent != y.parent) return at + "parent " + x.parent + " vs " + y.parent;
        if (x.file_hash != y.file_hash || x.index != y.index)
            return at + "hash/index " + x.file_hash + "/" + std::to_string(x.index) + " vs " + y.file_hash + "/" +
                   std::to_string(y.index);
        if (x.encoding != y.encoding) return at + "encoding " + x.encoding + " vs " + y.encoding;
        if (x.display != y.display) return at + "name " + x.display + " vs " + y.display;
        if (x.delay != y.delay) return at + "delay " + std::to_string(x.delay) + " vs " + std::to_string(y.delay);
        if (!(langs(x) == langs(y))) return at + "languages " + langs(x) + " vs " + langs(y);
        if (x.cues.size() != y.cues.size())
            return at + std::to_string(x.cues.size()) + " cues vs " + std::to_string(y.cues.size());
        for (size_t c = 0; c < x.cues.size(); ++c)
            if (!(x.cues[c] == y.cues[c])) return at + "cue " + std::to_string(c) + " " + cue(x.cues[c]) + " vs " + cue(y.cues[c]);
        return at + "other fields";
    }
    if (a.collection != b.collection) return "collection";
    if (a.active != b.active) return "active list";
    if (a.primary != b.primary || a.secondary != b.secondary) return "selection";
    if (a.warnings != b.warnings) return "warnings " + list(a.warnings) + " vs " + list(b.warnings);
    if (a.parts != b.parts) return "parts " + list(a.parts) + " vs " + list(b.parts);
    if (a.error != b.error) return "message \"" + a.error + "\" vs \"" + b.error + "\"";
    return "";
}
