// The board's file lookup and day, by the viewer's rules: the same joins
// of configTgPath and data path, the same anchors for drive letters, the
// same window of 86400 board seconds from the day's first second.
#include "boardfiles.h"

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
    if (day > DaysInMonth(uint16_t(year), month)) return false;
    out = CalendarDate{year, month, day};
    return true;
}

} // namespace board
