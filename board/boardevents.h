// The board's events from EVENTS.DAT: each event as the sysop set it up,
// and the next one to come, found from its time and its days in local time.
// The times it works from are given to it, never read from the clock.
#pragma once

#include "boardfiles.h"
#include "boardrecords.h"
#include "optionalfile.h"
#include "shortstring.h"

#include <cstdint>
#include <string>
#include <vector>

namespace board {

constexpr const char* EventsFileName = "events.dat";

// Not yet seen on a live board: which weekday bit 0 of execdays stands for
// (0 Sunday, as Turbo Pascal numbers weekdays; the next bits follow in
// order), and the first record that holds an event. A board that proves
// otherwise changes the constant, and nothing else.
constexpr int EventWeekdayOfBit0 = 0;
constexpr int EventFirstRecord = 0;

// The host keeps a few events (17 at most); a file of more records than
// this is damaged, and only its first records are read.
constexpr uint32_t EventRecordsMost = 64;

enum class EventType : uint8_t { Acs, Chat, Exit, Os, Unknown };

struct BoardEvent {
    uint32_t record = 0;           // the record number in EVENTS.DAT
    bool active = false;           // an inactive event never runs
    bool busyDuring = false;       // the phone is off the hook while it runs
    bool monthly = false;          // on monthDay; else on the weekdays
    bool forced = false;           // run even when a caller is on
    ShortString<30> description{}; // CP437 bytes
    EventType type = EventType::Unknown;
    uint8_t typeCode = 0;     // the stored etype byte
    uint16_t startMinute = 0; // exectime: minutes after midnight
    uint16_t duration = 0;    // minutes
    uint8_t weekdays = 0;     // bit 0 Sunday ... bit 6 Saturday, whatever the file's order
    uint8_t monthDay = 0;     // monthly: the day of the month
    int32_t lastRun = 0;      // board seconds
    uint16_t node = 0;        // 0: every node
    // The command or errorlevel it runs: for the sysop's own text and JSON
    // only, never in a public list, the web page or a bulletin.
    ShortString<40> sysopOnlyExecData{};
};

// The event a record describes.
BoardEvent EventOf(const HostEventRecord& record, uint32_t recordNumber);

// "ACS", "chat", "exit", "OS", or "unknown" for a type byte the host does
// not write.
const char* EventTypeName(EventType type);

// An event whose start is past the day's last minute, or whose day of the
// month is past any month's: no host wrote it, and it never runs.
bool EventDamaged(const BoardEvent& event);

// The days it runs, in English: "monthly on day 15"; "every day"; the
// weekdays, "Mon Wed Fri"; "never" when no day is set; "damaged" for a
// damaged event, whatever its days.
std::string EventDaysText(const BoardEvent& event);

// Whether it runs on a date (local), by its days alone.
bool EventRunsOn(const BoardEvent& event, const CalendarDate& date);

struct NextEvent {
    bool found = false;      // false: no active event has a day to run
    std::size_t index = 0;   // into the events given
    int32_t startsAt = 0;    // board seconds (local wall clock) of its start
    int64_t secondsLeft = 0; // from now to its start, in real seconds
};

// The next start of any active event at or after now (Unix seconds), in the
// local time zone, never a damaged one's; the earlier record first when two
// start together. A start that the clock skips (a change to summer time) is
// taken where the clock comes out.
NextEvent FindNextEvent(const std::vector<BoardEvent>& events, int64_t now);

// Reads EVENTS.DAT from the board's data folder into events: the active
// ones among its first EventRecordsMost records (from EventFirstRecord on),
// in file order; the outcome tells a file that holds more. Missing is no
// failure; a size that is no whole number of records is Malformed.
DataFileOutcome ReadEventsFile(const TgConfig& tgConfig, const HostPath& tgConfigPath,
                               std::vector<BoardEvent>& events);

} // namespace board
