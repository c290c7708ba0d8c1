// The pieces the report's writers share: board times (the DOS machine's
// wall clock, no zone) and the machine's own time with its offset, the
// usage figure, host texts in the output's character set, handles compared
// as the sysop types them.
#pragma once

#include "dospath.h"
// A message on standard error shows its paths and host texts through the
// platform's PrintableAscii, so none reaches a terminal raw.
#include "printable.h"

#include "calendar.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace report {

// "2026-12-23T14:05:00" of board seconds, as they stand (no zone step).
std::string BoardTimeText(int32_t seconds);
// "14:05" of board seconds.
std::string BoardClockText(int32_t seconds);
// The same for rows written by the thousand: the date's text is made once
// for each day (date remembers the last), the time of day from the seconds
// since the day's start, and the bytes are those of the two above.
struct BoardDateText {
    int64_t start = INT64_MAX / 2; // board seconds of the day's 00:00 (none yet: far off)
    char text[11] = {};            // "2026-12-23"
};
void AppendBoardTime(std::string& out, int32_t seconds, BoardDateText& date);
void AppendBoardClock(std::string& out, int32_t seconds);
// A whole number in decimal, as std::to_string gives it.
void AppendInteger(std::string& out, long long value);
// The same three put at at, for a row made in a buffer sized for it: each
// returns the end of what it put, at most the bytes named here.
constexpr std::size_t BoardTimeBytes = 19, BoardClockBytes = 5, IntegerBytesMost = 20;
inline char* PutBoardTime(char* at, int32_t seconds, BoardDateText& date);
inline char* PutBoardClock(char* at, int32_t seconds);
inline char* PutInteger(char* at, long long value);
// The machine's own local time in the forms the outputs show it.
enum class LocalTimeForm {
    Stamp,  // "2026-12-23T14:05:00+01:00", with the offset ("Z" where none is known)
    Minute, // "2026-12-23 14:05"
    Date,   // "2026-12-23"
    Digits, // "20261223", the date as a SAUCE record keeps it
};
std::string LocalTimeText(int64_t unixSeconds, LocalTimeForm form = LocalTimeForm::Stamp);

// The viewer's usage figure (UsageHundredths) as a number and as text with
// two decimals.
double UsagePercent(uint32_t hundredths);
std::string UsageText(uint32_t hundredths);

// A host text (CP437 bytes) as UTF-8 glyphs, or as ASCII stand-ins.
std::string HostUtf8(std::string_view cp437);
std::string HostText(const std::string& cp437, bool utf8);

// Equal with ASCII letters in any case.
bool SameIgnoringCase(const std::string& a, const std::string& b);
// A handle as the sysop names it on the command line: ASCII letters in
// any case, other characters as typed (UTF-8 or the host's own bytes).
bool SameHandle(const std::string& cp437Handle, const std::string& typed);

// Board seconds as the Unix time the machine's zone gives that wall clock
// (the host keeps local time with no zone step).
int64_t UnixOfBoardSeconds(int32_t seconds);
// "03:00" of minutes after midnight.
std::string MinuteOfDayText(uint16_t minute);
// The minutes of a day: a start at or past the last is no time of day.
constexpr uint16_t MinutesOfADay = 24 * 60;
// An event's start: "03:00", or "--:--" for a minute past the day's last
// (a damaged record), which no clock shows.
std::string EventTimeText(uint16_t minute);
// "2 d 5 h 12 min", "5 h 12 min", "12 min", "under a minute" of seconds to come.
std::string TimeLeftText(int64_t seconds);
// "Sun" ... "Sat", and "Sunday" ... "Saturday", of 0 Sunday ... 6 Saturday.
const char* WeekdayShortName(int weekday);
const char* WeekdayName(int weekday);

// When callers come, as relative use: the shade of a count against the
// busiest (0 for none, else 1 to 4 in quarters of the busiest), and the
// busiest weekday and hour (the first when two are equal; busiest 0 when
// nothing was counted).
constexpr int HeatLevels = 5;
int HeatLevel(uint32_t count, uint32_t busiest);
struct BusiestHour {
    int weekday = 0;
    int hour = 0;
    uint32_t count = 0;
};
BusiestHour BusiestHourOf(const uint32_t (&weekdays)[7][24]);

// What a sysop types as a DOS path: a drive letter or a backslash in it.
bool LooksLikeDosPath(const std::string& path);

// The last name of a host path; its folder is the platform's FolderOf.
std::string PathName(const std::string& path);

// The three row pieces, inline: rows call them by the hundred thousand.
namespace rowtext {

// "00" to "99", two bytes each.
struct TwoDigitTable {
    char pairs[200];
};

constexpr TwoDigitTable MakeTwoDigits() {
    TwoDigitTable table{};
    for (int n = 0; n < 100; ++n) {
        table.pairs[2 * n] = char('0' + n / 10);
        table.pairs[2 * n + 1] = char('0' + n % 10);
    }
    return table;
}

extern const TwoDigitTable TwoDigitPairs;

inline char* TwoDigits(char* at, uint32_t value) {
    std::memcpy(at, TwoDigitPairs.pairs + 2 * value, 2);
    return at + 2;
}

// "hh:mm" of the seconds since a day's start, and ":ss" after it when asked.
inline char* PutTimeOfDay(char* at, uint32_t second, bool withSeconds) {
    const uint32_t minute = second / 60;
    at = TwoDigits(at, minute / 60);
    *at++ = ':';
    at = TwoDigits(at, minute % 60);
    if (!withSeconds) return at;
    *at++ = ':';
    return TwoDigits(at, second % 60);
}

// A time on another day than date's: date takes that day's text and start,
// and the seconds since its start come back.
int64_t NewDay(int32_t seconds, BoardDateText& date);

} // namespace rowtext

inline char* PutBoardTime(char* at, int32_t seconds, BoardDateText& date) {
    // Most rows fall on the day of the row before: no division for them.
    int64_t second = int64_t(seconds) - date.start;
    if (second < 0 || second >= secondsPerDay) second = rowtext::NewDay(seconds, date);
    std::memcpy(at, date.text, 10);
    at[10] = 'T';
    return rowtext::PutTimeOfDay(at + 11, uint32_t(second), true);
}

inline char* PutBoardClock(char* at, int32_t seconds) {
    // The seconds since the day's start, from before 1970 too.
    int32_t second = seconds % secondsPerDay;
    if (second < 0) second += secondsPerDay;
    return rowtext::PutTimeOfDay(at, uint32_t(second), false);
}

inline char* PutInteger(char* at, long long value) {
    // Most figures fit 32 bits, whose digits come quicker.
    if (value >= 0 && value <= UINT32_MAX)
        return std::to_chars(at, at + IntegerBytesMost, uint32_t(value)).ptr;
    return std::to_chars(at, at + IntegerBytesMost, value).ptr;
}

} // namespace report
