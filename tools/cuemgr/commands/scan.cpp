// cuemgr scan: what the library makes of the files, one table row per track.
#include <cuemgr/cuemgr.h>

#include <cstdio>
#include <iostream>
#include <map>

#include "commands/commands.h"
#include "host/loading.h"
#include "commands/table.h"

namespace tool {

const char *const kScanHelp = R"(usage: cuemgr scan [--json] [--encoding NAME] [--format F] [--media FILE] [--ui-lang CODE]
                   [FILE...]

Loads every subtitle stream of the files into the library and prints one row per track:
  ID         the library's track id
  POS        position in the collection, "-" when the track was turned away
  SOURCE     the file, and "#N" for stream N of a container
  INDEX      the Index the library derived from the content
  FILE HASH  the content hash of the cues' first lines
  CUES       number of cues
  LANG 1/2   the two most voted languages with their line counts
  LANG FROM  "detected" (CLD2), "tagged" (the container's language tag, for a track CLD2
             could not vote on), "detected, tag XX" when the tag names another language
  CONF       smaller line count / larger one
  BILINGUAL  whether the two languages make a bilingual track
  NAME       the menu name (languages, "&" for bilingual tracks, and the extension)
  ENCODING   the encoding the text was read in, with (guessed) after it when no byte order
             mark, valid UTF-8 or --encoding decided it
  READER     what read the file: SubRip, WebVTT, ASS/SSA, TTML (the tool's own) or FFmpeg and
             its format
followed by the parent text of the tracks and the warnings: the library's, tracks without
cues, sequences replaced by U+FFFD, encodings read as a last resort, and which track a
duplicate repeats. Files that could not be read are named on stderr,
one line each, and make the exit code 1.

  --json     print only the library's JSON summary of the collection, on one line
)";

namespace {

// Rounds to two decimals for the CONF column, so 2 lines against 3, 0.666..., shows as "0.67".
std::string fixed2(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// An empty origin becomes "-". The tag is added only when detection decided and the tag disagrees:
// detected "en" with the tag "fr" gives "detected, tag fr", while equal codes give plain
// "detected".
std::string language_from_cell(const TrackInfo &t) {
    if (t.language_from.empty()) return "-";
    if (t.language_from == "detected" && !t.tag_language.empty() && t.tag_language != cuemgr_language1(t.id)) {
        return "detected, tag " + t.tag_language;
    }
    return t.language_from;
}

std::string encoding_cell(const TrackInfo &t) {
    const char *enc = cuemgr_encoding(t.id);
    // A null name has to be caught before the std::string is built from it, since constructing a
    // string from null is undefined.
    if (enc == nullptr) return "-";
    return std::string(enc) + (t.encoding_how == "guessed" ? " (guessed)" : "");
}

}  // namespace

// Loads the files, then prints either the JSON summary alone or the table, the parents and the
// warnings. The rows combine two sources: TrackInfo for what the tool noted while reading, and
// library calls by track id for what was derived from the content.
int run_scan(int argc, char **argv, int first) {
    Args args = parse_args(argc, argv, first, loading_options({}), {"--json"});
    if (args.help) {
        std::cout << kScanHelp << '\n' << kLoadingHelp;
        return 0;
    }
    auto session = load(args, args.positional);
    if (args.has("--json")) {
        // "{}" is the library's mark of a summary it could not make.
        const std::string json = cuemgr_result_json();
        if (json == "{}") {
            // The throw skips the normal return, so the unread files are reported first or they
            // would go unnamed.
            session->report_failures();
            throw InputError("the library could not make the JSON summary (out of memory, or a text that is not UTF-8)");
        }
        std::cout << json << '\n';
        // Returning here keeps the table and the warnings out of the output, so that stdout can be
        // parsed as one line of JSON. Failed files still decide the exit code.
        return session->report_failures();
    }

    Table table({">ID", ">POS", "SOURCE", ">INDEX", ">FILE HASH", ">CUES", "LANG 1", "LANG 2",
                 "LANG FROM", ">CONF", "BILINGUAL", "NAME", "ENCODING", "READER"});
    // A std::map, so parents print in sorted order of their text, not in load order.
    std::map<std::string, std::string> parents;  // parent text -> its tracks
    // The session's list also holds the tracks that were turned away. They get a row like the
    // others, with "-" for the negative position.
    for (const TrackInfo &t : session->tracks()) {
        int32_t id = t.id;
        table.add({std::to_string(id), t.position >= 0 ? std::to_string(t.position) : "-", t.source,
                   std::to_string(cuemgr_index(id)), cuemgr_file_hash(id), std::to_string(t.cues),
                   language_cell(cuemgr_language1(id), cuemgr_language1_lines(id)),
                   language_cell(cuemgr_language2(id), cuemgr_language2_lines(id)),
                   language_from_cell(t), fixed2(cuemgr_confidence(id)),
                   cuemgr_is_bilingual(id) ? "yes" : "no", cuemgr_display_name(id), encoding_cell(t),
                   t.reader});
        // Looking up a new parent creates an empty list, which is how the first id goes in without
        // a comma. Tracks 0 and 2 under one parent give "0, 2".
        std::string &list = parents[t.parent];
        list += (list.empty() ? "" : ", ") + std::to_string(id);
    }
    table.print(std::cout);

    std::cout << '\n';
    for (const auto &[parent, ids] : parents) {
        std::cout << "parent \"" << parent << "\": tracks " << ids << '\n';
    }
    // The library's warnings, then the tool's own: tracks without cues, and which track each
    // duplicate repeats, since the library's warning names only the Index.
    std::vector<std::string> warnings;
    // Copied into one list with the tool's own warnings so that a single total can be printed
    // ahead of them.
    for (int32_t i = 0; i < cuemgr_warning_count(); ++i) warnings.emplace_back(cuemgr_warning(i));
    for (const TrackInfo &t : session->tracks()) {
        // The four tests are independent, so one track can add several warnings, for example one
        // for replaced sequences and another for a guess of last resort.
        if (t.cues == 0) {
            warnings.push_back("track " + std::to_string(t.id) + " (" + t.source + "): no cues" +
                               (t.empty_file ? " (the file is empty)" : " (none could be read)"));
        }
        if (t.replaced > 0) {
            warnings.push_back("track " + std::to_string(t.id) + " (" + t.source + "): " + std::to_string(t.replaced) +
                               (t.replaced == 1 ? " sequence that was" : " sequences that were") + " not text in " +
                               encoding_cell(t) + " replaced by U+FFFD");
        }
        if (t.last_resort) {
            warnings.push_back("track " + std::to_string(t.id) + " (" + t.source + "): its encoding could not be "
                               "told; read as windows-1252, which may be wrong (--encoding NAME names it)");
        }
        if (t.duplicate_of >= 0) {
            // `duplicate_of` is a track id, not a collection position, so the source of the
            // repeated track is looked up with track().
            warnings.push_back("track " + std::to_string(t.id) + " (" + t.source + ") has the Index of track " +
                               std::to_string(t.duplicate_of) + " (" + session->track(t.duplicate_of).source + ")");
        }
    }
    std::cout << '\n' << "warnings: " << warnings.size() << '\n';
    for (const std::string &w : warnings) std::cout << "  " << w << '\n';
    // The exit code comes from the files that could not be read. The warnings printed above do not
    // change it.
    return session->report_failures();
}

}  // namespace tool
