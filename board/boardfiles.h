// Where the board's files are and which calls are today's: CONFIG.TG found
// from vantoriq.cfg's configTgPath or from a path the user names, the data
// files from CONFIG.TG's data path, by the viewer's rules (DOS paths, drive
// letters under a folder and its parents); the day of a history record as
// the viewer's window of 86400 seconds; its date as a calendar date.
#pragma once

#include "boardrecords.h"
#include "calendar.h"
#include "configrecord.h"
#include "dospath.h"
#include "shortstring.h"

#include <cstdint>
#include <string_view>

namespace board {

// A text of CONFIG.TG as far as its length byte says, as the viewer reads it.
Text TgConfigText(const TgConfig& record, std::size_t offset);

// CONFIG.TG as vantoriq.cfg names it: configTgPath and "config.tg" joined,
// looked up from the current folder. True when found; out names the path to
// open either way.
bool FindTgConfig(const ConfigRecord& config, HostPath& out);

// CONFIG.TG named by the user: the file itself or the folder that holds it,
// a host path or a DOS path (drive letters looked up under the current
// folder and its parents, as configTgPath is). True when found.
bool FindNamedTgConfig(std::string_view named, HostPath& out);

// The DOS path of a data file: the data path and the name joined as DOS
// joins them (no separator added).
Text DataFileDosPath(const TgConfig& tgConfig, const char* name);
// A data file of the board: its DOS path looked up with the folder of
// CONFIG.TG (tgConfigPath, as found) and its parents as the drive's anchor.
bool FindDataFile(const TgConfig& tgConfig, const HostPath& tgConfigPath, const char* name,
                  HostPath& out);

// The viewer's day: from 00:00 of the record's date (DateToSeconds of it)
// for 86400 seconds, the end in 32 bits wrapping as the host's times do.
struct DayWindow {
    int32_t start;
    int32_t end;
};
DayWindow DayWindowFrom(int32_t start);
inline bool InDayWindow(const DayWindow& window, int32_t t) {
    return window.start <= t && t < window.end;
}

// The day's usage as the viewer shows it: minutes of the day's 1440 in
// hundredths of a per cent, half rounded up, in integers so that 0.625
// never comes out as 0.62.
uint32_t UsageHundredths(uint16_t minutesActive);

// The date of a history record as a calendar date: "MM/DD/YY", digits only,
// a month of 1 to 12 and a day the month has; the year by the viewer's
// two-digit rule ("10".."68" 2010-2068, "0x" 200x, else 19xx). Day
// arithmetic on it is the platform's calendar.
bool ParseBoardDate(const ShortString<8>& date, CalendarDate& out);

// Offsets of the fields a scan of LASTON.DAT looks at in place.
constexpr std::size_t LastOnCallerAt = offsetof(HostLastOnRecord, caller);
constexpr std::size_t LastOnLogonTimeAt = offsetof(HostLastOnRecord, logonTime);

} // namespace board
