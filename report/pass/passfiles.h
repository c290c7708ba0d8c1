// What the parts of the gathering pass share: the pass in progress, a board
// file's failure as the pass's value (its name, paths and reason), and the
// opening and reading of a board file read-only. Only the pass includes it.
#pragma once

#include "gather.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"

#include "boardfiles.h"
#include "boardrecords.h"
#include "filesystem.h"
#include "optionalfile.h"
#include "recordfile.h"

#include <cstdint>
#include <string>

namespace report::gathering {

struct Pass {
    const ReportOptions& options;
    BoardSnapshot& snapshot;
    ReportError& error;
    board::TgConfig tgConfig;
    HostPath tgConfigPath;
    board::HistoryRecord todayRecord;
};

// The failure of a file: its name, its DOS path where it has one (a host
// path is never called one), the path on this machine, the reason.
int Fail(ReportError& error, int code, const ReportFile& file, const std::string& reason);
// The system's words for an errno.
std::string Reason(int cause);
// A read that failed after the open: the system's reason, or a record
// that was not there whole (a file cut short while it was read).
int ReadFailed(ReportError& error, const ReportFile& file, const FileResult& read);

// Opens a board file for reading only: no write permission is needed and
// no lock is taken, so the host is never kept from writing. Only a plain
// file opens. Returns 0 or the errno; records the file's time.
int OpenForReading(RecordFile& file, ReportFile& entry, uint32_t recordSize);
// The size of an open board file; ReportOk, or the failure's exit.
int FileBytes(const RecordFile& file, const ReportFile& entry, uint64_t& bytes, ReportError& error);
// Reads record 0 of a one-record file; ReportOk, or the failure's exit.
int ReadSingleRecord(ReportFile& entry, uint32_t size, void* record, ReportError& error);

// A file looked for, listed in the snapshot's files; the entry returned.
ReportFile& Look(Pass& pass, const char* name, std::string dosPath, const char* hostPath);
// Opens a data file; ReportOk, or the failure's exit. missingIsAbsent: a
// file that does not exist is no failure (absent then says so).
int OpenDataFile(Pass& pass, RecordFile& file, const char* name, const char* dosName,
                 uint32_t recordSize, bool missingIsAbsent, bool& absent);
// The records of an open file run by run, each read failure the pass's.
int NextRun(Pass& pass, RecordFile& file, RecordRun& run);

// The parts of the pass that stand in files of their own, in the order
// the pass takes them: LASTON.DAT, then the files a board may lack.
int ReadCallers(Pass& pass, CallerLogMemory* memory);
int ReadUsers(Pass& pass);
int ReadEvents(Pass& pass);
int ReadTimeLog(Pass& pass);
// The message and file areas; their failures are warnings, never the pass's.
// With memory, what has not changed since the last pass is not read again.
int ReadAreas(Pass& pass, AreaMemory* memory);

} // namespace report::gathering
