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
#include <string_view>

#include "host/alignment.h"
#include "host/alignment_plot.h"
#include "commands/cli.h"
#include "commands/commands.h"
#include "read/input.h"
#include "host/session.h"
#include "host/speech.h"
#include "read/timecode.h"
#include "write/writer.h"

namespace fs = std::filesystem;

namespace tool {

// Printed whole by run_sync for --help. The option names and accepted words in it are kept in step
// by hand with the lists given to parse_args and with the checks in parse_search and
// parse_sync_options, so a new option has to be added in each of these places.
const char *const kSyncHelp = R"(usage: cuemgr sync REF FILE [--json] [--write OUT [--force]] [--plot OUT.svg] [--search WHAT]
                 [--range TIME] [--ref-stream N] [--stream N] [--encoding NAME] [--format F]
                 [--reference audio|subtitles] [--audio-stream N]

Finds how FILE's subtitles must be moved to match REF's, from the cue times alone (the
languages may differ): the best constant offset, a framerate ratio, and a piecewise map
where FILE was cut differently (an ad break, another edit). It prints the offset, the
rate, the segments and two scores: the share of FILE's cue time that REF also covers,
before and after; and the verdict: "matched" when the result is right for FILE as a whole,
every segment standing clearly above the best chance gives as many placements of as many
cues (the confidence, 0..1, says how clearly; a match needs 0.2), or "no reliable match"
with the reason: too few cues to tell (eight or fewer stretches of cues), not the same
film, ambiguous (other offsets fit nearly as well: a timing that repeats), or a part in
doubt (a stretch of FILE that fits no better than chance where the result puts it, shown
on an "in doubt:" line with FILE's times and the delay it fits best at).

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
                    "score_before":B,"score_after":A,"matched":M,"confidence":C,
                    "reason":"WHY","doubt":[{"from_ms":T,"to_ms":T,"delay_ms":D},...]}
                   from_ms is on REF's clock (segment 0 from FILE's first cue, mapped);
                   one segment means no split; M is true or false; WHY is "matched",
                   "too few cues", "not the same film", "ambiguous" or "part in doubt";
                   doubt's times are FILE's own, listed with "part in doubt" only.
                   Aligned to REF's audio, the line starts with "reference":"audio".
  --write OUT      also write FILE with the alignment applied, its times on REF's clock, in
                   FILE's format (SubRip, WebVTT, ASS; other text formats, TTML among
                   them, as SubRip). Its lines are written as the reader read them
                   (formatting tags such as <i> are not kept; ASS override blocks are). A cue
                   moved before 0:00 starts at 0:00, one that ends there is left out.
                   Without a reliable match nothing is written (exit code 1) unless --force
                   is given too.
  --force          write OUT even when the tracks do not reliably match
  --plot OUT.svg   also draw the result as an SVG picture: REF's cues (or the speech found in
                   its audio), FILE's cues before and after the alignment, the segments
                   labelled with their delays and any stretch in doubt, over a time axis on
                   REF's clock, under a title with the verdict and its confidence. Drawn
                   whatever the verdict, also with --json (stdout keeps its one line); OUT.svg
                   must not be REF, FILE or OUT.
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
written), 1 a file that cannot be read or holds no cue to align, no speech found in REF's
audio, OUT or OUT.svg cannot be written, or --write without a reliable match and without
--force, 2 wrong command line.
)";

