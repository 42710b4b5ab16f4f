// The arithmetic of aligning one track to another: cue coverage as sorted spans, the exact
// rational rates and their rounding, the correctly rounded quotient of two integers, and the
// exact search for the offset that maximises the overlap of two coverages.
//
// Everything is done in 64-bit integers, so that every platform finds the same offsets; the
// only doubles are quotients formed by exact_ratio, which rounds correctly without using the
// floating-point unit for the division.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "engine/tracks/memory.h"

namespace cuemgr {

struct Cue;

// A half-open stretch [lo, hi) of time covered by at least one cue; lo < hi.
struct Span {
    int64_t lo;
    int64_t hi;
};

// A rate as an exact ratio: a time t on the reference's clock corresponds to t * num / den on
// the aligned track's clock.
struct Ratio {
    int32_t num;
    int32_t den;
};

// The candidate rates: 1 first, then the common framerate conversions.
inline constexpr Ratio kRates[] = {
    {1, 1},         {25000, 23976}, {23976, 25000}, {24000, 23976}, {23976, 24000},
    {25, 24},       {24, 25},       {30000, 29970}, {29970, 30000},
};
inline constexpr int32_t kRateCount = static_cast<int32_t>(sizeof kRates / sizeof kRates[0]);

// floor(a / b) for b > 0.
inline int64_t floor_div(int64_t a, int64_t b) noexcept {
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// t * num / den rounded to the nearest integer, halves upwards. |t| < 2^40, 0 < num, den < 2^20.
inline int64_t mul_ratio(int64_t t, int64_t num, int64_t den) noexcept {
    return floor_div(2 * t * num + den, 2 * den);
}

// a / b as the nearest double (ties to even), computed in integers. 0 <= a < 2^62, 0 < b < 2^62.
double exact_ratio(uint64_t a, uint64_t b) noexcept;

// The coverage of the cues with a positive duration (end > start): their union as sorted,
// disjoint spans. Returns false, with `out` emptied, when memory runs out.
bool cue_coverage(const Cue *cues, int32_t n, GrowArray<Span> &out) noexcept;

// Sorts spans by their start and merges the overlapping and touching ones in place, keeping
// the block.
void merge_spans(GrowArray<Span> &spans) noexcept;

// The total length of a list of disjoint spans.
int64_t covered_length(const Span *spans, int32_t n) noexcept;

// |(ref + d) ∩ trk|: the overlap of the reference spans moved by d with the track spans, by one
// merge walk. Both lists sorted and disjoint (touching spans allowed).
int64_t overlap_at(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t d) noexcept;

// The overlap of one span [lo, hi) with a sorted list of disjoint spans; a binary search and a
// walk over the spans it meets.
int64_t overlap_one(const Span *spans, int32_t n, int64_t lo, int64_t hi) noexcept;

// The best offset found by a search: the greatest overlap, among equals the offset nearest 0,
// and between d and -d the negative one.
// When asked for, `chance`, `cap` and `spans` describe what the optimum is measured against:
// the overlap chance would give at the optimum's offset, the most overlap possible there, and
// the number of spans of the track (or of the reference, if fewer) where the two meet (see
// OffsetSearch::find).
struct OffsetBest {
    int64_t offset = 0;
    int64_t overlap = 0;
    int64_t chance = 0;
    int64_t cap = 0;
    int32_t spans = 0;
};

// Whether (value, d) is a better result than (best_value, best_d) under that order.
inline bool better_offset(int64_t value, int64_t d, int64_t best_value, int64_t best_d) noexcept {
    if (value != best_value) return value > best_value;
    const int64_t ad = d < 0 ? -d : d, ab = best_d < 0 ? -best_d : best_d;
    if (ad != ab) return ad < ab;
    return d < best_d;
}

// The exact search over every offset in [-range, range]. The overlap as a function of the
// offset is piecewise linear, its slope changing by +-1 at the differences of a reference end
// and a track end; summing those changes into a table of cells gives the exact overlap at each
// cell edge and bounds on it inside each cell: from the edges' values and slopes and the rises
// inside, from the mass of the pairs of spans that meet there (each pair adds at most its
// shorter span's length, which bounds tracks of tiny cues well), and from the covered time of
// each track inside the other's hull. The cells whose bounds can still beat the best are then
// refined a part of the grid at a time, the most promising first, and within it a window at a
// time: the open cells after the one taken, as far as a table of sub-cells reaches, are summed
// in one walk over the pairs that change that stretch, and walked change by change when they
// hold few changes, or else split into 64 sub-cells each (a cell of at most 128 offsets into
// single offsets); the open sub-cells are the next level, refined before the next window, so
// that a level below the grid holds no more cells than a window's sub-cells. A window costs a
// step per span of both tracks and one per change inside it; a level split into single offsets
// where many cells stay open (no cell can be ruled out, as for tiny cues at random) widens its
// windows, so those steps stay few. The memory does not depend on the range and grows with the
// spans: the table holds one cell for every kSpansPerCell spans (at least kMinCells, about 85
// bytes each), the grid's parts beyond it are summed one at a time, the windows' sub-cells (48
// bytes each) are as many as the table's cells or, when widened, up to kSlotsPerSpan per span,
// the changes kept are those of the cells of one window walked, and the open cells (about 100
// bytes each) are those of one part of the grid and of one window per level below it.
class OffsetSearch {
public:
    static constexpr int32_t kCells = 16384;
    // The table holds one cell for every kSpansPerCell spans of both lists, at least kMinCells
    // (a power of two); a grid of more cells is summed a part of that size at a time.
    static constexpr int32_t kMinCells = 64;
    static constexpr int32_t kSpansPerCell = 4;

    // Allocates the smallest tables; false when memory runs out.
    bool init() noexcept;
    // Frees the tables (a later find makes them again), so that work done between searches
    // does not hold its own memory beside theirs.
    void release() noexcept;

    // The best offset of the track spans trk against the reference spans ref, |offset| <= range.
    // When the best overlap is below `floor`, the result may be any offset with less (the cells
    // that cannot reach the floor are not walked); pass 0 for the exact best always. With
    // `level`, also the chance level of the optimum: at every cell edge d of the range, the
    // overlap is set against what two independent tracks with the same covered time inside the
    // stretch where both are (their hulls meet) would give on average, (covered ref) * (covered
    // track) / (length of the stretch); the median of that ratio over the edges, times the
    // expectation at the optimum's offset, is `chance`, the smaller covered time there is
    // `cap`, and the smaller number of spans there `spans`. Returns false when memory runs out.
    bool find(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t range, int64_t floor,
              OffsetBest *best, bool level = false) noexcept;

private:
    // The grid's least number of cells, and for a short track at most this many cells per span
    // of it (fewer changes per offset: wider cells bound it as well and cost less to sum up).
    static constexpr int32_t kLeastCells = 1024;
    static constexpr int32_t kCellsPerTrackSpan = 32;
    // A refined cell is split into 2^kSplitBits sub-cells, one of at most 2^kExactBits
    // offsets into single offsets (no level below it).
    static constexpr int kSplitBits = 6;
    static constexpr int kExactBits = 7;

    // The mass of a pair of spans is the most it can overlap, the shorter one's length (the
    // track span's when the changes are summed from the ends, which cannot tell the pairs
    // apart); it counts from the pair's first change to its last. The overlap at an offset is
    // at most the mass of the pairs counting there: for tiny cues a far better bound than
    // the slopes give.
    struct CellSums {
        int64_t weight;   // sum of the slope changes in the cell
        uint64_t moment;  // sum of change * position, modulo 2^64
        int64_t rises;    // number of +1 changes in the cell
        int64_t count;    // number of changes in the cell
        int64_t mass;     // mass of the pairs beginning in the cell less that of those ending
        int64_t enter;    // mass of the pairs beginning in the cell

        // m is an int64_t, or the constant 0 of NoMass, which leaves the mass alone.
        template <class Mass>
        void add(int64_t at, int64_t w, Mass m) noexcept {
            weight += w;
            moment += static_cast<uint64_t>(w * at);
            rises += w > 0 ? 1 : 0;
            ++count;
            if constexpr (!std::is_empty_v<Mass>) {
                mass += m;
                enter += m > 0 ? m : 0;
            }
        }
    };
    // A cell of offsets still open: [start, start + 2^shift), its edges' values and slopes,
    // the mass counting at its left edge, and the number of rises, changes and the mass of
    // the pairs beginning inside; bound (set by bound_open) and state are working fields.
    struct Open {
        int64_t start;
        int shift;
        uint64_t value_l;
        int64_t slope_l;
        uint64_t value_r;
        int64_t slope_r;
        int64_t mass_l;
        int64_t rises;
        int64_t count;
        int64_t enter;
        int64_t bound;
        int32_t state = kOpen;
    };
    static constexpr int32_t kOpen = 0, kInWindow = 1, kDone = 2;
    // The mass of a change when the mass is not summed.
    using NoMass = std::integral_constant<int64_t, 0>;
    struct Change {
        int64_t at;
        int64_t weight;
    };
    // A window whose cells hold at most kWalkRoom changes (and no more than the table's
    // cells) is walked change by change.
    static constexpr int64_t kWalkRoom = 16384;
    struct EdgeInfo {
        uint64_t value;  // overlap at the cell's left edge (exact; the true value is small)
        int64_t slope;   // sum of the changes before the edge
        int64_t mass;    // mass of the pairs counting at the edge
    };
    // The search under way: its tracks, range and floor.
    struct Input {
        const Span *ref;
        int32_t nref;
        const Span *trk;
        int32_t ntrk;
        int64_t range;
        int64_t floor;
    };
    // Its grid: `cells` cells of 2^shift offsets from lo (-range) to end, summed `part` cells
    // at a time (nparts parts), from the pairs of spans or from the sorted ends; `changes`
    // is the number of slope changes of the pairs that can meet within the range.
    struct Grid {
        int64_t lo, end;
        int shift;
        int32_t cells, part, nparts;
        bool by_ends;
        bool mass;  // the pairs' mass is summed and bounds the cells
        int64_t changes;
    };
    // The mass is summed when the shorter spans' mean length times this is below a cell.
    static constexpr int64_t kMassSpansPerCell = 4;

    // The phases of find: the grid; the first pass over every part (the edges, the greatest
    // bound per part, the chance level's samples); the first open cells; then the refining of
    // the open cells of each level, the most promising first: take a window of open cells
    // from it, sum the changes inside, walk the cells change by change when the window holds
    // few, or split them into sub-cells, whose open ones are the next level, refined before
    // the next window of this one.
    void plan() noexcept;
    void first_pass(bool level) noexcept;
    bool open_cells() noexcept;
    bool refine(int depth) noexcept;
    static int sub_shift_of(int shift) noexcept;
    bool widen(const GrowArray<Open> &list, const GrowArray<int32_t> &order, int32_t r) noexcept;
    int64_t take(GrowArray<Open> &list, int32_t anchor, int32_t *last) noexcept;
    bool sum(const GrowArray<Open> &list, int32_t anchor, int32_t last, bool walk) noexcept;
    void walk(GrowArray<Open> &list, int32_t anchor, int32_t last) noexcept;
    bool split(GrowArray<Open> &list, int32_t anchor, int32_t last, GrowArray<Open> &next) noexcept;

    // Sums the changes into the cells of part q, then sets the value and slope at each of
    // their edges.
    void fill(int32_t q) noexcept;
    // Keeps (v, d) when it beats the best so far.
    void consider(int64_t d, int64_t v) noexcept;
    // Upper bounds on the overlap inside a cell: from its edges and rises, from the mass of
    // its pairs, and from the covered time of each track inside the other's hull; whether a
    // bound can beat the best (and reach the floor); the tightest bound, with the hull's only
    // when the others leave hope.
    static int64_t slope_bound(const Open &c) noexcept;
    int64_t cheap_bound(const Open &c) const noexcept;
    int64_t hull_bound(const Open &c) const noexcept;
    bool can_beat(int64_t bound, const Open &c) const noexcept;
    int64_t tight_bound(const Open &c) const noexcept;
    // Sets c.bound to its tight bound and returns whether the cell can still beat the best.
    bool bound_open(Open &c) const noexcept;
    // Cell k of the part just filled, whose grid index is first + k (cells of one offset have
    // nothing inside: every offset is an edge, and they are never open).
    Open cell_of(int32_t first, int32_t k) const noexcept;

    // A pair's mass, and emit(at, weight, mass) for each of its four slope changes.
    int64_t pair_mass(const Span &a, const Span &b) const noexcept;
    template <class Emit>
    void emit_pair(const Span &a, const Span &b, Emit &emit) const noexcept;

    // Calls emit(at, weight, mass) for every slope change of every span pair whose overlap can
    // be non-zero for an offset in [-range, range].
    template <class Emit>
    void for_each_change(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t range,
                         Emit emit) const noexcept;

    // Calls emit(at, weight, mass) for every slope change of every span pair with a change in
    // [from, to); the others change nothing there.
    template <class Emit>
    void pairs_within(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t from, int64_t to,
                      Emit emit) const noexcept;

    // Sums the slope changes into the cells from the sorted ends of both tracks (every pair of
    // ends, so also pairs of spans that never meet in the range, which change nothing there);
    // those before lo into *under.
    void sum_by_ends(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t lo, int shift,
                     int32_t cells, CellSums *under) noexcept;

    // Tables for parts of `part` cells of a grid of `cells`; false when memory runs out.
    bool room(int32_t part, int32_t cells) noexcept;
    // Sums for windows of `slots` sub-cells; false when memory runs out.
    bool window_room(int32_t slots) noexcept;
    // A level split into single offsets that holds more open cells than kWideWindows windows
    // of the table take widens its windows, to at most kSlotsPerSpan sub-cells per span of
    // both tracks.
    static constexpr int32_t kWideWindows = 4;
    static constexpr int32_t kSlotsPerSpan = 2;

    // Where the tracks meet at offset d: the covered time and spans of each in the stretch
    // where both are, and the overlap independent tracks would give there on average.
    struct Meeting {
        int64_t ref_covered, trk_covered;
        int32_t ref_spans, trk_spans;
        double expected;
    };
    Meeting meet(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t d) const noexcept;

    std::unique_ptr<CellSums, FreeDeleter> sums_;
    std::unique_ptr<EdgeInfo, FreeDeleter> edges_;
    std::unique_ptr<double, FreeDeleter> samples_;
    std::unique_ptr<int32_t, FreeDeleter> pointers_;
    std::unique_ptr<int64_t, FreeDeleter> most_in_;   // per part of the grid
    GrowArray<int64_t> ref_sums_, trk_sums_;
    int32_t part_room_ = 0, grid_room_ = 0, sums_room_ = 0;
    double chance_ratio_ = -1.0;
    // The open cells of each level of refining (level 0: those of one part of the grid), by
    // start, and the order in which they are taken (the last order: the parts'); a level holds
    // the open sub-cells of one window of the level above, so no more than its sub-cells.
    static constexpr int kLevels = 8;
    GrowArray<Open> levels_[kLevels];
    GrowArray<int32_t> orders_[kLevels];
    GrowArray<Change> walked_;
    Input in_{};
    Grid grid_{};
    int64_t best_value_ = -1, best_d_ = 0;
};

}  // namespace cuemgr
