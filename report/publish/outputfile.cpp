// --output FILE: the report replaces FILE in one step. The bytes go to an
// unnamed file in FILE's folder, reach the disk, get a temporary name only
// for the rename over FILE, so a reader (a web server, node_exporter) sees
// the old file or the new, whole, and a killed run leaves no half file.
// FILE that is no regular file, or is one of the board's, is left alone.
#include "outputfile.h"
#include "filesystem.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "reporttext.h"
#include "signals.h"
#include "snapshot.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace report {

namespace {

int Fail(ReportError& error, int code, const std::string& path, const char* what, int number) {
    error.exitCode = code;
    error.message =
        "vqreport: " + PrintableAscii(path) + ": " + what + ": " + std::strerror(number);
    return code;
}

int Refuse(ReportError& error, const std::string& path, const std::string& why) {
    error.exitCode = ReportCantCreate;
    error.message = "vqreport: " + PrintableAscii(path) + ": " + why + ": left as it is";
    return ReportCantCreate;
}

// A dot name ending in six random letters or digits: node_exporter reads
// only *.prom and web servers hide dot files, so the name is nobody's.
constexpr std::string_view TemporaryMark = ".tmp.";
constexpr std::size_t TemporaryTail = 6;
constexpr std::string_view TemporaryLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string TemporaryPrefix(const std::string& path) {
    return "." + PathName(path) + std::string(TemporaryMark);
}

std::string TemporaryName(const std::string& path) {
    uint8_t random[TemporaryTail] = {};
    if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
        // No entropy to be had: the process and the clock still tell runs apart.
        const uint64_t mix = uint64_t(::getpid()) * 2654435761u ^ uint64_t(::time(nullptr));
        for (std::size_t i = 0; i < TemporaryTail; ++i)
            random[i] = uint8_t(mix >> (8 * i));
    }
    std::string name = FolderOf(path) + "/" + TemporaryPrefix(path);
    for (const uint8_t r : random)
        name += TemporaryLetters[r % TemporaryLetters.size()];
    return name;
}

bool IsTemporaryOf(std::string_view entry, const std::string& prefix) {
    if (entry.size() != prefix.size() + TemporaryTail || !entry.starts_with(prefix)) return false;
    for (const char ch : entry.substr(prefix.size())) {
        if (TemporaryLetters.find(ch) == std::string_view::npos) return false;
    }
    return true;
}

// A writer holds a lock on its new file from before the file has a name
// until the rename; the lock ends with the writer, so a temporary that no
// one holds was left by a run that is gone. Open file description locks,
// so that another descriptor's close in the same process keeps them.
struct flock WholeFileLock() {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return lock;
}

void HoldWriterLock(int fd) {
    // A file system without locks: the file is written all the same, and
    // the sweep, which cannot tell its writer is alive, leaves it alone.
    struct flock lock = WholeFileLock();
    (void)::fcntl(fd, F_OFD_SETLK, &lock);
}

bool WriterGone(int folder, const char* name) {
    const int fd =
        ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lock = WholeFileLock();
    const bool gone = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_UNLCK;
    ::close(fd);
    return gone;
}

