// A 128-point real FFT done as a 64-point complex one (the even samples as the real part, the
// odd ones as the imaginary part) and unfolded: well under a microsecond per 10 ms frame.
#include "host/speech_band.h"

#include <algorithm>
#include <cmath>

namespace tool {
namespace {

constexpr int kN = kSpectrumSize, kHalf = kN / 2;
constexpr double kPi = 3.14159265358979323846;
// The speech band's FFT bins (62.5 Hz apart): 250 Hz up to 3500 Hz.
constexpr int kBandFrom = 4, kBandTo = 56;
}  // namespace

Spectrum::Spectrum() {
    for (int i = 0; i < kN; ++i) window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * kPi * (i + 0.5) / kN));
    for (int i = 0; i < kHalf; ++i) {
        cos_[i] = static_cast<float>(std::cos(2 * kPi * i / kN));
        sin_[i] = static_cast<float>(std::sin(2 * kPi * i / kN));
        int r = 0;
        for (int bit = 1, high = kHalf / 2; bit < kHalf; bit *= 2, high /= 2) r |= (i & bit) != 0 ? high : 0;
        reversed_[i] = static_cast<uint8_t>(r);
    }
}

uint8_t Spectrum::speech_level(const int16_t *samples) {
    // The packed complex sequence in bit-reversed order, then an in-place radix-2 FFT.
    for (int i = 0; i < kHalf; ++i) {
        const int r = reversed_[i];
        re_[r] = window_[2 * i] * samples[2 * i];
        im_[r] = window_[2 * i + 1] * samples[2 * i + 1];
    }
    for (int size = 2; size <= kHalf; size *= 2) {
        const int step = kN / size;  // twiddles of the kN-point table, every `step`
        for (int start = 0; start < kHalf; start += size) {
            for (int k = 0; k < size / 2; ++k) {
                const float wr = cos_[k * step], wi = -sin_[k * step];
                const int a = start + k, b = a + size / 2;
                const float tr = re_[b] * wr - im_[b] * wi, ti = re_[b] * wi + im_[b] * wr;
                re_[b] = re_[a] - tr;
                im_[b] = im_[a] - ti;
                re_[a] += tr;
                im_[a] += ti;
            }
        }
    }
    // Unfolded: X[k] = (Z[k] + conj Z[N/2-k]) / 2 + e^{-2 pi i k / N} (Z[k] - conj Z[N/2-k]) / 2i.
    float sum = 0;
    for (int k = kBandFrom; k < kBandTo; ++k) {
        const float zr = re_[k], zi = im_[k], cr = re_[kHalf - k], ci = -im_[kHalf - k];
        const float er = (zr + cr) / 2, ei = (zi + ci) / 2;
        const float orr = (zi - ci) / 2, oi = -(zr - cr) / 2;  // (Z - conj Z') / 2i
        const float xr = er + cos_[k] * orr + sin_[k] * oi, xi = ei + cos_[k] * oi - sin_[k] * orr;
        sum += xr * xr + xi * xi;
    }
    // Over the window's own power gain (the sum of the squared Hann window), so that a frame's
    // level is that of its samples.
    constexpr float kGain = kN * 0.375f;
    const float db = sum > kGain ? 10.0f * std::log10(sum / kGain) : 0.0f;
    return static_cast<uint8_t>(std::clamp(db * 2.0f, 0.0f, 255.0f));
}

}  // namespace tool
