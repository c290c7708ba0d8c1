// The pieces the report's writers share: board times (the DOS machine's
// wall clock, no zone) and the machine's own time with its offset, the
// usage figure, host texts in the output's character set, handles compared
// as the sysop types them.
#pragma once

#include "dospath.h"
// A message on standard error shows its paths and host texts through the
// platform's PrintableAscii, so none reaches a terminal raw.
#include "printable.h"

#include <cstddef>
#include <cstdint>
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
char* PutBoardTime(char* at, int32_t seconds, BoardDateText& date);
char* PutBoardClock(char* at, int32_t seconds);
char* PutInteger(char* at, long long value);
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

} // namespace report
