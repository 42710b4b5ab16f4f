// The dynamic programme behind the piecewise map and the rules its runs must pass (see
// align_segments.h).
#include "engine/align/align_segments.h"

#include "engine/align/align_coarse.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace cuemgr {
namespace {

constexpr int32_t kMaxCandidates = 64;  // one bit each in a span's row of switches

// The pieces of the track whose best offsets are the candidates: its first and last quarter,
// half and three quarters, then windows of an eighth and of a thirtieth of its spans (at least
// 4 and 2 times kSplitMinSpans), each starting half a window after the one before. A cut
// falls well inside or just outside some piece, and a stretch of its own is never so short
// that only a piece too small to find its offset reliably lies inside it. Calls
// piece(first, count) for each, in that order, until it returns false.
template <class Piece>
void for_each_piece(int32_t ntrk, Piece piece) noexcept {
    for (const int32_t quarters : {1, 2, 3}) {
        const int32_t cut = static_cast<int32_t>(int64_t{ntrk} * quarters / 4);
        if (cut < kSplitMinSpans || ntrk - cut < kSplitMinSpans) continue;
        if (!piece(0, cut) || !piece(cut, ntrk - cut)) return;
    }
    for (const int32_t parts : {8, 30}) {
        const int32_t least = parts == 8 ? 4 * kSplitMinSpans : 2 * kSplitMinSpans;
        const int32_t size = std::max(ntrk / parts + 1, least), step = size / 2;
        if (size >= ntrk) continue;
        for (int32_t first = 0; first < ntrk; first += step) {
            const int32_t count = std::min(size, ntrk - first);
            if (!piece(first, count)) return;
            if (first + size >= ntrk) break;
        }
    }
}

int64_t span_overlap(const Span *ref, int32_t nref, const Span &s, int64_t offset) noexcept {
    return overlap_one(ref, nref, s.lo - offset, s.hi - offset);
}

// The runs as a list being pruned: each run's spans are [first, end).
struct Runs {
    const Span *ref;
    int32_t nref;
    const Span *trk;
    int32_t ntrk;
    GrowArray<SpanRun> &list;

    int32_t end(int32_t r) const noexcept { return r + 1 < list.count() ? list[r + 1].first : ntrk; }
    int64_t overlap(int32_t r, int64_t offset) const noexcept {
        int64_t total = 0;
        for (int32_t j = list[r].first; j < end(r); ++j) total += span_overlap(ref, nref, trk[j], offset);
        return total;
    }
    int64_t covered(int32_t r) const noexcept { return covered_length(trk + list[r].first, end(r) - list[r].first); }

    // Whether run r (of at least two) stands as a segment of its own.
    bool earns(int32_t r) const noexcept {
        const SpanRun &run = list[r];
        if (end(r) - run.first < kSplitMinSpans) return false;
        if (r > 0) {
            // Monotone: the run starts on the reference's clock after the last span of the run
            // before it starts there.
            const int64_t gap = trk[run.first].lo - trk[run.first - 1].lo;
            if (run.offset - list[r - 1].offset > gap) return false;
            // A segment begins where the reference has cues.
            const int64_t from = trk[run.first].lo - run.offset;
            if (from <= ref[0].lo || from >= ref[nref - 1].hi) return false;
        }
        const int64_t own = overlap(r, run.offset);
        if (own * 100 < covered(r) * kSplitMinSharePercent) return false;
        int64_t rival = 0;
        if (r > 0) rival = overlap(r, list[r - 1].offset);
        if (r + 1 < list.count()) rival = std::max(rival, overlap(r, list[r + 1].offset));
        return own - rival >= kSplitGainMs;
    }

    // Run r takes the offset of the neighbour that suits it better and joins it.
    void join(int32_t r) noexcept {
        const bool left = r > 0 && (r + 1 >= list.count() ||
                                    overlap(r, list[r - 1].offset) >= overlap(r, list[r + 1].offset));
        if (!left) list[r + 1].first = list[r].first;
        for (int32_t i = r; i + 1 < list.count(); ++i) list[i] = list[i + 1];
        list.truncate(list.count() - 1);
        // Neighbours that now share an offset are one run.
        int32_t kept = 0;
        for (int32_t i = 0; i < list.count(); ++i) {
            if (kept > 0 && list[kept - 1].offset == list[i].offset) continue;
            list[kept++] = list[i];
        }
        list.truncate(kept);
    }
};

}  // namespace

