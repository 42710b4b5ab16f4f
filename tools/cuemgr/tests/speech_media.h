// Films made for the speech tests: a script of random English lines, each spoken by espeak-ng
// (voices, speeds and pitches varied) where the film's timeline puts it, over a background of
// noise or music at a chosen signal-to-noise ratio, encoded as AAC or Opus in Matroska; and the
// subtitle track a subtitler would write for it (cues that start a little before or after the
// speech and run on past it, a few cues without speech, a few lines of speech without a cue).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "write/writer.h"

namespace speechtest {

namespace fs = std::filesystem;

enum class Background { noise, music };

struct Film {
    uint64_t seed;       // the script and its timeline
    Background background;
    int snr_db;          // speech level over the background's
    bool speech = true;  // false: the background alone, at the level it has with speech
    const char *codec;   // "aac" or "libopus"
    bool picture;        // a video stream besides the audio, as a film has
};

// The file names the films and the tracks have in the media folder.
std::string film_name(const Film &f);
std::string track_name(uint64_t seed);

// Where speech starts in every film: the opening before it holds the background alone (titles
// over music), long enough for a track to come five minutes early.
inline constexpr int32_t kOpeningMs = 310000;

// Writes every film of `films` and the true track of each seed into `dir`, unless a stamp
// says an earlier run wrote the same set. Throws std::runtime_error when a program fails.
void make_media(const fs::path &dir, const std::vector<Film> &films, const std::vector<uint64_t> &seeds);

// The true track of a seed as written by make_media.
std::vector<tool::TextCue> true_track(const fs::path &dir, uint64_t seed);

// Building blocks the speech tests share. Sound is 48 kHz mono floats in [-1, 1].
inline constexpr int kMediaRate = 48000;
// The output of a shell command; std::runtime_error when it fails.
std::string run_capture(const std::string &command);
// espeak-ng's voice for one line of plain words.
std::vector<float> speak(const std::string &text, const char *voice, int speed, int pitch);
// What sox makes of `input` (a file, or -n for its synthesiser) and `effects`, as 48 kHz mono.
// Both stand in a shell command as given.
std::vector<float> sox_sound(const std::string &input, const std::string &effects = "");
// Any sound file sox reads, as 48 kHz mono (the path is quoted for the shell; it must hold no ').
std::vector<float> sound_file(const std::string &path);
// Where the voice of a clip starts and ends (its first and last sample above 5 % of its peak).
std::pair<size_t, size_t> voiced(const std::vector<float> &clip);
double mean_square(const float *p, size_t n);
// Runs job(0) ... job(count - 1) side by side, one thread each; throws std::runtime_error with
// the first failure's message when any fails.
void side_by_side(size_t count, const std::function<void(size_t)> &job);
// Whether the stamp file at `path` holds `stamp` (an earlier run made the same media). When it
// does not, it is removed, so that a run cut short leaves none.
bool stamped(const fs::path &path, const std::string &stamp);
// `mix` written as 16-bit PCM scaled to half of full scale, then encoded by FFmpeg into `out`
// with the given audio codec at 64 kb/s; `options` stand between the sound's input and the
// codec (more inputs, maps, a container's options).
void encode(const fs::path &out, const std::vector<float> &mix, const std::string &codec,
            const std::string &options = "");

}  // namespace speechtest
