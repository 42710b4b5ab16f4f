// Coverage spans, the exact quotient and the exact offset search (see align_search.h).
#include "engine/align/align_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    if (!out.reserve_exact(usable)) return false;
    for (int32_t i = 0; i < n; ++i) {
        if (cues[i].end_ms > cues[i].start_ms) out.push(Span{cues[i].start_ms, cues[i].end_ms});
    }
    std::sort(out.begin(), out.end(), [](const Span &x, const Span &y) { return x.lo < y.lo; });
    // Merge overlapping and touching spans in place.
    Span *s = out.data();
    int32_t kept = 0;
    for (int32_t i = 1; i < usable; ++i) {
        if (s[i].lo <= s[kept].hi) {
            if (s[i].hi > s[kept].hi) s[kept].hi = s[i].hi;
        } else {
            s[++kept] = s[i];
        }
    }
    GrowArray<Span> merged;
    if (!merged.reserve_exact(kept + 1)) {
        out.reset();
        return false;
    }
    for (int32_t i = 0; i <= kept; ++i) merged.push(Span{s[i]});
    out = std::move(merged);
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

bool OffsetSearch::room(int32_t part, int32_t cells) noexcept {
    if (part <= part_room_ && cells <= grid_room_) return true;
    part = std::max(part, part_room_);
    cells = std::max(cells, grid_room_);
    part_room_ = grid_room_ = 0;
    // The sums also hold the sub-cells of a refining walk, never more than the part's cells.
    sums_.reset(static_cast<CellSums *>(std::malloc(sizeof(CellSums) * part)));
    edges_.reset(static_cast<EdgeInfo *>(std::malloc(sizeof(EdgeInfo) * (part + 1))));
    samples_.reset(static_cast<double *>(std::malloc(sizeof(double) * (part + 1))));
    pointers_.reset(static_cast<int32_t *>(std::malloc(sizeof(int32_t) * (part + 1))));
    marked_.reset(static_cast<uint64_t *>(std::malloc(sizeof(uint64_t) * (cells / 64 + 1))));
    most_in_.reset(static_cast<int64_t *>(std::malloc(sizeof(int64_t) * (cells / kMinCells + 1))));
    if (!sums_ || !edges_ || !samples_ || !pointers_ || !marked_ || !most_in_) return false;
    part_room_ = part;
    grid_room_ = cells;
    return true;
}

template <class Emit>
void OffsetSearch::for_each_change(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk,
                                   int64_t range, Emit emit) const noexcept {
    // The overlap of ref span a moved by d with track span b rises with slope 1 from
    // d = b.lo - a.hi, loses 1 of its slope at b.lo - a.lo and at b.hi - a.hi, and is back to 0
    // at b.hi - a.lo. Pairs whose whole rise and fall lies outside [-range, range] add nothing
    // there; the first track span that can meet a moves forward with a.
    int32_t first = 0;
    for (int32_t i = 0; i < nref; ++i) {
        const Span a = ref[i];
        while (first < ntrk && trk[first].hi - a.lo < -range) ++first;
        for (int32_t j = first; j < ntrk && trk[j].lo - a.hi < range; ++j) {
            const Span b = trk[j];
            emit(b.lo - a.hi, 1);
            emit(b.lo - a.lo, -1);
            emit(b.hi - a.hi, -1);
            emit(b.hi - a.lo, 1);
        }
    }
}

