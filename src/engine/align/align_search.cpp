// Coverage spans, the exact quotient and the exact offset search (see align_search.h).
#include "engine/align/align_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/align/align_changes.h"
#include "engine/tracks/state.h"

namespace cuemgr {

double exact_ratio(uint64_t a, uint64_t b) noexcept {
    if (a == 0 || b == 0) return 0.0;
    // Long division until the quotient holds 54 significant bits: 53 for the result and one
    // for rounding; the remainder and the bits shifted out decide the ties.
    uint64_t q = a / b, r = a % b;
    int exp = 0;
    bool sticky = false;
    constexpr uint64_t kLow = uint64_t{1} << 53, kHigh = uint64_t{1} << 54;
    while (q >= kHigh) {
        sticky = sticky || (q & 1) != 0;
        q >>= 1;
        ++exp;
    }
    while (q < kLow) {
        r <<= 1;  // r < b < 2^62, so this cannot overflow
        q <<= 1;
        if (r >= b) {
            r -= b;
            q |= 1;
        }
        --exp;
    }
    sticky = sticky || r != 0;
    const bool round_bit = (q & 1) != 0;
    q >>= 1;
    ++exp;
    if (round_bit && (sticky || (q & 1) != 0)) ++q;
    // q <= 2^53 converts exactly, and scaling by a power of two is exact.
    return std::ldexp(static_cast<double>(q), exp);
}

bool cue_coverage(const Cue *cues, int32_t n, GrowArray<Span> &out) noexcept {
    out.reset();
    int32_t usable = 0;
    for (int32_t i = 0; i < n; ++i) usable += cues[i].end_ms > cues[i].start_ms ? 1 : 0;
    if (usable == 0) return true;
    GrowArray<Span> spans;
    if (!spans.reserve_exact(usable)) return false;
    for (int32_t i = 0; i < n; ++i) {
        if (cues[i].end_ms > cues[i].start_ms) spans.push(Span{cues[i].start_ms, cues[i].end_ms});
    }
    merge_spans(spans);
    // The coverage is kept for the whole search: in a block of its own size.
    if (!out.reserve_exact(spans.count())) return false;
    for (const Span &s : spans) out.push(Span{s});
    return true;
}

void merge_spans(GrowArray<Span> &spans) noexcept {
    if (spans.count() == 0) return;
    std::sort(spans.begin(), spans.end(), [](const Span &x, const Span &y) { return x.lo < y.lo; });
    Span *s = spans.data();
    int32_t kept = 0;
    for (int32_t i = 1; i < spans.count(); ++i) {
        if (s[i].lo <= s[kept].hi) {
            if (s[i].hi > s[kept].hi) s[kept].hi = s[i].hi;
        } else {
            s[++kept] = s[i];
        }
    }
    spans.truncate(kept + 1);
}

int64_t covered_length(const Span *spans, int32_t n) noexcept {
    int64_t total = 0;
    for (int32_t i = 0; i < n; ++i) total += spans[i].hi - spans[i].lo;
    return total;
}

int64_t overlap_at(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t d) noexcept {
    int64_t total = 0;
    int32_t i = 0, j = 0;
    while (i < nref && j < ntrk) {
        const int64_t alo = ref[i].lo + d, ahi = ref[i].hi + d;
        const int64_t lo = std::max(alo, trk[j].lo), hi = std::min(ahi, trk[j].hi);
        if (hi > lo) total += hi - lo;
        if (ahi < trk[j].hi) ++i;
        else ++j;
    }
    return total;
}

int64_t overlap_one(const Span *spans, int32_t n, int64_t lo, int64_t hi) noexcept {
    // First span ending after lo.
    int32_t a = 0, b = n;
    while (a < b) {
        const int32_t mid = a + (b - a) / 2;
        if (spans[mid].hi <= lo) a = mid + 1;
        else b = mid;
    }
    int64_t total = 0;
    for (int32_t i = a; i < n && spans[i].lo < hi; ++i)
        total += std::min(hi, spans[i].hi) - std::max(lo, spans[i].lo);
    return total;
}

bool OffsetSearch::init() noexcept { return room(kMinCells, kMinCells); }

void OffsetSearch::release() noexcept {
    sums_.reset();
    edges_.reset();
    samples_.reset();
    pointers_.reset();
    most_in_.reset();
    ref_sums_.reset();
    trk_sums_.reset();
    part_room_ = grid_room_ = sums_room_ = 0;
}

bool OffsetSearch::room(int32_t part, int32_t cells) noexcept {
    if (part <= part_room_ && cells <= grid_room_) return true;
    part = std::max(part, part_room_);
    cells = std::max(cells, grid_room_);
    part_room_ = grid_room_ = 0;
    // The sums also hold the sub-cells of a refining window: as many as the part's cells (and
    // at least a cell split into single offsets), or more when a window was made wider.
    const int32_t slots = std::max({part, sums_room_, int32_t{1} << kExactBits});
    sums_room_ = 0;
    sums_.reset(static_cast<CellSums *>(std::malloc(sizeof(CellSums) * slots)));
    edges_.reset(static_cast<EdgeInfo *>(std::malloc(sizeof(EdgeInfo) * (part + 1))));
    samples_.reset(static_cast<double *>(std::malloc(sizeof(double) * (part + 1))));
    pointers_.reset(static_cast<int32_t *>(std::malloc(sizeof(int32_t) * (part + 1))));
    most_in_.reset(static_cast<int64_t *>(std::malloc(sizeof(int64_t) * (cells / kMinCells + 1))));
    if (!sums_ || !edges_ || !samples_ || !pointers_ || !most_in_) return false;
    sums_room_ = slots;
    part_room_ = part;
    grid_room_ = cells;
    return true;
}

bool OffsetSearch::window_room(int32_t slots) noexcept {
    if (slots <= sums_room_) return true;
    // The sums hold nothing between windows: the old table goes first.
    sums_.reset();
    sums_room_ = 0;
    sums_.reset(static_cast<CellSums *>(std::malloc(sizeof(CellSums) * slots)));
    if (!sums_) return false;
    sums_room_ = slots;
    return true;
}

int64_t OffsetSearch::pair_mass(const Span &a, const Span &b) const noexcept {
    if (!grid_.mass) return 0;
    const int64_t lb = b.hi - b.lo;
    return grid_.by_ends ? lb : std::min(a.hi - a.lo, lb);
}

namespace {

// Covered time of sorted disjoint spans inside [lo, hi), from their running sums (sum[i]: the
// length of the spans before i).
// The number of spans meeting it goes to *count when asked for.
int64_t covered_within(const Span *s, int32_t n, const int64_t *sum, int64_t lo, int64_t hi,
                       int32_t *count = nullptr) noexcept {
    if (count != nullptr) *count = 0;
    if (hi <= lo) return 0;
    const Span *a = std::upper_bound(s, s + n, lo, [](int64_t t, const Span &x) { return t < x.hi; });
    const Span *b = std::lower_bound(s, s + n, hi, [](const Span &x, int64_t t) { return x.lo < t; });
    if (a >= b) return 0;
    if (count != nullptr) *count = static_cast<int32_t>(b - a);
    int64_t total = sum[b - s] - sum[a - s];
    if (lo > a->lo) total -= lo - a->lo;
    if ((b - 1)->hi > hi) total -= (b - 1)->hi - hi;
    return total;
}

bool running_sums(const Span *s, int32_t n, GrowArray<int64_t> &sum) noexcept {
    sum.reset();
    if (!sum.reserve_exact(n + 1)) return false;
    int64_t total = 0;
    sum.push(int64_t{0});
    for (int32_t i = 0; i < n; ++i) sum.push(int64_t{total += s[i].hi - s[i].lo});
    return true;
}

}  // namespace

OffsetSearch::Meeting OffsetSearch::meet(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk,
                                         int64_t d) const noexcept {
    // At offset d: the stretch of the track's clock where both tracks are, the covered time of
    // each inside it, and the overlap independent tracks would give there on average.
    const int64_t a = std::max(ref[0].lo + d, trk[0].lo), b = std::min(ref[nref - 1].hi + d, trk[ntrk - 1].hi);
    Meeting m{0, 0, 0, 0, 0.0};
    if (b <= a) return m;
    m.ref_covered = covered_within(ref, nref, ref_sums_.data(), a - d, b - d, &m.ref_spans);
    m.trk_covered = covered_within(trk, ntrk, trk_sums_.data(), a, b, &m.trk_spans);
    m.expected = static_cast<double>(m.ref_covered) * static_cast<double>(m.trk_covered) / static_cast<double>(b - a);
    return m;
}

void OffsetSearch::plan() noexcept {
    const Span *ref = in_.ref, *trk = in_.trk;
    const int32_t nref = in_.nref, ntrk = in_.ntrk;
    const int64_t range = in_.range;
    // The pairs of spans that can meet within the range: one walk with two pointers.
    int64_t pairs = 0;
    for (int32_t i = 0, first = 0, last = 0; i < nref; ++i) {
        while (first < ntrk && trk[first].hi - ref[i].lo < -range) ++first;
        if (last < first) last = first;
        while (last < ntrk && trk[last].lo - ref[i].hi < range) ++last;
        pairs += last - first;
    }
    Grid &g = grid_;
    g.changes = 4 * pairs;
    // Cells of 2^shift offsets from -range on, enough of them to reach past +range. A short
    // track (a piece of the piecewise search) has few changes per offset, so fewer, wider
    // cells bound it as well and cost less to sum up. The changes are summed into the cells
    // pair by pair, or, when the pairs are many (dense tracks, a wide range), from the sorted
    // ends of both tracks, which costs a step per end of the reference and edge of the
    // grid's least cells.
    const int64_t ends_cost = 2 * (int64_t{nref} + ntrk) * (kLeastCells + 1);
    g.by_ends = g.changes > ends_cost;
    g.cells = kLeastCells;
    while (!g.by_ends && g.cells < kCells && g.cells < int64_t{ntrk} * kCellsPerTrackSpan) g.cells *= 2;
    // The table holds `part` cells at a time: one for every kSpansPerCell spans of both lists,
    // a power of two from kMinCells on. A grid of more cells is summed part by part, twice:
    // first for the values at every edge, which give a best to beat and the most any cell of
    // each part can hold, then again only for the parts with a cell that can beat the best.
    // Tables already made for a larger search (the whole track, before its pieces) serve.
    g.part = kMinCells;
    while (g.part < g.cells && (int64_t{g.part} * 2 * kSpansPerCell <= int64_t{nref} + ntrk || g.part < part_room_))
        g.part *= 2;
    g.nparts = g.cells / g.part;
    g.lo = -range;
    g.shift = 0;
    while ((int64_t{g.cells} << g.shift) < 2 * range + 1) ++g.shift;
    g.end = g.lo + (int64_t{g.cells} << g.shift);
    // The mass bound pays when the spans of the track with the shorter ones are short beside
    // the grid's cells (tiny cues); for longer spans the slopes bound as well, and the mass is
    // not summed.
    const int64_t shorter = std::min(covered_length(ref, nref) / nref, covered_length(trk, ntrk) / ntrk);
    g.mass = shorter * kMassSpansPerCell < (int64_t{1} << g.shift);
}

void OffsetSearch::fill(int32_t q) noexcept {
    // The overlap at an edge is the sum of w * (edge - at) over the changes before it,
    // computed modulo 2^64, which is exact since the true value is a small non-negative length.
    // The changes come from the pairs that can meet within the range when one part holds the
    // grid, from the pairs that can change the overlap inside the part when there are several,
    // or from every pair of ends when they are summed from the sorted ends.
    const Grid &g = grid_;
    CellSums *sums = sums_.get();
    EdgeInfo *edges = edges_.get();
    std::memset(sums, 0, sizeof(CellSums) * static_cast<size_t>(g.part));
    const int64_t from = g.lo + ((int64_t{q} * g.part) << g.shift), to = from + (int64_t{g.part} << g.shift);
    CellSums under{};  // the changes before the part
    auto add = [&](int64_t at, int64_t w, auto m) {
        if (at < from) under.add(at, w, m);
        else if (at < to) sums[(at - from) >> g.shift].add(at, w, m);
    };
    if (g.by_ends) {
        sum_by_ends(in_.ref, in_.nref, in_.trk, in_.ntrk, from, g.shift, g.part, &under);
    } else if (g.nparts == 1) {
        for_each_change(in_.ref, in_.nref, in_.trk, in_.ntrk, in_.range, add);
    } else {
        pairs_within(in_.ref, in_.nref, in_.trk, in_.ntrk, from, to, add);
    }
    int64_t slope = under.weight, mass = under.mass;
    uint64_t moment = under.moment;
    for (int32_t k = 0; k <= g.part; ++k) {
        const int64_t edge = from + (int64_t{k} << g.shift);
        edges[k].value = static_cast<uint64_t>(edge) * static_cast<uint64_t>(slope) - moment;
        edges[k].slope = slope;
        edges[k].mass = mass;
        if (k < g.part) {
            slope += sums[k].weight;
            moment += sums[k].moment;
            mass += sums[k].mass;
        }
    }
}

void OffsetSearch::consider(int64_t d, int64_t v) noexcept {
    if (d <= in_.range && better_offset(v, d, best_value_, best_d_)) {
        best_value_ = v;
        best_d_ = d;
    }
}

int64_t OffsetSearch::slope_bound(const Open &c) noexcept {
    // The slope can grow by at most the number of rises inside the cell, so the overlap lies
    // below the line rising from the left edge at the greatest slope the cell allows and below
    // the line falling back from the right edge likewise; the bound is where the two meet (or
    // the lower end value when one never rises).
    const int64_t width = int64_t{1} << c.shift;
    const int64_t fl = static_cast<int64_t>(c.value_l), fr = static_cast<int64_t>(c.value_r);
    const int64_t up = c.slope_l + c.rises, down = c.rises - c.slope_r;
    if (up <= 0) return fl;
    if (down <= 0) return fr;
    // Meeting point t from the left edge: fl + up * t = fr + down * (width - t).
    const int64_t num = fr - fl + down * width;
    if (num <= 0) return fl;
    if (num >= (up + down) * width) return fr;
    // Past 2^63 in the product (tracks of millions of pairs in a wide range) the looser
    // bound of either line at the far edge does.
    if (num > INT64_MAX / up) return std::min(fl + up * width, fr + down * width);
    return fl + (up * num + up + down - 1) / (up + down);
}

int64_t OffsetSearch::cheap_bound(const Open &c) const noexcept {
    // The mass counting anywhere in the cell: at its left edge, or from a change inside.
    return grid_.mass ? std::min(slope_bound(c), c.mass_l + c.enter) : slope_bound(c);
}

int64_t OffsetSearch::hull_bound(const Open &c) const noexcept {
    // At an offset d the overlap is at most the covered time of either track inside the
    // other's hull moved by d.
    const Span *ref = in_.ref, *trk = in_.trk;
    const int32_t nref = in_.nref, ntrk = in_.ntrk;
    const int64_t a = c.start, b = c.start + (int64_t{1} << c.shift);
    const int64_t in_ref = covered_within(ref, nref, ref_sums_.data(), trk[0].lo - b, trk[ntrk - 1].hi - a);
    const int64_t in_trk = covered_within(trk, ntrk, trk_sums_.data(), ref[0].lo + a, ref[nref - 1].hi + b);
    return std::min(in_ref, in_trk);
}

bool OffsetSearch::can_beat(int64_t bound, const Open &c) const noexcept {
    // Ties are decided by the point of the cell (clipped to the range) nearest 0.
    const int64_t a = c.start, b = std::min(a + (int64_t{1} << c.shift), in_.range);
    const int64_t near0 = std::clamp<int64_t>(0, a, b);
    return bound >= in_.floor &&
           (bound > best_value_ || (bound == best_value_ && better_offset(bound, near0, best_value_, best_d_)));
}

int64_t OffsetSearch::tight_bound(const Open &c) const noexcept {
    // The hull's bound costs two binary searches: only asked when the others leave hope.
    const int64_t b = cheap_bound(c);
    return can_beat(b, c) ? std::min(b, hull_bound(c)) : b;
}

bool OffsetSearch::bound_open(Open &c) const noexcept {
    c.bound = tight_bound(c);
    return can_beat(c.bound, c);
}

OffsetSearch::Open OffsetSearch::cell_of(int32_t first, int32_t k) const noexcept {
    const EdgeInfo *edges = edges_.get();
    const CellSums &s = sums_.get()[k];
    return Open{grid_.lo + (int64_t{first + k} << grid_.shift),
                grid_.shift,
                edges[k].value,
                edges[k].slope,
                edges[k + 1].value,
                edges[k + 1].slope,
                edges[k].mass,
                s.rises,
                s.count,
                s.enter,
                0};
}

void OffsetSearch::first_pass(bool level) noexcept {
    // Every edge is a candidate, and with `level` every edge a multiple of `nparts` apart (all
    // of them when one part holds the grid) a sample of the chance level. The samples where the
    // tracks meet over a quarter of the shorter one's stretch fill the room from the front, the
    // others from the back; most_in[q] is the greatest bound of the cells of part q.
    const Grid &g = grid_;
    const Span *ref = in_.ref, *trk = in_.trk;
    const int32_t nref = in_.nref, ntrk = in_.ntrk;
    const int64_t ref_first = ref[0].lo, ref_last = ref[nref - 1].hi;
    const int64_t trk_first = trk[0].lo, trk_last = trk[ntrk - 1].hi;
    const int64_t shorter = std::min(ref_last - ref_first, trk_last - trk_first);
    const EdgeInfo *edges = edges_.get();
    double *samples = samples_.get();
    const int32_t sample_room = g.part + 1;
    int32_t strict = 0, loose = 0;
    int64_t *most_in = most_in_.get();
    for (int32_t q = 0; q < g.nparts; ++q) {
        const int32_t first = q * g.part;
        most_in[q] = -1;
        // A part past the range holds nothing to find.
        if (g.lo + (int64_t{first} << g.shift) > in_.range) continue;
        fill(q);
        for (int32_t k = 0; k <= g.part; ++k) {
            const int64_t d = g.lo + (int64_t{first + k} << g.shift);
            consider(d, static_cast<int64_t>(edges[k].value));
            if (k < g.part && g.shift > 0 && d <= in_.range)
                most_in[q] = std::max(most_in[q], cheap_bound(cell_of(first, k)));
            const bool sample = (first + k) % g.nparts == 0 && !(k == g.part && q + 1 < g.nparts);
            if (!level || d > in_.range || !sample) continue;
            // Where the tracks' hulls meet at d; a sample needs them to.
            const int64_t a = std::max(ref_first + d, trk_first), b = std::min(ref_last + d, trk_last);
            if (b <= a) continue;
            const double expected = meet(ref, nref, trk, ntrk, d).expected;
            if (expected <= 0.0) continue;
            const double ratio = static_cast<double>(edges[k].value) / expected;
            const bool wide_meeting = b - a >= shorter / 4;
            if (wide_meeting) samples[strict++] = ratio;
            else samples[sample_room - 1 - loose++] = ratio;
        }
    }
    if (level) {
        double *from = strict > 0 ? samples : samples + sample_room - loose;
        const int32_t n = strict > 0 ? strict : loose;
        chance_ratio_ = -1.0;
        if (n > 0) {
            std::nth_element(from, from + n / 2, from + n);
            chance_ratio_ = from[n / 2];
        }
    }
}

bool OffsetSearch::open_cells() noexcept {
    // The cells of the grid that can beat the best, a part at a time, the part that can hold
    // the most first: those of the part still in the table, or of every part that can hold
    // one, filled again, are the first level, refined before the next part (which the best
    // found meanwhile may rule out).
    const Grid &g = grid_;
    const int64_t *most_in = most_in_.get();
    GrowArray<int32_t> &parts = orders_[kLevels - 1];
    parts.reset();
    if (!parts.reserve_exact(g.nparts)) return false;
    for (int32_t q = 0; q < g.nparts; ++q) parts.push(int32_t{q});
    std::sort(parts.begin(), parts.end(),
              [most_in](int32_t x, int32_t y) { return most_in[x] != most_in[y] ? most_in[x] > most_in[y] : x < y; });
    GrowArray<Open> &open = levels_[0];
    for (const int32_t q : parts) {
        if (most_in[q] < in_.floor || most_in[q] < best_value_) continue;
        if (g.nparts > 1) fill(q);
        open.truncate(0);
        for (int32_t k = 0; g.shift > 0 && k < g.part && g.lo + (int64_t{q * g.part + k} << g.shift) <= in_.range;
             ++k) {
            Open c = cell_of(q * g.part, k);
            if (!bound_open(c)) continue;
            if (!open.reserve_one(64)) return false;
            open.push(Open{c});
        }
        if (!refine(0)) return false;
    }
    return true;
}

bool OffsetSearch::find(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t range,
                        int64_t floor, OffsetBest *best, bool level) noexcept {
    *best = OffsetBest{};
    if (nref == 0 || ntrk == 0) return true;
    if (!running_sums(ref, nref, ref_sums_) || !running_sums(trk, ntrk, trk_sums_)) return false;
    in_ = Input{ref, nref, trk, ntrk, range, floor};
    plan();
    if (!room(grid_.part, grid_.cells)) return false;
    best_value_ = -1;
    best_d_ = 0;
    first_pass(level);
    // The cells still open, each known by its edges, are refined a part and a window at a
    // time, the most promising first, until every offset that could beat the best has been an
    // edge or walked: each level of refining divides the cells' width by 2^kSplitBits (or
    // splits them into single offsets), so there are at most four levels.
    if (!open_cells()) return false;
    // The lists go with the search: their size depends on the tracks, not on the tables.
    for (int i = 0; i < kLevels; ++i) {
        levels_[i].reset();
        orders_[i].reset();
    }
    walked_.reset();
    best->offset = best_d_;
    best->overlap = best_value_ < 0 ? 0 : best_value_;
    if (level) {
        // The chance level: the median ratio of the samples times the expectation at the
        // optimum's offset.
        const Meeting at = meet(ref, nref, trk, ntrk, best->offset);
        best->cap = std::min(at.ref_covered, at.trk_covered);
        best->spans = std::min(at.ref_spans, at.trk_spans);
        best->chance = chance_ratio_ < 0.0 ? 0 : std::llround(chance_ratio_ * at.expected);
    }
    return true;
}

void OffsetSearch::sum_by_ends(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t lo, int shift,
                               int32_t cells, CellSums *under) noexcept {
    // The track's ends in order: 2i is the start of span i (sign +1), 2i + 1 its end (-1). Over
    // its first k ends: the sum of the signs is k & 1, the number of starts (k + 1) / 2, and the
    // sum of sign * time minus the covered time of the first k / 2 spans plus the start of the
    // next one when k is odd.
    const int64_t *tsum = trk_sums_.data();
    const int32_t nt = 2 * ntrk;
    auto end_at = [&](int32_t i) { return (i & 1) == 0 ? trk[i >> 1].lo : trk[i >> 1].hi; };
    auto sign_sum = [](int32_t k) { return int64_t{k & 1}; };
    auto starts = [](int32_t k) { return int64_t{(k + 1) / 2}; };
    auto moment_sum = [&](int32_t k) { return -tsum[k >> 1] + ((k & 1) != 0 ? trk[k >> 1].lo : 0); };
    // The mass (track spans' lengths) over the first k ends: a reference end (+1) brings that
    // of the track's starts, a reference start (-1) takes that of the track's ends.
    auto mass_sum = [&](int64_t sy, int32_t k) { return sy > 0 ? tsum[(k + 1) >> 1] : -tsum[k >> 1]; };
    CellSums *sums = sums_.get();
    int32_t *p = pointers_.get();
    for (int32_t k = 0; k <= cells; ++k) p[k] = 0;
    uint64_t um = 0;
    int64_t uw = 0, mass = 0;
    for (int32_t i = 0; i < 2 * nref; ++i) {
        // A reference end and its sign: its starts count -1, its ends +1. The slope changes by
        // sign(y) * sign(x) at x - y for every track end x.
        const int64_t y = (i & 1) == 0 ? ref[i >> 1].lo : ref[i >> 1].hi;
        const int64_t sy = (i & 1) == 0 ? -1 : 1;
        for (int32_t k = 0; k <= cells; ++k) {
            const int64_t edge = y + lo + (int64_t{k} << shift);
            int32_t q = p[k] < p[k > 0 ? k - 1 : 0] ? p[k - 1] : p[k];
            while (q < nt && end_at(q) < edge) ++q;
            p[k] = q;
        }
        // The ends before the first edge lie under the range.
        const int64_t w0 = sign_sum(p[0]);
        uw += sy * w0;
        um += static_cast<uint64_t>(sy) *
              (static_cast<uint64_t>(moment_sum(p[0])) - static_cast<uint64_t>(y) * static_cast<uint64_t>(w0));
        if (grid_.mass) mass += mass_sum(sy, p[0]);
        for (int32_t k = 0; k < cells; ++k) {
            const int32_t a = p[k], b = p[k + 1];
            if (a == b) continue;
            const int64_t dw = sign_sum(b) - sign_sum(a);
            const uint64_t dm = static_cast<uint64_t>(moment_sum(b) - moment_sum(a));
            CellSums &c = sums[k];
            c.weight += sy * dw;
            c.moment += static_cast<uint64_t>(sy) * (dm - static_cast<uint64_t>(y) * static_cast<uint64_t>(dw));
            const int64_t plus = starts(b) - starts(a);
            c.rises += sy > 0 ? plus : (b - a) - plus;
            c.count += b - a;
            if (grid_.mass) {
                const int64_t m = mass_sum(sy, b) - mass_sum(sy, a);
                c.mass += m;
                c.enter += m > 0 ? m : 0;
            }
        }
    }
    under->weight = uw;
    under->moment = um;
    under->mass = mass;
}

}  // namespace cuemgr
