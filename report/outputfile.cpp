// --output FILE: the report replaces FILE in one step. The bytes go to a
// temporary file beside it, reach the disk, and are renamed over FILE, so a
// reader (a web server, node_exporter) sees the old file or the new, whole.
#include "report.h"
#include "reporttext.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Fail(ReportError& error, int code, const std::string& path, const char* what, int number) {
    error.exitCode = code;
    error.message = "vqreport: " + path + ": " + what + ": " + std::strerror(number);
    return code;
}

// Termination signals wait while the temporary file exists, so no ending
// leaves one behind; they act as soon as the mask is given back.
struct TerminationHold {
    sigset_t old{};
    TerminationHold() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGHUP);
        sigaddset(&held, SIGQUIT);
        pthread_sigmask(SIG_BLOCK, &held, &old);
    }
    ~TerminationHold() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
    TerminationHold(const TerminationHold&) = delete;
    TerminationHold& operator=(const TerminationHold&) = delete;
};

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

} // namespace

int WriteOutputFile(const std::string& path, const std::string& bytes, ReportError& error) {
    error = ReportError{};
    if (path.empty() || path.back() == '/') {
        return Fail(error, ReportCantCreate, path, "cannot create the file", EISDIR);
    }
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        return Fail(error, ReportCantCreate, path, "cannot create the file", EISDIR);
    }

    const std::string folder = PathFolder(path);
    // A dot name ending in random letters: node_exporter reads only *.prom
    // and web servers hide dot files, so the half-written file is nobody's.
    std::string temporary = folder + "/." + PathName(path) + ".tmp.XXXXXX";
    TerminationHold hold;
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return Fail(error, ReportCantCreate, path, "cannot create a file in its folder", errno);
    }
    // mkostemp makes the file 0600; the readers are other users.
    int failed = 0;
    const char* what = nullptr;
    if (::fchmod(fd, 0644) != 0) {
        failed = errno;
        what = "cannot set the mode";
    } else if (!WriteAll(fd, bytes)) {
        failed = errno;
        what = "cannot write";
    } else if (::fsync(fd) != 0) {
        failed = errno;
        what = "cannot flush";
    }
    if (::close(fd) != 0 && failed == 0) {
        failed = errno;
        what = "cannot write";
    }
    if (failed != 0) {
        ::unlink(temporary.c_str());
        return Fail(error, ReportIoError, path, what, failed);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int number = errno;
        ::unlink(temporary.c_str());
        return Fail(error, ReportCantCreate, path, "cannot replace the file", number);
    }
    // The new name is on the disk too, not only the bytes.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return ReportOk;
}
