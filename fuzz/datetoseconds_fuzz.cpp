// Fuzz target: the date of a history record to seconds. The first byte is
// the length byte as a file holds it (hostile ones included), the next up
// to eight the characters. A real calendar date "MM/DD/YY" from 1970 on
// (two-digit years 00-68 read as 2000-2068, as POSIX reads them) gives the
// count of days since 1970-01-01 times 86400, wrapped in 32 bits as the
// host's times are.
#include "fuzzboard.h"

#include "vqscreen.h"

#include <cstring>

namespace {

bool Digit(uint8_t ch) {
    return ch >= '0' && ch <= '9';
}

int DaysIn(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
    return month == 2 && leap ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the date, counted one day at a time from the
// calendar's rules rather than from a formula.
uint32_t DaysSince1970(int year, int month, int day) {
    uint32_t days = 0;
    for (int y = 1970; y < year; ++y)
        for (int m = 1; m <= 12; ++m)
            days += uint32_t(DaysIn(y, m));
    for (int m = 1; m < month; ++m)
        days += uint32_t(DaysIn(year, m));
    return days + uint32_t(day - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    ShortString<8> date{};
    date.length = data[0];
    std::memcpy(date.chars, data + 1, size - 1 < 8 ? size - 1 : 8);

    const int32_t seconds = DateToSeconds(date);

    const uint8_t* c = date.chars;
    if (Size(date) != 8 || !Digit(c[0]) || !Digit(c[1]) || !Digit(c[3]) || !Digit(c[4]) ||
        !Digit(c[6]) || !Digit(c[7]))
        return 0;
    const int month = (c[0] - '0') * 10 + (c[1] - '0');
    const int day = (c[3] - '0') * 10 + (c[4] - '0');
    const int yy = (c[6] - '0') * 10 + (c[7] - '0');
    const int year = yy <= 68 ? 2000 + yy : 1900 + yy;
    if (month < 1 || month > 12 || day < 1 || day > DaysIn(year, month)) return 0;
    FUZZ_CHECK(seconds == int32_t(DaysSince1970(year, month, day) * 86400u));
    return 0;
}
