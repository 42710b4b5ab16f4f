// Playback times on the command line and in the output.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace tool {

// Parses HH:MM:SS.mmm, MM:SS(.mmm), HH:MM:SS or plain milliseconds ("," also separates the
// fraction, which has one to three digits). Minutes and seconds after the first field must be
// below 60. Returns nothing for any other text, a negative time or one beyond 32 bits.
std::optional<int32_t> parse_time(const std::string &text);

// HH:MM:SS.mmm, with a minus sign for negative times.
std::string format_time(int32_t ms);

}  // namespace tool
