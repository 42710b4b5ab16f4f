// Adding lines to a cue one at a time, the run turning into a table when a line cannot follow
// the one before it, and the owned blocks language detection gives cues.
#include "engine/tracks/cue_lines.h"

namespace cuemgr {

namespace {
constexpr size_t kTableHeader = 2;  // count and room, before the references
}  // namespace

bool CueText::run_to_table(Cue &c, int32_t count, int32_t room) noexcept {
    size_t bytes = 0;
    if (!block_bytes(static_cast<size_t>(room) + kTableHeader, sizeof(uint32_t), 0, &bytes)) return false;
    uint32_t table_ref = TextArena::kNoRef;
    auto *table = static_cast<uint32_t *>(arena_.take(bytes, &table_ref));
    if (table == nullptr) return false;
    table[0] = static_cast<uint32_t>(count);
    table[1] = static_cast<uint32_t>(room);
    // The lines of a run lie in one chunk, so each one's reference is the first one's plus its
    // distance from it.
    const char *first = arena_.at(c.text);
    const char *p = first;
    for (int32_t i = 0; i < count; ++i, p += std::strlen(p) + 1)
        table[kTableHeader + static_cast<size_t>(i)] = c.text + static_cast<uint32_t>(p - first);
    c.set_form(Cue::kTable, table_ref);
    return true;
}

bool CueText::table_add(Cue &c, uint32_t ref) noexcept {
    auto *table = reinterpret_cast<uint32_t *>(arena_.at(c.text));
    const uint32_t count = table[0], room = table[1];
    if (count < room) {
        table[kTableHeader + count] = ref;
        table[0] = count + 1;
        return true;
    }
    if (room > static_cast<uint32_t>(INT32_MAX / 2)) return false;
    size_t bytes = 0;
    if (!block_bytes(static_cast<size_t>(room) * 2 + kTableHeader, sizeof(uint32_t), 0, &bytes)) return false;
    uint32_t grown_ref = TextArena::kNoRef;
    auto *grown = static_cast<uint32_t *>(arena_.take(bytes, &grown_ref));
    if (grown == nullptr) return false;
    std::memcpy(grown + kTableHeader, table + kTableHeader, static_cast<size_t>(count) * sizeof(uint32_t));
    grown[0] = count + 1;
    grown[1] = room * 2;
    grown[kTableHeader + count] = ref;
    c.text = grown_ref;
    return true;
}

bool CueText::append(Cue &c, int32_t index, const char *text, size_t len) noexcept {
    if (c.form() == Cue::kOwned) return false;
    const int32_t n = count(c);
    if (n == INT32_MAX) return false;
    if (c.form() == Cue::kRun) {
        if (n == 0) {
            const uint32_t ref = arena_.copy(text, len);
            if (ref == TextArena::kNoRef) return false;
            c.set_run(ref, 1);
            tail_ = arena_.last_in_chunk() ? index : -1;
            return true;
        }
        // The next line joins the run when it goes right after the run's last line.
        if (tail_ == index && n < Cue::kMostInRun && len < SIZE_MAX && arena_.continues_at(run_end(c), len + 1)) {
            if (arena_.copy(text, len) == TextArena::kNoRef) return false;
            c.set_run(c.text, n + 1);
            return true;  // carved right at the run's end: the run can go on
        }
        // The table is made before the text is copied, so that a failed copy leaves the lines
        // as they were (the table is then only unused room in the arena).
        Cue changed = c;
        if (!run_to_table(changed, n, n < 2 ? 4 : 2 * n)) return false;
        const uint32_t ref = arena_.copy(text, len);
        if (ref == TextArena::kNoRef || !table_add(changed, ref)) return false;
        c = changed;
        if (tail_ == index) tail_ = -1;
        return true;
    }
    // A table: grown (if need be) before the text is copied, for the same reason.
    auto *table = reinterpret_cast<uint32_t *>(arena_.at(c.text));
    if (table[0] == table[1]) {
        Cue changed = c;
        if (!table_add(changed, 0)) return false;
        auto *grown = reinterpret_cast<uint32_t *>(arena_.at(changed.text));
        --grown[0];
        c = changed;
        table = grown;
    }
    const uint32_t ref = arena_.copy(text, len);
    if (ref == TextArena::kNoRef) return false;
    table[kTableHeader + table[0]] = ref;
    ++table[0];
    return true;
}

bool CueText::adopt(Cue &c, const char *texts, size_t bytes, int32_t count) noexcept {
    size_t total = 0;
    if (!block_bytes(bytes, 1, kOwnedHeader, &total)) return false;
    OwnedText block(static_cast<char *>(std::malloc(total)));
    if (!block) return false;
    const auto n = static_cast<uint32_t>(count);
    std::memcpy(block.get(), &n, sizeof n);
    std::memset(block.get() + sizeof n, 0, kOwnedHeader - sizeof n);
    std::memcpy(block.get() + kOwnedHeader, texts, bytes);
    if (c.form() == Cue::kOwned) {
        owned_[static_cast<int32_t>(c.text)] = std::move(block);
        return true;
    }
    if (!owned_.reserve_one(4)) return false;
    const int32_t slot = owned_.count();
    owned_.push(std::move(block));
    c.set_form(Cue::kOwned, static_cast<uint32_t>(slot));
    return true;
}

}  // namespace cuemgr
