// The cue record and the store of the cues' lines. A cue is 16 bytes: its times, a 32-bit
// reference to its lines, a mark word and its score. Lines added to an open track are copied
// into the track's text arena; the lines of a cue that were added one after another lie one
// after another there (a run: the cue keeps the first one's reference and their number), and
// only a cue whose lines were added apart keeps a table of their references in the arena. So a
// cue costs no allocation and no pointer of its own. Language detection may give a cue a block
// of its own (its lines one after another), kept in a list of the store by number.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "engine/tracks/memory.h"
#include "engine/tracks/text_arena.h"
#include "stable/checked_size.h"

namespace cuemgr {

struct Cue {
    int32_t start_ms = 0;
    int32_t end_ms = 0;
    // Where the lines are: the arena reference of the first line of a run, of a table, or the
    // number of an owned block (see `meta`).
    uint32_t text = 0;
    // Bit 0 the consumed mark; bits 1-2 the form of the lines; bits 3-15 the number of lines
    // of a run.
    uint16_t meta = 0;
    // The score plus one (0 for -1); kLargeScore for a score above what 16 bits hold, which is
    // then counted again from the lines when asked for.
    uint16_t score_code = 0;

    static constexpr uint16_t kConsumed = 1;
    static constexpr uint16_t kFormMask = 6;
    static constexpr uint16_t kRun = 0;    // no lines, or a run in the arena
    static constexpr uint16_t kTable = 2;  // a table of references in the arena
    static constexpr uint16_t kOwned = 4;  // a block of the cue's own
    static constexpr int32_t kCountShift = 3;
    static constexpr int32_t kMostInRun = 0xffff >> kCountShift;
    static constexpr uint16_t kLargeScore = 0xffff;

    uint16_t form() const noexcept { return meta & kFormMask; }
    int32_t run_count() const noexcept { return meta >> kCountShift; }
    void set_run(uint32_t ref, int32_t count) noexcept {
        text = ref;
        meta = static_cast<uint16_t>((meta & kConsumed) | (count << kCountShift));
    }
    void set_form(uint16_t form, uint32_t ref) noexcept {
        text = ref;
        meta = static_cast<uint16_t>((meta & kConsumed) | form);
    }
    int32_t consumed() const noexcept { return meta & kConsumed; }
    void set_consumed(bool on) noexcept {
        meta = static_cast<uint16_t>(on ? (meta | kConsumed) : (meta & ~kConsumed));
    }
    // The score as stored; kLargeScore stands for one that must be counted (CueText::score).
    void set_score(int32_t score) noexcept {
        score_code = score < 0 ? 0 : (score < kLargeScore - 1 ? static_cast<uint16_t>(score + 1) : kLargeScore);
    }
};

static_assert(sizeof(Cue) == 16, "a cue is its times and 8 bytes more");
static_assert(std::is_trivially_copyable_v<Cue>, "a cue array grows by realloc");

// The visible-text score of lines: the byte length of the non-blank ones together (saturating
// at INT32_MAX), or -1 when no line is non-blank. `first_len` gets the first line's length (0
// without lines). Each line is read once.
class ScoreSum {
public:
    void add(const char *line) noexcept {
        const char *p = line;
        while (*p == '\t' || *p == '\n' || *p == '\r' || *p == ' ') ++p;
        const bool blank = *p == '\0';
        const size_t lead = static_cast<size_t>(p - line);
        const size_t len = blank ? lead : lead + std::strlen(p);
        if (first_) first_len_ = len;
        first_ = false;
        if (blank) return;
        any_ = true;
        sum_ += len;
        if (sum_ > static_cast<uint64_t>(INT32_MAX)) sum_ = INT32_MAX;
    }
    int32_t score() const noexcept { return any_ ? static_cast<int32_t>(sum_) : -1; }
    size_t first_len() const noexcept { return first_len_; }

private:
    uint64_t sum_ = 0;
    size_t first_len_ = 0;
    bool any_ = false, first_ = true;
};

class CueText {
public:
    // The number of lines of a cue.
    int32_t count(const Cue &c) const noexcept {
        if (c.form() == Cue::kRun) return c.run_count();
        return static_cast<int32_t>(header(c)[0]);
    }

    // Line i of a cue, 0 <= i < count(c).
    const char *line(const Cue &c, int32_t i) const noexcept {
        if (c.form() == Cue::kTable) return arena_.at(header(c)[2 + i]);
        const char *p = first(c);
        for (; i > 0; --i) p += std::strlen(p) + 1;
        return p;
    }

    // Calls f(line) for every line of the cue in order.
    template <class F>
    void each(const Cue &c, F f) const noexcept {
        const int32_t n = count(c);
        if (n == 0) return;
        if (c.form() == Cue::kTable) {
            const uint32_t *h = header(c);
            for (int32_t i = 0; i < n; ++i) f(arena_.at(h[2 + i]));
            return;
        }
        const char *p = first(c);
        for (int32_t i = 0; i < n; ++i, p += std::strlen(p) + 1) f(p);
    }

