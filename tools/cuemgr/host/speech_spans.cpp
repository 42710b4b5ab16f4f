// From frame judgements to spans of speech: the foreground's level against the background's
// (speech_frames), then pauses bridged and bursts dropped (speech_spans). Pure functions of the
// frames, so the tests can take them alone.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "host/speech.h"

namespace tool {
namespace {

// The background's and the foreground's levels are read every kStepFrames (half a second);
// they change slowly.
constexpr size_t kStepFrames = 50;

// The levels of a window that slides along the frames, and its percentiles.
class LevelWindow {
public:
    explicit LevelWindow(const std::vector<uint8_t> &level) : level_(level) {}
    // Moves the window to [lo, hi).
    void cover(size_t lo, size_t hi) {
        for (; hi_ < hi; ++hi_) ++bins_[level_[hi_]];
        for (; lo_ < lo; ++lo_) --bins_[level_[lo_]];
    }
    int percentile(int percent) const {
        const size_t rank = (hi_ - lo_) * static_cast<size_t>(percent) / 100;
        size_t seen = 0;
        int v = 0;
        while (v < 255 && seen + bins_[v] <= rank) seen += bins_[v++];
        return v;
    }

private:
    const std::vector<uint8_t> &level_;
    std::array<size_t, 256> bins_{};
    size_t lo_ = 0, hi_ = 0;
};

}  // namespace

std::vector<bool> speech_frames(const std::vector<bool> &voice, const std::vector<uint8_t> &level) {
    const size_t n = level.size(), context = kContextFrames, half = kSmoothFrames / 2;
    // The smoothed level against the two thresholds, each frame: 2 at or above the start, 1 at
    // or above the hold, 0 below. Sums and thresholds are compared times the window's length.
    std::vector<uint8_t> rise(n, 0);
    std::vector<bool> loud(n, false);  // the frame's own level at or above the hold
    LevelWindow window(level);
    int start = 0, hold = 0;
    uint64_t sum = 0;  // of the levels in [lo, hi), the frames smoothed together
    size_t lo = 0, hi = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i % kStepFrames == 0) {
            window.cover(i > context ? i - context : 0, std::min(n, i + context + 1));
            const int floor = window.percentile(kFloorPercent), span = window.percentile(kCeilingPercent) - floor;
            start = floor + std::max(span * kStartPercent / 100, kLeastStartHalfDb);
            hold = floor + std::max(span * kHoldPercent / 100, kLeastHoldHalfDb);
        }
        for (; hi < std::min(n, i + half + 1); ++hi) sum += level[hi];
        for (; lo + half < i; ++lo) sum -= level[lo];
        const uint64_t count = hi - lo;
        rise[i] = sum >= static_cast<uint64_t>(start) * count ? 2 : sum >= static_cast<uint64_t>(hold) * count ? 1 : 0;
        loud[i] = level[i] >= hold;
    }
    // Stretches at or above the hold that reach the start somewhere, and that the detector
    // hears a voice in often enough, from their first loud frame to their last: the smoothing
    // spreads a voice's level over its neighbours, which would start every stretch early.
    std::vector<bool> out(n, false);
    for (size_t i = 0; i < n;) {
        if (rise[i] == 0) {
            ++i;
            continue;
        }
        const size_t from = i;
        bool started = false;
        size_t voiced = 0;
        for (; i < n && rise[i] > 0; ++i) {
            started = started || rise[i] == 2;
            voiced += voice[i] ? 1 : 0;
        }
        if (!started || voiced * 100 < (i - from) * static_cast<size_t>(kVoicePercent)) continue;
        size_t a = from, b = i;
        while (a < b && !loud[a]) ++a;
        while (b > a && !loud[b - 1]) --b;
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(a), out.begin() + static_cast<std::ptrdiff_t>(b), true);
    }
    return out;
}

void speech_spans(const std::vector<bool> &frames, int64_t first_ms, std::vector<int32_t> &starts_ms,
                  std::vector<int32_t> &ends_ms) {
    starts_ms.clear();
    ends_ms.clear();
    // The runs of speech frames, each joined to the one before when the pause between them is
    // shorter than the bridge.
    std::vector<std::pair<size_t, size_t>> runs;
    const size_t n = frames.size();
    for (size_t i = 0; i < n;) {
        if (!frames[i]) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < n && frames[i]) ++i;
        if (!runs.empty() && start - runs.back().second < static_cast<size_t>(kBridgeFrames)) {
            runs.back().second = i;
        } else {
            runs.push_back({start, i});
        }
    }
    for (const auto &[start, end] : runs) {
        if (end - start < static_cast<size_t>(kShortestFrames)) continue;
        const int64_t lo = first_ms + static_cast<int64_t>(start) * kFrameMs;
        const int64_t hi = first_ms + static_cast<int64_t>(end) * kFrameMs;
        if (lo < INT32_MIN || hi > INT32_MAX) continue;
        starts_ms.push_back(static_cast<int32_t>(lo));
        ends_ms.push_back(static_cast<int32_t>(hi));
    }
}


}  // namespace tool
