/*
 * Turns TTML time expressions into milliseconds, kept as doubles so that rounding is left to the
 * caller. The rates come first: set_ttml_rate takes each parameter, finish_ttml_rates then derives
 * the tick rate, and only after that can parse_ttml_time read frames and ticks correctly. It trims
 * the text and passes it to the clock or the offset form, and either one gives nothing unless the
 * whole text matches.
 */
#include "read/ttml_time.h"

#include <cstdint>

namespace tool {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_xml_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_xml_space(s.back())) s.remove_suffix(1);
    return s;
}

// Reads a run of digits at s[i] into `value` (as a double: a run of hundreds of digits is a
// huge time, not an overflow). Returns how many digits there were.
size_t digits(std::string_view s, size_t &i, double &value) {
    const size_t from = i;
    value = 0;
    while (i < s.size() && is_digit(s[i])) value = value * 10 + (s[i++] - '0');
    return i - from;
}

// The digits after a '.', as a fraction of one: the first 18 read as one integer, divided
// once (the rest are far below a millisecond).
double fraction(std::string_view s, size_t &i, size_t &count) {
    // Indexed by the number of digits used, 0 to 18, so the table and the limit of 18 below must
    // change together. Eighteen digits also fit a uint64_t.
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                                         1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    uint64_t value = 0;
    size_t used = 0;
    const size_t from = i;
    for (; i < s.size() && is_digit(s[i]); ++i) {
        // Digits past the eighteenth are still stepped over and counted, so the caller finds the
        // end of the run.
        if (used < 18) {
            value = value * 10 + static_cast<uint64_t>(s[i] - '0');
            ++used;
        }
    }
    count = i - from;
    // For "25" this is 25 / 100 = 0.25; with no digits it is 0 / 1, and the caller rejects the
    // count of 0.
    return static_cast<double>(value) / kPowers[used];
}

// A positive integer, as TTML writes its rates; nothing else.
std::optional<double> positive_integer(std::string_view s) {
    s = trimmed(s);
    size_t i = 0;
    double v = 0;
    // Zero is refused because these values serve as divisors.
    if (digits(s, i, v) == 0 || i != s.size() || v <= 0 || v > 1e9) return std::nullopt;
    return v;
}

std::optional<double> clock_time(std::string_view s, const TtmlRates &rates) {
    size_t i = 0;
    double h = 0, m = 0, sec = 0;
    // The colon is consumed inside the test, which leaves i at the first digit of the next field.
    if (digits(s, i, h) < 2 || i >= s.size() || s[i++] != ':') return std::nullopt;
    if (digits(s, i, m) != 2 || m >= 60 || i >= s.size() || s[i++] != ':') return std::nullopt;
    if (digits(s, i, sec) != 2 || sec >= 60) return std::nullopt;
    double ms = ((h * 60 + m) * 60 + sec) * 1000;
    if (i == s.size()) return ms;
    if (s[i] == '.') {
        size_t count = 0;
        const double f = fraction(s, ++i, count);
        if (count == 0 || i != s.size()) return std::nullopt;
        return ms + f * 1000;
    }
    if (s[i] != ':') return std::nullopt;
    double frames = 0, sub = 0;
    if (digits(s, ++i, frames) < 2) return std::nullopt;
    if (i < s.size()) {
        if (s[i] != '.' || digits(s, ++i, sub) == 0 || i != s.size()) return std::nullopt;
    }
    // At 25 frames and 2 sub-frames, 00:00:01:12.1 is 1000 + (12 + 1/2) * 1000 / 25 = 1500 ms.
    return ms + (frames + sub / rates.sub_frame_rate) * 1000 / rates.effective_frame_rate();
}

std::optional<double> offset_time(std::string_view s, const TtmlRates &rates) {
    size_t i = 0;
    double count = 0;
    if (digits(s, i, count) == 0) return std::nullopt;
    if (i < s.size() && s[i] == '.') {
        size_t n = 0;
        count += fraction(s, ++i, n);
        if (n == 0) return std::nullopt;
    }
    // The rest of the text is compared whole, so a missing metric or anything after it matches
    // none of these.
    const std::string_view metric = s.substr(i);
    if (metric == "h") return count * 3600000;
    if (metric == "m") return count * 60000;
    if (metric == "s") return count * 1000;
    if (metric == "ms") return count;
    if (metric == "f") return count * 1000 / rates.effective_frame_rate();
    // With a tick rate of 50, 125t is 2500 ms.
    if (metric == "t") return count * 1000 / rates.tick_rate;
    return std::nullopt;
}

}  // namespace

bool set_ttml_rate(TtmlRates &rates, std::string_view local, std::string_view value) {
    if (local == "frameRate") {
        if (const auto v = positive_integer(value)) rates.frame_rate = *v;
    } else if (local == "subFrameRate") {
        if (const auto v = positive_integer(value)) rates.sub_frame_rate = *v;
    } else if (local == "tickRate") {
        if (const auto v = positive_integer(value)) rates.tick_rate = *v;
    } else if (local == "frameRateMultiplier") {
        value = trimmed(value);
        size_t split = 0;
        while (split < value.size() && !is_xml_space(value[split])) ++split;
        // "1000 1001" gives 1000 / 1001, which turns 30 frames into about 29.97. With one number
        // the second part is empty, and with three it is not a single integer; both leave the
        // multiplier alone.
        const auto n = positive_integer(value.substr(0, split));
        const auto d = positive_integer(value.substr(split));
        if (n && d) rates.multiplier = *n / *d;
    } else {
        return false;
    }
    // Also true when the value was rejected: the name alone decides.
    return true;
}

void finish_ttml_rates(TtmlRates &rates, bool frame_rate_given, bool tick_rate_given) {
    // A frame rate of 25 with 2 sub-frames gives 50 ticks a second. The multiplier counts too, so
    // this must wait until all parameters are read.
    if (!tick_rate_given && frame_rate_given) rates.tick_rate = rates.effective_frame_rate() * rates.sub_frame_rate;
}

std::optional<double> parse_ttml_time(std::string_view s, const TtmlRates &rates) {
    s = trimmed(s);
    if (s.empty()) return std::nullopt;
    // An offset time has no colon, so one is enough to tell the forms apart.
    return s.find(':') != std::string_view::npos ? clock_time(s, rates) : offset_time(s, rates);
}

}  // namespace tool
