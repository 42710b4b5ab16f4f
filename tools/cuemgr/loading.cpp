/*
 * Holds what the commands that load subtitle files share: the help text, the option names, the
 * step from parsed arguments to a Session, and the table cell for a detected language. A command
 * merges its own options with the common ones through loading_options, and load then reads those
 * same options back from the parsed arguments.
 */
#include "loading.h"

#include <cuemgr/cuemgr.h>

#include "commands.h"

namespace tool {

// The options described here are the ones loading_options adds, and the sample encoding is the one
// load falls back to, so a change to either belongs here as well.
const char *const kLoadingHelp = R"(Loading (scan and at):
  Every subtitle stream of every FILE becomes one track: .srt, .ass/.ssa, .vtt files and the
  subtitle streams inside .mkv/.mp4, read with FFmpeg. Picture-based streams (PGS and the
  like) become tracks named " PGS", with timed cues and no text.
  Each track is created with Index 0, so the library derives its Index from the content:
  two files with the same text get the same Index and the second is turned away from the
  collection with a duplicate warning.
  Languages are detected with CLD2; a line counts only when CLD2 trusts its answer.

  Parent text (what identifies the media file a track belongs to):
    - a stream inside a container (.mkv, .mp4, or any file with audio or video): the
      container's file name, e.g. "harbor.mkv";
    - a sidecar file such as harbor.en.srt: the file name of the media it belongs to, that
      is a container given on the same command line, or else a media file in the same
      directory, whose name without extension is the sidecar's name up to one of its dots
      ("harbor.mkv" for "harbor.en.srt" and "harbor.zh-en.ass"); when there is none, the
      sidecar's name up to its first dot ("harbor");
    - --media FILE names that media file for every sidecar (its file name is used).

  --encoding NAME  encoding of files whose text is not valid UTF-8 (one of the names that
                   `cuemgr codepages` lists); valid UTF-8 files are read as they are. The
                   name used is stored on the track and shown.
  --media FILE     the media file the sidecar files belong to
  --ui-lang CODE   language of the menu names (ICU display names), e.g. de, fr, zh; English
                   without it

  Without FILE the bundled samples are loaded: harbor.mkv (English and German streams,
  made from samples/harbor.en.srt and samples/harbor.de.srt at build time), then
  harbor.en.srt, harbor.zh-en.ass, harbor.fr.vtt and harbor.ru.srt, with
  --encoding windows-1251 for the Russian file unless --encoding is given.
)";

// Takes the command's own option names and returns them with the shared ones added; a name present
// in both appears once, as the result is a set.
std::set<std::string> loading_options(std::set<std::string> more) {
    more.insert({"--encoding", "--media", "--ui-lang"});
    return more;
}

std::unique_ptr<Session> load(const Args &args, std::vector<std::string> files) {
    LoadOptions options;
    options.media = args.value("--media");
    options.ui_lang = args.value("--ui-lang");
    // An explicit encoding wins even for the samples. The fallback depends on `files` still being
    // empty, so it must be chosen before the sample list is filled in below; files named by the
    // user get no default here.
    if (args.has("--encoding")) {
        options.encoding = checked_encoding(args.value("--encoding"));
    } else if (files.empty()) {
        options.encoding = "windows-1251";
    }
    if (files.empty()) files = sample_files();
    return std::make_unique<Session>(files, options);
}

// Code "en" with 412 lines gives "en (412)"; a null or empty code gives "-" and the line count is
// dropped.
std::string language_cell(const char *code, int32_t lines) {
    if (code == nullptr || code[0] == '\0') return "-";
    return std::string(code) + " (" + std::to_string(lines) + ")";
}

}  // namespace tool