    // The cue's score (-1 when it has none yet or no non-blank line).
    int32_t score(const Cue &c) const noexcept {
        if (c.score_code != Cue::kLargeScore) return static_cast<int32_t>(c.score_code) - 1;
        return score_of_lines(c);
    }
    int32_t score_of_lines(const Cue &c) const noexcept {
        ScoreSum sum;
        each(c, [&sum](const char *line) noexcept { sum.add(line); });
        return sum.score();
    }

    // Appends a copy of the first `len` bytes of `text` to cue `index`. Returns false, with the
    // lines unchanged, when memory runs out. A cue with an owned block takes no more lines.
    bool append(Cue &c, int32_t index, const char *text, size_t len) noexcept;

    // Gives cue `index`, without lines, its `count` lines at once, each made by
    // make_text(arena), which returns the reference of the text it stored or kNoRef. Returns
    // false when memory runs out; the cue then holds part of its lines and is to be dropped by
    // the caller, which rewinds the store to a mark taken before.
    template <class MakeText>
    bool fill(Cue &c, int32_t index, int32_t count, MakeText make_text) noexcept;

    // Gives the cue `count` lines (at least 1), the NUL-terminated texts one after another in
    // the first `bytes` bytes of `texts`, in a block of its own; what it owned before is freed.
    // Returns false, the cue unchanged, when memory runs out.
    bool adopt(Cue &c, const char *texts, size_t bytes, int32_t count) noexcept;

    // A point to come back to: rewind() drops every line stored since.
    struct Mark {
        TextArena::Mark arena;
        int32_t tail;
    };
    Mark mark() const noexcept { return {arena_.mark(), tail_}; }
    void rewind(const Mark &m) noexcept {
        arena_.rewind(m.arena);
        tail_ = m.tail;
    }

    // Releases every line.
    void reset() noexcept {
        owned_.reset();
        arena_.reset();
        tail_ = -1;
    }

private:
    const char *first(const Cue &c) const noexcept {
        if (c.form() == Cue::kOwned) return owned_[static_cast<int32_t>(c.text)].get() + kOwnedHeader;
        return arena_.at(c.text);
    }
    // The count (and, for a table, its room and references) of a cue that is no run.
    const uint32_t *header(const Cue &c) const noexcept {
        if (c.form() == Cue::kOwned)
            return reinterpret_cast<const uint32_t *>(owned_[static_cast<int32_t>(c.text)].get());
        return reinterpret_cast<const uint32_t *>(arena_.at(c.text));
    }
    // The end of the last line of a run.
    const char *run_end(const Cue &c) const noexcept {
        const char *p = arena_.at(c.text);
        for (int32_t i = 0; i < c.run_count(); ++i) p += std::strlen(p) + 1;
        return p;
    }
    // Turns the cue's run of `count` lines into a table with room for `room` references;
    // false when memory runs out (the cue unchanged).
    bool run_to_table(Cue &c, int32_t count, int32_t room) noexcept;
    // Adds a reference to a table form cue, growing the table; false when memory runs out.
    bool table_add(Cue &c, uint32_t ref) noexcept;

    static constexpr size_t kOwnedHeader = 8;

    TextArena arena_;
    GrowArray<OwnedText> owned_;
    // The cue whose run ends where the arena's next text goes, or -1: only its next line can
    // join its run.
    int32_t tail_ = -1;
};

template <class MakeText>
inline bool CueText::fill(Cue &c, int32_t index, int32_t count, MakeText make_text) noexcept {
    if (count <= 0) return true;
    const uint32_t first_ref = make_text(arena_);
    if (first_ref == TextArena::kNoRef) return false;
    c.set_run(first_ref, 1);
    // The lines join the run as long as each one starts where the one before it ended in the
    // same chunk; the first that does not turns the run into a table of exactly `count`
    // references.
    bool follows = arena_.last_in_chunk();
    int32_t made = 1;
    for (; made < count && made < Cue::kMostInRun; ++made) {
        const char *expect = arena_.cursor();
        const uint32_t ref = make_text(arena_);
        if (ref == TextArena::kNoRef) return false;
        if (!follows || arena_.at(ref) != expect) {
            if (!run_to_table(c, made, count) || !table_add(c, ref)) return false;
            ++made;
            break;
        }
        follows = arena_.last_in_chunk();
        c.set_run(first_ref, made + 1);
    }
    if (made < count && c.form() == Cue::kRun && !run_to_table(c, made, count)) return false;
    for (; made < count; ++made) {
        const uint32_t ref = make_text(arena_);
        if (ref == TextArena::kNoRef || !table_add(c, ref)) return false;
    }
    // Only a run whose last line ends at the cursor can take one more line later.
    tail_ = c.form() == Cue::kRun && follows ? index : -1;
    return true;
}

}  // namespace cuemgr
