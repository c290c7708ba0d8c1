// Fuzz target: the EVENTS.DAT reader and the next event. The input is the
// moment to look from (Unix seconds, four bytes, kept short of 2038), a
// control byte (bit 0 the bytes as they come, else cut to whole records),
// then the file. The reader keeps the active records within the bound,
// each as its record says; the next event is a sound one that runs on its
// day, and the soonest of the events looked at one by one.
#include "fuzzboard.h"

#include "boardevents.h"
#include "boardfiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using namespace board;

namespace {

constexpr int64_t SecondsPerDay = 86400;

bool Printable(const std::string& text) {
    if (text.empty()) return false;
    for (char ch : text) {
        if (ch < 0x20 || ch > 0x7E) return false;
    }
    return true;
}

int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool zoneSet = [] {
        // A zone with a change of the clocks, so starts the clock skips occur.
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
        return true;
    }();
    (void)zoneSet;
    const FuzzTgConfig& config = FuzzBoardTgConfig();
    uint8_t head[5] = {};
    const std::size_t headSize = std::min(size, sizeof head);
    std::memcpy(head, data, headSize);
    data += headSize;
    size -= headSize;
    // Board seconds are the host's 32 bits: the moment keeps a few months
    // short of their end, so every start the search may find fits them.
    const uint32_t raw = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
                         uint32_t(head[3]) << 24;
    const int64_t now = int64_t(raw % uint32_t(INT32_MAX - 70 * SecondsPerDay));
    const std::string bytes = (head[4] & 1) ? std::string(reinterpret_cast<const char*>(data), size)
                                            : WholeRecords(data, size, EventRecordSize, 0);
    fixtures::WriteFile(FuzzBoard().Data("EVENTS.DAT"), bytes);

    std::vector<BoardEvent> events;
    const DataFileOutcome outcome = ReadEventsFile(config.record, config.path, events);
    if (bytes.size() % EventRecordSize != 0) {
        FUZZ_CHECK(outcome.state == DataFileState::Malformed);
        FUZZ_CHECK(events.empty());
        return 0;
    }
    FUZZ_CHECK(outcome.state == DataFileState::Read);
    const std::size_t records = bytes.size() / EventRecordSize;
    FUZZ_CHECK(PastBound(outcome) == (records > EventRecordsMost));

    // Every active record within the bound, in file order, as it reads.
    std::size_t at = 0;
    for (std::size_t n = std::size_t(EventFirstRecord);
         n < std::min<std::size_t>(records, EventRecordsMost); ++n) {
        HostEventRecord record;
        std::memcpy(&record, bytes.data() + n * EventRecordSize, sizeof record);
        if ((record.flags & EventFlagActive) == 0) continue;
        FUZZ_CHECK(at < events.size());
        const BoardEvent& event = events[at++];
        const BoardEvent expected = EventOf(record, uint32_t(n));
        FUZZ_CHECK(event.record == n && event.active);
        FUZZ_CHECK(View(event.description) == View(expected.description));
        FUZZ_CHECK(event.startMinute == expected.startMinute &&
                   event.weekdays == expected.weekdays && event.monthDay == expected.monthDay &&
                   event.monthly == expected.monthly);
    }
    FUZZ_CHECK(at == events.size());

    for (const BoardEvent& event : events) {
        const std::string days = EventDaysText(event);
        FUZZ_CHECK(Printable(days));
        FUZZ_CHECK((days == "damaged") == EventDamaged(event));
        FUZZ_CHECK(Printable(EventTypeName(event.type)));
    }

    const NextEvent next = FindNextEvent(events, now);
    bool mustFind = false;
    int64_t soonest = 0;
    std::size_t soonestIndex = 0;
    bool anyAlone = false;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const BoardEvent& event = events[i];
        if (!EventDamaged(event) && (event.monthly ? event.monthDay >= 1 && event.monthDay <= 28
                                                   : (event.weekdays & 0x7F) != 0))
            mustFind = true;
        const NextEvent alone = FindNextEvent(std::vector<BoardEvent>{event}, now);
        FUZZ_CHECK(!alone.found || !EventDamaged(event));
        if (alone.found && (!anyAlone || alone.secondsLeft < soonest)) {
            soonest = alone.secondsLeft;
            soonestIndex = i;
            anyAlone = true;
        }
    }
    FUZZ_CHECK(next.found == anyAlone);
    FUZZ_CHECK(!mustFind || next.found);
    if (next.found) {
        FUZZ_CHECK(next.index == soonestIndex && next.secondsLeft == soonest);
        const BoardEvent& event = events[next.index];
        FUZZ_CHECK(event.active && !EventDamaged(event));
        FUZZ_CHECK(next.secondsLeft >= 0 && next.secondsLeft <= 64 * SecondsPerDay);
        const CalendarDate day = DateOfDayNumber(FloorDiv(next.startsAt, SecondsPerDay));
        FUZZ_CHECK(EventRunsOn(event, day));
        // The wall clock's start, on the minute it names, even where the
        // clock skips that minute and the time left runs to where it comes out.
        FUZZ_CHECK(next.startsAt - FloorDiv(next.startsAt, SecondsPerDay) * SecondsPerDay ==
                   int64_t(event.startMinute) * 60);
    }
    return 0;
}
