// The pieces of rows written by the thousand give the very bytes of the
// general routines they stand in for: board times against BoardTimeText
// and BoardClockText (the day's text remembered from row to row), numbers
// against std::to_string, JSON strings and a caller's line against
// nlohmann/json's dump, and so are a day's line and every usage figure.
#include "reportjson.h"
#include "reporttext.h"
#include "snapshot.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

using namespace report;

namespace {

// In this order, so the remembered day is now the same, now the next, now
// an earlier one, and now one on the other side of 1970.
const int32_t Seconds[] = {
    0,
    59,
    86399,
    86400,
    1798070400 - 1,
    1798070400,
    1798070400,
    1798070461,
    1798156799,
    1798070400 - 86400 * 400,
    -1,
    -86400,
    -86401,
    INT32_MIN,
    INT32_MAX,
    951782400 /* 2000-02-29 */,
};

TEST(RowText, BoardTimesAreThoseOfTheGeneralFormatters) {
    BoardDateText date;
    for (const int32_t seconds : Seconds) {
        SCOPED_TRACE(seconds);
        std::string time;
        AppendBoardTime(time, seconds, date);
        EXPECT_EQ(time, BoardTimeText(seconds));
        std::string clock;
        AppendBoardClock(clock, seconds);
        EXPECT_EQ(clock, BoardClockText(seconds));
    }
}

TEST(RowText, IntegersAreThoseOfToString) {
    for (const long long value : {0LL, 7LL, -7LL, 65535LL, (long long)INT32_MIN,
                                  (long long)INT32_MAX, LLONG_MIN, LLONG_MAX}) {
        std::string text = "x";
        AppendInteger(text, value);
        EXPECT_EQ(text, "x" + std::to_string(value));
    }
}

TEST(RowText, JsonStringsAreTheBytesOfTheDump) {
    const std::string texts[] = {
        "",
        "Pixel Queen",
        "\"quoted\" and back\\slash",
        std::string("\0\x01\x07\x08\x09\x0a\x0b\x0c\x0d\x1b\x1f\x20\x7f", 13),
        "caf\xc3\xa9 \xe2\x98\xba \xf0\x9f\x98\x80", // two, three and four bytes
        "cut \xe2\x98",                              // a sequence cut short
        "lone \x80 and \xff",                        // no lead byte
        "overlong \xc0\xaf \xe0\x80\xaf",            // a slash in two and three bytes
        "surrogate \xed\xa0\x80",                    // U+D800
        "past the end \xf4\x90\x80\x80",             // U+110000
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::string out;
        AppendJsonString(out, text);
        EXPECT_EQ(out, DumpJson(Json(text)));
    }
}

// A handle whose length byte says more than the field holds.
ShortString<36> HostileLength(ShortString<36> handle, uint8_t length) {
    handle.length = length;
    return handle;
}

TEST(RowText, ACallersLineIsTheDumpOfItsObject) {
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte)
        everyByte += char(byte);
    struct Case {
        const char* name;
        ReportCaller caller;
    };
    const Case cases[] = {
        {"plain",
         {1, MakeShort<36>("Pixel Queen"), 1, 1798070400 + 3600, 1798070400 + 3900, 28800, false,
          false}},
        {"new and hidden",
         {2, MakeShort<36>("`0F|14Sysop"), 255, 1798070400, 1798070400, 0, true, true}},
        {"hostile handle",
         {3, MakeShort<36>("\"<b>\\\x1b[31m\x7f\x01"), 0, 1798070400, 0, -1, false, true}},
        {"every byte",
         {INT32_MAX, MakeShort<36>(everyByte.substr(0, 36)), 9, INT32_MIN, INT32_MAX, INT32_MAX,
          true, false}},
        {"the bytes above",
         {INT32_MIN, MakeShort<36>(everyByte.substr(128, 36)), 3, -1, 86400, 14400, false, false}},
        // The field's 36 bytes are the handle, however it is copied.
        {"length byte past the field",
         {4, HostileLength(MakeShort<36>(std::string(36, 'x') + "yz"), 200), 1, 0, 0, 0, false,
          false}},
        {"length byte past the field, bytes escaped",
         {5, HostileLength(MakeShort<36>(everyByte.substr(0, 36)), 255), 1, 0, 0, 0, false, false}},
    };
    BoardDateText date;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line;
        AppendCallerJson(line, c.caller, date);
        EXPECT_EQ(line, DumpJson(CallerObject(c.caller)));
    }
}

TEST(RowText, EveryUsageFigureIsTheDumpOfItsNumber) {
    // Every figure written by hand, and a few past them.
    std::size_t differ = 0;
    uint32_t first = 0;
    for (uint32_t hundredths = 0; hundredths <= 1000100; ++hundredths) {
        std::string out;
        AppendUsageJson(out, hundredths);
        if (out != DumpJson(Json(UsagePercent(hundredths))) && differ++ == 0) first = hundredths;
    }
    for (const uint32_t hundredths : {4294967295u, 123456789u}) {
        std::string out;
        AppendUsageJson(out, hundredths);
        EXPECT_EQ(out, DumpJson(Json(UsagePercent(hundredths))));
    }
    EXPECT_EQ(differ, 0u) << "first at " << first;
}

TEST(RowText, ADaysLineIsTheDumpOfItsObject) {
    ReportDay parsed;
    parsed.date = parsed.storedDate = "2026-12-23";
    parsed.dateParsed = true;
    parsed.minutesActive = 1439;
    parsed.usageHundredths = 9993;
    parsed.calls = 65535;
    parsed.newUsers = 3;
    parsed.publicPosts = 1;
    parsed.privatePosts = 2;
    parsed.netmailPosts = 65535;
    parsed.errors = 7;
    parsed.uploads = 4;
    parsed.downloads = 5;
    parsed.uploadKb = INT32_MIN;
    parsed.downloadKb = INT32_MAX;
    ReportDay stored; // a date that does not parse is written as stored
    stored.date = stored.storedDate = std::string("\"1\\2\x01\xff", 6);
    for (const ReportDay& day : {parsed, stored, ReportDay{}}) {
        SCOPED_TRACE(day.date);
        std::string line;
        AppendDayJson(line, day);
        EXPECT_EQ(line, DumpJson(DayObject(day, nullptr)));
    }
}

} // namespace
