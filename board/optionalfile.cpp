// Opening the optional files: the lookup of the other data files, a
// read-only open without a lock (the host is never kept from writing), and
// the size judged before a record is read.
#include "optionalfile.h"

#include "boardfiles.h"
#include "filesystem.h"

#include <cerrno>
#include <sys/stat.h>

namespace board {

std::string MalformedReason(const DataFileOutcome& outcome) {
    const std::string size = std::to_string(outcome.bytes) + " bytes";
    const std::string record = std::to_string(outcome.recordSize);
    // The wording follows the size test in OpenOptionalDataFile: under AtLeastOne a file can only
    // fail by being too short.
    if (outcome.count == RecordCount::AtLeastOne)
        return size + ", shorter than its record of " + record + " bytes";
    return size + ", not a whole number of " + record + "-byte records";
}

bool PastBound(const DataFileOutcome& outcome) {
    // The state and the bound are tested before the division, since recordSize is zero in an
    // outcome no open has filled. Exactly 65536 records against a bound of 65536 is not past it.
    return outcome.state == DataFileState::Read && outcome.mostRecords != 0 &&
           outcome.bytes / outcome.recordSize > outcome.mostRecords;
}

// Divides without a check of its own, so call it only once PastBound has returned true.
std::string PastBoundReason(const DataFileOutcome& outcome) {
    return "holds " + std::to_string(outcome.bytes / outcome.recordSize) + " records; " +
           outcome.recordsAre + " end at " + std::to_string(outcome.mostRecords) +
           ", the rest are left out";
}

// mostRecords and recordsAre stay at their defaults here; a caller with a bound sets them on the
// returned outcome, as ReadUsersFile does.
DataFileOutcome OpenOptionalDataFile(const TgConfig& tgConfig, const HostPath& tgConfigPath,
                                     const char* name, uint32_t recordSize, RecordCount count,
                                     RecordFile& file) {
    DataFileOutcome outcome;
    outcome.recordSize = recordSize;
    outcome.count = count;
    outcome.dosPath = DataFileDosPath(tgConfig, name);
    FindDataFile(tgConfig, tgConfigPath, name, outcome.hostPath);
    const FileResult opened =
        OpenRecordFile(file, outcome.hostPath.text, recordSize, OpenReadOnly, "ReadDataFile");
    if (!opened.Ok()) {
        TryCloseRecordFile(file);
        // ENOTDIR means a part of the path is no directory, so the file cannot exist either; any
        // other cause keeps its failure for the report.
        const bool absent = opened.cause == ENOENT || opened.cause == ENOTDIR;
        outcome.state = absent ? DataFileState::Missing : DataFileState::OpenFailed;
        if (!absent) outcome.failure = opened;
        return outcome;
    }
    struct stat info {};
    // A failed fstat only leaves modified at zero; the file is still read.
    if (::fstat(file.fd, &info) == 0) outcome.modified = int64_t(info.st_mtime);
    if (const FileResult sized = TryRecordFileBytes(file, outcome.bytes); !sized.Ok()) {
        TryCloseRecordFile(file);
        outcome.state = DataFileState::ReadFailed;
        outcome.failure = sized;
        return outcome;
    }
    // An empty file passes as Whole (0 % 694 is 0) but not as AtLeastOne. recordSize must not be
    // zero, or the remainder is undefined.
    const bool fits =
        count == RecordCount::Whole ? outcome.bytes % recordSize == 0 : outcome.bytes >= recordSize;
    if (!fits) {
        TryCloseRecordFile(file);
        outcome.state = DataFileState::Malformed;
        return outcome;
    }
    outcome.state = DataFileState::Read;
    return outcome;
}

// Replaces the Read state, so Ok() and PastBound turn false, while the paths and size stay for the
// report.
void NoteReadFailure(DataFileOutcome& outcome, const FileResult& read) {
    outcome.state = DataFileState::ReadFailed;
    outcome.failure = read;
}

} // namespace board
