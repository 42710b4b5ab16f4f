/*
 * Cuts a stream of samples and gaps into whole frames and records a voice flag and a level for
 * each. Both add and gap first top up the pending frame, then handle whole frames, then keep the
 * rest pending. Calls must come in stream order, since the position in voice_ and level_ is the
 * only record of time.
 */
#include "host/frame_judge.h"

#include <algorithm>

namespace tool {

void FrameJudge::judge(const int16_t *frame) {
    voice_.push_back(vad_.voice(frame));
    // Slides the window back one frame so that the new one fits at its end; the level is taken
    // only after both copies.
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
    constexpr size_t kFrame = kVadFrameSamples;
    size_t used = 0;
    if (pending_count_ > 0) {
        used = std::min(n, kFrame - pending_count_);
        std::copy(samples, samples + used, pending_.begin() + static_cast<std::ptrdiff_t>(pending_count_));
        pending_count_ += used;
        if (pending_count_ < kFrame) return;
        // One missing sample marks the whole frame missing, even when real samples complete it.
        if (pending_missing_) {
            missing();
        } else {
            judge(pending_.data());
        }
        pending_count_ = 0;
        pending_missing_ = false;
    }
    // Were a frame 160 samples with 100 pending, adding 400 would use 60 above, judge two frames
    // here and leave 20.
    for (; n - used >= kFrame; used += kFrame) judge(samples + used);
    std::copy(samples + used, samples + n, pending_.begin());
    pending_count_ = n - used;
}

void FrameJudge::gap(int64_t n) {
    constexpr int64_t kFrame = kVadFrameSamples;
    if (n <= 0) return;
    if (pending_count_ > 0) {
        const int64_t fill = std::min<int64_t>(n, kFrame - static_cast<int64_t>(pending_count_));
        std::fill_n(pending_.begin() + static_cast<std::ptrdiff_t>(pending_count_), fill, int16_t{0});
        pending_count_ += static_cast<size_t>(fill);
        n -= fill;
        pending_missing_ = true;
        if (pending_count_ < static_cast<size_t>(kFrame)) return;
        missing();
        pending_count_ = 0;
        pending_missing_ = false;
    }
    for (; n >= kFrame; n -= kFrame) missing();
    std::fill_n(pending_.begin(), n, int16_t{0});
    pending_count_ = static_cast<size_t>(n);
    // A gap ending exactly on a frame boundary must not mark the next frame missing.
    pending_missing_ = n > 0;
}

}  // namespace tool
