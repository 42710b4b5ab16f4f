// cuemgr: a command-line player host over real subtitle files. It reads SubRip, WebVTT and
// ASS/SSA files itself and everything else with FFmpeg, detects languages with CLD2, names
// them with ICU, and shows what the library makes of them.
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "commands/cli.h"
#include "commands/commands.h"
#include "host/detector.h"
#include "host/language_tags.h"
#include "read/encoding_guess.h"
#include "read/reader.h"

namespace {

const char *const kHelp = R"(usage: cuemgr COMMAND [OPTIONS] [ARGS]

  scan [FILE...]       one row per subtitle track: Index, file hash, languages, bilingual
                       verdict, menu name, encoding; then the warnings (--json for scripts)
  at TIME [FILE...]    the cue of the primary and the secondary track at TIME, each with its
                       own delay (--sync first aligns the secondary to the primary)
  sync REF FILE        how FILE's cues must move to match REF's: offset, framerate ratio,
                       segments where it was cut differently, scores (--json for scripts,
                       --write OUT for FILE on REF's clock)
  codepages            the library's encoding names, and which of them this system's iconv
                       converts (those --encoding takes)
  hash TEXT            the stable hash of TEXT
  clean LINE           the cleaned parts of a styled subtitle line

FILE: .srt, .vtt, .ass/.ssa, TTML (.ttml, .dfxp, .xml) files (the tool's own readers;
--format srt|vtt|ass|ttml|ffmpeg names one), and whatever FFmpeg reads: .mkv, .mp4 (also
its TTML streams), .ts, MicroDVD, SAMI, picture streams.
Text that is not UTF-8 is guessed (uchardet, CLD2) or named with --encoding NAME.
Without FILE, scan and at load the bundled samples. `cuemgr COMMAND --help` tells more.
Exit codes: 0 success; 1 unreadable input (any FILE that could not be read; the others are
still shown), a track the library refused, nothing to align (no cue, or no speech found in
REF's audio), or sync --write OUT not written (OUT cannot be written, or no reliable match
without --force); 2 wrong command line.
)";

// One row of the dispatch table: the word typed on the command line and the function main calls
// for it with argc, argv and the position of its first argument.
struct Command {
    const char *name;
    int (*run)(int, char **, int);
};

// main searches this table from the top and runs the first match. A new command needs a row here
// and its own lines in kHelp, which is not built from the table.
constexpr Command kCommands[] = {
    {"scan", tool::run_scan}, {"at", tool::run_at},       {"sync", tool::run_sync},
    {"codepages", tool::run_codepages}, {"hash", tool::run_hash}, {"clean", tool::run_clean},
};

}  // namespace

int main(int argc, char **argv) {
    // FFmpeg's own log lines would repeat what the tool reports in one line.
    av_log_set_level(AV_LOG_QUIET);
    // The readers rank the encodings a legacy text may be in by CLD2's verdict on each reading.
    tool::set_language_hooks({tool::cld2_verdict, tool::language_from_tag});
    if (argc < 2) {
        std::cerr << kHelp;
        return 2;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kHelp;
        return 0;
    }
    try {
        for (const Command &c : kCommands) {
            if (command == c.name) return c.run(argc, argv, 2);
        }
        throw tool::UsageError("unknown command '" + command + "' (cuemgr --help lists them)");
    } catch (const tool::UsageError &e) {
        std::cerr << "cuemgr: " << e.what() << '\n';
        return 2;
    } catch (const tool::InputError &e) {
        std::cerr << "cuemgr: " << e.what() << '\n';
        return 1;
    } catch (const std::bad_alloc &) {
        std::cerr << "cuemgr: out of memory\n";
        return 1;
    } catch (const std::exception &e) {
        std::cerr << "cuemgr: " << e.what() << '\n';
        return 1;
    }
}
