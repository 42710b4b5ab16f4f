// cuemgr sync: brings a subtitle file onto the clock of a reference file, from the cue times alone,
// or onto a film's own clock from the speech in its audio.
#include <cuemgr/cuemgr.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "host/alignment.h"
#include "commands/cli.h"
#include "commands/commands.h"
#include "read/input.h"
#include "host/session.h"
#include "host/speech.h"
#include "read/timecode.h"
#include "write/writer.h"

namespace fs = std::filesystem;

namespace tool {

const char *const kSyncHelp = R"(usage: cuemgr sync REF FILE [--json] [--write OUT [--force]] [--search WHAT] [--range TIME]
                 [--ref-stream N] [--stream N] [--encoding NAME] [--format F]
                 [--reference audio|subtitles] [--audio-stream N]

Finds how FILE's subtitles must be moved to match REF's, from the cue times alone (the
languages may differ): the best constant offset, a framerate ratio, and a piecewise map
where FILE was cut differently (an ad break, another edit). It prints the offset, the
rate, the segments and two scores: the share of FILE's cue time that REF also covers,
before and after; and the verdict: "matched" when the best alignment stands clearly above
what chance gives two unrelated tracks (the confidence, 0..1, says how clearly; the library
matches at 0.33), or "no reliable match" (another film, or too little in common).

REF may also be a film or a sound file (anything FFmpeg reads with an audio stream: .mkv,
.mp4, .mka, .wav ...) without a subtitle stream to use: FILE is then aligned to the speech
in its audio, found by WebRTC's voice-activity detector, as if the stretches of speech were
REF's cues (a cue's time is expected to hold speech). Decoding a film takes seconds; on a
terminal the progress is shown on stderr.

