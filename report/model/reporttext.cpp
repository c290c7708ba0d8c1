// Times, figures and texts as every writer of the report shows them; board
// times go through gmtime, so the host's seconds come out as they stand.
#include "reporttext.h"

#include "boardtext.h"
#include "vqscreen.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

using namespace board;

namespace report {

namespace {

// Board seconds, host bytes and raw counts become display text here, and a few helpers classify or
// compare what a sysop typed. BoardTm supplies the calendar fields for BoardTimeText,
// BoardClockText and UnixOfBoardSeconds. The Append functions instead use the header's inline Put
// functions. Those come back through NewDay to BoardTimeText when a row leaves the cached day, and
// the caller owns that cache and passes it from row to row.
std::tm BoardTm(int32_t seconds) {
    const time_t t = time_t(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

} // namespace

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts keep bytes above 127 from turning negative where char is signed.
        if (UpCase(uint8_t(a[i])) != UpCase(uint8_t(b[i]))) return false;
    }
    return true;
}

std::string BoardTimeText(int32_t seconds) {
    const std::tm tm = BoardTm(seconds);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

namespace {

int64_t DayOf(int32_t seconds) {
    const int64_t s = seconds;
    // Rounds down, where plain division would round toward zero and put the last day of 1969 on
    // day 0. With 86400 seconds a day, -1 gives -(86400 / 86400) = -1, and -86401 gives -2. The
    // 64-bit copy lets the lowest int32_t be negated.
    return s >= 0 ? s / secondsPerDay : -((-s + secondsPerDay - 1) / secondsPerDay);
}

} // namespace

namespace rowtext {

const TwoDigitTable TwoDigitPairs = MakeTwoDigits();

int64_t NewDay(int32_t seconds, BoardDateText& date) {
    const std::string text = BoardTimeText(seconds);
    // The first ten characters are the date; copy adds no terminator, so the next line does.
    text.copy(date.text, 10);
    date.text[10] = '\0';
    // The start stays 64-bit because the earliest day begins below the int32_t range.
    date.start = DayOf(seconds) * secondsPerDay;
    return int64_t(seconds) - date.start;
}

} // namespace rowtext

void AppendBoardTime(std::string& out, int32_t seconds, BoardDateText& date) {
    char text[BoardTimeBytes];
    // The returned end bounds the append, so the buffer needs no terminator.
    out.append(text, PutBoardTime(text, seconds, date));
}

void AppendBoardClock(std::string& out, int32_t seconds) {
    char text[BoardClockBytes];
    out.append(text, PutBoardClock(text, seconds));
}

void AppendInteger(std::string& out, long long value) {
    // Twenty bytes hold the longest case, "-9223372036854775808".
    char digits[IntegerBytesMost];
    out.append(digits, PutInteger(digits, value));
}

std::string BoardClockText(int32_t seconds) {
    const std::tm tm = BoardTm(seconds);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", tm.tm_hour, tm.tm_min);
    return text;
}

std::string LocalTimeText(int64_t unixSeconds, LocalTimeForm form) {
    const time_t t = time_t(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    const char* pattern = "%Y-%m-%dT%H:%M:%S";
    switch (form) {
    case LocalTimeForm::Stamp:
        break;
    case LocalTimeForm::Minute:
        pattern = "%Y-%m-%d %H:%M";
        break;
    case LocalTimeForm::Date:
        pattern = "%Y-%m-%d";
        break;
    case LocalTimeForm::Digits:
        pattern = "%Y%m%d";
        break;
    }
    char text[48];
    std::strftime(text, sizeof text, pattern, &tm);
    if (form != LocalTimeForm::Stamp) return text;
    // %z gives +0100; ISO 8601 with a colon reads the same everywhere.
    char zone[16];
    // Five characters mean a sign and four digits: "+0100" splits into "+01" and "00". An empty
    // result falls through to "Z".
    if (std::strftime(zone, sizeof zone, "%z", &tm) == 5) {
        const std::string z(zone);
        return std::string(text) + z.substr(0, 3) + ":" + z.substr(3);
    }
    return std::string(text) + "Z";
}

double UsagePercent(uint32_t hundredths) {
    return double(hundredths) / 100.0;
}

std::string UsageText(uint32_t hundredths) {
    char text[24];
    // Integer parts avoid rounding: 1234 gives "12.34" and 5 gives "0.05".
    std::snprintf(text, sizeof text, "%u.%02u", unsigned(hundredths / 100),
                  unsigned(hundredths % 100));
    return text;
}

std::string HostUtf8(std::string_view cp437) {
    return Cp437ToUtf8(cp437);
}

std::string HostText(const std::string& cp437, bool utf8) {
    std::string out;
    if (utf8)
        AppendCp437AsUtf8(out, cp437);
    else
        AppendCp437AsAscii(out, cp437);
    return out;
}

bool SameHandle(const std::string& cp437Handle, const std::string& typed) {
    // The bytes are tried as stored first, then as UTF-8, so either form of typing matches.
    return SameIgnoringCase(cp437Handle, typed) ||
           SameIgnoringCase(Cp437ToUtf8(cp437Handle), typed);
}

bool LooksLikeDosPath(const std::string& path) {
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive || path.find('\\') != std::string::npos;
}

std::string PathName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // A path ending in a slash gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int64_t UnixOfBoardSeconds(int32_t seconds) {
    std::tm local = BoardTm(seconds);
    // gmtime_r left this at 0, meaning standard time; -1 makes mktime work out summer time for
    // that date, otherwise summer times could come out shifted.
    local.tm_isdst = -1;
    return int64_t(std::mktime(&local));
}

std::string MinuteOfDayText(uint16_t minute) {
    char text[16];
    // No wrap at midnight: 1500 would read "25:00", so EventTimeText checks the range first.
    std::snprintf(text, sizeof text, "%02d:%02d", minute / 60, minute % 60);
    return text;
}

std::string EventTimeText(uint16_t minute) {
    return minute < MinutesOfADay ? MinuteOfDayText(minute) : "--:--";
}

std::string TimeLeftText(int64_t seconds) {
    // Negative values, a start already past, end here too.
    if (seconds < 60) return "under a minute";
    const int64_t minutes = seconds / 60;
    // 191520 seconds are 3192 minutes: 2 days, 53 % 24 = 5 hours and 12 minutes.
    const int64_t days = minutes / 1440, hours = minutes / 60 % 24, rest = minutes % 60;
    std::string text;
    if (days > 0) text += std::to_string(days) + " d ";
    // Zero hours still show after days, as in "1 d 0 h 5 min".
    if (days > 0 || hours > 0) text += std::to_string(hours) + " h ";
    return text + std::to_string(rest) + " min";
}

const char* WeekdayShortName(int weekday) {
    static const char* const names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return weekday >= 0 && weekday < 7 ? names[weekday] : "?";
}

const char* WeekdayName(int weekday) {
    static const char* const names[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                         "Thursday", "Friday", "Saturday"};
    return weekday >= 0 && weekday < 7 ? names[weekday] : "?";
}

int HeatLevel(uint32_t count, uint32_t busiest) {
    if (count == 0 || busiest == 0) return 0;
    // Quarters rounded up, so any use at all shows.
    const uint64_t level = (uint64_t(count) * (HeatLevels - 1) + busiest - 1) / busiest;
    // A count above busiest stays at the top shade.
    return int(level < HeatLevels - 1 ? level : HeatLevels - 1);
}

BusiestHour BusiestHourOf(const uint32_t (&weekdays)[7][24]) {
    BusiestHour busiest;
    for (int day = 0; day < 7; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            // Strictly greater keeps the earliest slot on a tie, and leaves the default result
            // when every count is zero.
            if (weekdays[day][hour] > busiest.count)
                busiest = BusiestHour{day, hour, weekdays[day][hour]};
        }
    }
    return busiest;
}

} // namespace report
