// The voice-activity detector of webrtc-audio-processing 0.3 (Debian 12): the audio processing
// module with voice detection as its only component, at the strictest of its four likelihoods.
#include "host/vad.h"

#include <algorithm>
#include <stdexcept>

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

namespace tool {

struct VoiceDetector::State {
    std::unique_ptr<webrtc::AudioProcessing> apm{webrtc::AudioProcessing::Create()};
    webrtc::AudioFrame frame;
};

VoiceDetector::VoiceDetector() : state_(std::make_unique<State>()) {
    webrtc::AudioProcessing *apm = state_->apm.get();
    if (apm == nullptr ||
        apm->Initialize(kVadRate, kVadRate, kVadRate, webrtc::AudioProcessing::kMono, webrtc::AudioProcessing::kMono,
                        webrtc::AudioProcessing::kMono) != 0 ||
        apm->voice_detection()->Enable(true) != 0 ||
        // Music and noise are less often taken for speech, at the cost of the quietest
        // syllables; 1.x knows no other setting.
        apm->voice_detection()->set_likelihood(webrtc::VoiceDetection::kVeryLowLikelihood) != 0 ||
        apm->voice_detection()->set_frame_size_ms(kVadFrameMs) != 0) {
        throw std::runtime_error("the voice-activity detector cannot start");
    }
    state_->frame.sample_rate_hz_ = kVadRate;
    state_->frame.num_channels_ = 1;
    state_->frame.samples_per_channel_ = kVadFrameSamples;
}

VoiceDetector::~VoiceDetector() = default;

bool VoiceDetector::voice(const int16_t *samples) {
    std::copy(samples, samples + kVadFrameSamples, state_->frame.data_);
    if (state_->apm->ProcessStream(&state_->frame) != 0) throw std::runtime_error("the voice-activity detector failed");
    return state_->apm->voice_detection()->stream_has_voice();
}

const char *VoiceDetector::library() { return "webrtc-audio-processing 0.3"; }

}  // namespace tool
