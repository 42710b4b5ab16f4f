// cuemgr sync against a film's audio: spoken films under noise and music at 20 dB and 5 dB,
// their subtitle track shifted, sped up or cut with a break; the share of cue starts that land
// within 300 ms of their true place; a track against another film's speech and against music
// alone; and the command line around it (--reference, --audio-stream, sound files, at --sync).
//
// The films are made once per build folder (see speech_media.h): `tool_speech_test
// --make-media` does it, as ctest's fixture before these tests, and each test makes them too
// when they are missing.
#include <gtest/gtest.h>
#include <yyjson.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string_view>

#include "read/sidecar.h"
#include "speech_media.h"
#include "speech_voices.h"
#include "splitmix.h"
#include "tool_support.h"

namespace {

using speechtest::Background;
using speechtest::Film;
using tooltest::fs::path;

const std::vector<Film> kFilms = {
    {1, Background::noise, 20, true, "aac", true},      {1, Background::noise, 5, true, "libopus", false},
    {1, Background::music, 20, true, "libopus", false}, {1, Background::music, 5, true, "aac", false},
    {2, Background::noise, 20, true, "aac", false},     {1, Background::music, 20, false, "aac", false},
};

path media_dir() { return path(SPEECH_MEDIA_DIR); }

void make_media() { speechtest::make_media(media_dir(), kFilms, {1, 2}); }

struct Json {
    yyjson_doc *doc = nullptr;
    explicit Json(const std::string &line) : doc(yyjson_read(line.data(), line.size(), 0)) {}
    ~Json() { yyjson_doc_free(doc); }
    yyjson_val *get(const char *key) const { return yyjson_obj_get(yyjson_doc_get_root(doc), key); }
};

// How the subtitle file differs from the film's true track.
struct Distortion {
    const char *name;
    int32_t delay_ms;
    int64_t num = 1, den = 1;   // a true time t stands at t * num / den (+ delay) in the file
    int32_t break_ms = 0;       // from the middle cue on, everything comes this much later
};

const Distortion kDistortions[] = {
    {"+1.5 s", 1500},    {"-1.5 s", -1500},     {"+30 s", 30000},
    {"-30 s", -30000},   {"+5 min", 300000},    {"-5 min", -300000},
    {"25 fps track of a 23.976 fps film, +1 s", 1000, 23976, 25000},
    {"a 60 s break, +2 s", 2000, 1, 1, 60000},
};

std::vector<tool::TextCue> distorted(const std::vector<tool::TextCue> &truth, const Distortion &d) {
    std::vector<tool::TextCue> out = truth;
    auto move = [&](int32_t t, bool after_break) {
        const int64_t scaled = (2 * int64_t{t} * d.num + d.den) / (2 * d.den);
        return static_cast<int32_t>(scaled + d.delay_ms + (after_break ? d.break_ms : 0));
    };
    for (size_t i = 0; i < out.size(); ++i) {
        const bool after = i >= out.size() / 2;
        out[i].start_ms = move(truth[i].start_ms, after);
        out[i].end_ms = move(truth[i].end_ms, after);
    }
    return out;
}

struct Synced {
    tooltest::Outcome run;
    std::vector<tool::TextCue> cues;  // the file as written with the alignment applied
};

Synced sync(const path &media, const std::vector<tool::TextCue> &track, const std::string &name,
            std::vector<std::string> more = {}) {
    const path dir = tooltest::scratch_dir();
    const path in = dir / (name + ".srt"), out = dir / (name + ".synced.srt");
    std::ofstream(in, std::ios::binary) << tool::write_srt(track);
    std::vector<std::string> args = {"sync", "--json", "--write", out.string(), media.string(), in.string()};
    args.insert(args.end(), more.begin(), more.end());
    Synced s;
    s.run = tooltest::run(args);
    const std::string text = tooltest::slurp(out);
    const tool::CueList list = tool::read_srt(text);
    for (const tool::Cue &c : list) s.cues.push_back({c.start_ms, c.end_ms, {}});
    return s;
}

// The share of the track's cues whose aligned start lies within 300 ms of the true one.
double share_within_300ms(const std::vector<tool::TextCue> &truth, const std::vector<tool::TextCue> &aligned) {
    if (aligned.size() != truth.size()) return 0.0;
    size_t near = 0;
    for (size_t i = 0; i < truth.size(); ++i) near += std::abs(aligned[i].start_ms - truth[i].start_ms) <= 300 ? 1 : 0;
    return static_cast<double>(near) / static_cast<double>(truth.size());
}

class SpeechTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { make_media(); }
};

