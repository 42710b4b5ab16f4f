/*
 * Turns the options shared by the loading commands into a running Session, and holds the help text
 * that describes them. Option names are merged into a command's own set, and their values are
 * later read back from the parsed Args. Format and encoding are settled before the Session is
 * built, because its constructor does all the reading, detecting and adding to the collection. A
 * Session empties the library when it starts and again when it ends, so two of them must not be
 * alive at once.
 */
#include "host/loading.h"

#include <cuemgr/cuemgr.h>

#include "commands/commands.h"

namespace tool {

// A raw string: line breaks and indentation reach the reader as typed, and a closing parenthesis
// directly followed by a double quote would end it early. The rules it states are carried out
// elsewhere, among them sidecar_parent, sample_files and the windows-1251 default in load, so a
// change there needs one here.
const char *const kLoadingHelp = R"(Loading (scan and at):
  Every subtitle stream of every FILE becomes one track. Who reads what:
    - .srt (SubRip), .vtt (WebVTT), .ass/.ssa (ASS/SSA) files: the tool's own readers,
      chosen by the extension and confirmed by the content (a WebVTT file saved as .srt is
      read as WebVTT); --format names the reader instead;
    - TTML (.ttml, .dfxp, .xml, or any file whose root element is <tt>): the tool's own
      TTML reader, one cue per paragraph and stretch of unchanged text; an image document
      is a picture track. MP4's TTML tracks (stpp) are read by it too;
    - everything else, Matroska, MP4, MPEG-TS, MicroDVD, SAMI and picture-based streams
      (PGS, VobSub, DVB) among them: FFmpeg. Picture tracks are named " PGS", ".VobSub" or
      ".DVB" and have timed cues without text.
  Text tracks are created with Index 0, so the library derives their Index from the content:
  two files with the same text get the same Index and the second is turned away from the
  collection with a duplicate warning. A picture track's Index is a hash of its stream's
  bytes: two different picture streams are both kept, the same one seen twice is not.
  Languages are detected with CLD2; a line counts only when CLD2 trusts its answer. A track
  without a trusted line (picture tracks always) takes its container's language tag (eng,
  fre/fra, ger/deu, chi/zho ...) when it has one; scan says which ("detected", "tagged").

  Encodings of text files: a byte order mark decides (UTF-8, UTF-16LE/BE, UTF-32LE/BE);
  otherwise text that is valid UTF-8 is UTF-8; otherwise the --encoding NAME given, or else
  a guess, shown with (guessed) in scan's ENCODING column: the usual code pages are tried
  and ranked by CLD2's verdict on each reading and its letters, helped by a language in the
  file name (movie.he.srt) or the container's tag; windows-1252, with a warning, when none
  fits. Sequences that are not text in the encoding read become U+FFFD, with a warning.

  A file that cannot be read (not found, empty, not a subtitle file, a TTML document that is
  not well-formed XML, named with its line and column), and a track the library refuses (past its 64 tracks), get one line on
  stderr and the other files are loaded; the exit code is then 1. A subtitle file without text (0 bytes, or only blanks) is an
  empty track: it is listed with a "no cues" warning, as is a track whose cues were all lost.

  Parent text (what identifies the media file a track belongs to):
    - a stream inside a container (.mkv, .mp4, or any file with audio or video): the
      container's file name, e.g. "harbor.mkv";
    - a sidecar file such as harbor.en.srt: the file name of the media it belongs to, that
      is a container given on the same command line, or else a media file in the same
      directory, whose name without extension is the sidecar's name up to one of its dots
      ("harbor.mkv" for "harbor.en.srt" and "harbor.zh-en.ass"); when there is none, the
      sidecar's name up to its first dot ("harbor");
    - --media FILE names that media file for every sidecar (its file name is used).

  --encoding NAME  encoding of text that has no byte order mark and is not valid UTF-8: any
                   name iconv knows (GBK, CP1251, latin1, windows-1251 ...). The track stores
                   the library's spelling of it (`cuemgr codepages`) where there is one
                   (gb2312 for GBK), else the name as given.
  --format F       read every FILE with one reader: srt, vtt, ass (ASS and SSA), ttml, or
                   ffmpeg to send sidecar files through FFmpeg as before
  --media FILE     the media file the sidecar files belong to
  --ui-lang CODE   language of the menu names (ICU display names), e.g. de, fr, zh; English
                   without it

  Without FILE the bundled samples are loaded: harbor.mkv (English and German streams,
  made from samples/harbor.en.srt and samples/harbor.de.srt at build time), then
  harbor.en.srt, harbor.zh-en.ass, harbor.fr.vtt and harbor.ru.srt, with
  --encoding windows-1251 for the Russian file unless --encoding is given.
)";

// Taken by value so the caller's set stays untouched; a name already in it is kept once.
std::set<std::string> loading_options(std::set<std::string> more) {
    more.insert({"--encoding", "--format", "--media", "--ui-lang"});
    return more;
}

std::unique_ptr<Session> load(const Args &args, std::vector<std::string> files) {
    LoadOptions options;
    // Empty means not given for both values: sidecar_parent then searches for a matching media
    // name, and no translator is registered.
    options.media = args.value("--media");
    options.ui_lang = args.value("--ui-lang");
    if (args.has("--format")) options.format = parse_format(args.value("--format"));
    if (args.has("--encoding")) {
        // Checked here so that an unknown name raises UsageError before the Session clears the
        // library or reads a file.
        options.encoding = checked_encoding(args.value("--encoding"));
    } else if (files.empty()) {
        // Must be decided before the samples are filled in below, since the list is no longer
        // empty after that. Files named by the user without --encoding leave the field empty.
        options.encoding = "windows-1251";
    }
    if (files.empty()) files = sample_files();
    // The library keeps a pointer to the session's detector member, so the object must stay at one
    // address; handing over the unique_ptr does not move it.
    return std::make_unique<Session>(files, options);
}

std::string language_cell(const char *code, int32_t lines) {
    // Null has to be tested first, as code[0] would read through it. The line count is dropped
    // here, while a real code keeps even a zero: "de" with 0 gives "de (0)".
    if (code == nullptr || code[0] == '\0') return "-";
    return std::string(code) + " (" + std::to_string(lines) + ")";
}

}  // namespace tool