// A temporary of FILE left by an earlier run that was killed in its
// moment between naming and renaming (or by one that wrote to a named
// temporary, where no unnamed file can be made) is removed; one another
// run is still writing is not.
void RemoveStaleTemporaries(const std::string& path) {
    const std::string prefix = TemporaryPrefix(path);
    DIR* folder = ::opendir(FolderOf(path).c_str());
    if (folder == nullptr) return;
    while (const dirent* entry = ::readdir(folder)) {
        if (!IsTemporaryOf(entry->d_name, prefix)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && WriterGone(::dirfd(folder), entry->d_name))
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
    ::closedir(folder);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Names equal with ASCII letters folded, as DOS compares them.
bool SameNameAnyCase(std::string_view a, std::string_view b) {
    auto upper = [](char ch) { return ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

// The board finds its files by name in any case, and may look for one that
// is not there yet: a new file of such a name in its folder would be read
// as the board's.
bool BoardsName(const std::string& path, const std::string& boardPath) {
    if (!SameNameAnyCase(PathName(path), PathName(boardPath))) return false;
    struct stat folder {
    }, boardFolder{};
    return ::stat(FolderOf(path).c_str(), &folder) == 0 &&
           ::stat(FolderOf(boardPath).c_str(), &boardFolder) == 0 && SameFile(folder, boardFolder);
}

// Which board file FILE is or would become, or empty: the same file by any
// name (own and target, when FILE exists), or a board file's name in any
// case in its folder.
std::string BoardFileRefusal(const std::string& path, const std::vector<ReportFile>& boardFiles,
                             const struct stat* own, const struct stat* target) {
    for (const ReportFile& file : boardFiles) {
        if (file.hostPath.empty()) continue;
        struct stat board {};
        const bool exists = ::stat(file.hostPath.c_str(), &board) == 0;
        if ((exists && own != nullptr && SameFile(*own, board)) ||
            (exists && target != nullptr && SameFile(*target, board)) ||
            BoardsName(path, file.hostPath))
            return "the board's " + file.name;
    }
    return "";
}

// Why FILE must not be replaced, or empty when it may be: an existing name
// that is no regular file (a device, FIFO, socket, folder or a link to one)
// would lose what it stands for; a board file would lose the board's data.
std::string RefusalOf(const std::string& path, const std::vector<ReportFile>& boardFiles) {
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0)
        return BoardFileRefusal(path, boardFiles, nullptr, nullptr);
    struct stat target = own;
    const bool link = S_ISLNK(own.st_mode);
    // A link whose target is missing is only a name, replaced as a link to
    // a regular file is: the rename replaces the link, never its target.
    const bool reached = !link || ::stat(path.c_str(), &target) == 0;
    if (reached && !S_ISREG(target.st_mode)) {
        const char* kind = S_ISDIR(target.st_mode)    ? "a folder"
                           : S_ISFIFO(target.st_mode) ? "a FIFO"
                           : S_ISSOCK(target.st_mode) ? "a socket"
                                                      : "a device";
        return std::string(link ? "a link to " : "") + kind + ", not a regular file";
    }
    return BoardFileRefusal(path, boardFiles, &own, reached ? &target : nullptr);
}

// An unnamed file in the folder; -1 with errno EOPNOTSUPP where the file
// system (or the kernel, which then says EISDIR) makes none.
int OpenUnnamed(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EISDIR || errno == EINVAL)) errno = EOPNOTSUPP;
    return fd;
}

// Names the unnamed file. Without CAP_DAC_READ_SEARCH an empty path is
// refused; the descriptor's /proc name does the same for anyone.
int LinkUnnamed(int fd, const std::string& name) {
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
}

int Closed(int fd) {
    return ::close(fd) != 0 ? errno : 0;
}

void HoldTermination(OutputFile& file) {
    if (file.holding) return;
    sigset_t held;
    sigemptyset(&held);
    AddTerminatingSignals(held);
    pthread_sigmask(SIG_BLOCK, &held, &file.heldMask);
    file.holding = true;
}

void ReleaseTermination(OutputFile& file) {
    if (!file.holding) return;
    file.holding = false;
    pthread_sigmask(SIG_SETMASK, &file.heldMask, nullptr);
}

// Where no unnamed file can be had: a named temporary from the start,
// which only a kill during the write could leave behind, so the
// termination signals wait until it is renamed or removed.
int OpenNamed(OutputFile& file, ReportError& error) {
    HoldTermination(file);
    // Another run's sweep may remove the file between its making and its
    // lock: then a new one is made.
    for (int attempt = 0; attempt < 16; ++attempt) {
        file.temporary = FolderOf(file.path) + "/" + TemporaryPrefix(file.path) + "XXXXXX";
        file.fd = ::mkostemp(file.temporary.data(), O_CLOEXEC);
        if (file.fd < 0) break;
        HoldWriterLock(file.fd);
        struct stat opened {
        }, named{};
        if (::fstat(file.fd, &opened) == 0 && ::stat(file.temporary.c_str(), &named) == 0 &&
            SameFile(opened, named))
            return ReportOk;
        ::close(file.fd);
        file.fd = -1;
    }
    const int number = file.fd < 0 ? errno : EEXIST;
    file.temporary.clear();
    ReleaseTermination(file);
    return Fail(error, ReportCantCreate, file.path, "cannot create a file in its folder", number);
}

// A failure after the file was opened: nothing of it stays.
int FailWritten(OutputFile& file, ReportError& error, const char* what, int number) {
    AbandonOutputFile(file);
    return Fail(error, ReportIoError, file.path, what, number);
}

// Names the unnamed file for its rename; a name taken meanwhile by another
// writer of FILE gets another.
int NameUnnamed(OutputFile& file) {
    int failed = EEXIST;
    for (int attempt = 0; attempt < 16 && failed == EEXIST; ++attempt) {
        file.temporary = TemporaryName(file.path);
        failed = LinkUnnamed(file.fd, file.temporary);
    }
    if (failed != 0) file.temporary.clear();
    return failed;
}

} // namespace

std::vector<ReportFile> BoardFilesOf(const BoardSnapshot& snapshot, const ReportOptions& options) {
    std::vector<ReportFile> files = snapshot.files;
    ReportFile config;
    config.name = "vantoriq.cfg";
    if (options.board.empty()) {
        config.hostPath = "./vantoriq.cfg";
        files.push_back(config);
    }
    // The viewer's settings beside CONFIG.TG, whose colours the bulletins
    // take, whether or not this pass read them.
    for (const ReportFile& file : snapshot.files) {
        if (file.name != "CONFIG.TG" || file.hostPath.empty()) continue;
        config.hostPath = FolderOf(file.hostPath) + "/vantoriq.cfg";
        files.push_back(config);
        break;
    }
    return files;
}

