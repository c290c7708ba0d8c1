// When callers come, from TIMELOG.DAT: its twenty-minute slots of each
// weekday summed to hours, and its own 24 hour counters as stored. The
// host does not say what a count is (minutes or calls), so these are only
// ever shown relative to one another.
#pragma once

#include "boardrecords.h"
#include "optionalfile.h"

#include <cstdint>

namespace board {

constexpr const char* TimeLogFileName = "timelog.dat";

struct TimeLog {
    int32_t startDate = 0;          // board seconds: when the counting began
    uint16_t perHour[24] = {};      // busyperhour, hour 0 ... 23, as stored
    uint32_t byWeekday[7][24] = {}; // weekday (0 Sunday) by hour: three slots each
};

// The heat map and counters of a record.
TimeLog TimeLogOf(const HostTimeLogRecord& record);

// Reads TIMELOG.DAT from the board's data folder into log. Missing is no
// failure; a file shorter than its record is Malformed, and what lies
// behind the record is not read.
DataFileOutcome ReadTimeLogFile(const TgConfig& tgConfig, const HostPath& tgConfigPath,
                                TimeLog& log);

} // namespace board
