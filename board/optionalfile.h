// The board's files that a board may lack (USERS.DAT, EVENTS.DAT,
// TIMELOG.DAT): found in the data folder like the others, opened read-only
// without a lock, and their outcome given back as a value. A missing file is
// no failure; a size that cannot be whole records is, and is never guessed at.
#pragma once

#include "boardrecords.h"
#include "dospath.h"
#include "recordfile.h"
#include "shortstring.h"

#include <cstdint>
#include <string>

namespace board {

enum class DataFileState : uint8_t {
    Read,       // present and read
    Missing,    // no such file: the sections it feeds are left out
    Malformed,  // its size is no whole number of records, or short of one
    OpenFailed, // present but could not be opened (failure says why)
    ReadFailed, // opened, then a read failed (failure says why)
};

// How a file's size must relate to its record size.
enum class RecordCount : uint8_t {
    Whole,     // any whole number of records, none included
    AtLeastOne // one record (what lies behind it is not read)
};

// How one optional file went. Holds its names and size, never its contents.
struct DataFileOutcome {
    DataFileState state = DataFileState::Missing;
    Text dosPath{};       // the data path and the name, joined as DOS joins them
    HostPath hostPath{};  // as looked for on this machine
    int64_t modified = 0; // mtime, Unix seconds (once opened)
    uint64_t bytes = 0;   // its size (once opened)
    uint32_t recordSize = 0;
    RecordCount count = RecordCount::Whole;
    FileResult failure{}; // OpenFailed and ReadFailed: the DOS error and errno
    // The host's bound on the records worth reading (0: none) and what they
    // are ("events"): records past it are left unread, and said so.
    uint64_t mostRecords = 0;
    const char* recordsAre = "";
    bool Ok() const { return state == DataFileState::Read || state == DataFileState::Missing; }
    bool Present() const { return state != DataFileState::Missing; }
};

// What is wrong with a Malformed file, in one line of ASCII: its size and
// its record size ("1389 bytes, not a whole number of 694-byte records").
std::string MalformedReason(const DataFileOutcome& outcome);

// Whether a file that was read holds more records than its bound.
bool PastBound(const DataFileOutcome& outcome);
// What was left of such a file, in one line of ASCII: "holds 70000 records;
// users end at 65536, the rest are left out".
std::string PastBoundReason(const DataFileOutcome& outcome);

// Finds name in the board's data folder and opens it read-only, checking
// its size against recordSize. Returns the outcome; file is open only when
// the state is Read, the caller then reads and closes it.
DataFileOutcome OpenOptionalDataFile(const TgConfig& tgConfig, const HostPath& tgConfigPath,
                                     const char* name, uint32_t recordSize, RecordCount count,
                                     RecordFile& file);

// A failed read of an open optional file turned into its outcome.
void NoteReadFailure(DataFileOutcome& outcome, const FileResult& read);

} // namespace board
