// cuemgr at: the cue of the primary and of the secondary track at one playback time.
#include <cuemgr/cuemgr.h>

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>

#include "host/alignment.h"
#include "commands/commands.h"
#include "host/loading.h"
#include "host/speech.h"
#include "read/reader.h"
#include "read/timecode.h"

namespace tool {

const char *const kAtHelp = R"(usage: cuemgr at TIME [--primary N] [--secondary N] [--delay N=MS]... [--sync] [--encoding NAME]
                 [--format F] [--media FILE] [--ui-lang CODE] [FILE...]

Loads the files like scan, selects a primary and a secondary track, and shows for each the
cue that shows at TIME (its lines, start and end) and every cue active at that time. Lines
are shown as the library holds them: detection replaces a styled line by its cleaned parts,
where each override block has left one space.

  TIME             HH:MM:SS.mmm, MM:SS(.mmm) or milliseconds, e.g. 00:01:05.250, 1:05, 65250
  --primary N      the track at collection position N is primary (default 0)
  --secondary N    the track at collection position N is secondary (default 1, none when
                   the collection holds one track)
  --delay N=MS     the delay of the track at collection position N, in milliseconds; may be
                   given for several tracks. The track's own clock reads TIME + MS (through
                   cuemgr_effective_ms), so a positive delay brings in a file whose cues come
                   late, and each track can be shifted on its own.
  --sync           first align the secondary track to the primary from their cue times (as
                   `cuemgr sync` does, searching offset, framerate ratios and segments) and
                   rewrite the secondary's cue times onto the primary's clock; its block
                   shows the delay, rate and segments found. A --delay of the secondary
                   still applies on top, as a correction by hand. When the two tracks do
                   not reliably match (another film), the secondary is left as it is and
                   its block says so.
                   When --media names a file with audio and the primary track is not one
                   of that file's own subtitle streams (so nothing vouches for its times),
                   the primary and the secondary are each aligned to the speech in the
                   media's audio instead, as `cuemgr sync MEDIA FILE` does.

A track that was not offered (turned away as a duplicate) is named after the two blocks with
the track it repeats. Files that could not be read are named on stderr and make the exit
code 1; the others are shown.
)";