namespace {

// One subtitle file as read, with the stream chosen from it and the library track made of that
// stream. stream() does no bounds check, so it is meant for an Input that read_one has filled.
struct Input {
    std::string path;
    MediaFile file;
    size_t which = 0;  // the stream of the file that is aligned
    // The library's track, set by run_sync from make_track; -1 means that no track was made, as
    // for the subtitles of an audio reference.
    int32_t id = -1;
    const Stream &stream() const { return file.streams[which]; }
};

// The position of the stream to align: the one numbered `wanted`, or the first.
size_t pick_stream(const MediaFile &file, int32_t wanted, const std::string &option) {
    // A negative number stands for an option that was not given. Position 0 is returned without a
    // look at the list, so the file has to come with at least one stream.
    if (wanted < 0) return 0;
    // The number asked for is the one the file gives the stream, not its place among the subtitle
    // streams: with streams numbered 2 and 4, asking for 4 has to give position 1.
    std::vector<int> numbers;
    for (const Stream &st : file.streams) numbers.push_back(st.index);
    return stream_position(numbers, wanted, option, file.path, "subtitle");
}

// For calls whose success is exactly 0. A call that returns an id or an index must be tested for a
// negative value first, as make_track does, because a valid id of 3 would throw here.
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
        // aligned_cues later asks the library for as many cues as the stream holds, by index, so
        // each cue is added, even one that has no lines or no duration.
        const int32_t cue = cuemgr_add_cue(id, c.start_ms, c.end_ms);
        if (cue < 0) check(cue, in.path);
        for (std::string_view line : cues.lines(c)) {
            // One string serves all the lines, so its storage is reused instead of being allocated
            // for each of them.
            text.assign(line);
            check(cuemgr_add_cue_line(id, cue, text.c_str()), in.path);
        }
    }
    // Comes once the last cue and line are in, since the checks and the alignment in run_sync work
    // on the finalised track.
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
        // The path goes in front because the command reads two files and the reader's message may
        // not say which one failed. The reader's own words must stay whole behind it:
        // choose_reference searches this message for some of them.
        throw InputError(path + ": " + e.what());
    }
    // Outside the try, since pick_stream hands the file's path on itself, together with the name
    // of the option to blame.
    in.which = pick_stream(in.file, stream, option);
    return in;
}

// A writer of aligned files, chosen by the codec of FILE's stream.
struct OutWriter {
    const char *codec;  // FFmpeg's name of the codec it writes; nullptr for every other one
    const char *name;
    std::string (*write)(const std::vector<TextCue> &cues);
};

// FILE's own format; text formats the tool does not write become SubRip (the last row).
constexpr OutWriter kWriters[] = {
    {"webvtt", "WebVTT", write_vtt},
    {"ass", "ASS", write_ass},
    {"ssa", "ASS", write_ass},
    {nullptr, "SubRip", write_srt},
};

// The first row that fits wins, so the row with a null codec has to stay last: placed higher, it
// would take every file meant for the rows below it. A stream of codec "ssa" passes the first two
// rows and stops at the third, which gives write_ass.
const OutWriter &writer_for(const Input &in) {
    for (const OutWriter &w : kWriters) {
        // The null test has to come first, because the last row has no name to compare the codec
        // with.
        if (w.codec == nullptr || in.stream().codec == w.codec) return w;
    }
    // Not reached while the table ends in its null row; it gives the function a value on every
    // path.
    return kWriters[std::size(kWriters) - 1];
}