bool choose_segments(OffsetSearch &search, const Span *ref, int32_t nref, const Span *trk, int32_t ntrk,
                     int64_t whole, int64_t range, GrowArray<SpanRun> &runs) noexcept {
    runs.reset();
    if (ntrk == 0) return true;

    // Candidates: the whole track's offset, and each piece's best when it overlaps at least the
    // share a segment needs.
    int64_t cand[kMaxCandidates];
    int32_t k = 0;
    cand[k++] = whole;
    bool ok = true;
    // A piece's best need only be exact when it reaches the share; the candidates so far are
    // where its best most likely lies.
    CoarseBound coarse(int64_t{nref} + ntrk);
    for_each_piece(ntrk, [&](int32_t first, int32_t count) {
        OffsetBest best;
        const int64_t covered = covered_length(trk + first, count);
        const int64_t share = (covered * kSplitMinSharePercent + 99) / 100;
        if (!coarse.find(search, ref, nref, trk + first, count, range, share, cand, k, &best)) {
            ok = false;
            return false;
        }
        bool known = false;
        for (int32_t c = 0; c < k; ++c) known = known || cand[c] == best.offset;
        if (!known && best.overlap * 100 >= covered * kSplitMinSharePercent) cand[k++] = best.offset;
        return k < kMaxCandidates;
    });
    if (!ok) return false;

    // switched[j]: bit c when span j took offset c by leaving the best offset of span j - 1,
    // which was best_prev[j]. A switch that would move the delay up by more than the distance
    // between the starts of spans j - 1 and j is not allowed: the map would run backwards
    // there. (Starts, not the gap between the spans: a cue that runs over the cut, a sign shown
    // through it, fills that gap.)
    std::unique_ptr<uint64_t, FreeDeleter> switched(
        static_cast<uint64_t *>(std::malloc(static_cast<size_t>(ntrk) * sizeof(uint64_t))));
    std::unique_ptr<uint8_t, FreeDeleter> best_prev(static_cast<uint8_t *>(std::malloc(static_cast<size_t>(ntrk))));
    if (!switched || !best_prev) return false;

    int64_t total[kMaxCandidates];
    for (int32_t c = 0; c < k; ++c) total[c] = span_overlap(ref, nref, trk[0], cand[c]);
    for (int32_t j = 1; j < ntrk; ++j) {
        // Ties keep the earlier candidate, so the whole track's offset wins them.
        int32_t m = 0;
        for (int32_t c = 1; c < k; ++c) m = total[c] > total[m] ? c : m;
        best_prev.get()[j] = static_cast<uint8_t>(m);
        const int64_t leave = total[m] - kSplitGainMs, gap = trk[j].lo - trk[j - 1].lo;
        uint64_t row = 0;
        for (int32_t c = 0; c < k; ++c) {
            const bool sw = leave > total[c] && cand[c] - cand[m] <= gap;
            row |= sw ? uint64_t{1} << c : 0;
            total[c] = (sw ? leave : total[c]) + span_overlap(ref, nref, trk[j], cand[c]);
        }
        switched.get()[j] = row;
    }
    int32_t c = 0;
    for (int32_t i = 1; i < k; ++i) c = total[i] > total[c] ? i : c;

    // Walk back, noting where the offset changes (a switch always changes it, since staying
    // on the best offset costs nothing); the runs come out last first.
    auto took_switch = [&](int32_t j, int32_t cur) { return ((switched.get()[j] >> cur) & 1) != 0; };
    int32_t nruns = 1;
    for (int32_t j = ntrk - 1, cur = c; j >= 1; --j) {
        if (took_switch(j, cur)) {
            cur = best_prev.get()[j];
            ++nruns;
        }
    }
    if (!runs.reserve_exact(nruns)) return false;
    int32_t cur = c;
    for (int32_t j = ntrk - 1; j >= 1; --j) {
        if (took_switch(j, cur)) {
            runs.push(SpanRun{j, cand[cur]});
            cur = best_prev.get()[j];
        }
    }
    runs.push(SpanRun{0, cand[cur]});
    std::reverse(runs.begin(), runs.end());

    // Runs that do not earn their split join a neighbour, a few at a time (never two side by
    // side in one sweep, since joining changes the neighbour), until every run earns it.
    Runs pruned{ref, nref, trk, ntrk, runs};
    bool changed = true;
    while (changed && runs.count() > 1) {
        changed = false;
        for (int32_t r = 0; r < runs.count() && runs.count() > 1; ++r) {
            if (pruned.earns(r)) continue;
            pruned.join(r);
            changed = true;
            ++r;  // the neighbour just changed; the next sweep looks at it
        }
    }
    return true;
}

}  // namespace cuemgr
