// Fuzz target: the TIMELOG.DAT reader. The input is the file, of any size:
// shorter than its record it is malformed and gives an empty log; else the
// first record is read and nothing behind it, its hours as stored and each
// weekday's hour the sum of its three twenty-minute slots.
#include "fuzzboard.h"

#include "boardtimelog.h"

#include <cstring>
#include <string>

using namespace board;

namespace {

uint16_t WordAt(const std::string& bytes, std::size_t offset) {
    return uint16_t(uint8_t(bytes[offset]) | uint8_t(bytes[offset + 1]) << 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const FuzzTgConfig& config = FuzzBoardTgConfig();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fixtures::WriteFile(FuzzBoard().Data("TIMELOG.DAT"), bytes);

    // Whatever the log held before is not kept.
    TimeLog log;
    log.startDate = -1;
    log.perHour[23] = 1;
    log.byWeekday[6][23] = 1;
    const DataFileOutcome outcome = ReadTimeLogFile(config.record, config.path, log);
    if (bytes.size() < TimeLogRecordSize) {
        FUZZ_CHECK(outcome.state == DataFileState::Malformed);
        const TimeLog empty{};
        FUZZ_CHECK(std::memcmp(&log, &empty, sizeof log) == 0);
        return 0;
    }
    FUZZ_CHECK(outcome.state == DataFileState::Read);
    int32_t startDate = 0;
    std::memcpy(&startDate, bytes.data(), sizeof startDate);
    FUZZ_CHECK(log.startDate == startDate);
    uint64_t slots = 0, hours = 0;
    for (int hour = 0; hour < 24; ++hour)
        FUZZ_CHECK(log.perHour[hour] == WordAt(bytes, 4 + 2 * std::size_t(hour)));
    for (int day = 0; day < 7; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            uint32_t sum = 0;
            for (int third = 0; third < 3; ++third)
                sum += WordAt(bytes, 52 + 2 * (72 * std::size_t(day) + 3 * hour + third));
            FUZZ_CHECK(log.byWeekday[day][hour] == sum);
            hours += log.byWeekday[day][hour];
        }
    }
    for (std::size_t at = 52; at < TimeLogRecordSize; at += 2)
        slots += WordAt(bytes, at);
    FUZZ_CHECK(hours == slots);
    return 0;
}