// Every distortion of film 1's track against one of its films.
void check_film(const Film &film) {
    const std::vector<tool::TextCue> truth = speechtest::true_track(media_dir(), 1);
    ASSERT_GE(truth.size(), 100u);
    const double wanted = film.snr_db >= 20 ? 0.9 : 0.8;
    {
        for (const Distortion &d : kDistortions) {
            const std::string what = speechtest::film_name(film) + ", " + d.name;
            SCOPED_TRACE(what);
            const Synced s = sync(media_dir() / speechtest::film_name(film), distorted(truth, d), "track");
            ASSERT_EQ(s.run.code, 0) << s.run.err;
            const Json j(s.run.out);
            ASSERT_NE(j.doc, nullptr) << s.run.out;
            EXPECT_STREQ(yyjson_get_str(j.get("reference")), "audio") << s.run.out;
            const double share = share_within_300ms(truth, s.cues);
            std::cout << "[ figure ] " << what << ": " << share * 100 << " % of cue starts within 300 ms, delay "
                      << yyjson_get_sint(j.get("delay_ms")) << " ms, score after "
                      << yyjson_get_num(j.get("score_after")) << '\n';
            EXPECT_GE(share, wanted) << s.run.out;
            EXPECT_TRUE(yyjson_is_true(j.get("matched"))) << s.run.out;
        }
    }
}

TEST_F(SpeechTest, CueStartsLandOnTheSpeechUnderNoiseAt20dB) { check_film(kFilms[0]); }
TEST_F(SpeechTest, CueStartsLandOnTheSpeechUnderNoiseAt5dB) { check_film(kFilms[1]); }
TEST_F(SpeechTest, CueStartsLandOnTheSpeechUnderMusicAt20dB) { check_film(kFilms[2]); }
TEST_F(SpeechTest, CueStartsLandOnTheSpeechUnderMusicAt5dB) { check_film(kFilms[3]); }

// Against another film's speech or against music alone the track is not matched: the verdict
// says so. Another film's dialogue covers much of any track's cue time (both are half speech),
// but less than the track's own film. Music alone has no dialogue to stand out of it, so what
// the finder keeps is the music's loudest passages, which fit the track no better than chance.
// Recorded voices over music and babble at 20 and 5 dB (the finder's films): a track of one cue
// per utterance, as a subtitler writes it, cut with a 60 s break (+2 s, from the middle cue on
// +62 s), and the same with one long "[music]" cue over the break. Among the utterances is a
// monologue of over a minute that the finder hears from end to end: short cues from elsewhere
// placed on it are covered whatever their offset, which must not draw the map away from the
// break. Both parts are placed, and the result is matched.
class VoicesSync : public ::testing::Test {
protected:
    static void SetUpTestSuite() { speechtest::make_voices_media(media_dir(), speechtest::voices_films()); }
};

