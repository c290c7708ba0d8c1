// TIMELOG.DAT: one record read and summed; three slots of twenty minutes
// make each hour of the heat map.
#include "boardtimelog.h"

namespace board {

// Works on a record already in memory and touches no file, going through Get for each stored
// field.
TimeLog TimeLogOf(const HostTimeLogRecord& record) {
    TimeLog log;
    log.startDate = Get(record.startDate);
    for (int hour = 0; hour < 24; ++hour)
        log.perHour[hour] = Get(record.busyPerHour[hour]);
    constexpr int slotsPerHour = TimeLogSlotsPerDay / 24;
    for (int day = 0; day < 7; ++day) {
        // Integer division picks the hour: with three slots to an hour, slots 0 to 2 add to hour 0
        // and slot 5 to hour 1. The sums rely on log starting at zero.
        for (int slot = 0; slot < TimeLogSlotsPerDay; ++slot)
            log.byWeekday[day][slot / slotsPerHour] += Get(record.busyPerDay[day][slot]);
    }
    return log;
}

DataFileOutcome ReadTimeLogFile(const TgConfig& tgConfig, const HostPath& tgConfigPath,
                                TimeLog& log) {
    // Cleared first, so an early return leaves zeros rather than an earlier call's figures.
    log = TimeLog{};
    RecordFile file;
    DataFileOutcome outcome = OpenOptionalDataFile(
        tgConfig, tgConfigPath, TimeLogFileName, TimeLogRecordSize, RecordCount::AtLeastOne, file);
    if (outcome.state != DataFileState::Read) return outcome;
    HostTimeLogRecord record{};
    if (const FileResult read = TryReadRecord(file, &record); !read.Ok()) {
        NoteReadFailure(outcome, read);
        return outcome;
    }
    TryCloseRecordFile(file);
    log = TimeLogOf(record);
    return outcome;
}

} // namespace board
