// EVENTS.DAT read in one block of the few records the host can keep, and
// the next event found by walking each active event's days forward from
// today: days are counted on the calendar, and only the start itself goes
// through the local time zone, so a change of the clocks moves the time
// left and not the day.
#include "boardevents.h"

#include <cstring>
#include <ctime>

namespace board {

namespace {

// Far enough for a monthly event on the 31st to come round again.
constexpr int DaysLookedAhead = 62;
constexpr uint16_t MinutesPerDay = 1440;
constexpr uint8_t LongestMonth = 31;

EventType TypeOf(uint8_t code) {
    switch (code) {
    case 'A':
        return EventType::Acs;
    case 'C':
        return EventType::Chat;
    case 'E':
        return EventType::Exit;
    case 'O':
        return EventType::Os;
    default:
        return EventType::Unknown;
    }
}

// The file's weekday bits in our order, Sunday first.
uint8_t WeekdaysOf(uint8_t execDays) {
    uint8_t weekdays = 0;
    for (int bit = 0; bit < 7; ++bit) {
        if ((execDays & (1 << bit)) != 0)
            weekdays |= uint8_t(1 << ((EventWeekdayOfBit0 + bit) % 7));
    }
    return weekdays;
}

// The Unix time of a local date and minute of the day, as mktime settles
// it; a time the clock skips comes out after the skip.
int64_t LocalStart(const CalendarDate& date, uint16_t minute) {
    std::tm local{};
    local.tm_year = date.year - 1900;
    local.tm_mon = date.month - 1;
    local.tm_mday = date.day;
    local.tm_hour = minute / 60;
    local.tm_min = minute % 60;
    local.tm_isdst = -1;
    return int64_t(std::mktime(&local));
}

} // namespace

BoardEvent EventOf(const HostEventRecord& record, uint32_t recordNumber) {
    BoardEvent event;
    event.record = recordNumber;
    event.active = (record.flags & EventFlagActive) != 0;
    event.busyDuring = (record.flags & EventFlagBusyDuring) != 0;
    event.monthly = (record.flags & EventFlagMonthly) != 0;
    event.forced = (record.flags & EventFlagForced) != 0;
    Append(event.description, View(record.desc));
    event.typeCode = record.eType;
    event.type = TypeOf(record.eType);
    Append(event.sysopOnlyExecData, View(record.execData));
    event.startMinute = Get(record.execTime);
    event.duration = Get(record.duration);
    if (event.monthly)
        event.monthDay = record.execDays;
    else
        event.weekdays = WeekdaysOf(record.execDays);
    event.lastRun = Get(record.lastExec);
    event.node = Get(record.node);
    return event;
}

const char* EventTypeName(EventType type) {
    switch (type) {
    case EventType::Acs:
        return "ACS";
    case EventType::Chat:
        return "chat";
    case EventType::Exit:
        return "exit";
    case EventType::Os:
        return "OS";
    default:
        return "unknown";
    }
}

bool EventDamaged(const BoardEvent& event) {
    return event.startMinute >= MinutesPerDay || (event.monthly && event.monthDay > LongestMonth);
}

std::string EventDaysText(const BoardEvent& event) {
    if (EventDamaged(event)) return "damaged";
    if (event.monthly) {
        if (event.monthDay == 0) return "never";
        return "monthly on day " + std::to_string(event.monthDay);
    }
    if (event.weekdays == 0x7F) return "every day";
    if (event.weekdays == 0) return "never";
    static const char* const names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::string text;
    for (int day = 0; day < 7; ++day) {
        if ((event.weekdays & (1 << day)) == 0) continue;
        if (!text.empty()) text += ' ';
        text += names[day];
    }
    return text;
}

bool EventRunsOn(const BoardEvent& event, const CalendarDate& date) {
    if (event.monthly) return event.monthDay != 0 && date.day == event.monthDay;
    return (event.weekdays & (1 << WeekdayOfDayNumber(DayNumber(date)))) != 0;
}

NextEvent FindNextEvent(const std::vector<BoardEvent>& events, int64_t now) {
    const time_t nowTime = time_t(now);
    std::tm local{};
    localtime_r(&nowTime, &local);
    const int64_t today =
        DayNumber(CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday});
    const int64_t nowWall =
        today * secondsPerDay + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    NextEvent next;
    int64_t nextStart = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const BoardEvent& event = events[i];
        if (!event.active || EventDamaged(event)) continue;
        for (int ahead = 0; ahead <= DaysLookedAhead; ++ahead) {
            const CalendarDate date = DateOfDayNumber(today + ahead);
            if (!EventRunsOn(event, date)) continue;
            const int64_t wall = (today + ahead) * secondsPerDay + int64_t(event.startMinute) * 60;
            if (wall < nowWall) continue; // today's has begun already
            int64_t start = LocalStart(date, event.startMinute);
            // The hour the clock repeats: mktime may give its first pass,
            // which is over; what the wall clock says is still to come.
            if (start < now) start = now + (wall - nowWall);
            if (!next.found || start < nextStart) {
                next = NextEvent{true, i, int32_t(wall), start - now};
                nextStart = start;
            }
            break;
        }
    }
    return next;
}

DataFileOutcome ReadEventsFile(const TgConfig& tgConfig, const HostPath& tgConfigPath,
                               std::vector<BoardEvent>& events) {
    events.clear();
    RecordFile file;
    DataFileOutcome outcome = OpenOptionalDataFile(tgConfig, tgConfigPath, EventsFileName,
                                                   EventRecordSize, RecordCount::Whole, file);
    outcome.mostRecords = EventRecordsMost;
    outcome.recordsAre = "events";
    if (outcome.state != DataFileState::Read) return outcome;
    static_assert(EventRecordsMost * EventRecordSize <= RecordFileBufferSize, "one block");
    // One read of the records that can be events, however large the file.
    RecordRun run;
    if (const FileResult read = TryReadRecordsAt(file, 0, EventRecordsMost, run); !read.Ok()) {
        NoteReadFailure(outcome, read);
        return outcome;
    }
    HostEventRecord record{};
    for (uint32_t number = uint32_t(EventFirstRecord); number < run.count; ++number) {
        std::memcpy(&record, RunRecord(run, number, EventRecordSize), sizeof record);
        if ((record.flags & EventFlagActive) != 0) events.push_back(EventOf(record, number));
    }
    TryCloseRecordFile(file);
    return outcome;
}

} // namespace board
