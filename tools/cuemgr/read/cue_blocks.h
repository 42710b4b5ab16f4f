// What the SubRip and WebVTT readers share around their blocks: a cue's timing, the line
// source that lets a block give back the next block's timing line, the lists' first sizes and
// the adding of a cue's cleaned lines. Each reader keeps its own rules for where a block
// starts and ends and for how its timing line is written.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "read/reader.h"
#include "read/text_markup.h"

namespace tool {

// A cue's start and end as its timing line gives them. A cue that ends before it starts is
// never shown and is skipped.
struct Timing {
    int32_t start;
    int32_t end;
    bool shown() const { return end >= start; }
};

// The lines of a text, with room to give one back: a block that runs into the next block's
// timing line (its blank line missing) holds it, and the next round starts from it.
class HeldLineCursor {
public:
    explicit HeldLineCursor(std::string_view text) : lines_(text) {}
    bool more() const { return held_.has_value() || !lines_.done(); }
    // The held line if there is one, else the next line of the text.
    std::string_view next() {
        last_was_held_ = held_.has_value();
        const std::string_view line = last_was_held_ ? *held_ : lines_.next();
        held_.reset();
        return line;
    }
    // Whether the line next() gave last was one held back.
    bool last_was_held() const { return last_was_held_; }
    void hold(std::string_view line) { held_ = line; }

private:
    LineCursor lines_;
    std::optional<std::string_view> held_;
    bool last_was_held_ = false;
};

// A subtitle file holds about one cue per 96 bytes and one line per 64, so that lists sized
// from the text seldom grow while they are read.
constexpr size_t kBytesPerCue = 96;
constexpr size_t kBytesPerLine = 64;
inline void reserve_for_text(CueList &cues, std::string_view text) {
    cues.reserve(text.size() / kBytesPerCue, text.size() / kBytesPerLine);
}

// Adds a line as it is shown, made valid UTF-8; a line that is then blank adds nothing.
inline void add_shown_line(CueList &cues, std::string shown) {
    make_valid_line(shown);
    if (!is_blank(shown)) {
        cues.add_own_line(std::move(shown));
    }
}

// Ends the cue being built, when it has any line to show.
inline void add_cue_if_shown(CueList &cues, const Timing &timing) {
    if (cues.pending_lines() != 0) {
        cues.add_cue(timing.start, timing.end);
    }
}

}  // namespace tool
