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

bool OffsetSearch::init() noexcept {
    sums_.reset(static_cast<CellSums *>(std::malloc(sizeof(CellSums) * kCells)));
    edges_.reset(static_cast<EdgeInfo *>(std::malloc(sizeof(EdgeInfo) * (kCells + 1))));
    marked_.reset(static_cast<uint8_t *>(std::malloc(kCells)));
    samples_.reset(static_cast<double *>(std::malloc(sizeof(double) * (kCells + 1))));
    return sums_ && edges_ && marked_ && samples_ && queue_.reserve_exact(kCells);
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
        while (first < ntrk && trk[first].hi - a.lo <= -range) ++first;
        for (int32_t j = first; j < ntrk && trk[j].lo - a.hi < range; ++j) {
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

bool OffsetSearch::chance_level(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t lo,
                                int shift, int32_t cells, int64_t range, OffsetBest *best) noexcept {
    if (!running_sums(ref, nref, ref_sums_) || !running_sums(trk, ntrk, trk_sums_)) return false;
    // At offset d: the stretch of the track's clock where both tracks are, the covered time of
    // each inside it, and the overlap independent tracks would give there on average.
    struct Meeting {
        int64_t ref_covered, trk_covered;
        int32_t ref_spans, trk_spans;
        double expected;
    };
    auto meeting = [&](int64_t d) {
        const int64_t a = std::max(ref[0].lo + d, trk[0].lo), b = std::min(ref[nref - 1].hi + d, trk[ntrk - 1].hi);
        Meeting m{0, 0, 0, 0, 0.0};
        if (b <= a) return m;
        m.ref_covered = covered_within(ref, nref, ref_sums_.data(), a - d, b - d, &m.ref_spans);
        m.trk_covered = covered_within(trk, ntrk, trk_sums_.data(), a, b, &m.trk_spans);
        m.expected = static_cast<double>(m.ref_covered) * static_cast<double>(m.trk_covered) / static_cast<double>(b - a);
        return m;
    };
    // Edges where the tracks meet over less than a quarter of the shorter one's stretch say
    // little about chance and are left out, unless no edge meets more.
    const int64_t shorter = std::min(ref[nref - 1].hi - ref[0].lo, trk[ntrk - 1].hi - trk[0].lo);
    double *samples = samples_.get();
    int32_t n = 0;
    for (const int64_t least : {shorter / 4, int64_t{1}}) {
        n = 0;
        for (int32_t k = 0; k <= cells; ++k) {
            const int64_t d = lo + (int64_t{k} << shift);
            if (d > range) break;
            const int64_t a = std::max(ref[0].lo + d, trk[0].lo), b = std::min(ref[nref - 1].hi + d, trk[ntrk - 1].hi);
            if (b - a < least) continue;
            const Meeting m = meeting(d);
            if (m.expected > 0.0) samples[n++] = static_cast<double>(edges_.get()[k].value) / m.expected;
        }
        if (n > 0) break;
    }
    const Meeting at = meeting(best->offset);
    best->cap = std::min(at.ref_covered, at.trk_covered);
    best->spans = std::min(at.ref_spans, at.trk_spans);
    best->chance = 0;
    if (n > 0) {
        std::nth_element(samples, samples + n / 2, samples + n);
        best->chance = std::llround(samples[n / 2] * at.expected);
    }
    return true;
}

bool OffsetSearch::find(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t range,
                        int64_t floor, OffsetBest *best, bool level) noexcept {
    *best = OffsetBest{};
    if (nref == 0 || ntrk == 0) return true;
    // Cells of 2^shift offsets from -range on, enough of them to reach past +range. A short
    // track (a window of the piecewise search) has few changes per offset, so fewer, wider
    // cells bound it as well and cost less to sum up.
    int32_t cells = 1024;
    while (cells < kCells && cells < int64_t{ntrk} * 32) cells *= 2;
    const int64_t lo = -range;
    int shift = 0;
    while ((int64_t{cells} << shift) < 2 * range + 1) ++shift;
    const int64_t cell_end = lo + (int64_t{cells} << shift);

    CellSums *sums = sums_.get();
    std::memset(sums, 0, sizeof(CellSums) * cells);
    int64_t under_weight = 0;
    uint64_t under_moment = 0;
    for_each_change(ref, nref, trk, ntrk, range, [&](int64_t at, int64_t w) {
        if (at < lo) {
            under_weight += w;
            under_moment += static_cast<uint64_t>(w * at);
        } else if (at < cell_end) {
            CellSums &c = sums[(at - lo) >> shift];
            c.weight += w;
            c.moment += static_cast<uint64_t>(w * at);
            c.rises += w > 0 ? 1 : 0;
        }
    });

    // The overlap at each edge, sum of w * (edge - at) over the changes before it; computed
    // modulo 2^64, which is exact since the true value is a small non-negative length.
    EdgeInfo *edges = edges_.get();
    int64_t slope = under_weight;
    uint64_t moment = under_moment;
    for (int32_t k = 0; k <= cells; ++k) {
        const int64_t edge = lo + (int64_t{k} << shift);
        edges[k].value = static_cast<uint64_t>(edge) * static_cast<uint64_t>(slope) - moment;
        edges[k].slope = slope;
        if (k < cells) {
            slope += sums[k].weight;
            moment += sums[k].moment;
        }
    }
    int64_t best_value = -1, best_d = 0;
    for (int32_t k = 0; k <= cells; ++k) {
        const int64_t edge = lo + (int64_t{k} << shift);
        if (edge > range) break;
        const int64_t v = static_cast<int64_t>(edges[k].value);
        if (better_offset(v, edge, best_value, best_d)) {
            best_value = v;
            best_d = edge;
        }
    }

    // A bound on the overlap inside each cell, from either edge: the slope can grow by at most
    // the number of rises inside the cell.
    const int64_t width = int64_t{1} << shift;
    auto bound = [&](int32_t k) {
        // The overlap lies below the line rising from the left edge at the greatest slope the
        // cell allows, and below the line falling back from the right edge likewise; the bound
        // is where the two meet (or the lower end value when one of them never rises).
        const int64_t fl = static_cast<int64_t>(edges[k].value), fr = static_cast<int64_t>(edges[k + 1].value);
        const int64_t up = edges[k].slope + sums[k].rises, down = sums[k].rises - edges[k + 1].slope;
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
    // The point of a cell (clipped to the range) nearest 0, for deciding ties.
    auto nearest_zero = [&](int32_t k) {
        const int64_t a = lo + (int64_t{k} << shift), b = std::min(a + width, range);
        return std::clamp<int64_t>(0, a, b);
    };
    auto worth = [&](int32_t k) {
        const int64_t u = bound(k);
        if (u < floor) return false;
        return u > best_value || (u == best_value && better_offset(u, nearest_zero(k), best_value, best_d));
    };

    queue_.reset();
    if (!queue_.reserve_exact(kCells)) return false;
    for (int32_t k = 0; k < cells && lo + (int64_t{k} << shift) <= range; ++k)
        if (worth(k)) queue_.push(int32_t{k});
    std::sort(queue_.begin(), queue_.end(), [&](int32_t x, int32_t y) {
        const int64_t bx = bound(x), by = bound(y);
        return bx != by ? bx > by : x < y;
    });

    // Walk the most promising cells in batches, each batch with one pass over the pairs that
    // keeps only the changes inside its cells; stop when no cell left can beat the best.
    uint8_t *marked = marked_.get();
    std::memset(marked, 0, cells);
    constexpr int32_t kBatch = 32;
    int32_t next = 0;
    const int32_t queued = queue_.count();
    while (next < queued) {
        int32_t batch[kBatch];
        int32_t nb = 0;
        while (next < queued && nb < kBatch) {
            const int32_t k = queue_[next++];
            if (worth(k)) batch[nb++] = k;
        }
        if (nb == 0) break;
        for (int32_t i = 0; i < nb; ++i) marked[batch[i]] = 1;
        events_.reset();
        bool ok = true;
        for_each_change(ref, nref, trk, ntrk, range, [&](int64_t at, int64_t w) {
            if (!ok || at < lo || at >= cell_end || !marked[(at - lo) >> shift]) return;
            if (!events_.reserve_one(256)) {
                ok = false;
                return;
            }
            events_.push(Event{at, w});
        });
        for (int32_t i = 0; i < nb; ++i) marked[batch[i]] = 0;
        if (!ok) return false;
        std::sort(events_.begin(), events_.end(), [](const Event &x, const Event &y) { return x.at < y.at; });

        auto consider = [&](int64_t d, int64_t v) {
            if (better_offset(v, d, best_value, best_d)) {
                best_value = v;
                best_d = d;
            }
        };
        for (int32_t i = 0; i < nb; ++i) {
            const int32_t k = batch[i];
            const int64_t start = lo + (int64_t{k} << shift), stop = std::min(start + width, range);
            // The first change at or after the cell's left edge.
            const Event *e = std::lower_bound(events_.begin(), events_.end(), start,
                                              [](const Event &x, int64_t at) { return x.at < at; });
            int64_t pos = start, val = static_cast<int64_t>(edges[k].value), s = edges[k].slope;
            auto move_to = [&](int64_t to) {
                // On a flat piece every point has the same value: 0 is the best tie if it lies there.
                if (s == 0 && pos < 0 && to > 0) consider(0, val);
                val += s * (to - pos);
                pos = to;
                consider(pos, val);
            };
            consider(pos, val);
            for (; e != events_.end() && e->at < start + width && e->at <= stop; ++e) {
                move_to(e->at);
                s += e->weight;
            }
            move_to(stop);
        }
    }
    best->offset = best_d;
    best->overlap = best_value < 0 ? 0 : best_value;
    if (level) return chance_level(ref, nref, trk, ntrk, lo, shift, cells, range, best);
    return true;
}

}  // namespace cuemgr