std::string BulletinOutputRefusal(const std::string& output) {
    static const char* const devices[] = {"CON",  "AUX",  "PRN",  "NUL",  "COM1", "COM2",
                                          "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
    auto device = [](std::string_view name) -> std::string {
        // With or without an extension, in any case: DOS opens the device.
        const std::string_view base = name.substr(0, name.find('.'));
        for (const char* known : devices) {
            if (SameNameAnyCase(base, known)) return known;
        }
        return "";
    };
    if (!LooksLikeDosPath(output)) {
        const std::string known = device(PathName(output));
        return known.empty() ? "" : known + " is a DOS device, not a file the board shows";
    }
    std::string_view rest = output;
    if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of("\\/");
        const std::string_view component = rest.substr(0, end);
        if (component == "..") return "a DOS path may not go up a folder with ..";
        if (const std::string known = device(component); !known.empty())
            return known + " is a DOS device, not a file the board shows";
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return "";
}

std::string ExistingNameInAnyCase(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return path;
    const std::string folder = FolderOf(path);
    const std::string name = PathName(path);
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return path;
    // The first in byte order, as the board's own names are matched.
    std::string found;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view candidate = entry->d_name;
        if (SameNameAnyCase(candidate, name) && (found.empty() || candidate < found))
            found = candidate;
    }
    ::closedir(listing);
    if (found.empty()) return path;
    return (folder == "/" ? "" : folder) + "/" + found;
}

int BeginOutputFile(const std::string& path, const std::vector<ReportFile>& boardFiles,
                    OutputFile& file, ReportError& error) {
    error = ReportError{};
    file.path = path;
    if (path.empty() || path.back() == '/') {
        return Fail(error, ReportCantCreate, path, "cannot create the file", EISDIR);
    }
    if (const std::string why = RefusalOf(path, boardFiles); !why.empty()) {
        return Refuse(error, path, why);
    }
    RemoveStaleTemporaries(path);
    file.fd = OpenUnnamed(FolderOf(path));
    if (file.fd < 0) {
        if (errno == EOPNOTSUPP) return OpenNamed(file, error);
        return Fail(error, ReportCantCreate, path, "cannot create a file in its folder", errno);
    }
    HoldWriterLock(file.fd);
    return ReportOk;
}

int AppendOutputFile(OutputFile& file, const std::string& bytes, ReportError& error) {
    if (const int failed = WriteAllBytes(file.fd, bytes.data(), bytes.size()); failed != 0)
        return FailWritten(file, error, "cannot write", failed);
    return ReportOk;
}

int WroteOutputFile(OutputFile& file, int failed, ReportError& error) {
    return failed == 0 ? ReportOk : FailWritten(file, error, "cannot write", failed);
}

int FinishOutputFile(OutputFile& file, ReportError& error) {
    // A new file's mode went through the umask; the readers are other users.
    if (::fchmod(file.fd, 0644) != 0) return FailWritten(file, error, "cannot set the mode", errno);
    if (::fsync(file.fd) != 0) return FailWritten(file, error, "cannot flush", errno);
    // From the name on, an ending waits until the rename is done.
    HoldTermination(file);
    if (file.temporary.empty()) {
        if (const int failed = NameUnnamed(file); failed != 0)
            return FailWritten(file, error, "cannot name the new file", failed);
    }
    // The close reports a late write error; a second descriptor of the
    // same open file keeps the writer's lock on until the rename is done.
    file.locked = ::dup(file.fd);
    const int fd = file.fd;
    file.fd = -1;
    if (const int failed = Closed(fd); failed != 0)
        return FailWritten(file, error, "cannot write", failed);
    // The new name is on the disk too, not only the bytes.
    if (const FileResult replaced = ReplaceFile(file.temporary.c_str(), file.path.c_str());
        !replaced.Ok()) {
        AbandonOutputFile(file);
        return Fail(error, ReportCantCreate, file.path, "cannot replace the file", replaced.cause);
    }
    file.temporary.clear();
    ::close(file.locked);
    file.locked = -1;
    ReleaseTermination(file);
    return ReportOk;
}

void AbandonOutputFile(OutputFile& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    if (!file.temporary.empty()) ::unlink(file.temporary.c_str());
    if (file.locked >= 0) ::close(file.locked);
    file.locked = -1;
    file.temporary.clear();
    ReleaseTermination(file);
}

int WriteOutputFile(const std::string& path, const std::string& bytes,
                    const std::vector<ReportFile>& boardFiles, ReportError& error) {
    OutputFile file;
    int code = BeginOutputFile(path, boardFiles, file, error);
    if (code == ReportOk) code = AppendOutputFile(file, bytes, error);
    if (code == ReportOk) code = FinishOutputFile(file, error);
    return code;
}

} // namespace report