template <class Emit>
void OffsetSearch::pairs_within(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t from,
                                int64_t to, Emit emit) const noexcept {
    // A pair whose last change (where its overlap is back to 0) lies before `from` changes
    // nothing from there on, and one whose first change (where its overlap begins) lies at or
    // after `to` nothing before it. A pair whose last change lies exactly at `from` is kept: its
    // earlier changes set the slope at `from`, which that last change undoes inside the part,
    // and a walk of a cell there sees that change. So only the reference spans with a change
    // in [from, to) are walked, and the track spans between the two kinds move forward with
    // the reference span.
    const int64_t low = trk[0].lo - to, high = trk[ntrk - 1].hi - from;
    const int32_t i0 = static_cast<int32_t>(
        std::partition_point(ref, ref + nref, [low](const Span &a) { return a.hi <= low; }) - ref);
    const int32_t i1 = static_cast<int32_t>(
        std::partition_point(ref, ref + nref, [high](const Span &a) { return a.lo <= high; }) - ref);
    int32_t first = 0, last = 0;
    for (int32_t i = i0; i < i1; ++i) {
        const Span a = ref[i];
        while (first < ntrk && trk[first].hi - a.lo < from) ++first;
        if (last < first) last = first;
        while (last < ntrk && trk[last].lo - a.hi < to) ++last;
        for (int32_t j = first; j < last; ++j) {
            const Span b = trk[j];
            emit(b.lo - a.hi, 1);
            emit(b.lo - a.lo, -1);
            emit(b.hi - a.hi, -1);
            emit(b.hi - a.lo, 1);
        }
    }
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

bool OffsetSearch::find(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t range,
                        int64_t floor, OffsetBest *best, bool level) noexcept {
    *best = OffsetBest{};
    if (nref == 0 || ntrk == 0) return true;
    if (!running_sums(ref, nref, ref_sums_) || !running_sums(trk, ntrk, trk_sums_)) return false;
    // The pairs of spans that can meet within the range: one walk with two pointers.
    int64_t pairs = 0;
    for (int32_t i = 0, first = 0, last = 0; i < nref; ++i) {
        while (first < ntrk && trk[first].hi - ref[i].lo < -range) ++first;
        if (last < first) last = first;
        while (last < ntrk && trk[last].lo - ref[i].hi < range) ++last;
        pairs += last - first;
    }
    // Cells of 2^shift offsets from -range on, enough of them to reach past +range. A short
    // track (a piece of the piecewise search) has few changes per offset, so fewer, wider
    // cells bound it as well and cost less to sum up. The changes are summed into the cells
    // pair by pair, or, when the pairs are many (dense tracks, a wide range), from the sorted
    // ends of both tracks, which costs a fixed number of steps per end and per cell edge.
    const int64_t grid_cost = 2 * (int64_t{nref} + ntrk) * 1025;
    const bool by_ends = 4 * pairs > grid_cost;
    int32_t cells = 1024;
    while (!by_ends && cells < kCells && cells < int64_t{ntrk} * 32) cells *= 2;
    // The table holds `part` cells at a time: one for every kSpansPerCell spans of both lists,
    // a power of two from kMinCells on. A grid of more cells is summed part by part, twice:
    // first for the values at every edge, which give a best to beat and the most any cell of
    // each part can hold, then again only for the parts with a cell that can beat the best.
    // Tables already made for a larger search (the whole track, before its pieces) serve.
    int32_t part = kMinCells;
    while (part < cells && (int64_t{part} * 2 * kSpansPerCell <= int64_t{nref} + ntrk || part < part_room_)) part *= 2;
    const int32_t nparts = cells / part;
    if (!room(part, cells)) return false;
    const int64_t lo = -range;
    int shift = 0;
    while ((int64_t{cells} << shift) < 2 * range + 1) ++shift;
    const int64_t cell_end = lo + (int64_t{cells} << shift);
    const int64_t changes = 4 * pairs;

    CellSums *sums = sums_.get();
    EdgeInfo *edges = edges_.get();
    // Sums the changes into the cells of part q, then sets the value and slope at each of their
    // edges: the overlap at an edge is the sum of w * (edge - at) over the changes before it,
    // computed modulo 2^64, which is exact since the true value is a small non-negative length.
    // The changes come from the pairs that can meet within the range when one part holds the
    // grid, from the pairs that can change the overlap inside the part when there are several,
    // or from every pair of ends when they are summed from the sorted ends.
    auto fill = [&](int32_t q) {
        std::memset(sums, 0, sizeof(CellSums) * static_cast<size_t>(part));
        const int64_t from = lo + ((int64_t{q} * part) << shift), to = from + (int64_t{part} << shift);
        int64_t under_weight = 0;
        uint64_t under_moment = 0;
        auto add = [&](int64_t at, int64_t w) {
            if (at < from) {
                under_weight += w;
                under_moment += static_cast<uint64_t>(w * at);
            } else if (at < to) {
                CellSums &c = sums[(at - from) >> shift];
                c.weight += w;
                c.moment += static_cast<uint64_t>(w * at);
                c.rises += w > 0 ? 1 : 0;
                ++c.count;
            }
        };
        if (by_ends) {
            sum_by_ends(ref, nref, trk, ntrk, from, shift, part, &under_weight, &under_moment);
        } else if (nparts == 1) {
            for_each_change(ref, nref, trk, ntrk, range, add);
        } else {
            pairs_within(ref, nref, trk, ntrk, from, to, add);
        }
        int64_t slope = under_weight;
        uint64_t moment = under_moment;
        for (int32_t k = 0; k <= part; ++k) {
            const int64_t edge = from + (int64_t{k} << shift);
            edges[k].value = static_cast<uint64_t>(edge) * static_cast<uint64_t>(slope) - moment;
            edges[k].slope = slope;
            if (k < part) {
                slope += sums[k].weight;
                moment += sums[k].moment;
            }
        }
    };
    int64_t best_value = -1, best_d = 0;
    auto consider = [&](int64_t d, int64_t v) {
        if (d <= range && better_offset(v, d, best_value, best_d)) {
            best_value = v;
            best_d = d;
        }
    };

    // The cells still open, each known by its edges; the worth ones are refined, all at once,
    // into sub-cells summed in one walk over the changes, until every offset that could beat
    // the best has been an edge. The walks are few whatever the number of cues: each one
    // divides the width of the cells it refines by up to 64, and the cells refined together
    // are as many as the sub-cells allow.
    // An upper bound on the overlap inside a cell: the slope can grow by at most the number of
    // rises inside it, so the overlap lies below the line rising from the left edge at the
    // greatest slope the cell allows and below the line falling back from the right edge
    // likewise; the bound is where the two meet (or the lower end value when one never rises).
    auto bound = [](const Open &c) {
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
    };
    // A second bound: at an offset d the overlap is at most the covered time of either track
    // inside the other's hull moved by d.
    const int64_t ref_first = ref[0].lo, ref_last = ref[nref - 1].hi;
    const int64_t trk_first = trk[0].lo, trk_last = trk[ntrk - 1].hi;
    auto hull_bound = [&](const Open &c) {
        const int64_t a = c.start, b = c.start + (int64_t{1} << c.shift);
        const int64_t in_ref = covered_within(ref, nref, ref_sums_.data(), trk_first - b, trk_last - a);
        const int64_t in_trk = covered_within(trk, ntrk, trk_sums_.data(), ref_first + a, ref_last + b);
        return std::min(in_ref, in_trk);
    };
    auto worth = [&](Open &c) {
        // The point of the cell (clipped to the range) nearest 0, for deciding ties.
        const int64_t a = c.start, b = std::min(a + (int64_t{1} << c.shift), range);
        const int64_t near0 = std::clamp<int64_t>(0, a, b);
        auto can_beat = [&](int64_t u) {
            return u >= floor && (u > best_value || (u == best_value && better_offset(u, near0, best_value, best_d)));
        };
        // The hull's bound costs two binary searches: only asked when the first leaves hope.
        c.bound = bound(c);
        if (!can_beat(c.bound)) return false;
        c.bound = std::min(c.bound, hull_bound(c));
        return can_beat(c.bound);
    };
    // Cell k of the part just filled, whose grid index is first + k (cells of one offset have
    // nothing inside: every offset is an edge, and they are never open).
    auto cell_of = [&](int32_t first, int32_t k) {
        return Open{lo + (int64_t{first + k} << shift), shift, edges[k].value, edges[k].slope, edges[k + 1].value,
                    edges[k + 1].slope, sums[k].rises, sums[k].count, 0};
    };

    // The first pass: every edge is a candidate, and with `level` every edge a multiple of
    // `nparts` apart (all of them when one part holds the grid) a sample of the chance level.
    // The samples where the tracks meet over a quarter of the shorter one's stretch fill the
    // room from the front, the others from the back; most_in[q] is the greatest bound of the
    // cells of part q.
    const int64_t shorter = std::min(ref_last - ref_first, trk_last - trk_first);
    double *samples = samples_.get();
    const int32_t sample_room = part + 1;
    int32_t strict = 0, loose = 0;
    int64_t *most_in = most_in_.get();
    for (int32_t q = 0; q < nparts; ++q) {
        const int32_t first = q * part;
        most_in[q] = -1;
        // A part past the range holds nothing to find.
        if (lo + (int64_t{first} << shift) > range) continue;
        fill(q);
        for (int32_t k = 0; k <= part; ++k) {
            const int64_t d = lo + (int64_t{first + k} << shift);
            consider(d, static_cast<int64_t>(edges[k].value));
            if (k < part && shift > 0 && d <= range) most_in[q] = std::max(most_in[q], bound(cell_of(first, k)));
            if (!level || d > range || (k == part && q + 1 < nparts) || (first + k) % nparts != 0) continue;
            const int64_t a = std::max(ref_first + d, trk_first), b = std::min(ref_last + d, trk_last);
            if (b - a < 1 && b - a < shorter / 4) continue;
            const double expected = meet(ref, nref, trk, ntrk, d).expected;
            if (expected <= 0.0) continue;
            const double ratio = static_cast<double>(edges[k].value) / expected;
            if (b - a >= shorter / 4) samples[strict++] = ratio;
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

    // The worth cells of the grid are the first open ones: those of the part still in the
    // table, or of every part that can hold one, filled again.
    open_.reset();
    for (int32_t q = 0; q < nparts; ++q) {
        if (most_in[q] < floor || most_in[q] < best_value) continue;
        if (nparts > 1) fill(q);
        for (int32_t k = 0; shift > 0 && k < part && lo + (int64_t{q * part + k} << shift) <= range; ++k) {
            Open c = cell_of(q * part, k);
            if (!worth(c)) continue;
            if (!open_.reserve_one(64)) return false;
            open_.push(Open{c});
        }
    }
    uint64_t *marked = marked_.get();
    const int32_t words = cells / 64 + 1;
    // Room for the changes of the cells walked change by change: as many as the part's cells.
    const int64_t walk_room = std::min<int64_t>(kWalkRoom, part);
    while (true) {
        // Keep the worth cells, the most promising first.
        int32_t kept = 0;
        for (int32_t i = 0; i < open_.count(); ++i)
            if (worth(open_[i])) open_[kept++] = open_[i];
        open_.truncate(kept);
        if (kept == 0) break;
        std::sort(open_.begin(), open_.end(), [](const Open &x, const Open &y) {
            return x.bound != y.bound ? x.bound > y.bound : x.start < y.start;
        });
        // The most promising cells are split into 64 sub-cells each, as many as the room allows:
        // deep first, so that the best is found early and prunes the rest.
        const int split = 6;
        const int32_t take = std::min<int32_t>(kept, std::min(kSubCells, part) >> split);
        // The cells taken, by start, each with its first sub-cell's slot; a cell with few
        // changes is walked change by change instead (first_sub -1), as many as the room for
        // changes allows.
        taken_.reset();
        if (!taken_.reserve_exact(take)) return false;
        int64_t to_walk = 0;
        for (int32_t i = 0; i < take; ++i) {
            Open &c = taken_.push(Open{open_[i]});
            const bool walk = c.count <= std::min(kWalkChanges, walk_room) && to_walk + c.count <= walk_room;
            if (walk) to_walk += c.count;
            c.first_sub = walk ? -1 : 0;
        }
        std::sort(taken_.begin(), taken_.end(), [](const Open &x, const Open &y) { return x.start < y.start; });
        int32_t slots = 0;
        for (Open &c : taken_) {
            if (c.first_sub < 0) continue;
            const int parts = std::min(split, c.shift);
            c.first_sub = slots;
            slots += 1 << parts;
        }
        walked_.reset();
        bool room_ok = walked_.reserve_exact(static_cast<int32_t>(to_walk) + 16);
        std::memset(sums, 0, sizeof(CellSums) * static_cast<size_t>(slots));
        std::memset(marked, 0, sizeof(uint64_t) * static_cast<size_t>(words));
        for (const Open &c : taken_) {
            const int64_t k = (c.start - lo) >> shift;
            marked[k >> 6] |= uint64_t{1} << (k & 63);
        }
        auto add = [&](int64_t at, int64_t w) {
            if (at < lo || at >= cell_end) return;
            const int64_t k = (at - lo) >> shift;
            if (((marked[k >> 6] >> (k & 63)) & 1) == 0) return;
            // The taken cell holding `at`, if any: the last one starting at or before it.
            const Open *c = std::upper_bound(taken_.begin(), taken_.end(), at,
                                             [](int64_t t, const Open &x) { return t < x.start; });
            if (c == taken_.begin()) return;
            --c;
            if (at >= c->start + (int64_t{1} << c->shift)) return;
            if (c->first_sub < 0) {
                if (!walked_.reserve_one(256)) {
                    room_ok = false;
                    return;
                }
                walked_.push(Change{at, w});
                return;
            }
            const int sub_shift = c->shift - std::min(split, c->shift);
            CellSums &cs = sums[c->first_sub + static_cast<int32_t>((at - c->start) >> sub_shift)];
            cs.weight += w;
            cs.moment += static_cast<uint64_t>(w * at);
            cs.rises += w > 0 ? 1 : 0;
            ++cs.count;
        };
        // Few cells: only the changes inside them, found per reference end from the sorted ends
        // of the track; many: one walk over every pair of spans.
        if (int64_t{take} * 2 * (nref + ntrk) < changes) {
            for (const Open &c : taken_)
                changes_within(ref, nref, trk, ntrk, c.start, c.start + (int64_t{1} << c.shift), add);
        } else {
            for_each_change(ref, nref, trk, ntrk, range, add);
        }
        if (!room_ok) return false;
        // The walked cells: the overlap is linear between changes, so its best lies at a change
        // or an end; on a flat piece every point has the same value, and 0 is the best tie if
        // it lies there.
        std::sort(walked_.begin(), walked_.end(), [](const Change &x, const Change &y) { return x.at < y.at; });
        for (const Open &c : taken_) {
            if (c.first_sub >= 0) continue;
            const int64_t start = c.start, width = int64_t{1} << c.shift, stop = std::min(start + width, range);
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
        // The sub-cells: their edges are exact values; those wider than one offset stay open.
        // Only the cells that can still beat the best are kept: the list stays short.
        // They follow the cells not taken, in the same list (the taken ones are in taken_).
        for (int32_t i = take; i < kept; ++i) open_[i - take] = open_[i];
        open_.truncate(kept - take);
        // Two rounds over the sub-cells: the first considers their edges and counts those worth
        // keeping, so that the list grows by no more than it needs; the second keeps them (no
        // more than counted, since the best can only have risen).
        int32_t worth_subs = 0;
        for (const bool keep : {false, true}) {
            if (keep && !open_.reserve_exact(open_.count() + worth_subs)) return false;
            for (const Open &c : taken_) {
                if (c.first_sub < 0) continue;
                const int parts = std::min(split, c.shift), sub_shift = c.shift - parts;
                int64_t sl = c.slope_l;
                uint64_t value = c.value_l;
                for (int32_t k = 0; k < (1 << parts); ++k) {
                    const int64_t start = c.start + (int64_t{k} << sub_shift);
                    const CellSums &cs = sums[c.first_sub + k];
                    // The value at the sub-cell's right edge: the left edge's value carried over
                    // the sub-cell at the slope so far, plus the changes inside it.
                    const int64_t end = start + (int64_t{1} << sub_shift);
                    const uint64_t right = value + static_cast<uint64_t>(sl) * static_cast<uint64_t>(end - start) +
                                           static_cast<uint64_t>(cs.weight) * static_cast<uint64_t>(end) - cs.moment;
                    const int64_t right_slope = sl + cs.weight;
                    if (!keep) consider(end, static_cast<int64_t>(right));
                    Open sub{start, sub_shift, value, sl, right, right_slope, cs.rises, cs.count, 0, 0};
                    if (sub_shift > 0 && start <= range && worth(sub)) {
                        if (keep) open_.push(Open{sub});
                        else ++worth_subs;
                    }
                    value = right;
                    sl = right_slope;
                }
            }
        }
    }
    // The lists go with the search: their size depends on the tracks, not on the tables.
    open_.reset();
    taken_.reset();
    walked_.reset();
    best->offset = best_d;
    best->overlap = best_value < 0 ? 0 : best_value;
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
                               int32_t cells, int64_t *under_weight, uint64_t *under_moment) noexcept {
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
    CellSums *sums = sums_.get();
    int32_t *p = pointers_.get();
    for (int32_t k = 0; k <= cells; ++k) p[k] = 0;
    uint64_t um = 0;
    int64_t uw = 0;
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
        }
    }
    *under_weight = uw;
    *under_moment = um;
}

template <class Emit>
void OffsetSearch::changes_within(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t from,
                                  int64_t to, Emit emit) const noexcept {
    // The ends of a list of spans in order, with their signs: the overlap's slope changes by
    // sign(track end) * sign(reference end) at track end - reference end, the track's starts
    // counting +1 and its ends -1, the reference's starts -1 and its ends +1.
    auto track_end = [&](int32_t i) { return (i & 1) == 0 ? trk[i >> 1].lo : trk[i >> 1].hi; };
    const int32_t nt = 2 * ntrk;
    int32_t p = 0, q = 0;
    for (int32_t i = 0; i < 2 * nref; ++i) {
        const int64_t y = (i & 1) == 0 ? ref[i >> 1].lo : ref[i >> 1].hi;
        const int64_t sy = (i & 1) == 0 ? -1 : 1;
        while (p < nt && track_end(p) < y + from) ++p;
        if (q < p) q = p;
        while (q < nt && track_end(q) < y + to) ++q;
        for (int32_t k = p; k < q; ++k) emit(track_end(k) - y, (k & 1) == 0 ? sy : -sy);
    }
}

}  // namespace cuemgr
