// Soundtracks of recorded human speech for measuring the speech finder itself: utterances of
// voices that Debian packages ship (alsa-utils' channel prompts, Asterisk's English prompts) and
// of espeak-ng, placed on a known timeline over music synthesised with sox (chords, bass, drums)
// or over babble (six voices talking at once), at an exact signal-to-noise ratio.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace speechtest {

enum class Bed { music, babble };

struct VoicesFilm {
    Bed bed;
    int snr_db;
};

std::string voices_film_name(const VoicesFilm &f);

// The films every test of them uses, made as one set (music and babble at 20 and 5 dB): a
// program that makes another set would make them again over the others' stamp.
std::vector<VoicesFilm> voices_films();

// Where the recorded voices come from; each folder holds WAV files of speech.
std::vector<std::filesystem::path> voice_folders();

// Writes every film of `films` into `dir` (48 kHz AAC in Matroska, all with the same
// utterances), and the true placement of the speech beside each, unless a stamp says an
// earlier run wrote the same set. Throws std::runtime_error when a program fails or no
// recorded voice is installed.
void make_voices_media(const std::filesystem::path &dir, const std::vector<VoicesFilm> &films);

// The true speech of a film as written by make_voices_media: the voiced stretch of each
// utterance, in milliseconds, sorted.
std::vector<std::pair<int32_t, int32_t>> voices_truth(const std::filesystem::path &dir, const VoicesFilm &f);

}  // namespace speechtest
