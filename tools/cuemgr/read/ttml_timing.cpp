/*
 * Turns each node's relative times into the span in which it shows, in one depth-first pass from
 * node 0. The pass overwrites begin, end and last_child, so it can run only once on a tree, and
 * ttml_begin_ms and ttml_end_ms are meant for nodes it has resolved.
 */
#include "read/ttml_timing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "read/ttml.h"

namespace tool {
namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

int32_t whole_ms(double ms) {
    // Written as a negation so that NaN gives 0 too.
    if (!(ms > 0)) return 0;
    if (ms >= static_cast<double>(kTtmlIndefinite)) return kTtmlIndefinite;
    return static_cast<int32_t>(std::llround(ms));
}

struct Resolver {
    TtmlTree &tree;
    double last_stated = -1;

    // Resolves node i and its subtree; returns its end before clipping, which a sequence takes
    // as the next sibling's sync base.
    double resolve(int32_t i, double sync, double parent_begin, double parent_end, bool in_seq) {
        TtmlNode &n = tree.nodes[static_cast<size_t>(i)];
        // NaN marks an attribute that was not given. With sync 1000, begin 2000, end 10000 and dur
        // 5000, b is 3000 and e is min(11000, 8000) = 8000.
        const double b = sync + (std::isnan(n.begin) ? 0 : n.begin);
        double e = kNever;
        const bool timed_end = !std::isnan(n.end) || !std::isnan(n.dur);
        if (!std::isnan(n.end)) e = sync + n.end;
        if (!std::isnan(n.dur)) e = std::min(e, b + n.dur);
        const double eb = std::max(b, parent_begin);
        double ee = std::min(e, parent_end);
        // Children count from the unclipped begin; only what shows is clipped.
        double child_sync = b;
        double latest = -kNever;
        int32_t last = i;
        for (int32_t c = n.first_child; c >= 0; c = tree.nodes[static_cast<size_t>(c)].next) {
            const double ce = resolve(c, child_sync, eb, ee, n.seq);
            if (n.seq) child_sync = ce;
            if (ce != kNever) latest = std::max(latest, ce);
            // The call above has already made this the child's last descendant.
            last = tree.nodes[static_cast<size_t>(c)].last_child;
        }
        if (in_seq && !timed_end) {
            // In a sequence an element without an end lasts as long as its timed content.
            e = std::max(latest, b);
            ee = std::min(e, parent_end);
            // Nodes stand in document order, so i + 1 to last is the whole subtree. It was clipped
            // before this end was known.
            for (int32_t k = i + 1; k <= last; ++k) {
                double &ke = tree.nodes[static_cast<size_t>(k)].end;
                ke = std::min(ke, ee);
            }
        }
        n.begin = eb;
        n.end = ee;
        n.last_child = last;
        // An element that never shows states no time.
        if (eb < ee) {
            last_stated = std::max(last_stated, eb);
            if (ee != kNever) last_stated = std::max(last_stated, ee);
        }
        return e;
    }
};

}  // namespace

int32_t ttml_begin_ms(const TtmlNode &n) { return whole_ms(n.begin); }

int32_t ttml_end_ms(const TtmlNode &n, double last_stated) {
    if (n.end != kNever) return whole_ms(n.end);
    // With a last stated time of 9000, an open element from 5000 ends at 9000, and one from 9000
    // is indefinite.
    return n.begin < last_stated ? whole_ms(last_stated) : kTtmlIndefinite;
}

double resolve_ttml_times(TtmlTree &tree) {
    if (tree.nodes.empty()) return -1;
    Resolver r{tree};
    r.resolve(0, 0, 0, kNever, false);
    return r.last_stated;
}

}  // namespace tool
