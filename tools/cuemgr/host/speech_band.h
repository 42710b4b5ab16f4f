// The level of the detector's 8 kHz audio within the speech band, 250-3500 Hz: where voices
// carry their vowels and consonants, and where a film's bass, a kick drum's thump and the hiss
// of cymbals carry little. Measured from a short-time spectrum, which cuts the band sharply at
// both ends where a filter of a few taps would not.
#pragma once
#include <array>
#include <cstdint>

namespace tool {

inline constexpr int kSpectrumSize = 128;  // samples: 16 ms at 8 kHz, a frame and a half

class Spectrum {
public:
    Spectrum();
    // The speech-band level of kSpectrumSize samples (the newest last) in half decibels over
    // the level of one unit of a 16-bit sample (0 for silence, about 181 at full scale).
    uint8_t speech_level(const int16_t *samples);

private:
    std::array<float, kSpectrumSize> window_{};
    std::array<float, kSpectrumSize / 2> cos_{}, sin_{};
    std::array<uint8_t, kSpectrumSize / 2> reversed_{};  // bit-reversed indices of the half
    std::array<float, kSpectrumSize> re_{}, im_{};
};

}  // namespace tool
