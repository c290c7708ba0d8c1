// The calendar every program counts days by: month lengths, leap years,
// the century of a two-digit year, and day numbers since 1970-01-01 with
// their weekdays. Plain arithmetic on the proleptic Gregorian calendar; no
// clock and no state, so any caller may use it from anywhere; only
// LocalDateOf reads the machine's time zone.
#pragma once

#include <cstdint>
#include <string_view>

// A day's first second counted from 1970-01-01 00:00 (no zone step), and
// the lengths of the two kinds of year in that count.
constexpr int32_t secondsPerDay = 86400;
constexpr int32_t secondsPerYear = 31536000;
constexpr int32_t secondsPerLeapYear = 31622400;

// The twelve month lengths, January first, February as in a common year.
inline constexpr uint8_t monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Divisible by 400, or by 4 and not by 100.
bool IsLeapYear(uint16_t year);
// The days of month 1 to 12 in that year.
int DaysInMonth(uint16_t year, int month);

// The century of a date's two-digit year field: "0x" and "10".."68" are
// 2000, every other field 1900, so boards dated after 2009 read as POSIX
// reads such years.
uint16_t Century(std::string_view yearField);

struct CalendarDate {
    int year;
    int month;
    int day;
};
// Days since 1970-01-01 of a calendar date (negative before it), and back.
int64_t DayNumber(const CalendarDate& date);
CalendarDate DateOfDayNumber(int64_t days);
// The weekday of a day number, 0 Sunday ... 6 Saturday.
int WeekdayOfDayNumber(int64_t days);
// The machine's local date at a Unix time.
CalendarDate LocalDateOf(int64_t unixSeconds);
