// The slope changes of the overlap of two coverages, pair of spans by pair, for the offset
// search's summing walks (see align_search.h); included by the files of the search only.
#pragma once
#include <algorithm>

#include "engine/align/align_search.h"

namespace cuemgr {

template <class Emit>
void OffsetSearch::emit_pair(const Span &a, const Span &b, Emit &emit) const noexcept {
    // The overlap of ref span a moved by d with track span b rises with slope 1 from
    // d = b.lo - a.hi, loses 1 of its slope at b.lo - a.lo and at b.hi - a.hi, and is back to 0
    // at b.hi - a.lo; its mass counts between the first change and the last.
    if (!grid_.mass) {
        emit(b.lo - a.hi, 1, NoMass{});
        emit(b.lo - a.lo, -1, NoMass{});
        emit(b.hi - a.hi, -1, NoMass{});
        emit(b.hi - a.lo, 1, NoMass{});
        return;
    }
    const int64_t m = pair_mass(a, b);
    emit(b.lo - a.hi, 1, m);
    emit(b.lo - a.lo, -1, int64_t{0});
    emit(b.hi - a.hi, -1, int64_t{0});
    emit(b.hi - a.lo, 1, -m);
}

template <class Emit>
void OffsetSearch::for_each_change(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk,
                                   int64_t range, Emit emit) const noexcept {
    // Pairs whose whole rise and fall lies outside [-range, range] add nothing there; the
    // first track span that can meet a moves forward with a.
    int32_t first = 0;
    for (int32_t i = 0; i < nref; ++i) {
        const Span a = ref[i];
        while (first < ntrk && trk[first].hi - a.lo < -range) ++first;
        for (int32_t j = first; j < ntrk && trk[j].lo - a.hi < range; ++j) emit_pair(a, trk[j], emit);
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
        for (int32_t j = first; j < last; ++j) emit_pair(a, trk[j], emit);
    }
}

}  // namespace cuemgr
