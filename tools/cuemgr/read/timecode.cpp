/*
 * Converts between playback times as text and signed 32-bit milliseconds. parse_time splits its
 * text at ':' and has parse_digits check each field, which is also what refuses signs and spaces.
 * Both directions compute in 64 bits and narrow or print only at the end.
 */
#include "read/timecode.h"

#include <cstdio>
#include <limits>
#include <vector>

namespace tool {
namespace {

// Digits only, at least one, at most nine (so no field can overflow before the range check).
std::optional<int64_t> parse_digits(const std::string &s) {
    if (s.empty() || s.size() > 9) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

std::optional<int32_t> parse_time(const std::string &text) {
    // Starts with one field, so text without ':' is taken as milliseconds: "1500" is 1500 ms,
    // while "1.5" fails on its dot.
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == ':') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    if (fields.size() > 3) return std::nullopt;
    int64_t ms = 0;
    if (fields.size() == 1) {
        auto v = parse_digits(fields[0]);
        if (!v) return std::nullopt;
        ms = *v;
    } else {
        // The last field holds the seconds and an optional fraction.
        std::string &last = fields.back();
        std::string fraction;
        size_t dot = last.find_first_of(".,");
        if (dot != std::string::npos) {
            fraction = last.substr(dot + 1);
            // The fraction has to be cut off first, since parse_digits accepts nothing but digits.
            last.resize(dot);
            if (fraction.empty() || fraction.size() > 3) return std::nullopt;
        }
        int64_t total = 0;
        for (size_t i = 0; i < fields.size(); ++i) {
            auto v = parse_digits(fields[i]);
            // The first field may pass 59: "90:00" is 5400000 ms.
            if (!v || (i > 0 && *v >= 60)) return std::nullopt;
            total = total * 60 + *v;
        }
        ms = total * 1000;
        if (!fraction.empty()) {
            auto f = parse_digits(fraction);
            if (!f) return std::nullopt;
            // Pads to three places: "1:30.5" gives 90000 + 500 = 90500 ms.
            for (size_t i = fraction.size(); i < 3; ++i) *f *= 10;
            ms += *f;
        }
    }
    // A time too large is refused here, not clamped.
    if (ms > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(ms);
}

std::string format_time(int32_t ms) {
    // Widened before the sign is flipped, because the negation of INT32_MIN does not fit 32 bits.
    int64_t v = ms;
    const char *sign = v < 0 ? "-" : "";
    if (v < 0) v = -v;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%02lld:%02lld:%02lld.%03lld", sign,
                  static_cast<long long>(v / 3600000), static_cast<long long>(v / 60000 % 60),
                  static_cast<long long>(v / 1000 % 60), static_cast<long long>(v % 1000));
    return buf;
}

}  // namespace tool
