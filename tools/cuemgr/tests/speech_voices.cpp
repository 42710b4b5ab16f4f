// The finder's own films. The utterances are taken from recorded voices (a woman's channel
// prompts, a professional voice's telephone prompts) and espeak-ng, each at its own level
// within ±3 dB, with pauses of 0.3-4 s and now and then 8-15 s, after 20 s of the bed alone.
// The music is made of sox's plucked chords, a bass, a kick drum, a snare and a hi-hat, laid
// bar by bar; the babble of six voice tracks, each one speaker talking on with short pauses,
// from the same sources but other utterances than the foreground's.
#include "speech_voices.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "speech_media.h"
#include "splitmix.h"

namespace speechtest {
namespace {

namespace fs = std::filesystem;
// Builds soundtracks with speech at known times: one timeline of utterances is laid out from a
// fixed seed, a music bed and a babble bed are made to the same length, and each film adds one of
// them at the gain its signal-to-noise ratio asks for. make_voices_media drives it all, and
// voices_truth reads back the times it wrote beside each film. One generator is passed through
// every step, so an added or moved draw changes all sound made after it. The stamp is checked
// first and written last, which is what lets a finished set be reused.
constexpr int kRate = kMediaRate;
// Besides this text the stamp holds only the film names. Change it whenever the sound itself
// changes (seed, words, instruments, levels), or films from an earlier run stay in use.
constexpr const char *kStampVersion = "voices media 1";
// Utterances drawn, not necessarily placed: a draw without any voice is skipped.
constexpr int kUtterances = 70;

std::vector<fs::path> wav_files(const fs::path &dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    // With the error code a folder that cannot be opened gives an empty range instead of an
    // exception, so a voice package that is not installed simply adds no files.
    for (const auto &e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        // sound_file puts the path between single quotes for the shell, so a name holding one is
        // left out here.
        if (e.path().extension() == ".wav" && name != "Noise.wav" && name.find('\'') == std::string::npos) {
            out.push_back(e.path());
        }
    }
    // Directory order is unspecified; sorting keeps the split into foreground and babble, and the
    // seeded picks, the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

const char *const kWords[] = {"harbor", "morning", "ship", "captain", "letter", "tomorrow", "window", "quiet",
                              "river", "station", "remember", "nothing", "always", "brother", "garden",
                              "evening", "the", "we", "never", "could", "should", "have", "been", "where",
                              "because", "maybe", "really", "again", "little", "night", "water", "house"};
const char *const kVoices[] = {"en", "en-us", "en+f3", "en+m3", "en-gb-x-rp", "en+f2"};

// One utterance: a recorded prompt (two times in three) or a line of espeak-ng.
std::vector<float> utterance(Rng &rng, const std::vector<fs::path> &files) {
    std::vector<float> clip;
    // With no files the line is always espeak-ng's, and no chance is drawn.
    if (!files.empty() && !rng.chance(33)) {
        clip = sound_file(rng.pick(files).string());
    } else {
        std::string text;
        const int words = rng.range(3, 9);
        for (int w = 0; w < words; ++w) text += std::string(w ? " " : "") + kWords[rng.range(0, std::size(kWords) - 1)];
        clip = speak(text, kVoices[rng.range(0, std::size(kVoices) - 1)], rng.range(140, 190), rng.range(30, 70));
    }
    // Trimmed to its voice and brought to a common active level within ±3 dB.
    const auto [a, b] = voiced(clip);
    // An empty result means no voice was found; callers must cope with it.
    if (b <= a) return {};
    std::vector<float> out(clip.begin() + static_cast<std::ptrdiff_t>(a), clip.begin() + static_cast<std::ptrdiff_t>(b));
    const double level = std::sqrt(mean_square(out.data(), out.size()));
    // Brings the RMS to 0.1, then shifts it by -3 to +3 dB. A clip at 0.05 with a draw of 0.5 gets
    // a gain of 2; a draw of 0 gives 0.708 of that. The floor of 1e-9 keeps the division finite.
    const float gain = static_cast<float>(0.1 / std::max(level, 1e-9) * std::pow(10.0, (rng.uniform() * 6 - 3) / 20));
    for (float &v : out) v *= gain;
    return out;
}

// One bar of music (2 s, 120 beats a minute) from sox's instruments.
std::vector<float> music_bar(Rng &rng) {
    const char *const kChords[][3] = {{"C3", "E3", "G3"}, {"G2", "B2", "D3"}, {"A2", "C3", "E3"},
                                      {"F2", "A2", "C3"}, {"D3", "F3", "A3"}, {"E2", "G2", "B2"}};
    // Indexed together with kChords: each note is the root of the chord in the same place, an
    // octave lower, so both tables must keep the same order and length.
    const char *const kBass[] = {"C2", "G1", "A1", "F1", "D2", "E1"};
    const int c = rng.range(0, std::size(kChords) - 1);
    std::vector<float> bar(2 * kRate, 0.0f);
    // Mixes a sound in from sample `at` and drops what runs past the bar, so nothing rings on into
    // the next one.
    auto add = [&](const std::vector<float> &s, size_t at, float gain) {
        for (size_t i = 0; i < s.size() && at + i < bar.size(); ++i) bar[at + i] += gain * s[i];
    };
    auto synth = [](const std::string &what) { return sox_sound("-r 48000 -n", what); };
    for (const char *note : kChords[c]) add(synth(std::string("synth 2 pluck ") + note + " fade 0 2 0.3"), 0, 0.25f);
    for (int beat = 0; beat < 4; ++beat) add(synth(std::string("synth 0.45 square ") + kBass[c] + " fade 0 0.45 0.2 lowpass 400"),
                                             static_cast<size_t>(beat * kRate / 2), 0.2f);
    const std::vector<float> kick = synth("synth 0.15 sine 120:40 fade q 0 0.15 0.12");
    const std::vector<float> snare = synth("synth 0.12 noise fade q 0 0.12 0.1 highpass 900");
    const std::vector<float> hat = synth("synth 0.04 noise fade q 0 0.04 0.035 highpass 6000");
    // Kick on beats 0 and 2, snare on 1 and 3, a beat being 24000 samples.
    for (int beat = 0; beat < 4; ++beat) add(beat % 2 ? snare : kick, static_cast<size_t>(beat * kRate / 2), 0.5f);
    for (int e = 0; e < 8; ++e) add(hat, static_cast<size_t>(e * kRate / 4), 0.2f);
    return bar;
}

std::vector<float> music(size_t n, Rng &rng) {
    std::vector<std::vector<float>> bars;
    // A pool of eight bars is reused for the whole length, so the number of sox runs does not grow
    // with n.
    for (int b = 0; b < 8; ++b) bars.push_back(music_bar(rng));
    std::vector<float> out(n, 0.0f);
    for (size_t at = 0; at < n; at += 2 * kRate) {
        const std::vector<float> &bar = rng.pick(bars);
        // Each bar gets its own loudness, from 0.6 to 1.4 times, so the bed's level moves over
        // time.
        const float gain = 0.6f + 0.8f * rng.uniform();
        for (size_t i = 0; i < bar.size() && at + i < n; ++i) out[at + i] = gain * bar[i];
    }
    return out;
}

// Six speakers talking on at once, each with pauses of 0.1-0.8 s.
std::vector<float> babble(size_t n, Rng &rng, const std::vector<fs::path> &files) {
    std::vector<float> out(n, 0.0f);
    for (int voice = 0; voice < 6; ++voice) {
        size_t at = static_cast<size_t>(rng.range(0, kRate));
        while (at < n) {
            const std::vector<float> clip = utterance(rng, files);
            for (size_t i = 0; i < clip.size() && at + i < n; ++i) out[at + i] += clip[i];
            // The pause is at least 4800 samples, so the loop advances even when the utterance
            // came back empty.
            at += clip.size() + static_cast<size_t>(rng.range(kRate / 10, kRate * 8 / 10));
        }
    }
    return out;
}

fs::path truth_path(const fs::path &dir, const VoicesFilm &f) { return dir / (voices_film_name(f) + ".truth"); }

}  // namespace

// The name is also the stamp's entry and the stem of the truth file, so it must differ for each
// film of a set.
std::string voices_film_name(const VoicesFilm &f) {
    return std::string("voices-") + (f.bed == Bed::music ? "music" : "babble") + "-" + std::to_string(f.snr_db) + "dB.mkv";
}

std::vector<VoicesFilm> voices_films() { return {{Bed::music, 20}, {Bed::music, 5}, {Bed::babble, 20}, {Bed::babble, 5}}; }

std::vector<fs::path> voice_folders() { return {"/usr/share/sounds/alsa", "/usr/share/asterisk/sounds/en_US_f_Allison"}; }

void make_voices_media(const fs::path &dir, const std::vector<VoicesFilm> &films) {
    std::ostringstream stamp;
    stamp << kStampVersion;
    for (const VoicesFilm &f : films) stamp << ' ' << voices_film_name(f);
    const fs::path stamp_path = dir / "voices-stamp";
    if (stamped(stamp_path, stamp.str())) return;
    fs::create_directories(dir);
    // The recorded voices: the foreground takes every other file, the babble the rest.
    std::vector<fs::path> fore, back;
    for (const fs::path &folder : voice_folders()) {
        const std::vector<fs::path> files = wav_files(folder);
        // Even places go to the foreground, odd ones to the babble, counted anew in each folder. A
        // folder with one file feeds the foreground alone; an empty `back` leaves the babble to
        // espeak-ng.
        for (size_t i = 0; i < files.size(); ++i) (i % 2 ? back : fore).push_back(files[i]);
    }
    if (fore.empty()) throw std::runtime_error("no recorded voice installed (alsa-utils, asterisk-core-sounds-en-wav)");

    Rng rng{20270103};
    std::vector<std::pair<size_t, std::vector<float>>> placed;
    size_t at = 20 * kRate;
    for (int u = 0; u < kUtterances; ++u) {
        std::vector<float> clip = utterance(rng, fore);
        if (clip.empty()) continue;
        // Taken before the move below, which leaves the clip's size unspecified.
        const size_t length = clip.size();
        placed.emplace_back(at, std::move(clip));
        const int pause_ms = rng.chance(8) ? rng.range(8000, 15000) : rng.range(300, 4000);
        at += length + static_cast<size_t>(pause_ms) * kRate / 1000;
    }
    // `at` already lies past the last clip and its pause, so every placed clip fits into n samples
    // and the loop below needs no bounds check.
    const size_t n = at + 5 * kRate;
    std::vector<float> speech(n, 0.0f);
    double power = 0;
    size_t samples = 0;
    std::string truth;
    for (const auto &[from, clip] : placed) {
        for (size_t i = 0; i < clip.size(); ++i) speech[from + i] += clip[i];
        // Weighted by length and summed over the clips alone, so pauses do not lower the speech
        // level the ratio is measured against.
        power += mean_square(clip.data(), clip.size()) * static_cast<double>(clip.size());
        samples += clip.size();
        // Samples to whole milliseconds, rounded down: the first utterance, at sample 960000, is
        // written as 20000.
        truth += std::to_string(from * 1000 / kRate) + ' ' + std::to_string((from + clip.size()) * 1000 / kRate) + '\n';
    }
    const double speech_level = power / static_cast<double>(samples);
    // A braced list is evaluated left to right, so the music takes its draws before the babble.
    // Both are made whatever films are asked for.
    const std::vector<float> beds[] = {music(n, rng), babble(n, rng, back)};

    // The threads only read the shared speech, beds and truth; each writes its own two files.
    side_by_side(films.size(), [&](size_t i) {
        const VoicesFilm &f = films[i];
        const std::vector<float> &bed = beds[f.bed == Bed::music ? 0 : 1];
        const double wanted = speech_level / std::pow(10.0, f.snr_db / 10.0);
        // Levels are mean squares, hence the root. With speech at 0.01 and 20 dB the bed should be
        // at 0.0001; a bed at 0.04 then gets a gain of 0.05.
        const float gain = static_cast<float>(std::sqrt(wanted / mean_square(bed.data(), n)));
        std::vector<float> mix(n);
        for (size_t k = 0; k < n; ++k) mix[k] = speech[k] + gain * bed[k];
        encode(dir / voices_film_name(f), mix, "aac");
        std::ofstream(truth_path(dir, f)) << truth;
    });
    // Reached only when every film was made, since side_by_side throws on a failure; a failed run
    // is therefore done again from the start.
    std::ofstream(stamp_path) << stamp.str();
}

std::vector<std::pair<int32_t, int32_t>> voices_truth(const fs::path &dir, const VoicesFilm &f) {
    // A file that cannot be opened gives an empty list, not an error.
    std::ifstream in(truth_path(dir, f));
    std::vector<std::pair<int32_t, int32_t>> out;
    int32_t a, b;
    while (in >> a >> b) out.emplace_back(a, b);
    return out;
}

}  // namespace speechtest