TEST_F(VoicesSync, ABreakSplitsTheTrack) {
    for (const speechtest::VoicesFilm &f : speechtest::voices_films()) {
        const std::string film = speechtest::voices_film_name(f);
        // Starts 250 ms before to 150 ms after the voice, ends 150-900 ms after it, one
        // utterance in 15 without a cue.
        Rng rng{33};
        std::vector<tool::TextCue> truth;
        for (const auto &[from, to] : speechtest::voices_truth(media_dir(), f)) {
            if (rng.chance(7)) continue;
            truth.push_back({from + rng.range(-250, 150), to + rng.range(150, 900), {}});
        }
        ASSERT_GE(truth.size(), 50u);
        const size_t mid = truth.size() / 2;
        for (const bool long_cue : {false, true}) {
            const std::string what = film + (long_cue ? ", 60 s break under a [music] cue" : ", 60 s break");
            SCOPED_TRACE(what);
            std::vector<tool::TextCue> true_cues = truth, track;
            // 15 s before the first cue after the break, 30 s on the film's clock (90 s in the
            // track), among the cues before the break.
            const int32_t at = truth[mid].start_ms - 15000;
            if (long_cue)
                true_cues.insert(std::upper_bound(true_cues.begin(), true_cues.begin() + static_cast<long>(mid), at,
                                                  [](int32_t t, const tool::TextCue &c) { return t < c.start_ms; }),
                                 tool::TextCue{at, at + 30000, {}});
            for (const tool::TextCue &c : true_cues) {
                const bool music = c.end_ms - c.start_ms == 30000 && c.start_ms == at;
                const bool after = c.start_ms >= truth[mid].start_ms;
                const int32_t d = after ? 62000 : 2000;
                track.push_back({c.start_ms + d, c.end_ms + d + (music ? 60000 : 0), {music ? "[music]" : "..."}});
            }
            const Synced s = sync(media_dir() / film, track, "voices");
            ASSERT_EQ(s.run.code, 0) << s.run.err;
            const Json j(s.run.out);
            ASSERT_NE(j.doc, nullptr) << s.run.out;
            const double share = share_within_300ms(true_cues, s.cues);
            std::cout << "[ figure ] " << what << ": " << share * 100 << " % of cue starts within 300 ms, confidence "
                      << yyjson_get_num(j.get("confidence")) << '\n';
            yyjson_val *segments = j.get("segments");
            ASSERT_EQ(yyjson_arr_size(segments), 2u) << s.run.out;
            EXPECT_NEAR(yyjson_get_sint(yyjson_obj_get(yyjson_arr_get(segments, 0), "delay_ms")), 2000, 300) << s.run.out;
            EXPECT_NEAR(yyjson_get_sint(yyjson_obj_get(yyjson_arr_get(segments, 1), "delay_ms")), 62000, 300) << s.run.out;
            EXPECT_GE(share, 0.95) << s.run.out;
            EXPECT_TRUE(yyjson_is_true(j.get("matched"))) << s.run.out;
        }
    }
}

TEST_F(SpeechTest, NoMatchInAnotherFilmOrInMusic) {
    const std::vector<tool::TextCue> truth = speechtest::true_track(media_dir(), 1);
    const std::vector<tool::TextCue> track = distorted(truth, kDistortions[0]);
    const Synced own = sync(media_dir() / speechtest::film_name(kFilms[0]), track, "own");
    ASSERT_EQ(own.run.code, 0) << own.run.err;
    const double own_score = yyjson_get_num(Json(own.run.out).get("score_after"));
    for (const Film *other : {&kFilms[4], &kFilms[5]}) {
        SCOPED_TRACE(speechtest::film_name(*other));
        const path in = tooltest::scratch_dir() / "other.srt";
        std::ofstream(in, std::ios::binary) << tool::write_srt(track);
        const tooltest::Outcome r =
            tooltest::run({"sync", "--json", (media_dir() / speechtest::film_name(*other)).string(), in.string()});
        if (r.code != 0) {
            // Music without a stretch the detector takes for speech: nothing to align to.
            EXPECT_NE(r.err.find("no speech"), std::string::npos) << r.err;
            continue;
        }
        const Json j(r.out);
        const double score = yyjson_get_num(j.get("score_after"));
        std::cout << "[ figure ] " << speechtest::film_name(*other) << ": score after " << score << " (own film "
                  << own_score << ")\n";
        if (other->speech) {
            EXPECT_LT(score, own_score - 0.05) << r.out;
        }
        EXPECT_TRUE(yyjson_is_false(j.get("matched"))) << r.out;
    }
}

