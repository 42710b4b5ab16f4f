// The audio cut into 10 ms frames at the detector's rate, and what is known of each frame:
// the detector's judgement and the frame's level in the speech band. Missing audio (a lost frame, a gap between
// packets) takes its place on the timeline as frames of no speech.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/speech_band.h"
#include "host/vad.h"

namespace tool {

class FrameJudge {
public:
    // Takes `n` samples at kVadRate.
    void add(const int16_t *samples, size_t n);
    // Takes `n` samples of missing audio: the frame it completes and the frames it fills are
    // judged no speech.
    void gap(int64_t n);
    // The samples taken so far, missing ones included.
    int64_t samples() const { return static_cast<int64_t>(voice_.size()) * kVadFrameSamples + static_cast<int64_t>(pending_count_); }

    // One entry per whole frame: the detector's judgement, and the speech-band level of the
    // kSpectrumSize samples up to the frame's end (speech_band.h).
    const std::vector<bool> &voice() const { return voice_; }
    const std::vector<uint8_t> &level() const { return level_; }

private:
    void judge(const int16_t *frame);
    void missing();

    VoiceDetector vad_;
    Spectrum spectrum_;
    std::array<int16_t, kSpectrumSize> recent_{};  // the newest samples, the oldest first
    std::array<int16_t, kVadFrameSamples> pending_{};  // the start of the next frame
    size_t pending_count_ = 0;                          // always less than a frame
    bool pending_missing_ = false;  // the pending samples began in missing audio
    std::vector<bool> voice_;
    std::vector<uint8_t> level_;
};

}  // namespace tool
