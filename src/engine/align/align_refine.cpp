// The refining of the offset search's open cells, a window at a time (see align_search.h).
#include <algorithm>
#include <cstring>

#include "engine/align/align_changes.h"
#include "engine/align/align_search.h"

namespace cuemgr {

bool OffsetSearch::refine(int depth) noexcept {
    // The cells of this level in the order of their bounds, the most promising first; each
    // one still open anchors a window with the open cells after it, which is summed, then
    // walked or split, and the open sub-cells of a split are refined before the next window.
    GrowArray<Open> &list = levels_[depth];
    GrowArray<int32_t> &order = orders_[depth];
    const int32_t n = list.count();
    order.reset();
    if (!order.reserve_exact(n)) return false;
    for (int32_t i = 0; i < n; ++i) order.push(int32_t{i});
    std::sort(order.begin(), order.end(), [&list](int32_t x, int32_t y) {
        return list[x].bound != list[y].bound ? list[x].bound > list[y].bound : x < y;
    });
    int32_t windows = 0;
    for (int32_t r = 0; r < n; ++r) {
        const int32_t anchor = order[r];
        if (list[anchor].state != kOpen) continue;
        if (!bound_open(list[anchor])) {
            list[anchor].state = kDone;
            continue;
        }
        if (++windows == kWideWindows + 1 && sub_shift_of(list[anchor].shift) == 0 && !widen(list, order, r))
            return false;
        int32_t last = anchor;
        const int64_t changes = take(list, anchor, &last);
        const bool walk_all = changes <= std::min<int64_t>(kWalkRoom, grid_.part);
        if (!sum(list, anchor, last, walk_all)) return false;
        if (walk_all) {
            walk(list, anchor, last);
            continue;
        }
        // Each level's cells are 2^kSplitBits times narrower than the one above's, so the
        // grid's cells (at most 2^22 offsets wide) are single offsets within four levels (the
        // last order list holds the parts).
        if (depth + 2 >= kLevels) return false;
        GrowArray<Open> &next = levels_[depth + 1];
        if (!split(list, anchor, last, next)) return false;
        if (next.count() > 0 && !refine(depth + 1)) return false;
        next.truncate(0);
    }
    return true;
}

int OffsetSearch::sub_shift_of(int shift) noexcept {
    // A cell of at most 2^kExactBits offsets is split into single offsets at once.
    return shift <= kExactBits ? 0 : shift - kSplitBits;
}

bool OffsetSearch::widen(const GrowArray<Open> &list, const GrowArray<int32_t> &order, int32_t r) noexcept {
    // Each window walks the pairs that change it once, a step per span of both tracks
    // whatever its width. A level split into single offsets that still holds more open cells
    // than a few windows take widens its windows (to at most kSlotsPerSpan sub-cells per span
    // of both tracks and kCells), so that tracks whose every cell stays open (tiny cues at
    // random) need few of them; such a level makes no level below it.
    int64_t wanted = 0;
    for (int32_t i = r; i < order.count(); ++i)
        if (list[order[i]].state == kOpen) wanted += int64_t{1} << list[order[i]].shift;
    int32_t slots = sums_room_;
    const int64_t most = std::min<int64_t>(kCells, kSlotsPerSpan * (int64_t{in_.nref} + in_.ntrk));
    while (slots < most && int64_t{kWideWindows} * slots < wanted) slots *= 2;
    return window_room(slots);
}

int64_t OffsetSearch::take(GrowArray<Open> &list, int32_t anchor, int32_t *last) noexcept {
    // The window: the anchor and the open cells after it, as far as the table's slots reach
    // when each cell is split into its sub-cells. Returns the number of changes its cells
    // hold.
    const Open &a = list[anchor];
    const int sub_shift = sub_shift_of(a.shift);
    const int64_t reach = a.start + (int64_t{sums_room_} << sub_shift);
    int64_t changes = a.count;
    list[anchor].state = kInWindow;
    *last = anchor;
    for (int32_t j = anchor + 1; j < list.count(); ++j) {
        Open &c = list[j];
        if (c.start + (int64_t{1} << c.shift) > reach) break;
        if (c.state != kOpen) continue;
        if (!bound_open(c)) {
            c.state = kDone;
            continue;
        }
        c.state = kInWindow;
        changes += c.count;
        *last = j;
    }
    return changes;
}

bool OffsetSearch::sum(const GrowArray<Open> &list, int32_t anchor, int32_t last, bool walk) noexcept {
    // The changes of the pairs that change the overlap in the window's stretch: kept when they
    // fall inside a cell of the window to be walked, or summed into the sub-cells of the
    // window's stretch.
    const Open &a = list[anchor], &z = list[last];
    const int64_t from = a.start, to = z.start + (int64_t{1} << z.shift);
    const int sub_shift = sub_shift_of(a.shift);
    CellSums *sums = sums_.get();
    walked_.reset();
    bool room_ok = true;
    if (walk) {
        int64_t changes = 0;
        for (int32_t j = anchor; j <= last; ++j) changes += list[j].state == kInWindow ? list[j].count : 0;
        room_ok = walked_.reserve_exact(static_cast<int32_t>(changes) + 16);
    } else {
        std::memset(sums, 0, sizeof(CellSums) * static_cast<size_t>((to - from) >> sub_shift));
    }
    const Open *cells = list.data();
    auto add = [&](int64_t at, int64_t w, auto m) {
        if (at < from || at >= to) return;
        if (!walk) {
            sums[(at - from) >> sub_shift].add(at, w, m);
            return;
        }
        // The cell holding `at`, if it is one of the window's: the last one starting at or
        // before it.
        const Open *c = std::upper_bound(cells + anchor, cells + last + 1, at,
                                         [](int64_t t, const Open &x) { return t < x.start; });
        --c;
        if (c->state != kInWindow || at >= c->start + (int64_t{1} << c->shift)) return;
        if (!walked_.reserve_one(256)) {
            room_ok = false;
            return;
        }
        walked_.push(Change{at, w});
    };
    pairs_within(in_.ref, in_.nref, in_.trk, in_.ntrk, from, to, add);
    return room_ok;
}

void OffsetSearch::walk(GrowArray<Open> &list, int32_t anchor, int32_t last) noexcept {
    // The overlap is linear between changes, so its best in a walked cell lies at a change or
    // an end; on a flat piece every point has the same value, and 0 is the best tie if it lies
    // there.
    std::sort(walked_.begin(), walked_.end(), [](const Change &x, const Change &y) { return x.at < y.at; });
    for (int32_t j = anchor; j <= last; ++j) {
        const Open &c = list[j];
        if (c.state != kInWindow) continue;
        const int64_t start = c.start, width = int64_t{1} << c.shift, stop = std::min(start + width, in_.range);
        const Change *e = std::lower_bound(walked_.begin(), walked_.end(), start,
                                           [](const Change &x, int64_t at) { return x.at < at; });
        int64_t pos = start, val = static_cast<int64_t>(c.value_l), sl = c.slope_l;
        auto move_to = [&](int64_t to) {
            if (sl == 0 && pos < 0 && to > 0) consider(0, val);
            val += sl * (to - pos);
            pos = to;
            consider(pos, val);
        };
        for (; e != walked_.end() && e->at < start + width && e->at <= stop; ++e) {
            move_to(e->at);
            sl += e->weight;
        }
        move_to(stop);
    }
    for (int32_t j = anchor; j <= last; ++j)
        if (list[j].state == kInWindow) list[j].state = kDone;
}

bool OffsetSearch::split(GrowArray<Open> &list, int32_t anchor, int32_t last, GrowArray<Open> &next) noexcept {
    // The sub-cells of the window's cells: their edges are exact values; those wider than one
    // offset that can still beat the best are the next level. Two rounds: the first considers
    // the edges and counts the sub-cells worth keeping, so that the level grows by no more
    // than it needs; the second keeps them (no more than counted, since the best can only have
    // risen).
    const CellSums *sums = sums_.get();
    const int64_t from = list[anchor].start;
    int32_t worth = 0;
    for (const bool keep : {false, true}) {
        if (keep && !next.reserve_exact(next.count() + worth)) return false;
        for (int32_t j = anchor; j <= last; ++j) {
            const Open &c = list[j];
            if (c.state != kInWindow) continue;
            const int sub_shift = sub_shift_of(c.shift), parts = c.shift - sub_shift;
            const CellSums *first = sums + ((c.start - from) >> sub_shift);
            int64_t sl = c.slope_l, mass = c.mass_l;
            uint64_t value = c.value_l;
            for (int32_t k = 0; k < (1 << parts); ++k) {
                const int64_t start = c.start + (int64_t{k} << sub_shift);
                const CellSums &cs = first[k];
                // The value at the sub-cell's right edge: the left edge's value carried over
                // the sub-cell at the slope so far, plus the changes inside it.
                const int64_t end = start + (int64_t{1} << sub_shift);
                const uint64_t right = value + static_cast<uint64_t>(sl) * static_cast<uint64_t>(end - start) +
                                       static_cast<uint64_t>(cs.weight) * static_cast<uint64_t>(end) - cs.moment;
                const int64_t right_slope = sl + cs.weight;
                if (!keep) consider(end, static_cast<int64_t>(right));
                Open sub{start, sub_shift, value, sl, right, right_slope, mass, cs.rises, cs.count, cs.enter, 0};
                if (sub_shift > 0 && start <= in_.range && bound_open(sub)) {
                    if (keep) next.push(Open{sub});
                    else ++worth;
                }
                value = right;
                sl = right_slope;
                mass += cs.mass;
            }
        }
    }
    for (int32_t j = anchor; j <= last; ++j)
        if (list[j].state == kInWindow) list[j].state = kDone;
    return true;
}

}  // namespace cuemgr
