// Dates to seconds: every day from 1970 to 2037 against the C library's own
// count, and the odd texts the host never writes but a file may hold.
#include "vqscreen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

namespace {

int32_t Seconds(const char* text) {
    return DateToSeconds(MakeShort<8>(text));
}

TEST(DateToSeconds, EveryDayFrom1970To2037IsTheCalendarsMidnight) {
    for (int year = 1970; year <= 2037; ++year)
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= 31; ++day) {
                struct tm t {};
                t.tm_year = year - 1900;
                t.tm_mon = month - 1;
                t.tm_mday = day;
                const time_t expected = timegm(&t);
                if (t.tm_mday != day) continue; // no such day in this month
                char text[16];
                std::snprintf(text, sizeof text, "%02d/%02d/%02d", month, day, year % 100);
                ASSERT_EQ(Seconds(text), int32_t(expected)) << text;
            }
}

TEST(DateToSeconds, OddTexts) {
    const int32_t day = 86400;
    const struct {
        const char* text;
        int32_t seconds;
    } cases[] = {
        {"01/01/70", 0},
        {"01/02/70", day},
        {"01/01/71", 31536000},
        {"01/01/00", Seconds("12/31/99") + day},
        {"02/29/00", Seconds("01/01/00") + 59 * day},
        {"02/30/97", Seconds("03/02/97")},
        {"00/00/97", Seconds("01/01/97")},
        {"12/31/69", 364 * day},                   // 1969: the year adds nothing, the days do
        {"01/01/10", 1262304000},                  // 2010-01-01
        {"06/15/26", 1781481600},                  // 2026-06-15
        {"12/31/68", 3124137600u - 0x100000000ll}, // 2068: past 2038, wrapped to 32 bits
        {"01/01/38", 2145916800},
        {"02/01/38", int32_t(2148595200u)}, // beyond the signed range, wrapped
        {"01/05/97xyz", Seconds("01/05/97")},
        {" 1/ 5/97", Seconds("01/05/97")},
        {"01/5 /97", Seconds("01/01/97")},
        {"03/01/9x", 59 * day},            // year 1900 + 0 adds nothing; 1900 is no leap year
        {"13/01/97", Seconds("01/01/98")}, // a month above 12 counts all twelve
        {"-1/01/97", Seconds("01/01/97")}, // a minus sign counts as 0
        {"01/-3/97", Seconds("01/01/97")},
        {"01/03", 2 * day}, // no year field: 1900, adding nothing
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Seconds(c.text), c.seconds) << '"' << c.text << '"';
}

} // namespace
