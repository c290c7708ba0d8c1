// Operations by name on POSIX: unlink(2), an exclusive no-follow open(2),
// fsync(2) of a folder and rename(2), each failure given as its DOS number.
#include "filesystem.h"

#include "runerror.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int EraseFile(const char* path) {
    if (::unlink(path) != 0) return DosErrorFromErrno(errno);
    return DosOk;
}

FileResult CreateNewRecordFile(RecordFile& file, const char* path, uint32_t recordSize,
                               const char* location) {
    return OpenRecordFileWithFlags(file, path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, recordSize,
                                   location);
}

int SyncFolder(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return DosErrorFromErrno(errno);
    int error = 0;
    if (::fsync(fd) != 0) error = errno;
    ::close(fd);
    // Some file systems keep no folder to flush and say so; nothing is lost there.
    if (error == EINVAL || error == EOPNOTSUPP) error = 0;
    return DosErrorFromErrno(error);
}

int RenameFile(const char* from, const char* to) {
    if (std::rename(from, to) != 0) return DosErrorFromErrno(errno);
    return DosOk;
}

FileResult TryRecordFileBytes(const RecordFile& file, uint64_t& bytes) {
    bytes = 0;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return FileResult{DosErrorFromErrno(errno), errno};
    bytes = uint64_t(st.st_size);
    return FileResult{};
}

uint64_t RecordFileBytes(RecordFile& file) {
    uint64_t bytes = 0;
    const FileResult sized = TryRecordFileBytes(file, bytes);
    if (!sized.Ok()) RunError(sized.dosError, file.location);
    return bytes;
}
