// The calendar's rules, once. Day numbers go by eras of 400 years, so any
// date is a few integer steps, with no table walk and no loop.
#include "calendar.h"

#include <ctime>

bool IsLeapYear(uint16_t year) {
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

// The month indexes the table unchecked, so callers must pass 1 to 12.
int DaysInMonth(uint16_t year, int month) {
    return month == 2 && IsLeapYear(year) ? 29 : monthDays[month - 1];
}

// Only the first two characters matter, and the empty test must come first. "68" gives 2000 and
// "69" gives 1900; a lone "5" gives 1900, but a lone "0" gives 2000.
uint16_t Century(std::string_view yearField) {
    if (yearField.empty()) return 1900;
    if (yearField[0] == '0') return 2000;
    if (yearField.size() == 2 && yearField[0] >= '1' && yearField[0] <= '6' &&
        yearField[1] >= '0' && yearField[1] <= '9' && !(yearField[0] == '6' && yearField[1] == '9'))
        return 2000;
    return 1900;
}

int64_t DayNumber(const CalendarDate& date) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    const int64_t year = date.month <= 2 ? int64_t(date.year) - 1 : int64_t(date.year);
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // falls in era -1 as its year 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t monthFromMarch = date.month > 2 ? date.month - 3 : date.month + 9;
    // The fraction gives the days before each month counted from March: 0, 31, 61, 92 and so on.
    const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + date.day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. That date
    // itself gives 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

CalendarDate DateOfDayNumber(int64_t days) {
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    // Leap days are taken out before dividing by 365. Day 1460, a 29 February, becomes 1459 and
    // stays in year 3; plain division would give 4.
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Inverts the month fraction of DayNumber: day 306 gives 1532 / 153 = 10, which is January, so
    // the year below goes up by one.
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month = int(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return CalendarDate{int(year), month, day};
}

int WeekdayOfDayNumber(int64_t days) {
    // 1970-01-01 was a Thursday.
    const int64_t weekday = (days + 4) % 7;
    // The remainder of a negative number is negative: day -5 gives -1, which becomes 6, a
    // Saturday.
    return int(weekday < 0 ? weekday + 7 : weekday);
}

CalendarDate LocalDateOf(int64_t unixSeconds) {
    const time_t t = time_t(unixSeconds);
    std::tm local{};
    localtime_r(&t, &local);
    return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}
