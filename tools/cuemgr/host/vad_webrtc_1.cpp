// The voice-activity detector of webrtc-audio-processing 1.x (Debian 13 ships 1.3): the audio
// processing module with voice detection as its only component. 1.x has no likelihood to set;
// its detector runs at aggressiveness mode 3, what 0.3 calls kVeryLowLikelihood, so both builds
// judge alike (the README gives how their spans compare).
#include "host/vad.h"

#include <array>
#include <stdexcept>

#include <modules/audio_processing/include/audio_processing.h>

namespace tool {

struct VoiceDetector::State {
    rtc::scoped_refptr<webrtc::AudioProcessing> apm;
    webrtc::StreamConfig config{kVadRate, 1};
    std::array<int16_t, kVadFrameSamples> out{};
};

VoiceDetector::VoiceDetector() : state_(std::make_unique<State>()) {
    state_->apm = webrtc::AudioProcessingBuilder().Create();
    if (!state_->apm) throw std::runtime_error("the voice-activity detector cannot start");
    webrtc::AudioProcessing::Config config;  // every component off but the one below
    config.voice_detection.enabled = true;
    state_->apm->ApplyConfig(config);
    const webrtc::ProcessingConfig streams = {{state_->config, state_->config, state_->config, state_->config}};
    if (state_->apm->Initialize(streams) != 0) throw std::runtime_error("the voice-activity detector cannot start");
}

VoiceDetector::~VoiceDetector() = default;

bool VoiceDetector::voice(const int16_t *samples) {
    if (state_->apm->ProcessStream(samples, state_->config, state_->config, state_->out.data()) != 0) {
        throw std::runtime_error("the voice-activity detector failed");
    }
    return state_->apm->GetStatistics().voice_detected.value_or(false);
}

const char *VoiceDetector::library() { return "webrtc-audio-processing 1.x"; }

}  // namespace tool
