// TTML time expressions: clock times (hh:mm:ss, with a fraction, or with frames and
// sub-frames) and offset times in h, m, s, ms, f (frames) and t (ticks), read with the
// document's frame rate, frame rate multiplier, sub-frame rate and tick rate.
#pragma once
#include <optional>
#include <string_view>

namespace tool {

// The ttp: parameters times are read with, TTML's defaults until the root element sets them.
struct TtmlRates {
    double frame_rate = 30;     // ttp:frameRate
    double multiplier = 1;      // ttp:frameRateMultiplier, numerator over denominator
    double sub_frame_rate = 1;  // ttp:subFrameRate
    double tick_rate = 1;       // ttp:tickRate; without one, frames times sub-frames when a frame rate is set
    double effective_frame_rate() const { return frame_rate * multiplier; }
};

// Sets one ttp: parameter from its attribute (`local` is its local name). A value that is not
// what TTML allows (a positive integer; two for the multiplier) leaves the default. Returns
// whether the name is a rate parameter.
bool set_ttml_rate(TtmlRates &rates, std::string_view local, std::string_view value);

// After every parameter is read: the tick rate TTML implies when none is given.
void finish_ttml_rates(TtmlRates &rates, bool frame_rate_given, bool tick_rate_given);

// A time expression in milliseconds (white space around it allowed), or nothing when it is not
// one: no sign, no bare number, hours of two or more digits, minutes and seconds of two digits
// below 60.
std::optional<double> parse_ttml_time(std::string_view s, const TtmlRates &rates);

}  // namespace tool
