// Operations by name on POSIX: unlink(2), an exclusive no-follow open(2),
// fsync(2) of a folder and rename(2), each failure given as its DOS number.
#include "filesystem.h"

#include "dospath.h"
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
    // O_EXCL refuses a name that is already there, even a symbolic link that leads nowhere. The
    // call first closes whatever file still holds, so a failure here leaves it with no open file.
    return OpenRecordFileWithFlags(file, path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, recordSize,
                                   location);
}

namespace {

// 0, or the errno of opening or flushing the folder.
int FlushFolder(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    // The errno is taken before close, which could overwrite it.
    int error = ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    // Some file systems keep no folder to flush and say so; nothing is lost there.
    if (error == EINVAL || error == EOPNOTSUPP) error = 0;
    return error;
}

} // namespace

int SyncFolder(const char* path) {
    return DosErrorFromErrno(FlushFolder(path));
}

FileResult ReplaceFile(const char* from, const char* to) {
    if (std::rename(from, to) != 0) return FileResult{DosErrorFromErrno(errno), errno};
    // Only to's folder is flushed: "data/users.dat" flushes "data", a bare "users.dat" flushes
    // ".". The rename has already happened by now, so a failure returned from here does not mean
    // that to still names the old file.
    const int error = FlushFolder(FolderOf(std::string_view(to)).c_str());
    return FileResult{DosErrorFromErrno(error), error};
}

int OpenPlainFileToRead(const char* path, bool followLinks, int& fd) {
    fd =
        ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) return errno;
    struct stat st {};
    int cause = 0;
    // Asking the descriptor rather than the path judges the very file that was opened, even if the
    // name has been replaced since.
    if (::fstat(fd, &st) != 0)
        cause = errno;
    else if (S_ISDIR(st.st_mode))
        cause = EISDIR;
    else if (!S_ISREG(st.st_mode))
        cause = ENOTSUP;
    if (cause != 0) {
        ::close(fd);
        fd = -1;
        return cause;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return 0;
}

// On an error, part of the bytes may already be in the file, and the count is not reported. A size
// of 0 writes nothing and succeeds.
int WriteAllBytes(int fd, const void* bytes, std::size_t size) {
    const auto* at = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        const ssize_t put = ::write(fd, at, size);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        // Without this, a write that takes nothing would repeat forever.
        if (put == 0) return ENOSPC;
        // If 60 of 100 bytes were taken, the next write offers the remaining 40 from offset 60.
        at += put;
        size -= std::size_t(put);
    }
    return 0;
}

// This moves neither the file offset nor the read-ahead buffer, so it may come between sequential
// reads. A cut record at the end counts too.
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