// The aligned cues in FILE's order, each with the lines it was read with; cues before 0:00 are
// cut at 0:00 or left out. Returns how many were left out.
size_t aligned_cues(const Input &in, std::vector<TextCue> &out) {
    size_t dropped = 0;
    const int32_t count = static_cast<int32_t>(in.stream().cues.size());
    for (int32_t c = 0; c < count; ++c) {
        TextCue cue;
        // The times come from the library, which holds the moved ones once cuemgr_apply_alignment
        // has run. The cues in in.stream() keep the times as read, so taking them here would write
        // FILE out unmoved.
        cue.start_ms = cuemgr_cue_start_ms(in.id, c);
        cue.end_ms = cuemgr_cue_end_ms(in.id, c);
        // A cue from -800 to -100 is left out, and so is one from -800 to 0, of which nothing
        // would remain after the cut. A cue from 0 to 0 is kept, because it did not start before
        // zero. One from -800 to 300 passes and becomes 0 to 300 below.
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
    // An existing file is emptied as soon as it is opened, so callers make their checks before
    // they come here. Binary mode leaves the line endings as the writer made them.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (f) f << text;
    // Closing by hand flushes the buffer while a failure can still be seen; left to the
    // destructor, a disk that fills up at the last moment would go unreported. Each step runs only
    // if the one before it worked, so the error text is not taken after further calls on a failed
    // stream.
    if (f) f.close();
    if (!f) throw InputError(path + ": cannot write: " + std::strerror(errno));
}

// The constant offset is part of every search, so "offset" adds no flag and gives 0. The text is
// compared whole and not split at the comma, which is why both orders of the pair are spelled out
// and "rate, segments" with a space is refused.
int32_t parse_search(const std::string &what) {
    if (what == "all" || what == "rate,segments" || what == "segments,rate") {
        return CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS;
    }
    if (what == "rate") return CUEMGR_ALIGN_RATE;
    if (what == "segments") return CUEMGR_ALIGN_SEGMENTS;
    if (what == "offset") return 0;
    throw UsageError("--search takes all, rate, segments, rate,segments or offset, not '" + what + "'");
}

// " #2" for a container's stream, "" for a sidecar file.
std::string stream_number(const Input &x) {
    return x.file.container ? " #" + std::to_string(x.stream().index) : "";
}

std::string source(const Input &x) {
    return x.path + stream_number(x) + "  (" + x.file.reader + ", " +
           std::to_string(x.stream().cues.size()) + " cues)";
}

// The reference line of speech found in REF's audio.
std::string source(const std::string &path, const Speech &sp) {
    // The length of the audio is capped before it is narrowed to 32 bits. INT32_MAX milliseconds
    // is a little under 25 days, so a longer length shows as that cap instead of wrapping to a
    // negative time.
    return path + " #" + std::to_string(sp.stream.index) + "  (audio: " + sp.stream.codec + ", " +
           std::to_string(sp.stream.sample_rate) + " Hz, " + std::to_string(sp.stream.channels) + " ch, " +
           format_time(static_cast<int32_t>(std::min<int64_t>(sp.audio_ms, INT32_MAX))) + "; " +
           std::to_string(sp.starts_ms.size()) + " stretches of speech)";
}

// The command line, every option checked before a file is read.
struct SyncOptions {
    std::string ref_path, path;  // REF and FILE
    int32_t search = CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS;  // cuemgr_align's options
    int32_t range_ms = CUEMGR_ALIGN_DEFAULT_RANGE_MS;
    int32_t ref_stream = -1, stream = -1;  // -1: the file's first subtitle stream
    int32_t audio_stream = -1;             // -1: FFmpeg's pick of REF's audio streams
    // Kept apart from the number because giving the option at all makes the audio the reference in
    // choose_reference.
    bool audio_stream_given = false;
    Format format = Format::automatic;
    std::string encoding;
    std::string reference;  // "audio", "subtitles", or "" to decide from what REF holds
    bool json = false, force = false;
    std::string out_path, plot_path;  // "" when not asked for
};

// Whether two paths name one file: the same existing file, or the same path once made absolute.
bool same_file(const std::string &a, const std::string &b) {
    std::error_code ec;
    // With an error code passed in, equivalent returns false instead of throwing when it cannot
    // compare the two, for example because an output file does not exist yet. The comparison of
    // the path texts below then decides.
    if (fs::equivalent(a, b, ec)) return true;
    // Normalising works on the text alone, so "out.svg" and "./x/../out.svg" come out equal even
    // though neither exists. A successful absolute() clears ec, so an error left by equivalent
    // does not reach the test that follows.
    const fs::path x = fs::absolute(a, ec).lexically_normal();
    if (ec) return false;
    const fs::path y = fs::absolute(b, ec).lexically_normal();
    return !ec && x == y;
}

// Turns the parsed arguments into options or throws UsageError at the first one that does not fit.
// No file is opened here, though same_file does ask the file system about paths.
SyncOptions parse_sync_options(const Args &args) {
    if (args.positional.size() != 2) {
        throw UsageError(std::string(args.positional.size() < 2 ? "sync: REF and FILE are needed"
                                                                : "sync takes two files, REF and FILE") +
                         " (cuemgr sync --help)");
    }
    SyncOptions o;
    o.ref_path = args.positional[0];
    o.path = args.positional[1];
    o.search = parse_search(args.value("--search", "all"));
    if (args.has("--range")) {
        const std::optional<int32_t> r = parse_time(args.value("--range"));
        // The range is a distance searched to either side, so 0 and negative times are refused
        // along with text that is not a time.
        if (!r || *r <= 0) {
            throw UsageError("bad --range '" + args.value("--range") +
                             "' (a time above 0: HH:MM:SS.mmm, MM:SS or milliseconds)");
        }
        o.range_ms = *r;
    }
    if (args.has("--ref-stream")) o.ref_stream = parse_stream_number(args.value("--ref-stream"), "--ref-stream");
    if (args.has("--stream")) o.stream = parse_stream_number(args.value("--stream"), "--stream");
    if (args.has("--format")) o.format = parse_format(args.value("--format"));
    if (args.has("--encoding")) o.encoding = checked_encoding(args.value("--encoding"));
    o.json = args.has("--json");
    o.force = args.has("--force");
    o.out_path = args.value("--write");
    o.plot_path = args.value("--plot");
    o.reference = args.value("--reference");
    // has() is asked as well because an absent option leaves the string empty, which
    // choose_reference takes as leave to decide for itself. An empty value that was typed out is
    // therefore an error and not a default.
    if (args.has("--reference") && o.reference != "audio" && o.reference != "subtitles") {
        throw UsageError("--reference takes audio or subtitles, not '" + o.reference + "'");
    }
    o.audio_stream_given = args.has("--audio-stream");
    if (o.audio_stream_given) o.audio_stream = parse_stream_number(args.value("--audio-stream"), "--audio-stream");
    // Either stream option is enough by itself, as choose_reference takes it as a choice of the
    // kind of reference. Only a --reference that says the opposite is refused.
    if ((o.audio_stream_given && o.reference == "subtitles") || (args.has("--ref-stream") && o.reference == "audio")) {
        throw UsageError("--audio-stream goes with --reference audio, --ref-stream with --reference subtitles");
    }
    // Further on, an empty out_path means that no file was asked for, so an empty name has to be
    // caught here or the option would be ignored without a word.
    if (args.has("--write") && o.out_path.empty()) throw UsageError("--write needs a file name");
    if (o.force && o.out_path.empty()) throw UsageError("--force goes with --write");
    if (args.has("--plot")) {
        // The picture would take the place of a file the command reads or writes.
        if (o.plot_path.empty()) throw UsageError("--plot needs a file name");
        if (!o.out_path.empty() && same_file(o.plot_path, o.out_path)) {
            throw UsageError("--plot and --write name the same file, " + o.plot_path);
        }
        // The loop goes over pointers so that the address tells REF from FILE in the message, even
        // when both arguments hold the same text.
        for (const std::string *input : {&o.ref_path, &o.path}) {
            if (same_file(o.plot_path, *input)) {
                throw UsageError("--plot " + o.plot_path + ": that is " + (input == &o.ref_path ? "REF" : "FILE") +
                                 ", which the picture would overwrite");
            }
        }
    }
    return o;
}

// What FILE is aligned to: a subtitle stream of REF, or the speech in REF's audio.
struct Reference {
    // Tells which of the two members below is filled. When it is true, subtitles stays a default
    // Input with id -1, and speech is empty until listen() has run.
    bool audio = false;
    Input subtitles;  // the stream aligned to when the reference is not the audio
    Speech speech;    // the speech found when it is
};

// Decides what the reference is, as --reference says, or else REF's audio when REF has audio
// and no subtitle stream with a cue that lasts; reads REF's subtitle stream when that is the
// reference. REF's audio streams are listed at most once, and its speech is found later, by
// listen(), once FILE has been read.
Reference choose_reference(const SyncOptions &o) {
    Reference ref;
    // A lambda, so that REF is read only in the branches that need its subtitles.
    const auto read_ref = [&] { return read_one(o.ref_path, o.format, o.encoding, o.ref_stream, "--ref-stream"); };
    // An explicit wish for audio returns without opening REF. A REF that does not exist is then
    // reported only by listen(), after any trouble with FILE.
    if (o.reference == "audio" || (o.reference.empty() && o.audio_stream_given)) {
        ref.audio = true;
        return ref;
    }
    // Subtitles asked for by name or by stream number are not swapped for audio. A read error goes
    // straight to the caller, and a stream without a lasting cue is refused later in run_sync.
    if (o.reference == "subtitles" || o.ref_stream >= 0) {
        ref.subtitles = read_ref();
        return ref;
    }
    try {
        ref.subtitles = read_ref();
    } catch (const InputError &e) {
        // A failed read is not final while REF may be a plain sound file, so its audio streams are
        // looked for before giving up.
        if (audio_streams(o.ref_path).empty()) {
            // A film read well enough to know it has no subtitles: say that it has no audio either.
            if (std::string_view(e.what()).find("no subtitle stream in this file") != std::string_view::npos) {
                // Reached by the wording of the reader's message. If that wording changes, the
                // condition no longer holds and the rethrow below reports the reader's error
                // instead.
                throw InputError(o.ref_path + ": no subtitle stream and no audio stream in this file: nothing to align to");
            }
            // A bare throw passes on the same exception, with the path that read_one put in front
            // of it.
            throw;
        }
        // The read threw before its result could be assigned, so ref.subtitles is still untouched
        // here.
        ref.audio = true;
        return ref;
    }
    // One cue that lasts is enough to stay with the subtitles. A cue from 5000 to 5000 covers no
    // time, and a stream made only of such cues gives the alignment nothing to overlap with.
    for (const Cue &c : ref.subtitles.stream().cues) {
        if (c.end_ms > c.start_ms) return ref;
    }
    // Without audio to turn to, the subtitles are returned as they are, and the check in run_sync
    // then reports the empty track.
    if (audio_streams(o.ref_path).empty()) return ref;
    // Drops the cues just read, which have no use once the audio is the reference.
    ref.subtitles = Input{};
    ref.audio = true;
    return ref;
}

// Decoding is the slow step, so run_sync calls this only after FILE has been read and has passed
// its checks. The last argument is true only when stderr is a terminal, which keeps progress
// output out of logs and pipes.
void listen(Reference &ref, const SyncOptions &o) {
    ref.speech = find_speech(o.ref_path, o.audio_stream, isatty(STDERR_FILENO) == 1);
}

std::string reference_source(const Reference &ref, const SyncOptions &o) {
    return ref.audio ? source(o.ref_path, ref.speech) : source(ref.subtitles);
}

Alignment align(const Reference &ref, const Input &in, const SyncOptions &o) {
    // FILE's track comes first in both calls, and the result is kept in that track's slot, where
    // cuemgr_apply_alignment finds it. With the two tracks swapped, the result would describe how
    // to move REF.
    return ref.audio ? align_to_speech(in.id, ref.speech.starts_ms, ref.speech.ends_ms, o.search, o.range_ms)
                     : align_tracks(in.id, ref.subtitles.id, o.search, o.range_ms);
}

void print_human(const std::string &ref_source, const Input &in, const Alignment &a, int32_t options,
                 int32_t range_ms) {
    std::string searched = "constant offset";
    if (options & CUEMGR_ALIGN_RATE) searched += ", framerate ratios";
    if (options & CUEMGR_ALIGN_SEGMENTS) searched += ", segments";
    // The labels are padded to twelve columns, as are those in verdict_lines, write_aligned and
    // write_plot, so that the values line up over the whole output.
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
    // verdict_lines ends its text with a newline, so none is added here.
    std::cout << "score:      " << score_text(a.score_before) << " before, " << score_text(a.score_after)
              << " after  (the share of the track's cue time the reference also covers)\n"
              << verdict_lines(a);
}

void write_aligned(const Input &in, const std::vector<TextCue> &cues, size_t dropped, const Alignment &a,
                   const SyncOptions &o) {
    // Tested before write_out, so a refusal leaves an existing OUT as it was. By now the result
    // has been printed and any picture drawn, so the user can see what the refusal is based on.
    if (!a.matched && !o.force) {
        throw InputError(o.out_path + ": not written: no reliable match (confidence " + score_text(a.confidence) +
                         "); --force writes it anyway");
    }
    const OutWriter &writer = writer_for(in);
    write_out(o.out_path, writer.write(cues));
    // With --json the JSON line stays the only line on stdout.
    if (!o.json) {
        std::cout << "wrote:      " << o.out_path << "  (" << writer.name << ", " << cues.size()
                  << " cues, times on the reference's clock)\n";
    }
    // Goes to stderr and is therefore shown with --json too, without adding to stdout.
    if (dropped > 0) {
        std::cerr << "cuemgr: " << o.out_path << ": " << dropped
                  << " cue(s) that end before 0:00 after the alignment were left out\n";
    }
}

// The picture of the result, the track after the alignment as --write writes it.
SyncPlot plot_of(const Reference &ref, const SyncOptions &o, const Input &in, const Alignment &a,
                 const std::vector<TextCue> &aligned) {
    PlotNames names;
    names.reference = fs::path(o.ref_path).filename().string() +
                      (ref.audio ? " #" + std::to_string(ref.speech.stream.index) : stream_number(ref.subtitles));
    names.speech = ref.audio;
    names.track = fs::path(in.path).filename().string() + stream_number(in);
    // FILE appears twice: with the times as read, from the stream, and with the moved times, from
    // the aligned cues. A cue left out for ending before 0:00 is in the first set and missing from
    // the second.
    return alignment_plot(a, names, ref.audio ? spans_of(ref.speech) : spans_of(ref.subtitles.stream().cues),
                          spans_of(in.stream().cues), spans_of(aligned));
}

void write_plot(const SyncPlot &plot, const SyncOptions &o) {
    // An empty string means the picture can be drawn. Asking before write_out keeps a refused plot
    // from emptying an existing file.
    const std::string problem = plot_problem(plot);
    if (!problem.empty()) throw InputError(o.plot_path + ": no plot written: " + problem);
    write_out(o.plot_path, plot_svg(plot));
    if (!o.json) {
        std::cout << "plot:       " << o.plot_path << "  (SVG: the reference, the track before and after, the segments)\n";
    }
}

}  // namespace

