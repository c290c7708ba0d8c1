// Record files on POSIX: the DOS open modes mapped onto open(2) and
// open-file-description locks, reads taken in large blocks, a record still
// being appended waited for a moment. Every failure is a FileResult; the
// plain forms turn one into the run-time error stop with its DOS number.
#include "recordfile.h"

#include "filesystem.h"
#include "runerror.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool LockUnsupported(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

void ResetBuffer(RecordFile& file) {
    file.next = 0;
    file.filled = 0;
}

FileResult Failure(int error) {
    return FileResult{DosErrorFromErrno(error), error};
}

constexpr FileResult CutShort{DosDiskReadError, 0};

FileResult FailOpen(RecordFile& file, int error) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    return Failure(error);
}

// The stop of the plain forms: the failure's DOS number at the file's location.
void StopOnFailure(const RecordFile& file, const FileResult& result) {
    if (!result.Ok()) RunError(result.dosError, file.location);
}

// Fills the buffer behind what is left in it; added is the bytes added, 0 at the end.
FileResult FillBuffer(RecordFile& file, std::size_t& added) {
    added = 0;
    if (file.next > 0) {
        std::memmove(file.buffer, file.buffer + file.next, file.filled - file.next);
        file.filled -= file.next;
        file.next = 0;
    }
    for (;;) {
        ssize_t got =
            ::read(file.fd, file.buffer + file.filled, RecordFileBufferSize - file.filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Failure(errno);
        file.filled += std::size_t(got);
        added = std::size_t(got);
        return FileResult{};
    }
}

// The pauses before a cut tail is taken as it stands: 300 ms in all, short
// at first, since a writer's second write mostly follows at once.
constexpr long TailWaitMs[] = {5, 15, 30, 50, 100, 100};

void SleepMs(long ms) {
    timespec left{0, ms * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace

RecordFile::~RecordFile() {
    if (fd >= 0) ::close(fd);
}

FileResult OpenRecordFileWithFlags(RecordFile& file, const char* path, int flags,
                                   uint32_t recordSize, const char* location) {
    CloseRecordFile(file);
    file.recordSize = recordSize;
    file.location = location;
    ResetBuffer(file);
    file.fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, 0666);
    if (file.fd < 0) return FailOpen(file, errno);
    return FileResult{};
}

FileResult OpenRecordFile(RecordFile& file, const char* path, uint32_t recordSize, uint8_t openMode,
                          const char* location) {
    const bool readOnly = openMode != OpenReadWrite;
    // O_NONBLOCK keeps a FIFO of that name from hanging the open.
    const FileResult opened = OpenRecordFileWithFlags(
        file, path, (readOnly ? O_RDONLY : O_RDWR) | O_NONBLOCK, recordSize, location);
    if (!opened.Ok()) return opened;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return FailOpen(file, errno);
    // A folder, and anything else that is no plain file (a FIFO, a device
    // such as /dev/zero), would never yield records or never end: refused,
    // as DOS refused a folder (error 5 for both).
    if (S_ISDIR(st.st_mode)) return FailOpen(file, EISDIR);
    if (!S_ISREG(st.st_mode)) return FailOpen(file, ENOTSUP);
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    if (openMode == OpenReadDenyWrite) {
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        // Another program's write lock: access denied, as DOS sharing said;
        // kept as EAGAIN, so the reason given is the lock, not a permission.
        if (::fcntl(file.fd, F_OFD_SETLK, &lock) != 0 && !LockUnsupported(errno))
            return FailOpen(file, EAGAIN);
    }
    return FileResult{};
}

FileResult CreateRecordFile(RecordFile& file, const char* path, uint32_t recordSize,
                            const char* location) {
    return OpenRecordFileWithFlags(file, path, O_RDWR | O_CREAT | O_TRUNC, recordSize, location);
}

FileResult TrySeekRecord(RecordFile& file, int32_t record) {
    if (record < 0) return CutShort;
    ResetBuffer(file);
    if (::lseek(file.fd, off_t(record) * file.recordSize, SEEK_SET) < 0) return Failure(errno);
    return FileResult{};
}

void SeekRecord(RecordFile& file, int32_t record) {
    StopOnFailure(file, TrySeekRecord(file, record));
}

FileResult TryAtEndOfFile(RecordFile& file, bool& atEnd) {
    atEnd = false;
    if (file.next < file.filled) return FileResult{};
    std::size_t added = 0;
    const FileResult filled = FillBuffer(file, added);
    atEnd = filled.Ok() && added == 0;
    return filled;
}

bool AtEndOfFile(RecordFile& file) {
    bool atEnd = false;
    StopOnFailure(file, TryAtEndOfFile(file, atEnd));
    return atEnd;
}

FileResult TryReadRecord(RecordFile& file, void* record) {
    const uint8_t* bytes = nullptr;
    const FileResult read = TryNextRecordBytes(file, bytes);
    if (read.Ok()) std::memcpy(record, bytes, file.recordSize);
    return read;
}

void ReadRecord(RecordFile& file, void* record) {
    StopOnFailure(file, TryReadRecord(file, record));
}

// With part of a record at the end of the file, the writer that appends it
// may still be between its writes (DOS file sharing never showed a reader
// that half): the file is read again after each short pause until the rest
// is there or the pauses are used up; they are one budget for the record,
// however the rest arrives. No byte at all behind the position is no record,
// at once.
FileResult TryWholeRecordAhead(RecordFile& file, bool& whole) {
    whole = false;
    std::size_t pauses = 0;
    while (file.filled - file.next < file.recordSize) {
        std::size_t added = 0;
        if (const FileResult filled = FillBuffer(file, added); !filled.Ok()) return filled;
        if (added > 0) continue;
        if (file.filled == file.next) return FileResult{};
        if (pauses == std::size(TailWaitMs)) return FileResult{};
        SleepMs(TailWaitMs[pauses++]);
    }
    whole = true;
    return FileResult{};
}

bool WholeRecordAhead(RecordFile& file) {
    bool whole = false;
    StopOnFailure(file, TryWholeRecordAhead(file, whole));
    return whole;
}

FileResult TryNextRecordBytes(RecordFile& file, const uint8_t*& record) {
    record = nullptr;
    bool whole = false;
    if (const FileResult ahead = TryWholeRecordAhead(file, whole); !ahead.Ok()) return ahead;
    if (!whole) return CutShort;
    record = file.buffer + file.next;
    file.next += file.recordSize;
    return FileResult{};
}

const uint8_t* NextRecordBytes(RecordFile& file) {
    const uint8_t* record = nullptr;
    StopOnFailure(file, TryNextRecordBytes(file, record));
    return record;
}

FileResult TryTakeWholeRecords(RecordFile& file, RecordRun& run) {
    run = RecordRun{};
    bool whole = false;
    if (const FileResult ahead = TryWholeRecordAhead(file, whole); !ahead.Ok() || !whole)
        return ahead;
    const std::size_t count = (file.filled - file.next) / file.recordSize;
    run = RecordRun{file.buffer + file.next, count};
    file.next += count * file.recordSize;
    return FileResult{};
}

RecordRun TakeWholeRecords(RecordFile& file) {
    RecordRun run;
    StopOnFailure(file, TryTakeWholeRecords(file, run));
    return run;
}

// Read-ahead handed back to the file: its offset put where the records
// were handed out, so the sequential reads go on from there.
FileResult GiveBackReadAhead(RecordFile& file) {
    if (file.next < file.filled && ::lseek(file.fd, -off_t(file.filled - file.next), SEEK_CUR) < 0)
        return Failure(errno);
    ResetBuffer(file);
    return FileResult{};
}

FileResult TryReadRecordsAt(RecordFile& file, uint64_t first, std::size_t count, RecordRun& run) {
    run = RecordRun{};
    if (const FileResult given = GiveBackReadAhead(file); !given.Ok()) return given;
    const std::size_t wanted = std::min(count, RecordsPerBlock(file)) * file.recordSize;
    const off_t at = off_t(first * file.recordSize);
    std::size_t got = 0;
    while (got < wanted) {
        const ssize_t n = ::pread(file.fd, file.buffer + got, wanted - got, at + off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failure(errno);
        if (n == 0) break;
        got += std::size_t(n);
    }
    run = RecordRun{file.buffer, got / file.recordSize};
    return FileResult{};
}

FileResult TryCountWholeRecords(RecordFile& file, uint64_t& records, bool& cutTail) {
    records = 0;
    cutTail = false;
    struct stat st {};
    for (std::size_t pauses = 0;; ++pauses) {
        if (::fstat(file.fd, &st) != 0) return Failure(errno);
        cutTail = uint64_t(st.st_size) % file.recordSize != 0;
        if (!cutTail || pauses == std::size(TailWaitMs)) break;
        SleepMs(TailWaitMs[pauses]);
    }
    records = uint64_t(st.st_size) / file.recordSize;
    return FileResult{};
}

void WriteRecord(RecordFile& file, const void* record) {
    if (file.next < file.filled) {
        // Read ahead: put the file offset back where the records were handed out.
        if (::lseek(file.fd, -off_t(file.filled - file.next), SEEK_CUR) < 0)
            RunError(DosErrorFromErrno(errno), file.location);
    }
    ResetBuffer(file);
    if (const int failed = WriteAllBytes(file.fd, record, file.recordSize); failed != 0)
        RunError(DosErrorFromErrno(failed), file.location);
}

void SyncRecordFile(RecordFile& file) {
    if (::fsync(file.fd) != 0) RunError(DosErrorFromErrno(errno), file.location);
}

FileResult TryCloseRecordFile(RecordFile& file) {
    if (file.fd < 0) return FileResult{};
    const int fd = file.fd;
    file.fd = -1;
    ResetBuffer(file);
    if (::close(fd) != 0 && errno != EINTR) return Failure(errno);
    return FileResult{};
}

void CloseRecordFile(RecordFile& file) {
    StopOnFailure(file, TryCloseRecordFile(file));
}

FileResult QueryFileLocks(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return Failure(errno);
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    FileResult result;
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) result = Failure(errno);
    ::close(fd);
    return result;
}

const char* FileFailureReason(const FileResult& failed) {
    switch (failed.cause) {
    case 0: {
        static char text[32];
        std::snprintf(text, sizeof text, "DOS error %d", failed.dosError);
        return text;
    }
    case EAGAIN:
        return "another program holds a write lock on it";
    case ENOTSUP:
        return "not a plain file";
    default:
        return std::strerror(failed.cause);
    }
}
