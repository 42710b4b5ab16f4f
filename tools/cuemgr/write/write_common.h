// Pieces the sidecar writers share.
#pragma once
#include <cstdint>
#include <string>

namespace tool::writing {

// HH:MM:SS followed by `mark` and the milliseconds (three digits), or the hundredths (two
// digits, rounded to the nearest, halves up, but never past INT32_MAX) when `hundredths`; hours take as many digits as
// they need. `ms` must not be negative.
std::string clock(int32_t ms, char mark, bool hundredths);

}  // namespace tool::writing