The delays follow the library's convention: for a time t on REF's clock, the time to ask
on FILE's clock is t * rate + the delay of the segment holding t. A FILE whose cues come
1.5 s late gets +1500. "delay" is the best constant offset alone, the value a player that
only sets a track's delay passes to cuemgr_set_delay_ms.

  --json           print one line for scripts instead:
                   {"delay_ms":D,"rate":R,"segments":[{"from_ms":T,"delay_ms":D},...],
                    "score_before":B,"score_after":A,"matched":M,"confidence":C}
                   from_ms is on REF's clock; one segment (from REF's first cue) means no
                   split; M is true or false.
                   Aligned to REF's audio, the line starts with "reference":"audio" and
                   segment 0 starts at the first speech.
  --write OUT      also write FILE with the alignment applied, its times on REF's clock, in
                   FILE's format (SubRip, WebVTT, ASS; other text formats, TTML among
                   them, as SubRip). Its lines are written as the reader read them
                   (formatting tags such as <i> are not kept; ASS override blocks are). A cue
                   moved before 0:00 starts at 0:00, one that ends there is left out.
                   Without a reliable match nothing is written (exit code 1) unless --force
                   is given too.
  --force          write OUT even when the tracks do not reliably match
  --search WHAT    what to search besides the constant offset: "all" (default), "rate",
                   "segments", "rate,segments", or "offset" for the constant offset only
  --range TIME     the largest offset searched, either way (default 10:00, ten minutes);
                   HH:MM:SS.mmm, MM:SS or milliseconds
  --ref-stream N   the subtitle stream of REF to use when it is a container, by the number
                   scan shows after '#' (default: its first subtitle stream)
  --stream N       the same for FILE
  --reference WHAT what FILE is aligned to when REF has both: "subtitles" (REF's subtitle
                   stream, the default when it has one with cues) or "audio" (the speech in
                   REF's audio, the default when it has no such subtitle stream)
  --audio-stream N the audio stream of REF to listen to, by its number in the file (default:
                   the one FFmpeg picks as the file's main audio); implies --reference audio
  --encoding NAME  --format F   as for scan (cuemgr scan --help)

Exit codes: 0 aligned (also when the verdict is "no reliable match" and nothing is to be
written), 1 a file that cannot be read or holds no cue to align, OUT cannot be written, or
--write without a reliable match and without --force, 2 wrong command line.
)";

namespace {

struct Input {
    std::string path;
    MediaFile file;
    size_t which = 0;  // the stream of the file that is aligned
    int32_t id = -1;
    const Stream &stream() const { return file.streams[which]; }
};

// The position of the stream to align: the one numbered `wanted`, or the first.
size_t pick_stream(const MediaFile &file, int32_t wanted, const std::string &option) {
    if (wanted < 0) return 0;
    std::string numbers;
    for (size_t i = 0; i < file.streams.size(); ++i) {
        if (file.streams[i].index == wanted) return i;
        numbers += (numbers.empty() ? "" : ", ") + std::to_string(file.streams[i].index);
    }
    throw UsageError(option + " " + std::to_string(wanted) + ": " + file.path +
                     " has subtitle streams " + numbers);
}

void check(int32_t rc, const std::string &path) {
    if (rc < 0 || rc > 0) throw InputError(path + ": " + cuemgr_last_error());
}

// A finalised library track of the stream's cues and lines, as the reader read them. No
// detection: the alignment looks at times only.
int32_t make_track(const Input &in) {
    const int32_t id = cuemgr_create(fs::path(in.path).filename().c_str(), 0, 0, 0, 0, nullptr);
    if (id < 0) check(id, in.path);
    const CueList &cues = in.stream().cues;
    std::string text;  // each line NUL-terminated for the library
    for (const Cue &c : cues) {
        const int32_t cue = cuemgr_add_cue(id, c.start_ms, c.end_ms);
        if (cue < 0) check(cue, in.path);
        for (std::string_view line : cues.lines(c)) {
            text.assign(line);
            check(cuemgr_add_cue_line(id, cue, text.c_str()), in.path);
        }
    }
    check(cuemgr_finalize(id), in.path);
    return id;
}

Input read_one(const std::string &path, Format format, const std::string &encoding, int32_t stream,
               const std::string &option) {
    Input in;
    in.path = path;
    try {
        in.file = read_input(path, format, encoding);
    } catch (const InputError &e) {
        throw InputError(path + ": " + e.what());
    }
    in.which = pick_stream(in.file, stream, option);
    return in;
}

enum class OutFormat { srt, vtt, ass };

struct OutKind {
    OutFormat format;
    const char *name;
};

// FILE's own format; text formats the tool does not write become SubRip.
OutKind out_kind(const Input &in) {
    const std::string &codec = in.stream().codec;
    if (codec == "webvtt") return {OutFormat::vtt, "WebVTT"};
    if (codec == "ass" || codec == "ssa") return {OutFormat::ass, "ASS"};
    return {OutFormat::srt, "SubRip"};
}

// The aligned cues in FILE's order, each with the lines it was read with; cues before 0:00 are
// cut at 0:00 or left out. Returns how many were left out.
size_t aligned_cues(const Input &in, std::vector<TextCue> &out) {
    size_t dropped = 0;
    const int32_t count = static_cast<int32_t>(in.stream().cues.size());
    for (int32_t c = 0; c < count; ++c) {
        TextCue cue;
        cue.start_ms = cuemgr_cue_start_ms(in.id, c);
        cue.end_ms = cuemgr_cue_end_ms(in.id, c);
        if (cue.end_ms < 0 || (cue.end_ms == 0 && cue.start_ms < 0)) {
            ++dropped;
            continue;
        }
        if (cue.start_ms < 0) cue.start_ms = 0;
        for (int32_t l = 0; l < cuemgr_cue_line_count(in.id, c); ++l) cue.lines.emplace_back(cuemgr_cue_line(in.id, c, l));
        out.push_back(std::move(cue));
    }
    return dropped;
}

void write_out(const std::string &path, const std::string &text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (f) f << text;
    if (f) f.close();
    if (!f) throw InputError(path + ": cannot write: " + std::strerror(errno));
}

int32_t parse_search(const std::string &what) {
    if (what == "all" || what == "rate,segments" || what == "segments,rate") {
        return CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS;
    }
    if (what == "rate") return CUEMGR_ALIGN_RATE;
    if (what == "segments") return CUEMGR_ALIGN_SEGMENTS;
    if (what == "offset") return 0;
    throw UsageError("--search takes all, rate, segments, rate,segments or offset, not '" + what + "'");
}

std::string source(const Input &x) {
    return x.path + (x.file.container ? " #" + std::to_string(x.stream().index) : "") + "  (" + x.file.reader + ", " +
           std::to_string(x.stream().cues.size()) + " cues)";
}

// The reference line of speech found in REF's audio.
std::string source(const std::string &path, const Speech &sp) {
    return path + " #" + std::to_string(sp.stream.index) + "  (audio: " + sp.stream.codec + ", " +
           std::to_string(sp.stream.sample_rate) + " Hz, " + std::to_string(sp.stream.channels) + " ch, " +
           format_time(static_cast<int32_t>(std::min<int64_t>(sp.audio_ms, INT32_MAX))) + "; " +
           std::to_string(sp.starts_ms.size()) + " stretches of speech)";
}

// Whether FILE is aligned to REF's audio: as --reference says, or else when REF has audio and
// no subtitle stream with a cue that lasts (REF is then not read as subtitles at all).
bool audio_reference(const std::string &path, const std::string &reference, bool audio_stream, Format format,
                     const std::string &encoding, int32_t ref_stream, std::optional<Input> &ref) {
    if (reference == "audio" || (reference.empty() && audio_stream)) return true;
    if (reference == "subtitles" || ref_stream >= 0) return false;
    try {
        ref = read_one(path, format, encoding, ref_stream, "--ref-stream");
    } catch (const InputError &) {
        if (!audio_streams(path).empty()) return true;
        throw;
    }
    for (const Cue &c : ref->stream().cues) {
        if (c.end_ms > c.start_ms) return false;
    }
    if (audio_streams(path).empty()) return false;
    ref.reset();
    return true;
}

void print_human(const std::string &ref_source, const Input &in, const Alignment &a, int32_t options,
                 int32_t range_ms) {
    std::string searched = "constant offset";
    if (options & CUEMGR_ALIGN_RATE) searched += ", framerate ratios";
    if (options & CUEMGR_ALIGN_SEGMENTS) searched += ", segments";
    std::cout << "reference:  " << ref_source << '\n'
              << "track:      " << source(in) << '\n'
              << "searched:   " << searched << ", offsets up to " << format_time(range_ms) << " either way\n"
              << "delay:      " << signed_ms(a.delay_ms)
              << "  (the best constant offset: the track's delay for cuemgr_set_delay_ms)\n"
              << "rate:       " << rate_text(a.rate) << '\n'
              << "segments:   " << a.segments.size() << (a.segments.size() == 1 ? " (no split)" : "") << '\n';
    for (const Segment &s : a.segments) {
        std::cout << "  from " << format_time(s.from_ms) << "  delay " << signed_ms(s.delay_ms) << '\n';
    }
    std::cout << "score:      " << score_text(a.score_before) << " before, " << score_text(a.score_after)
              << " after  (the share of the track's cue time the reference also covers)\n"
              << "verdict:    " << verdict_text(a)
              << (a.matched ? "\n" : ": the tracks do not look like the same film's; the result above is a guess\n");
}

}  // namespace

int run_sync(int argc, char **argv, int first) {
    Args args = parse_args(argc, argv, first,
                           {"--write", "--search", "--range", "--ref-stream", "--stream", "--encoding", "--format",
                            "--reference", "--audio-stream"},
                           {"--json", "--force"});
    if (args.help) {
        std::cout << kSyncHelp;
        return 0;
    }
    if (args.positional.size() != 2) {
        throw UsageError(std::string(args.positional.size() < 2 ? "sync: REF and FILE are needed"
                                                                : "sync takes two files, REF and FILE") +
                         " (cuemgr sync --help)");
    }
    // Every option is checked before the files are read.
    const int32_t options = parse_search(args.value("--search", "all"));
    int32_t range_ms = CUEMGR_ALIGN_DEFAULT_RANGE_MS;
    if (args.has("--range")) {
        const std::optional<int32_t> r = parse_time(args.value("--range"));
        if (!r || *r <= 0) {
            throw UsageError("bad --range '" + args.value("--range") +
                             "' (a time above 0: HH:MM:SS.mmm, MM:SS or milliseconds)");
        }
        range_ms = *r;
    }
    const int32_t ref_stream = args.has("--ref-stream") ? parse_int(args.value("--ref-stream"), "--ref-stream") : -1;
    const int32_t stream = args.has("--stream") ? parse_int(args.value("--stream"), "--stream") : -1;
    const Format format = args.has("--format") ? parse_format(args.value("--format")) : Format::automatic;
    const std::string encoding = args.has("--encoding") ? checked_encoding(args.value("--encoding")) : "";
    const bool json = args.has("--json");
    const std::string out_path = args.value("--write");
    const std::string reference = args.value("--reference");
    if (args.has("--reference") && reference != "audio" && reference != "subtitles") {
        throw UsageError("--reference takes audio or subtitles, not '" + reference + "'");
    }
    const int32_t audio_stream = args.has("--audio-stream") ? parse_int(args.value("--audio-stream"), "--audio-stream") : -1;
    if ((args.has("--audio-stream") && reference == "subtitles") || (args.has("--ref-stream") && reference == "audio")) {
        throw UsageError("--audio-stream goes with --reference audio, --ref-stream with --reference subtitles");
    }
    if (args.has("--force") && out_path.empty()) throw UsageError("--force goes with --write");

    std::optional<Input> ref_read;
    const bool audio = audio_reference(args.positional[0], reference, args.has("--audio-stream"), format, encoding,
                                       ref_stream, ref_read);
    Input ref;  // stays without a track when the reference is the audio
    if (!audio) ref = ref_read ? std::move(*ref_read) : read_one(args.positional[0], format, encoding, ref_stream, "--ref-stream");
    Input in = read_one(args.positional[1], format, encoding, stream, "--stream");
    if (!out_path.empty() && in.stream().bitmap) {
        throw InputError(in.path + ": --write: the stream holds pictures, which are not written as text");
    }

    // The library keeps the tracks; whatever happens, they go with it.
    struct Cleared {
        ~Cleared() { cuemgr_clear(); }
    } cleared;
    cuemgr_clear();
    if (!audio) ref.id = make_track(ref);
    in.id = make_track(in);
    for (const Input *x : {&ref, &in}) {
        if (x->id >= 0 && !has_lasting_cue(x->id, static_cast<int32_t>(x->stream().cues.size()))) {
            throw InputError(x->path + ": no cue to align (the track is empty)");
        }
    }
    Speech speech;
    if (audio) speech = find_speech(args.positional[0], audio_stream, isatty(STDERR_FILENO) == 1);
    const Alignment a = audio ? align_to_speech(in.id, speech.starts_ms, speech.ends_ms, options, range_ms)
                              : align_tracks(in.id, ref.id, options, range_ms);
    if (json) {
        std::cout << (audio ? audio_alignment_json(a) : alignment_json(a)) << '\n';
    } else {
        print_human(audio ? source(args.positional[0], speech) : source(ref), in, a, options, range_ms);
    }
    if (out_path.empty()) return 0;
    if (!a.matched && !args.has("--force")) {
        throw InputError(out_path + ": not written: no reliable match (confidence " + score_text(a.confidence) +
                         "); --force writes it anyway");
    }

    check(cuemgr_apply_alignment(in.id), in.path);
    std::vector<TextCue> cues;
    const size_t dropped = aligned_cues(in, cues);
    const OutKind kind = out_kind(in);
    switch (kind.format) {
    case OutFormat::srt: write_out(out_path, write_srt(cues)); break;
    case OutFormat::vtt: write_out(out_path, write_vtt(cues)); break;
    case OutFormat::ass: write_out(out_path, write_ass(cues)); break;
    }
    // With --json the JSON line stays the only line on stdout.
    if (!json) {
        std::cout << "wrote:      " << out_path << "  (" << kind.name << ", " << cues.size()
                  << " cues, times on the reference's clock)\n";
    }
    if (dropped > 0) {
        std::cerr << "cuemgr: " << out_path << ": " << dropped
                  << " cue(s) that end before 0:00 after the alignment were left out\n";
    }
    return 0;
}

}  // namespace tool
