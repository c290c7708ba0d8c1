// The opening and reading of a board file for the pass, and a failure as
// the pass's value; see passfiles.h.
#include "passfiles.h"

#include "reporttext.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace board;

namespace report::gathering {

// Hands the code back, so a caller can fill in the error and leave in one return statement. The
// fields keep the paths as they are; only the message has them made printable.
int Fail(ReportError& error, int code, const ReportFile& file, const std::string& reason) {
    error.exitCode = code;
    error.file = file.name;
    error.dosPath = file.dosPath;
    error.hostPath = file.hostPath;
    error.reason = reason;
    error.message = "vqreport: " + file.name + ": ";
    // Without a DOS path the message goes straight from the name to the host path.
    if (!file.dosPath.empty()) {
        error.message += "DOS path " + PrintableAscii(file.dosPath) + ", host path ";
    }
    error.message += PrintableAscii(file.hostPath) + ": " + PrintableAscii(reason);
    return code;
}

std::string Reason(int cause) {
    // ENOTSUP is worded here because the system's own text for it would not tell the reader what
    // is wrong with the file.
    return cause == ENOTSUP ? "not a plain file" : std::strerror(cause);
}

int ReadFailed(ReportError& error, const ReportFile& file, const FileResult& read) {
    return Fail(error, ReportIoError, file,
                read.cause != 0 ? "read failed (" + Reason(read.cause) + ")"
                                : std::string("read failed (a record cut short)"));
}

// Returns an errno, not an exit code, so that OpenDataFile can still decide whether a missing file
// is a failure.
int OpenForReading(RecordFile& file, ReportFile& entry, uint32_t recordSize) {
    const FileResult opened =
        OpenRecordFile(file, entry.hostPath.c_str(), recordSize, OpenReadOnly, "GatherSnapshot");
    // A failure without an errno becomes EIO, because 0 would tell the caller that the file is
    // open.
    if (!opened.Ok()) return opened.cause != 0 ? opened.cause : EIO;
    struct stat info {};
    // Asks the open descriptor, not the path, so the time is that of the file being read even if
    // its name now leads to another.
    if (::fstat(file.fd, &info) != 0) return errno;
    entry.present = true;
    entry.modified = int64_t(info.st_mtime);
    return 0;
}

int FileBytes(const RecordFile& file, const ReportFile& entry, uint64_t& bytes,
              ReportError& error) {
    const FileResult sized = TryRecordFileBytes(file, bytes);
    return sized.Ok() ? ReportOk : ReadFailed(error, entry, sized);
}

// The buffer at record must hold size bytes. A longer file is accepted and only its first record
// read.
int ReadSingleRecord(ReportFile& entry, uint32_t size, void* record, ReportError& error) {
    RecordFile file;
    if (const int cause = OpenForReading(file, entry, size); cause != 0)
        return Fail(error, ReportNoInput, entry, Reason(cause));
    uint64_t bytes = 0;
    if (const int code = FileBytes(file, entry, bytes, error); code != ReportOk) return code;
    // With a size of 100, a file of 99 bytes is a data error here, not a failed read later.
    if (bytes < size)
        return Fail(error, ReportDataError, entry,
                    "too short: " + std::to_string(bytes) + " bytes, a record is " +
                        std::to_string(size));
    if (const FileResult read = TryReadRecord(file, record); !read.Ok())
        return ReadFailed(error, entry, read);
    return ReportOk;
}

// The reference is good only until the next call, which may move the vector's entries.
ReportFile& Look(Pass& pass, const char* name, std::string dosPath, const char* hostPath) {
    ReportFile file;
    file.name = name;
    file.dosPath = std::move(dosPath);
    file.hostPath = hostPath;
    pass.snapshot.files.push_back(file);
    return pass.snapshot.files.back();
}

int OpenDataFile(Pass& pass, RecordFile& file, const char* name, const char* dosName,
                 uint32_t recordSize, bool missingIsAbsent, bool& absent) {
    HostPath path;
    FindDataFile(pass.tgConfig, pass.tgConfigPath, dosName, path);
    ReportFile& entry =
        Look(pass, name, std::string(View(DataFileDosPath(pass.tgConfig, dosName))), path.text);
    // Set before the open, so the caller finds a definite value on each way out.
    absent = false;
    if (const int cause = OpenForReading(file, entry, recordSize); cause != 0) {
        // The open may have succeeded and only the fstat failed, so the file is closed here in
        // either case.
        TryCloseRecordFile(file);
        // ENOTDIR counts as missing too: part of the path is no folder, so the file cannot exist
        // there.
        if (missingIsAbsent && (cause == ENOENT || cause == ENOTDIR)) {
            absent = true;
            return ReportOk;
        }
        return Fail(pass.error, ReportNoInput, entry, Reason(cause));
    }
    return ReportOk;
}

// A failure is put down to the last file listed, so run must come from that file: a Look in
// between would blame another.
int NextRun(Pass& pass, RecordFile& file, RecordRun& run) {
    const FileResult taken = TryTakeWholeRecords(file, run);
    return taken.Ok() ? ReportOk : ReadFailed(pass.error, pass.snapshot.files.back(), taken);
}

} // namespace report::gathering
