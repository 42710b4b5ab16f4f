// A peer written for comparison, after the way AndroidX Media3 keeps a subtitle track: the
// times between consecutive cue boundaries as a sorted list of segments, each with its own
// precomputed list of the cues active in it (start-time order, like cuemgr's list). A lookup
// is one binary search over the segment starts; a host may also keep the current segment and
// search again only once the time leaves it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

namespace bench {

struct Segments {
    std::vector<int32_t> starts;   // first time of each segment, ascending
    std::vector<int32_t> offsets;  // the list of segment k is cues[offsets[k] .. offsets[k + 1])
    std::vector<int32_t> cues;

    // From the cues' times in insertion order (cue i is index i); cues with a negative start
    // or no duration are left out, as cuemgr never reports them.
    Segments(const std::vector<int32_t> &start, const std::vector<int32_t> &end);

    // The segment holding t, or -1 before the first one.
    int32_t find(int32_t t) const noexcept {
        const auto it = std::upper_bound(starts.begin(), starts.end(), t);
        return static_cast<int32_t>(it - starts.begin()) - 1;
    }
    // The end of segment k: the next segment's start, or beyond every time after the last.
    int64_t end_of(int32_t k) const noexcept {
        return static_cast<size_t>(k + 1) < starts.size() ? starts[static_cast<size_t>(k + 1)] : INT64_MAX;
    }
    const int32_t *list(int32_t k, int32_t *n) const noexcept {
        if (k < 0) {
            *n = 0;
            return cues.data();
        }
        *n = offsets[static_cast<size_t>(k) + 1] - offsets[static_cast<size_t>(k)];
        return cues.data() + offsets[static_cast<size_t>(k)];
    }
    size_t bytes() const noexcept { return (starts.size() + offsets.size() + cues.size()) * sizeof(int32_t); }
};

// The segments of a benchmark track, built on first use and kept for the run.
const Segments &segments_of(int kind, int32_t cues, const std::vector<int32_t> &start,
                            const std::vector<int32_t> &end);

}  // namespace bench
