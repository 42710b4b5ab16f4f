// One small interface over WebRTC's voice-activity detector, whichever release of
// webrtc-audio-processing the build found: 0.3 (vad_webrtc_0_3.cpp) reaches it through
// AudioProcessing::voice_detection() and sets its likelihood, 1.x (vad_webrtc_1.cpp) through
// AudioProcessing::Config::voice_detection, whose detector always runs at what 0.3 calls its
// strictest likelihood (kVeryLowLikelihood, the detector's aggressiveness mode 3). Both take
// 10 ms of 8 kHz mono audio at a time, the detector's own working rate.
#pragma once
#include <cstdint>
#include <memory>

namespace tool {

inline constexpr int kVadRate = 8000;
inline constexpr int kVadFrameMs = 10;
inline constexpr int kVadFrameSamples = kVadRate * kVadFrameMs / 1000;

class VoiceDetector {
public:
    // Throws std::runtime_error when the library refuses to start the detector.
    VoiceDetector();
    ~VoiceDetector();
    VoiceDetector(const VoiceDetector &) = delete;
    VoiceDetector &operator=(const VoiceDetector &) = delete;

    // Whether the detector hears a voice in these kVadFrameSamples samples; throws
    // std::runtime_error when the library fails on them.
    bool voice(const int16_t *samples);

    // The library the build uses, as "webrtc-audio-processing 0.3" or "... 1.x".
    static const char *library();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tool
