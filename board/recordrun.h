// Scans of a large file of records at the speed of reading it: the whole
// records the reader holds are handed out together, looked at where they
// lie, and only the ones a scan keeps are copied. A run is exactly what as
// many NextRecordBytes calls would hand out, without a call per record.
#pragma once

#include "recordfile.h"

#include <cstddef>
#include <cstdint>

struct RecordRun {
    const uint8_t* first = nullptr; // count records of file.recordSize bytes each
    std::size_t count = 0;
};

// The whole records now read ahead, and the position moved past them; after
// the same brief wait as WholeRecordAhead for a record being appended, an
// empty run at the end of the file or before a tail still cut. The records
// stay valid until the next call on the file.
inline RecordRun TakeWholeRecords(RecordFile& file) {
    if (!WholeRecordAhead(file)) return RecordRun{};
    // buffer[next, filled) is what is read ahead and not handed out yet.
    const std::size_t count = (file.filled - file.next) / file.recordSize;
    const RecordRun run{file.buffer + file.next, count};
    file.next += count * file.recordSize;
    return run;
}

inline const uint8_t* RunRecord(const RecordRun& run, std::size_t i, std::size_t recordSize) {
    return run.first + i * recordSize;
}
