// The coarse bound on the overlap of two coverages (see align_coarse.h).
#include "engine/align/align_coarse.h"

#include <algorithm>

namespace cuemgr {
namespace {

// The spans rounded outwards to cells of `cell`, in cell units, merged where they meet.
bool round_out(const Span *s, int32_t n, int64_t cell, GrowArray<Span> &out) noexcept {
    out.truncate(0);
    if (!out.reserve_exact(n)) return false;
    for (int32_t i = 0; i < n; ++i) {
        const int64_t lo = floor_div(s[i].lo, cell), hi = floor_div(s[i].hi + cell - 1, cell);
        if (out.count() > 0 && lo <= out[out.count() - 1].hi) {
            Span &last = out[out.count() - 1];
            last.hi = std::max(last.hi, hi);
        } else {
            out.push(Span{lo, hi});
        }
    }
    return true;
}

}  // namespace

bool CoarseBound::table(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t from,
                        int64_t to) noexcept {
    // The cells of offsets from kmin * cell to kmax * cell cover [from, to].
    int64_t cell = 256, kmin = 0, kmax = 0;
    while (true) {
        kmin = floor_div(from, cell);
        kmax = floor_div(to + cell - 1, cell);
        if (kmax - kmin + 1 <= most_) break;
        cell *= 2;
    }
    cell_ = cell;
    kmin_ = kmin;
    if (!round_out(ref, nref, cell, ref_runs_) || !round_out(trk, ntrk, cell, trk_runs_)) return false;
    const int32_t lags = static_cast<int32_t>(kmax - kmin + 1);
    values_.truncate(0);
    if (!values_.reserve_exact(lags)) return false;
    for (int32_t k = 0; k < lags; ++k) values_.push(int64_t{0});
    // The overlap of run x moved by k with run y (in cells) rises by 1 per cell from
    // y.lo - x.hi, loses 1 of its slope at y.lo - x.lo and at y.hi - x.hi, and is 0 again from
    // y.hi - x.lo. The changes are summed per lag, those below kmin into the value and slope
    // at kmin; the values then follow by two running sums.
    const Span *a = ref_runs_.data(), *b = trk_runs_.data();
    const int32_t na = ref_runs_.count(), nb = trk_runs_.count();
    int64_t *steps = values_.data();
    int64_t value = 0, slope = 0;
    auto add = [&](int64_t at, int64_t w) {
        if (at < kmin) {
            value += w * (kmin - at);
            slope += w;
        } else if (at <= kmax) {
            steps[at - kmin] += w;
        }
    };
    int32_t first = 0;
    for (int32_t i = 0; i < na; ++i) {
        const Span x = a[i];
        while (first < nb && b[first].hi - x.lo <= kmin) ++first;
        for (int32_t j = first; j < nb && b[j].lo - x.hi < kmax; ++j) {
            const Span y = b[j];
            if (y.lo - x.hi >= kmin && y.hi - x.lo <= kmax) {
                // The usual pair, wholly inside the table.
                int64_t *at = steps - kmin;
                at[y.lo - x.hi] += 1;
                at[y.lo - x.lo] -= 1;
                at[y.hi - x.hi] -= 1;
                at[y.hi - x.lo] += 1;
                continue;
            }
            add(y.lo - x.hi, 1);
            add(y.lo - x.lo, -1);
            add(y.hi - x.hi, -1);
            add(y.hi - x.lo, 1);
        }
    }
    for (int32_t k = 0; k < lags; ++k) {
        const int64_t here = value;
        slope += steps[k];
        value += slope;
        steps[k] = here;
    }
    return true;
}

bool CoarseBound::peak(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t range,
                       int64_t *out) noexcept {
    *out = 0;
    if (!table(ref, nref, trk, ntrk, -range, range)) return false;
    int64_t best = 0;
    for (int32_t k = 0; k < values_.count(); ++k) best = std::max(best, values_[k]);
    *out = best * cell_;
    return true;
}

bool CoarseBound::walk(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t from, int64_t to,
                       int64_t *value, int64_t *d) noexcept {
    auto consider = [&](int64_t at, int64_t v) {
        if (better_offset(v, at, *value, *d)) {
            *value = v;
            *d = at;
        }
    };
    int64_t val = overlap_at(ref, nref, trk, ntrk, from);
    consider(from, val);
    if (from >= to) return true;
    // Between whole offsets the overlap is linear: its slope after `from` is one step's rise.
    int64_t sl = overlap_at(ref, nref, trk, ntrk, from + 1) - val;
    // The changes in (from, to]: at x - y for a track end x and a reference end y, of weight
    // sign(x) * sign(y), the track's starts counting +1 and its ends -1, the reference's
    // starts -1 and its ends +1.
    changes_.truncate(0);
    auto ref_end = [&](int32_t i) { return (i & 1) == 0 ? ref[i >> 1].lo : ref[i >> 1].hi; };
    const int32_t nr = 2 * nref;
    int32_t p = 0, q = 0;
    for (int32_t e = 0; e < 2 * ntrk; ++e) {
        const int64_t x = (e & 1) == 0 ? trk[e >> 1].lo : trk[e >> 1].hi;
        const int64_t sx = (e & 1) == 0 ? 1 : -1;
        // Reference ends y with from < x - y <= to: x - to <= y < x - from.
        while (p < nr && ref_end(p) < x - to) ++p;
        if (q < p) q = p;
        while (q < nr && ref_end(q) < x - from) ++q;
        for (int32_t i = p; i < q; ++i) {
            if (changes_.count() >= most_) {
                // More than the memory allowed for a walk: the caller searches in full.
                full_ = true;
                return true;
            }
            if (!changes_.reserve_one(256)) return false;
            changes_.push(Change{x - ref_end(i), (i & 1) == 0 ? -sx : sx});
        }
    }
    std::sort(changes_.begin(), changes_.end(), [](const Change &x, const Change &y) { return x.at < y.at; });
    int64_t pos = from;
    auto move_to = [&](int64_t at) {
        if (sl == 0 && pos < 0 && at > 0) consider(0, val);
        val += sl * (at - pos);
        pos = at;
        consider(pos, val);
    };
    for (const Change &c : changes_) {
        if (c.at > pos) move_to(c.at);
        sl += c.weight;
    }
    move_to(to);
    return true;
}

void CoarseBound::release() noexcept {
    ref_runs_.reset();
    trk_runs_.reset();
    values_.reset();
    changes_.reset();
}

bool CoarseBound::full(OffsetSearch &search, const Span *ref, int32_t nref, const Span *trk, int32_t ntrk,
                       int64_t range, int64_t floor, int64_t centre, OffsetBest *best) noexcept {
    release();
    if (centre == 0) return search.find(ref, nref, trk, ntrk, range, floor, best);
    moved_.reset();
    if (!moved_.reserve_exact(ntrk)) return false;
    for (int32_t j = 0; j < ntrk; ++j) moved_.push(Span{trk[j].lo - centre, trk[j].hi - centre});
    const bool ok = search.find(ref, nref, moved_.data(), ntrk, range, floor, best);
    moved_.reset();
    best->offset += centre;
    return ok;
}

bool CoarseBound::find(OffsetSearch &search, const Span *ref, int32_t nref, const Span *trk, int32_t ntrk,
                       int64_t range, int64_t floor, const int64_t *hints, int32_t nhints, OffsetBest *best,
                       int64_t centre) noexcept {
    *best = OffsetBest{};
    full_ = false;
    if (nref == 0 || ntrk == 0) return true;
    // Only the reference spans that can meet the track within the range matter.
    const int64_t first = centre - range, last = centre + range;
    const int64_t lo = trk[0].lo - last, hi = trk[ntrk - 1].hi - first;
    const Span *r0 = std::upper_bound(ref, ref + nref, lo, [](int64_t t, const Span &x) { return t < x.hi; });
    const Span *r1 = std::lower_bound(r0, ref + nref, hi, [](const Span &x, int64_t t) { return x.lo < t; });
    const int32_t nr = static_cast<int32_t>(r1 - r0);
    if (nr == 0) return true;
    int64_t value = -1, d = 0;
    for (int32_t i = 0; i < nhints; ++i) {
        if (hints[i] < first || hints[i] > last) continue;
        const int64_t v = overlap_at(r0, nr, trk, ntrk, hints[i]);
        if (better_offset(v, hints[i], value, d)) {
            value = v;
            d = hints[i];
        }
    }
    if (!table(r0, nr, trk, ntrk, first, last)) return false;
    // The cells of offsets [k, k + 1] * cell whose bound reaches what the optimum must have.
    const int64_t need = std::max(floor, value);
    const int64_t *c = values_.data();
    const int32_t cells = values_.count() - 1;
    constexpr int32_t kMostCells = 64;
    int32_t open = 0;
    for (int32_t k = 0; k < cells; ++k) open += std::max(c[k], c[k + 1]) * cell_ >= need ? 1 : 0;
    if (open > kMostCells) return full(search, ref, nref, trk, ntrk, range, floor, centre, best);
    // Each run of open cells is walked a few cells at a time.
    constexpr int32_t kWalkCells = 8;
    for (int32_t k = 0; k < cells;) {
        if (std::max(c[k], c[k + 1]) * cell_ < need) {
            ++k;
            continue;
        }
        int32_t end = k + 1;
        while (end < cells && end - k < kWalkCells && std::max(c[end], c[end + 1]) * cell_ >= need) ++end;
        const int64_t from = std::max(first, (kmin_ + k) * cell_), to = std::min(last, (kmin_ + end) * cell_);
        if (from <= to && !walk(r0, nr, trk, ntrk, from, to, &value, &d)) return false;
        if (full_) return full(search, ref, nref, trk, ntrk, range, floor, centre, best);
        k = end;
    }
    best->offset = value < 0 ? 0 : d;
    best->overlap = value < 0 ? 0 : value;
    return true;
}

}  // namespace cuemgr
