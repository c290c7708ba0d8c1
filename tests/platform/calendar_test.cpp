// The calendar: leap years, month lengths, the century of a two-digit year,
// and day numbers there and back, at the turns of months, eras and ranges.
#include "calendar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// 1900 and 2100 divide by 100 but not by 400, so they are common years; 1600 and 2000 divide by
// 400 and are leap.
TEST(Calendar, LeapYearsByTheGregorianRule) {
    const struct {
        uint16_t year;
        bool leap;
    } cases[] = {{2000, true},  {1996, true},  {2024, true},  {1900, false},
                 {2100, false}, {1997, false}, {2026, false}, {1600, true}};
    for (const auto& c : cases)
        EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
}

TEST(Calendar, MonthLengthsFollowTheYear) {
    struct Case {
        uint16_t year;
        int month;
        int days;
    };
    const Case cases[] = {
        {2026, 1, 31}, {2026, 2, 28}, {2024, 2, 29},  {2000, 2, 29},  {1900, 2, 28},
        {2026, 4, 30}, {2026, 9, 30}, {2026, 11, 30}, {2026, 12, 31}, {2024, 3, 31},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

// The turn lies between "68" and "69". A leading 0 gives 2000 even when the second digit is
// missing or a letter; the other incomplete fields, the empty one included, give 1900.
TEST(Calendar, TheCenturyOfATwoDigitYear) {
    struct Case {
        const char* field;
        uint16_t century;
    };
    const Case cases[] = {
        {"00", 2000}, {"09", 2000}, {"0x", 2000}, {"0", 2000},  {"10", 2000},
        {"26", 2000}, {"68", 2000}, {"69", 1900}, {"70", 1900}, {"99", 1900},
        {"1", 1900},  {"1x", 1900}, {"7", 1900},  {"", 1900},   {" 5", 1900},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Century(c.field), c.century) << '"' << c.field << '"';
}

TEST(Calendar, DayNumbersAndWeekdays) {
    struct Case {
        CalendarDate date;
        int64_t number;
        int weekday;
    };
    // Day 0 is 1970-01-01, a Thursday, and weekdays count from Sunday as 0. Days before 1970 need
    // a remainder that is not negative: -25509 + 4 = -25505 leaves -4 in C++ when divided by 7,
    // and adding 7 gives the expected 3.
    const Case cases[] = {
        {{1970, 1, 1}, 0, 4},       {{1969, 12, 31}, -1, 3},   {{2000, 2, 29}, 11016, 2},
        {{2000, 3, 1}, 11017, 3},   {{2026, 3, 29}, 20541, 0}, {{2100, 3, 1}, 47541, 1},
        {{1900, 2, 28}, -25509, 3}, {{2038, 1, 19}, 24855, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(DayNumber(c.date), c.number);
        const CalendarDate back = DateOfDayNumber(c.number);
        EXPECT_EQ(back.year, c.date.year);
        EXPECT_EQ(back.month, c.date.month);
        EXPECT_EQ(back.day, c.date.day);
        EXPECT_EQ(WeekdayOfDayNumber(c.number), c.weekday);
    }
}

TEST(Calendar, TheLocalDateFollowsTheMachinesZone) {
    struct Case {
        const char* zone;
        CalendarDate date;
    };
    // 2026-12-31T23:30:00Z: a day, a month and a year apart by the zone.
    const int64_t at = 1798759800;
    // POSIX zone strings count hours west of UTC as positive: "IST-5:30" is ahead, so 23:30
    // becomes 05:00 on the next day, while "EST5" makes it 18:30 on the same day.
    const Case cases[] = {
        {"UTC0", {2026, 12, 31}},
        {"IST-5:30", {2027, 1, 1}},
        {"EST5", {2026, 12, 31}},
    };
    const char* saved = std::getenv("TZ");
    // Copied before the loop, because setenv may invalidate the text getenv returned; afterwards
    // the pointer only tells whether TZ was set.
    const std::string savedZone = saved != nullptr ? saved : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        // The checks below are EXPECT, not ASSERT, so a mismatch still reaches the code that
        // restores the zone.
        const CalendarDate local = LocalDateOf(at);
        EXPECT_EQ(local.year, c.date.year);
        EXPECT_EQ(local.month, c.date.month);
        EXPECT_EQ(local.day, c.date.day);
    }
    // An unset TZ is not the same as an empty one, so it is removed again instead of being set to
    // "".
    if (saved != nullptr)
        ::setenv("TZ", savedZone.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

} // namespace
