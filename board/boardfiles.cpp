// The board's file lookup and day, by the viewer's rules: the same joins
// of configTgPath and data path, the same anchors for drive letters, the
// same window of 86400 board seconds from DateToSeconds of the day's date.
#include "boardfiles.h"

#include "vqscreen.h"

#include <string>
#include <sys/stat.h>

namespace board {

Text TgConfigText(const TgConfig& record, std::size_t offset) {
    Text text{};
    const std::size_t length = record.bytes[offset];
    Append(text,
           std::string_view(reinterpret_cast<const char*>(record.bytes + offset + 1), length));
    return text;
}

bool FindTgConfig(const ConfigRecord& config, HostPath& out) {
    return ResolveDosPath(View(Join(config.configTgPath, "config.tg")), ".", out);
}

bool FindNamedTgConfig(std::string_view named, HostPath& out) {
    HostPath found;
    if (!ResolveDosPath(named, ".", found)) {
        out = found;
        return false;
    }
    struct stat info {};
    if (::stat(found.text, &info) == 0 && S_ISDIR(info.st_mode)) {
        // The folder that holds it: a separator between, since the user
        // names a folder, not the start of a file name.
        std::string joined(named);
        joined += "\\config.tg";
        return ResolveDosPath(joined, ".", out);
    }
    out = found;
    return true;
}

Text DataFileDosPath(const TgConfig& tgConfig, const char* name) {
    return Join(TgConfigText(tgConfig, TgDataPathOffset), name);
}

bool FindDataFile(const TgConfig& tgConfig, const HostPath& tgConfigPath, const char* name,
                  HostPath& out) {
    HostPath anchor;
    FolderOf(tgConfigPath, anchor);
    return ResolveDosPath(View(DataFileDosPath(tgConfig, name)), anchor.text, out);
}

uint32_t UsageHundredths(uint16_t minutesActive) {
    return uint32_t((uint64_t(minutesActive) * 10000 * 2 + 1440) / (2 * 1440));
}

DayWindow DayWindowFrom(int32_t start) {
    return DayWindow{start, int32_t(uint32_t(start) + uint32_t(secondsPerDay))};
}

DayWindow DayWindowOf(const ShortString<8>& date) {
    return DayWindowFrom(DateToSeconds(date));
}

namespace {

bool TwoDigits(std::string_view text, std::size_t at, int& value) {
    const char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    value = (a - '0') * 10 + (b - '0');
    return true;
}

} // namespace

bool ParseBoardDate(const ShortString<8>& date, CalendarDate& out) {
    const std::string_view text = View(date);
    int month = 0, day = 0, year = 0;
    if (text.size() != 8 || text[2] != '/' || text[5] != '/' || !TwoDigits(text, 0, month) ||
        !TwoDigits(text, 3, day) || !TwoDigits(text, 6, year))
        return false;
    year += Century(text.substr(6, 2));
    if (month < 1 || month > 12 || day < 1) return false;
    static const int daysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int last = month == 2 && IsLeapYear(uint16_t(year)) ? 29 : daysIn[month - 1];
    if (day > last) return false;
    out = CalendarDate{year, month, day};
    return true;
}

// The proleptic Gregorian calendar in eras of 400 years, so every date is
// a few integer steps, with no table and no loop.
int64_t DayNumber(const CalendarDate& date) {
    const int64_t year = date.month <= 2 ? int64_t(date.year) - 1 : int64_t(date.year);
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t monthFromMarch = date.month > 2 ? date.month - 3 : date.month + 9;
    const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + date.day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

CalendarDate DateOfDayNumber(int64_t days) {
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month = int(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return CalendarDate{int(year), month, day};
}

int WeekdayOfDayNumber(int64_t days) {
    // 1970-01-01 was a Thursday.
    const int64_t weekday = (days + 4) % 7;
    return int(weekday < 0 ? weekday + 7 : weekday);
}

} // namespace board