TEST_F(SpeechTest, CommandLine) {
    const path film = media_dir() / speechtest::film_name(kFilms[0]);
    const std::vector<tool::TextCue> truth = speechtest::true_track(media_dir(), 1);
    const path dir = tooltest::scratch_dir();
    const path track = dir / "t.srt";
    std::ofstream(track, std::ios::binary) << tool::write_srt(distorted(truth, kDistortions[0]));
    struct Case {
        std::vector<std::string> args;
        int code;
        const char *said;  // in stderr
    };
    const Case cases[] = {
        {{"--reference", "speech"}, 2, "--reference takes audio or subtitles"},
        {{"--audio-stream", "0"}, 2, "--audio-stream 0: "},
        {{"--audio-stream", "1", "--reference", "subtitles"}, 2, "--audio-stream goes with --reference audio"},
        {{"--reference", "subtitles"}, 1, "no subtitle stream"},
        {{"--audio-stream", "-1"}, 2, "--audio-stream: '-1' is not a stream number"},
        {{"--stream", "-2"}, 2, "--stream: '-2' is not a stream number"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"sync", film.string(), track.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const tooltest::Outcome r = tooltest::run(args);
        EXPECT_EQ(r.code, c.code) << c.args[0] << ' ' << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    // The audio stream named, and the human report.
    const tooltest::Outcome r = tooltest::run({"sync", film.string(), track.string(), "--audio-stream", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("reference:  " + film.string() + " #1  (audio: aac, 48000 Hz, 1 ch, "), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("delay:      +1"), std::string::npos) << r.out;
    // No progress line when stderr is not a terminal.
    EXPECT_EQ(r.err, "");

    // A film with a picture alone: neither subtitles nor audio to align to, and it says so.
    const path silent = dir / "picture.mkv";
    const std::string cmd = std::string(FFMPEG_EXECUTABLE) + " -nostdin -loglevel error -y -f lavfi -i color=c=black:s=64x36:r=1:d=5 -c:v mpeg4 '" +
                            silent.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const tooltest::Outcome none = tooltest::run({"sync", silent.string(), track.string()});
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find("no subtitle stream and no audio stream in this file"), std::string::npos) << none.err;
}

// A plain sound file is a reference too: the film's audio as WAV.
TEST_F(SpeechTest, SoundFile) {
    const path dir = tooltest::scratch_dir();
    const path wav = dir / "film.wav";
    const std::string cmd = std::string(FFMPEG_EXECUTABLE) + " -nostdin -loglevel error -y -i '" +
                            (media_dir() / speechtest::film_name(kFilms[0])).string() + "' -vn -ar 16000 '" +
                            wav.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::vector<tool::TextCue> truth = speechtest::true_track(media_dir(), 1);
    const Synced s = sync(wav, distorted(truth, kDistortions[3]), "wav");
    ASSERT_EQ(s.run.code, 0) << s.run.err;
    EXPECT_GE(share_within_300ms(truth, s.cues), 0.9) << s.run.out;
}

// A broadcast whose audio changes its channels and rate between programmes: the second part
// is heard as well as the first.
TEST_F(SpeechTest, AudioThatChangesFormatMidway) {
    const path dir = tooltest::scratch_dir();
    const std::string voice = path(CUEMGR_SAMPLE_MKV).parent_path() / "harbor.en.wav";
    const std::string ff = std::string(FFMPEG_EXECUTABLE) + " -nostdin -loglevel error -y ";
    const std::string a = (dir / "a.ts").string(), b = (dir / "b.ts").string(), whole = (dir / "whole.ts").string();
    ASSERT_EQ(std::system((ff + "-i '" + voice + "' -t 40 -c:a mp2 -ac 1 -ar 48000 -f mpegts '" + a + "'").c_str()), 0);
    ASSERT_EQ(std::system((ff + "-ss 40 -i '" + voice + "' -c:a mp2 -ac 2 -ar 44100 -output_ts_offset 40 -f mpegts '" + b +
                           "'").c_str()), 0);
    ASSERT_EQ(std::system((ff + "-i '" + voice + "' -c:a mp2 -ac 1 -ar 48000 -f mpegts '" + whole + "'").c_str()), 0);
    const path joined = dir / "joined.ts";
    std::ofstream(joined, std::ios::binary) << tooltest::slurp(a) << tooltest::slurp(b);
    const std::string de = tooltest::kSamples + "/harbor.de.srt";
    const tooltest::Outcome one = tooltest::run({"sync", "--json", whole, de});
    const tooltest::Outcome two = tooltest::run({"sync", "--json", joined.string(), de});
    ASSERT_EQ(one.code, 0) << one.err;
    ASSERT_EQ(two.code, 0) << two.err;
    const Json j1(one.out), j2(two.out);
    EXPECT_NEAR(static_cast<double>(yyjson_get_sint(j2.get("delay_ms"))),
                static_cast<double>(yyjson_get_sint(j1.get("delay_ms"))), 30.0) << one.out << two.out;
    EXPECT_NEAR(yyjson_get_num(j2.get("score_after")), yyjson_get_num(j1.get("score_after")), 0.03) << one.out << two.out;
    EXPECT_GT(yyjson_get_num(j1.get("score_after")), 0.8) << one.out;
}

// The sample scene's voice written as players meet it: a frame lost or damaged (bytes flipped)
// in FLAC, AAC and Opus, a stream that starts at 1.4 s (MPEG-TS) or 10 s (Matroska with a
// timestamp offset), and five seconds without packets. Each frame stands at its own timestamp
// and 0:00 is the file's start, so the delay is the clean file's; a damaged packet is skipped
// with a warning. The losses sit at about 10 s, before most of the speech, and are long enough
// (85-170 ms) that counting samples instead of reading timestamps would move the result.
TEST(SpeechTimeline, LossesAndStartTimesKeepTheDelay) {
    const std::string voice = path(CUEMGR_SAMPLE_MKV).parent_path() / "harbor.en.wav";
    const std::string de = tooltest::kSamples + "/harbor.de.srt";
    const path dir = tooltest::scratch_dir();
    struct Case {
        const char *name, *file, *options;
        bool warns;  // a damaged packet is skipped and said
    };
    const Case cases[] = {
        {"clean FLAC", "clean.mkv", "-c:a flac", false},
        {"FLAC, two frames dropped", "flac-drop.mkv", "-c:a flac -bsf:a 'noise=drop=between(n\\,120\\,121)'", false},
        {"FLAC, three frames damaged", "flac-flip.mkv", "-c:a flac -bsf:a 'noise=amount=if(between(n\\,120\\,122)\\,50\\,0)'", true},
        {"AAC, five frames dropped", "aac-drop.mkv", "-c:a aac -bsf:a 'noise=drop=between(n\\,470\\,474)'", false},
        {"AAC, five frames damaged", "aac-flip.mkv", "-c:a aac -bsf:a 'noise=amount=if(between(n\\,470\\,474)\\,8\\,0)'", false},
        {"Opus, five frames dropped", "opus-drop.mkv", "-c:a libopus -bsf:a 'noise=drop=between(n\\,500\\,504)'", false},
        {"Opus, five frames damaged", "opus-flip.mkv", "-c:a libopus -bsf:a 'noise=amount=if(between(n\\,500\\,504)\\,8\\,0)'", false},
        {"MPEG-TS starting at 1.4 s", "start.ts", "-c:a aac -f mpegts", false},
        {"Matroska with a 10 s timestamp offset", "offset.mkv", "-c:a flac -output_ts_offset 10", false},
        {"five seconds without packets", "gap.mkv", "-c:a aac -bsf:a 'noise=drop=between(n\\,470\\,700)'", false},
    };
    int64_t clean = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (dir / c.file).string();
        const std::string cmd = std::string(FFMPEG_EXECUTABLE) + " -nostdin -loglevel error -y -i '" + voice + "' " +
                                c.options + " '" + file + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const tooltest::Outcome r = tooltest::run({"sync", "--json", file, de});
        ASSERT_EQ(r.code, 0) << r.err;
        const Json j(r.out);
        ASSERT_NE(j.doc, nullptr) << r.out;
        const int64_t delay = yyjson_get_sint(j.get("delay_ms"));
        std::cout << "[ figure ] " << c.name << ": delay " << delay << " ms\n";
        if (clean == 0) clean = delay;
        EXPECT_NEAR(static_cast<double>(delay), static_cast<double>(clean), 50.0) << r.out;
        EXPECT_TRUE(yyjson_is_true(j.get("matched"))) << r.out;
        if (c.warns) {
            EXPECT_NE(r.err.find("damaged packet(s) or frame(s) skipped"), std::string::npos) << r.err;
        }
    }
    EXPECT_NEAR(static_cast<double>(clean), 1500.0, 100.0);
}

// The sample movie holds subtitles and a voice: subtitles are the default reference, the voice
// is taken when asked for, and at --sync takes it for sidecar tracks of the movie.
TEST(SpeechSample, HarborSpeaksItsEnglishLines) {
    const std::string de = tooltest::kSamples + "/harbor.de.srt";
    const tooltest::Outcome subs = tooltest::run({"sync", "--json", CUEMGR_SAMPLE_MKV, de});
    ASSERT_EQ(subs.code, 0) << subs.err;
    EXPECT_EQ(subs.out.find("\"reference\""), std::string::npos) << subs.out;
    EXPECT_NE(subs.out.find("\"delay_ms\":1500,"), std::string::npos) << subs.out;
    const tooltest::Outcome voice = tooltest::run({"sync", "--json", "--reference", "audio", CUEMGR_SAMPLE_MKV, de});
    ASSERT_EQ(voice.code, 0) << voice.err;
    const Json j(voice.out);
    EXPECT_STREQ(yyjson_get_str(j.get("reference")), "audio") << voice.out;
    EXPECT_NEAR(static_cast<double>(yyjson_get_sint(j.get("delay_ms"))), 1500.0, 100.0) << voice.out;

    // A copy of the English file 2.2 s late and the German file, both beside the movie: --sync
    // brings each onto the movie's clock from its voice.
    const path dir = tooltest::scratch_dir();
    std::vector<tool::TextCue> en;
    const std::string en_text = tooltest::slurp(tooltest::kSamples + "/harbor.en.srt");
    const tool::CueList list = tool::read_srt(en_text);  // its lines are views into the text
    for (const tool::Cue &c : list) {
        tool::TextCue t{c.start_ms + 2200, c.end_ms + 2200, {}};
        for (std::string_view l : list.lines(c)) t.lines.emplace_back(l);
        en.push_back(std::move(t));
    }
    std::ofstream(dir / "late.en.srt", std::ios::binary) << tool::write_srt(en);
    const tooltest::Outcome at = tooltest::run({"at", "0:21.5", "--sync", "--media", CUEMGR_SAMPLE_MKV,
                                                (dir / "late.en.srt").string(), de});
    ASSERT_EQ(at.code, 0) << at.err;
    const std::string primary = tooltest::block(at.out, "primary"), secondary = tooltest::block(at.out, "secondary");
    EXPECT_NE(primary.find("synced to the audio of harbor.mkv: delay +2"), std::string::npos) << at.out;
    EXPECT_NE(primary.find("cue 5  00:00:21.0"), std::string::npos) << at.out;
    EXPECT_NE(secondary.find("synced to the audio of harbor.mkv: delay +1"), std::string::npos) << at.out;
    EXPECT_NE(secondary.find("Er hat ihn jeden Sonntag"), std::string::npos) << at.out;
    // With one of the movie's own streams as primary, the secondary follows it as before.
    const tooltest::Outcome own = tooltest::run({"at", "0:21.5", "--sync", "--media", CUEMGR_SAMPLE_MKV, CUEMGR_SAMPLE_MKV});
    ASSERT_EQ(own.code, 0) << own.err;
    EXPECT_NE(tooltest::block(own.out, "secondary").find("synced to the primary: delay +1500 ms"), std::string::npos)
        << own.out;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::string(argv[1]) == "--make-media") {
        try {
            make_media();
        } catch (const std::exception &e) {
            std::cerr << "tool_speech_test: " << e.what() << '\n';
            return 1;
        }
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
