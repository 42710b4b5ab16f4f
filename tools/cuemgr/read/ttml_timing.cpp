#include "read/ttml_timing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "read/ttml.h"

namespace tool {
namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

int32_t whole_ms(double ms) {
    if (!(ms > 0)) return 0;
    if (ms >= static_cast<double>(kTtmlIndefinite)) return kTtmlIndefinite;
    return static_cast<int32_t>(std::llround(ms));
}

struct Resolver {
    const TtmlTree &tree;
    TtmlTimes &out;

    // Resolves node i and its subtree; returns its end before clipping, which a sequence takes
    // as the next sibling's sync base.
    double resolve(int32_t i, double sync, double parent_begin, double parent_end, bool in_seq) {
        const TtmlNode &n = tree.nodes[static_cast<size_t>(i)];
        const double b = sync + (std::isnan(n.begin) ? 0 : n.begin);
        double e = kNever;
        const bool timed_end = !std::isnan(n.end) || !std::isnan(n.dur);
        if (!std::isnan(n.end)) e = sync + n.end;
        if (!std::isnan(n.dur)) e = std::min(e, b + n.dur);
        const double eb = std::max(b, parent_begin);
        double ee = std::min(e, parent_end);
        double child_sync = b;
        double latest = -kNever;
        int32_t last = i;
        for (int32_t c = n.first_child; c >= 0; c = tree.nodes[static_cast<size_t>(c)].next) {
            const double ce = resolve(c, child_sync, eb, ee, n.seq);
            if (n.seq) child_sync = ce;
            if (ce != kNever) latest = std::max(latest, ce);
            last = out.last[static_cast<size_t>(c)];
        }
        out.last[static_cast<size_t>(i)] = last;
        if (in_seq && !timed_end) {
            // In a sequence an element without an end lasts as long as its timed content.
            e = std::max(latest, b);
            ee = std::min(e, parent_end);
            for (int32_t k = i + 1; k <= last; ++k) {
                double &ke = out.end[static_cast<size_t>(k)];
                ke = std::min(ke, ee);
            }
        }
        out.begin[static_cast<size_t>(i)] = eb;
        out.end[static_cast<size_t>(i)] = ee;
        if (eb < ee) {
            out.last_stated = std::max(out.last_stated, eb);
            if (ee != kNever) out.last_stated = std::max(out.last_stated, ee);
        }
        return e;
    }
};

}  // namespace

int32_t TtmlTimes::begin_ms(size_t node) const { return whole_ms(begin[node]); }

int32_t TtmlTimes::end_ms(size_t node) const {
    const double e = end[node];
    if (e != kNever) return whole_ms(e);
    return begin[node] < last_stated ? whole_ms(last_stated) : kTtmlIndefinite;
}

TtmlTimes resolve_ttml_times(const TtmlTree &tree) {
    TtmlTimes out;
    const size_t n = tree.nodes.size();
    out.begin.assign(n, 0);
    out.end.assign(n, 0);
    out.last.assign(n, 0);
    if (n > 0) Resolver{tree, out}.resolve(0, 0, 0, kNever, false);
    return out;
}

}  // namespace tool
