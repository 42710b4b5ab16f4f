// Building the per-segment lists of the Media3-style peer.
#include "segments.h"

#include <map>
#include <memory>
#include <numeric>
#include <utility>

namespace bench {

Segments::Segments(const std::vector<int32_t> &start, const std::vector<int32_t> &end) {
    const size_t n = start.size();
    std::vector<int32_t> order;
    for (size_t i = 0; i < n; ++i)
        if (start[i] >= 0 && end[i] > start[i]) order.push_back(static_cast<int32_t>(i));
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return start[static_cast<size_t>(a)] < start[static_cast<size_t>(b)];
    });
    std::vector<int32_t> bounds;
    for (int32_t c : order) {
        bounds.push_back(start[static_cast<size_t>(c)]);
        bounds.push_back(end[static_cast<size_t>(c)]);
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    // One sweep: at each boundary the ended cues leave the live list and the starting ones
    // join at its back, which keeps it in start-time order.
    std::vector<int32_t> live;
    size_t next = 0;
    offsets.push_back(0);
    for (int32_t b : bounds) {
        live.erase(std::remove_if(live.begin(), live.end(),
                                  [&](int32_t c) { return end[static_cast<size_t>(c)] <= b; }),
                   live.end());
        while (next < order.size() && start[static_cast<size_t>(order[next])] == b) live.push_back(order[next++]);
        starts.push_back(b);
        cues.insert(cues.end(), live.begin(), live.end());
        offsets.push_back(static_cast<int32_t>(cues.size()));
    }
}

const Segments &segments_of(int kind, int32_t n, const std::vector<int32_t> &start,
                            const std::vector<int32_t> &end) {
    static std::map<std::pair<int, int32_t>, std::unique_ptr<Segments>> built;
    std::unique_ptr<Segments> &slot = built[{kind, n}];
    if (!slot) slot = std::make_unique<Segments>(start, end);
    return *slot;
}

}  // namespace bench