namespace {

// A picture cue's lines hold no text (at most the empty line its language tag voted with).
std::string joined_lines(const TrackInfo &t, int32_t cue) {
    // `id` and `cue` go straight to the library, while the picture test needs the tool's own
    // record, so the function takes the whole TrackInfo. Two lines "Hi" and "there" come back as
    // "Hi | there", and a cue without lines gives an empty string.
    const int32_t id = t.id;
    if (t.picture) return "(picture)";
    std::string text;
    for (int32_t l = 0; l < cuemgr_cue_line_count(id, cue); ++l) {
        text += (l > 0 ? " | " : "") + std::string(cuemgr_cue_line(id, cue, l));
    }
    return text;
}

// The times are the track's own as the library holds them now, so after an applied alignment this
// prints the rewritten ones.
std::string span(int32_t id, int32_t cue) {
    return format_time(cuemgr_cue_start_ms(id, cue)) + " --> " + format_time(cuemgr_cue_end_ms(id, cue));
}

// What --sync found for the secondary track, in its block.
void show_sync(const Alignment &a, const std::string &to) {
    // An unmatched alignment ends here, because its delay, rate and segments were not applied to
    // the track and printing them would suggest otherwise.
    if (!a.matched) {
        std::cout << "  not synced: " << verdict_text(a) << ", " << reason_name(a.reason) << ", with " << to
                  << ", so its times are left as they are\n";
        return;
    }
    std::cout << "  synced to " << to << ": delay " << signed_ms(a.delay_ms) << ", rate " << rate_text(a.rate) << ", "
              << a.segments.size() << (a.segments.size() == 1 ? " segment" : " segments");
    // The breakdown is printed only for two or more segments, since a single one would add nothing
    // to the overall delay. The first segment opens the parenthesis and the last closes it, so two
    // segments read "(from A +x, from B +y)".
    for (size_t i = 0; i < a.segments.size() && a.segments.size() > 1; ++i) {
        std::cout << (i == 0 ? " (" : ", ") << "from " << format_time(a.segments[i].from_ms) << ' '
                  << signed_ms(a.segments[i].delay_ms) << (i + 1 == a.segments.size() ? ")" : "");
    }
    std::cout << ", score " << score_text(a.score_before) << " -> " << score_text(a.score_after) << '\n';
}

// Prints one track's block in a fixed order: name, alignment result, delay, the cue at that time,
// then the active cues. `sync` is null when this track was not aligned, and `sync_to` is used only
// when it is not null. It reads the delay and cue times from the library, so run_at must set
// delays and apply alignments before calling it.
void show(const char *role, const TrackInfo *t, int32_t position, int32_t time_ms, const Alignment *sync,
          const std::string &sync_to = "the primary") {
    std::cout << role << ": ";
    // The secondary is null when the collection has one track and no --secondary was given.
    if (t == nullptr) {
        std::cout << "none\n";
        return;
    }
    int32_t id = t->id;
    int32_t delay = cuemgr_delay_ms(id);
    // Every lookup below uses this track time, not `time_ms`. With TIME 65250 and a delay of -250
    // the track is asked for its cue at 65000.
    int32_t track_ms = cuemgr_effective_ms(id, time_ms, 0, 0, 0);
    std::cout << cuemgr_display_name(id) << "  (position " << position << ", track " << id << ", "
              << t->source << ")\n";
    if (sync != nullptr) show_sync(*sync, sync_to);
    std::cout << "  delay " << (delay > 0 ? "+" : "") << delay << " ms, track time "
              << format_time(track_ms) << '\n';
    int32_t cue = cuemgr_cue_at(id, track_ms);
    // A negative index means that no cue shows at this time. The active cues are still listed
    // below.
    if (cue < 0) {
        std::cout << "  no cue\n";
    } else {
        std::cout << "  cue " << cue << "  " << span(id, cue) << '\n';
        if (t->picture) std::cout << "    (picture)\n";
        for (int32_t l = 0; l < cuemgr_cue_line_count(id, cue) && !t->picture; ++l) {
            std::cout << "    " << cuemgr_cue_line(id, cue, l) << '\n';
        }
    }
    // This call takes the time, and the count and indexes below take none: they read back its
    // result. It therefore has to come before both of them.
    cuemgr_active_cues(id, track_ms);
    int32_t n = cuemgr_active_count();
    std::cout << "  active cues: " << n << '\n';
    // Each active cue takes one row, which is why its lines are joined here, while the cue above
    // prints them one below the other.
    for (int32_t i = 0; i < n; ++i) {
        int32_t c = cuemgr_active_index(i);
        std::cout << "    " << c << "  " << span(id, c) << "  " << joined_lines(*t, c) << '\n';
    }
}

// Whether --sync aligns to the media's audio: --media names a file with audio, and the primary
// is not one of that file's subtitle streams.
bool sync_to_audio(const std::string &media, const TrackInfo &primary) {
    // Without --media there is no audio to align to, so the answer comes before any file is looked
    // at.
    if (media.empty()) return false;
    // The " #" ends the file name, so for film.mkv a source "film.mkv #2" counts as one of its
    // streams, while "film.mkv.srt" does not.
    const std::string own = std::filesystem::path(media).filename().string() + " #";
    // The prefix test runs first, so the media's audio streams are looked up only when the primary
    // is not one of its own streams.
    return primary.source.compare(0, own.size(), own) != 0 && !audio_streams(media).empty();
}

// Aligns each track to the speech and rewrites its cue times onto the media's clock.
Alignment align_to_audio(const TrackInfo &t, const Speech &speech) {
    // A track without a usable cue is refused before the alignment starts, and the error names its
    // source because this function serves both tracks.
    if (!has_lasting_cue(t.id, t.cues)) throw InputError("--sync: " + t.source + " has no cue to align (the track is empty)");
    // The apply call below gets only the track id, not `a`, so it depends on the alignment the
    // library made here. Keep the two together, with no alignment of another track in between.
    Alignment a = align_to_speech(t.id, speech.starts_ms, speech.ends_ms, CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS, 0);
    // Without a reliable match the track keeps its own times.
    if (a.matched && cuemgr_apply_alignment(t.id) != CUEMGR_OK) {
        throw InputError("--sync: " + t.source + ": " + cuemgr_last_error());
    }
    return a;
}

}  // namespace

