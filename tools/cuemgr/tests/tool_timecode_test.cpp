// The TIME argument of `cuemgr at` and the times the tool prints.
#include <gtest/gtest.h>

#include "read/timecode.h"

namespace {

// Calls tool::parse_time and tool::format_time directly, with no process or file involved: a table
// pairs each text with its milliseconds, or with nullopt for a refusal, and a second test compares
// printed times and sends one of them back through the parser.
struct TimeCase {
    const char *text;
    std::optional<int32_t> ms;
};

TEST(ToolTimecode, ParsesTheThreeFormsAndRefusesTheRest) {
    const TimeCase cases[] = {
        {"00:01:05.250", 65250},
        {"1:05", 65000},
        {"65250", 65250},
        {"0", 0},
        {"01:02:03", 3723000},
        {"1:05.5", 65500},       // a short fraction is tenths
        {"1:05,25", 65250},      // SubRip's comma
        {"596:31:23.647", 2147483647},
        {"596:31:23.648", std::nullopt},  // one past 32 bits
        {"2147483648", std::nullopt},
        {"1:60", std::nullopt},
        {"1:60:00", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"", std::nullopt},
        {"12:xx", std::nullopt},
        {"-5", std::nullopt},
        {"1:05.", std::nullopt},
        {"1:05.1234", std::nullopt},
        {":05", std::nullopt},
        {"1.5", std::nullopt},   // a fraction needs minutes and seconds
        {" 5", std::nullopt},
    };
    for (const TimeCase &c : cases) {
        EXPECT_EQ(tool::parse_time(c.text), c.ms) << '"' << c.text << '"';
    }
}

TEST(ToolTimecode, FormatsHoursMinutesSecondsAndMilliseconds) {
    EXPECT_EQ(tool::format_time(0), "00:00:00.000");
    EXPECT_EQ(tool::format_time(65250), "00:01:05.250");
    EXPECT_EQ(tool::format_time(-1500), "-00:00:01.500");
    EXPECT_EQ(tool::format_time(2147483647), "596:31:23.647");
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the literal would
    // take a wider type. The magnitude, 596:31:23.648, is one more than the largest positive time,
    // so negating the value in 32 bits would overflow.
    EXPECT_EQ(tool::format_time(-2147483647 - 1), "-596:31:23.648");
    EXPECT_EQ(tool::parse_time(tool::format_time(3723004)), 3723004);
}

}  // namespace
