// cuemgr scan: what the library makes of the files, one table row per track.
#include <cuemgr/cuemgr.h>

#include <cstdio>
#include <iostream>
#include <map>

#include "commands.h"
#include "loading.h"
#include "table.h"

namespace tool {

// Printed by --help ahead of kLoadingHelp. The column names repeat the table header in run_scan by
// hand, so the two have to change together.
const char *const kScanHelp = R"(usage: cuemgr scan [--json] [--encoding NAME] [--media FILE] [--ui-lang CODE] [FILE...]

Loads every subtitle stream of the files into the library and prints one row per track:
  ID         the library's track id
  POS        position in the collection, "-" when the track was turned away
  SOURCE     the file, and "#N" for stream N of a container
  INDEX      the Index the library derived from the content
  FILE HASH  the content hash of the cues' first lines
  CUES       number of cues
  LANG 1/2   the two most voted languages with their line counts
  CONF       smaller line count / larger one
  BILINGUAL  whether the two languages make a bilingual track
  NAME       the menu name (languages, "&" for bilingual tracks, and the extension)
  ENCODING   the encoding the text was read in
followed by the parent text of the tracks and the library's warnings.

  --json     print only the library's JSON summary of the collection, on one line
)";

namespace {

// Rounds to two decimals, so 0.666 becomes "0.67". snprintf cuts off what does not fit in buf
// instead of writing past it.
std::string fixed2(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

}  // namespace

// Loads the files, then reads the results back from the library by track id. Failures leave as
// exceptions, while warnings and turned-away tracks still end in 0.
int run_scan(int argc, char **argv, int first) {
    Args args = parse_args(argc, argv, first, loading_options({}), {"--json"});
    if (args.help) {
        std::cout << kScanHelp << '\n' << kLoadingHelp;
        return 0;
    }
    // The session has to live until the last library call below, because its destructor empties
    // the library.
    auto session = load(args, args.positional);
    if (args.has("--json")) {
        std::cout << cuemgr_result_json() << '\n';
        return 0;
    }

    Table table({">ID", ">POS", "SOURCE", ">INDEX", ">FILE HASH", ">CUES", "LANG 1", "LANG 2",
                 ">CONF", "BILINGUAL", "NAME", "ENCODING"});
    // The map sorts by parent text, so the parent lines below come out in that order and not in
    // load order.
    std::map<std::string, std::string> parents;  // parent text -> its tracks
    for (const TrackInfo &t : session->tracks()) {
        int32_t id = t.id;
        // Session::load sets an encoding for text streams and none for bitmap ones. A null here
        // becomes "-" in the table.
        const char *enc = cuemgr_encoding(id);
        table.add({std::to_string(id), t.position >= 0 ? std::to_string(t.position) : "-", t.source,
                   std::to_string(cuemgr_index(id)), cuemgr_file_hash(id), std::to_string(t.cues),
                   language_cell(cuemgr_language1(id), cuemgr_language1_lines(id)),
                   language_cell(cuemgr_language2(id), cuemgr_language2_lines(id)),
                   fixed2(cuemgr_confidence(id)), cuemgr_is_bilingual(id) ? "yes" : "no",
                   cuemgr_display_name(id), enc != nullptr ? enc : "-"});
        // The first track of a parent creates an empty list here and so gets no comma: tracks 1
        // and 3 give "1, 3".
        std::string &list = parents[t.parent];
        list += (list.empty() ? "" : ", ") + std::to_string(id);
    }
    table.print(std::cout);

    std::cout << '\n';
    for (const auto &[parent, ids] : parents) {
        std::cout << "parent \"" << parent << "\": tracks " << ids << '\n';
    }
    int32_t warnings = cuemgr_warning_count();
    std::cout << '\n' << "warnings: " << warnings << '\n';
    for (int32_t i = 0; i < warnings; ++i) std::cout << "  " << cuemgr_warning(i) << '\n';
    // Say which tracks the duplicates were, since the library's warning names only the Index.
    for (const TrackInfo &t : session->tracks()) {
        // A negative position marks a track the collection turned away. It is compared by Index
        // with the kept tracks, and nothing is printed when none of them matches.
        if (t.position >= 0) continue;
        for (const TrackInfo &kept : session->tracks()) {
            if (kept.position >= 0 && cuemgr_index(kept.id) == cuemgr_index(t.id)) {
                std::cout << "  track " << t.id << " (" << t.source << ") has the Index of track "
                          << kept.id << " (" << kept.source << ")\n";
            }
        }
    }
    return 0;
}

}  // namespace tool