// Works in stages whose order matters: parse and check the numbers, load the files, check
// positions against the collection, set delays, select the two tracks, align them if asked, and
// only then print. show() reads the state the earlier stages left in the library. Bad command
// lines throw UsageError, and input that cannot be used throws InputError.
int run_at(int argc, char **argv, int first) {
    Args args = parse_args(argc, argv, first, loading_options({"--primary", "--secondary", "--delay"}), {"--sync"});
    // Help is answered before TIME is checked, so `cuemgr at --help` works without one.
    if (args.help) {
        std::cout << kAtHelp << '\n' << kLoadingHelp;
        return 0;
    }
    if (args.positional.empty()) throw UsageError("at: TIME is missing (cuemgr at --help)");
    const std::string time_text = args.positional.front();
    std::optional<int32_t> time_ms = parse_time(time_text);
    if (!time_ms) {
        throw UsageError("bad TIME '" + time_text + "' (use HH:MM:SS.mmm, MM:SS or milliseconds)");
    }
    // Check every number before the files are read.
    int32_t primary = args.has("--primary") ? parse_int(args.value("--primary"), "--primary") : 0;
    // Position 1 is only a default here. Whether the collection has such a track is known after
    // loading.
    int32_t secondary = args.has("--secondary") ? parse_int(args.value("--secondary"), "--secondary") : 1;
    std::map<int32_t, int32_t> delays;
    for (const auto &[name, value] : args.options) {
        if (name != "--delay") continue;
        size_t eq = value.find('=');
        if (eq == std::string::npos) throw UsageError("--delay takes N=MS, e.g. --delay 1=-250");
        // Keyed by position, so a repeated position keeps the last value: "1=100" followed by
        // "1=-250" leaves -250. The split is at the first '=', and parse_int refuses an empty part
        // on either side.
        delays[parse_int(value.substr(0, eq), "--delay position")] = parse_int(value.substr(eq + 1), "--delay MS");
    }

    // The first positional argument is TIME and the rest are files. The check for a missing TIME
    // above guarantees that begin() + 1 is valid, and with TIME alone the list of files is empty.
    auto session = load(args, {args.positional.begin() + 1, args.positional.end()});
    const int32_t count = cuemgr_collection_count();
    // Past this point `count` is at least 1, which in_range needs for its "0..N" message and
    // at_position for the default primary 0.
    if (count == 0) throw InputError("no track in the collection");
    auto in_range = [&](int32_t pos, const char *what) {
        if (pos < 0 || pos >= count) {
            throw UsageError(std::string(what) + " " + std::to_string(pos) + ": the collection has positions 0.." +
                             std::to_string(count - 1));
        }
    };
    in_range(primary, "--primary");
    // Only a position the user typed is refused. The default 1 in a collection of one track passes
    // and becomes "none" below.
    if (args.has("--secondary")) in_range(secondary, "--secondary");
    for (const auto &[pos, ms] : delays) {
        in_range(pos, "--delay");
        // The library is addressed by track id, while the command line gives collection positions,
        // hence the lookup through the session.
        cuemgr_set_delay_ms(session->at_position(pos)->id, ms);
    }
    const TrackInfo *p = session->at_position(primary);
    // An explicit --secondary was checked above, so null arises only from the default 1 with a
    // single track.
    const TrackInfo *s = secondary < count ? session->at_position(secondary) : nullptr;
    cuemgr_set_primary(p->id);
    cuemgr_set_secondary(s != nullptr ? s->id : -1);
    // `primary_sync` is filled only when aligning to audio. Against the primary, the primary
    // itself is the reference and keeps its times.
    std::optional<Alignment> sync, primary_sync;
    const std::string media = args.value("--media");
    // Without --sync the right side is not evaluated, so the media is not examined for audio.
    const bool audio = args.has("--sync") && sync_to_audio(media, *p);
    const std::string audio_label = "the audio of " + std::filesystem::path(media).filename().string();
    if (audio) {
        // The speech is searched once and used for both tracks, which puts them on the same clock.
        const Speech speech = find_speech(media, -1, isatty(STDERR_FILENO) == 1);
        primary_sync = align_to_audio(*p, speech);
        // When both positions name the same track it is aligned once, as its cue times may already
        // have been rewritten by the line above.
        if (s != nullptr && s != p) sync = align_to_audio(*s, speech);
    } else if (args.has("--sync")) {
        // These two checks apply only to aligning track against track. With audio, a missing
        // secondary is fine because the primary can be aligned alone.
        if (s == nullptr) throw UsageError("--sync: there is no secondary track to align");
        if (s == p) throw UsageError("--sync: the secondary track is the primary");
        // The primary needs a usable cue as well, since its cue times are the reference.
        for (const TrackInfo *t : {p, s}) {
            if (!has_lasting_cue(t->id, t->cues)) {
                throw InputError("--sync: " + t->source + " has no cue to align (the track is empty)");
            }
        }
        // The secondary is the track being moved and the primary the reference, so the order of
        // the two ids matters. The apply call below then rewrites the secondary only.
        sync = align_tracks(s->id, p->id, CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS, 0);
        // Without a reliable match the secondary keeps its own times.
        if (sync->matched && cuemgr_apply_alignment(s->id) != CUEMGR_OK) {
            throw InputError("--sync: " + s->source + ": " + cuemgr_last_error());
        }
    }

    // Output starts after the checks and alignments that can throw, so a refused command prints no
    // part of this report.
    std::cout << "at " << format_time(*time_ms) << "\n\n";
    // `audio_label` can be passed in every case, because show() uses it only with an alignment,
    // and the primary has one only when audio was used.
    show("primary", p, primary, *time_ms, primary_sync ? &*primary_sync : nullptr, audio_label);
    std::cout << '\n';
    show("secondary", s, secondary, *time_ms, sync ? &*sync : nullptr, audio ? audio_label : "the primary");
    bool first_refused = true;
    // Refused duplicates have no place in the collection and cannot be selected by position, so
    // they are listed from the session's tracks. The flag puts a blank line before the first one
    // only.
    for (const TrackInfo &t : session->tracks()) {
        if (t.duplicate_of < 0) continue;
        std::cout << (first_refused ? "\n" : "") << "not offered: track " << t.id << " (" << t.source
                  << "), refused as a duplicate of track " << t.duplicate_of << " ("
                  << session->track(t.duplicate_of).source << ")\n";
        first_refused = false;
    }
    return session->report_failures();
}

}  // namespace tool
