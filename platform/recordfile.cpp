// Record files on POSIX: the DOS open modes mapped onto open(2) and
// open-file-description locks, reads taken in large blocks, a record still
// being appended waited for a moment, and every error after the open turned
// into the run-time error stop with its DOS number.
#include "recordfile.h"

#include "runerror.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

int lastOpenErrno = 0;

namespace {

bool LockUnsupported(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

void ResetBuffer(RecordFile& file) {
    file.next = 0;
    file.filled = 0;
}

int Fail(RecordFile& file, int error) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    lastOpenErrno = error;
    return DosErrorFromErrno(error);
}

// Fills the buffer behind what is left in it; returns the bytes added, 0 at the end.
std::size_t FillBuffer(RecordFile& file) {
    if (file.next > 0) {
        std::memmove(file.buffer, file.buffer + file.next, file.filled - file.next);
        file.filled -= file.next;
        file.next = 0;
    }
    for (;;) {
        ssize_t got =
            ::read(file.fd, file.buffer + file.filled, RecordFileBufferSize - file.filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) RunError(DosErrorFromErrno(errno), file.location);
        file.filled += std::size_t(got);
        return std::size_t(got);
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

int OpenRecordFileWithFlags(RecordFile& file, const char* path, int flags, uint32_t recordSize,
                            const char* location) {
    CloseRecordFile(file);
    file.recordSize = recordSize;
    file.location = location;
    ResetBuffer(file);
    lastOpenErrno = 0;
    file.fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, 0666);
    if (file.fd < 0) return Fail(file, errno);
    return DosOk;
}

int OpenRecordFile(RecordFile& file, const char* path, uint32_t recordSize, uint8_t openMode,
                   const char* location) {
    const bool readOnly = openMode != OpenReadWrite;
    // O_NONBLOCK keeps a FIFO of that name from hanging the open.
    const int opened = OpenRecordFileWithFlags(
        file, path, (readOnly ? O_RDONLY : O_RDWR) | O_NONBLOCK, recordSize, location);
    if (opened != DosOk) return opened;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return Fail(file, errno);
    // A folder, and anything else that is no plain file (a FIFO, a device
    // such as /dev/zero), would never yield records or never end: refused,
    // as DOS refused a folder (error 5 for both).
    if (S_ISDIR(st.st_mode)) return Fail(file, EISDIR);
    if (!S_ISREG(st.st_mode)) return Fail(file, ENOTSUP);
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    if (openMode == OpenReadDenyWrite) {
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        // Another program's write lock: access denied, as DOS sharing said;
        // kept as EAGAIN, so the reason given is the lock, not a permission.
        if (::fcntl(file.fd, F_OFD_SETLK, &lock) != 0 && !LockUnsupported(errno))
            return Fail(file, EAGAIN);
    }
    return DosOk;
}

int CreateRecordFile(RecordFile& file, const char* path, uint32_t recordSize,
                     const char* location) {
    return OpenRecordFileWithFlags(file, path, O_RDWR | O_CREAT | O_TRUNC, recordSize, location);
}

void SeekRecord(RecordFile& file, int32_t record) {
    if (record < 0) RunError(DosDiskReadError, file.location);
    ResetBuffer(file);
    if (::lseek(file.fd, off_t(record) * file.recordSize, SEEK_SET) < 0)
        RunError(DosErrorFromErrno(errno), file.location);
}

bool AtEndOfFile(RecordFile& file) {
    if (file.next < file.filled) return false;
    return FillBuffer(file) == 0;
}

void ReadRecord(RecordFile& file, void* record) {
    std::memcpy(record, NextRecordBytes(file), file.recordSize);
}

// With part of a record at the end of the file, the writer that appends it
// may still be between its writes (DOS file sharing never showed a reader
// that half): the file is read again after each short pause until the rest
// is there or the pauses are used up; they are one budget for the record,
// however the rest arrives. No byte at all behind the position is no record,
// at once.
bool WholeRecordAhead(RecordFile& file) {
    std::size_t pauses = 0;
    while (file.filled - file.next < file.recordSize) {
        if (FillBuffer(file) > 0) continue;
        if (file.filled == file.next) return false;
        if (pauses == std::size(TailWaitMs)) return false;
        SleepMs(TailWaitMs[pauses++]);
    }
    return true;
}

const uint8_t* NextRecordBytes(RecordFile& file) {
    if (!WholeRecordAhead(file)) RunError(DosDiskReadError, file.location);
    const uint8_t* record = file.buffer + file.next;
    file.next += file.recordSize;
    return record;
}

RecordRun TakeWholeRecords(RecordFile& file) {
    if (!WholeRecordAhead(file)) return RecordRun{};
    const std::size_t count = (file.filled - file.next) / file.recordSize;
    const RecordRun run{file.buffer + file.next, count};
    file.next += count * file.recordSize;
    return run;
}

void WriteRecord(RecordFile& file, const void* record) {
    if (file.next < file.filled) {
        // Read ahead: put the file offset back where the records were handed out.
        if (::lseek(file.fd, -off_t(file.filled - file.next), SEEK_CUR) < 0)
            RunError(DosErrorFromErrno(errno), file.location);
    }
    ResetBuffer(file);
    const uint8_t* bytes = static_cast<const uint8_t*>(record);
    std::size_t done = 0;
    while (done < file.recordSize) {
        ssize_t put = ::write(file.fd, bytes + done, file.recordSize - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) RunError(DosErrorFromErrno(errno), file.location);
        if (put == 0) RunError(DosDiskWriteError, file.location);
        done += std::size_t(put);
    }
}

void SyncRecordFile(RecordFile& file) {
    if (::fsync(file.fd) != 0) RunError(DosErrorFromErrno(errno), file.location);
}

void CloseRecordFile(RecordFile& file) {
    if (file.fd < 0) return;
    const int fd = file.fd;
    file.fd = -1;
    ResetBuffer(file);
    if (::close(fd) != 0 && errno != EINTR) RunError(DosErrorFromErrno(errno), file.location);
}

bool FileLocksSupported(const char* path) {
    lastOpenErrno = 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        lastOpenErrno = errno;
        return false;
    }
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    const bool supported = ::fcntl(fd, F_OFD_GETLK, &lock) == 0;
    if (!supported) lastOpenErrno = errno;
    ::close(fd);
    return supported;
}