int run_sync(int argc, char **argv, int first) {
    // The first list holds the options that take a value, the second the bare flags.
    const Args args = parse_args(argc, argv, first,
                                 {"--write", "--plot", "--search", "--range", "--ref-stream", "--stream", "--encoding",
                                  "--format", "--reference", "--audio-stream"},
                                 {"--json", "--force"});
    // Answered before the options are checked, so that --help works without REF and FILE.
    if (args.help) {
        std::cout << kSyncHelp;
        return 0;
    }
    const SyncOptions o = parse_sync_options(args);

    Reference ref = choose_reference(o);
    Input in = read_one(o.path, o.format, o.encoding, o.stream, "--stream");
    // Picture subtitles have times, so they can be aligned and plotted; only writing them as text
    // is impossible. The test comes before the alignment so that no long search or decoding is
    // spent on a run that must fail.
    if (!o.out_path.empty() && in.stream().bitmap) {
        throw InputError(in.path + ": --write: the stream holds pictures, which are not written as text");
    }

    // The library keeps the tracks; whatever happens, they go with it.
    struct Cleared {
        // Runs on a return as well as on a throw. The ids in ref and in name nothing after it, so
        // library calls on them belong before the end of run_sync.
        ~Cleared() { cuemgr_clear(); }
    } cleared;
    // Also emptied at the start, so that the tracks made below are the only ones held.
    cuemgr_clear();
    if (!ref.audio) ref.subtitles.id = make_track(ref.subtitles);
    in.id = make_track(in);
    // REF is looked at first, so it is the one named when both are empty. With an audio reference
    // its id is -1 and it is skipped, which also keeps stream() from being called on an Input that
    // was never filled.
    for (const Input *x : {&ref.subtitles, &in}) {
        if (x->id >= 0 && !has_lasting_cue(x->id, static_cast<int32_t>(x->stream().cues.size()))) {
            throw InputError(x->path + ": no cue to align (the track is empty)");
        }
    }
    if (ref.audio) listen(ref, o);
    const Alignment a = align(ref, in, o);
    // The result is printed before any file is written, so it has already been put out if --plot
    // or --write then fails.
    if (o.json) {
        std::cout << (ref.audio ? audio_alignment_json(a) : alignment_json(a)) << '\n';
    } else {
        print_human(reference_source(ref, o), in, a, o.search, o.range_ms);
    }
    // The verdict does not change the exit code here: a run that only reports returns 0 even
    // without a reliable match.
    if (o.out_path.empty() && o.plot_path.empty()) return 0;

    // Moves the track's times onto REF's clock, using the result that align left in its slot, so
    // it must come after align and before aligned_cues. With rate 1 and a delay of +1500, a cue at
    // 61500 moves to 60000.
    check(cuemgr_apply_alignment(in.id), in.path);
    std::vector<TextCue> cues;
    const size_t dropped = aligned_cues(in, cues);
    // The picture comes first because write_aligned throws when there is no reliable match and no
    // --force, and the picture is wanted whatever the verdict.
    if (!o.plot_path.empty()) write_plot(plot_of(ref, o, in, a, cues), o);
    if (!o.out_path.empty()) write_aligned(in, cues, dropped, a, o);
    return 0;
}

}  // namespace tool
