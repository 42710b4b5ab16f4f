#include "host/frame_judge.h"

#include <algorithm>

namespace tool {

void FrameJudge::judge(const int16_t *frame) {
    voice_.push_back(vad_.voice(frame));
    std::copy(recent_.begin() + kVadFrameSamples, recent_.end(), recent_.begin());
    std::copy(frame, frame + kVadFrameSamples, recent_.end() - kVadFrameSamples);
    level_.push_back(spectrum_.speech_level(recent_.data()));
}

// A frame of missing audio: no speech, at the level of the frame before so that the
// background's level around it is not pulled down.
void FrameJudge::missing() {
    level_.push_back(level_.empty() ? 0 : level_.back());
    voice_.push_back(false);
}

void FrameJudge::add(const int16_t *samples, size_t n) {
    size_t used = 0;
    if (!pending_.empty()) {
        used = std::min(n, static_cast<size_t>(kVadFrameSamples) - pending_.size());
        pending_.insert(pending_.end(), samples, samples + used);
        if (pending_.size() < static_cast<size_t>(kVadFrameSamples)) return;
        if (pending_missing_) {
            missing();
        } else {
            judge(pending_.data());
        }
        pending_.clear();
        pending_missing_ = false;
    }
    for (; n - used >= static_cast<size_t>(kVadFrameSamples); used += kVadFrameSamples) judge(samples + used);
    pending_.assign(samples + used, samples + n);
}

void FrameJudge::gap(int64_t n) {
    if (n <= 0) return;
    if (!pending_.empty()) {
        const int64_t fill = std::min<int64_t>(n, kVadFrameSamples - static_cast<int64_t>(pending_.size()));
        pending_.insert(pending_.end(), static_cast<size_t>(fill), 0);
        n -= fill;
        pending_missing_ = true;
        if (pending_.size() < static_cast<size_t>(kVadFrameSamples)) return;
        missing();
        pending_.clear();
        pending_missing_ = false;
    }
    for (; n >= kVadFrameSamples; n -= kVadFrameSamples) missing();
    pending_.assign(static_cast<size_t>(n), 0);
    pending_missing_ = n > 0;
}

}  // namespace tool
