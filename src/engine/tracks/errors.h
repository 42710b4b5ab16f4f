// The message buffer: the text of the most recent failure of the ten operations that report
// one, or the empty string.
#pragma once
#include <array>
#include <cstdint>

namespace cuemgr {

extern std::array<char, 512> g_error;

// Empties the buffer.
void clear_error() noexcept;
// Writes `message` and returns `code`, so that a failure path reads `return fail(5, "bad cue");`.
int32_t fail(int32_t code, const char *message) noexcept;

}  // namespace cuemgr
