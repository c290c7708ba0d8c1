// The output file of the watch. A pass's write goes through the same
// atomic replace as a one-off run; its failure is the pass's, told once and
// tried again by the loop, and sooner when its folder comes back or its
// mode changes. The heartbeat asks the loop for a pass, so a reader can
// tell a live watch of an idle board from a dead one.
#include "outputsink.h"
#include "bulletin.h"
#include "formats.h"
#include "outputfile.h"
#include "publish.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"

#include "dospath.h"
#include "monotonic.h"
#include "printable.h"
#include "sink.h"
#include "timings.h"

#include <climits>
#include <ctime>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace report {

namespace {

const int64_t heartbeatMs = int64_t(HeartbeatSeconds) * 1000;

// What a failed output waits on besides the retry: its folder's own
// changes (a mode, an ACL, the folder moved or removed), or, while the
// folder is missing, the nearest folder above that is there, for the
// missing one's name. The files written beside it never wake it, so the
// other outputs' writes cannot make a loop of passes.
class FolderWatch {
  public:
    FolderWatch() = default;
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    ~FolderWatch() { Close(); }

    int Fd() const { return fd_; }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Watches the folder file is written into, or the nearest one above.
    void Arm(const std::string& file) {
        Close();
        std::string folder = FolderOf(file);
        missing_.clear();
        for (int depth = 0; depth < 64; ++depth) {
            struct stat st {};
            if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) break;
            const std::size_t slash = folder.find_last_of('/');
            missing_ = slash == std::string::npos ? folder : folder.substr(slash + 1);
            const std::string above = FolderOf(folder);
            if (above == folder) return;
            folder = above;
        }
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) return;
        const uint32_t self = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
        const uint32_t mask = missing_.empty() ? self | IN_ATTRIB : self | IN_CREATE | IN_MOVED_TO;
        if (::inotify_add_watch(fd_, folder.c_str(), mask) < 0) Close();
    }
    // Takes what inotify has: true when one is a change it was armed for.
    bool Heard() {
        bool heard = false;
        alignas(inotify_event) char buffer[4096];
        ssize_t n = 0;
        while (fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                // No name: the watched folder itself changed, moved or went.
                if (event->len == 0)
                    heard = true;
                else
                    heard |= !missing_.empty() && missing_ == event->name;
            }
        }
        return heard;
    }

  private:
    int fd_ = -1;
    std::string missing_; // the folder's name awaited in the one watched; empty: it is there
};

class OutputSink final : public Sink {
  public:
    explicit OutputSink(const ReportOptions& options) : options_(options) {}

    bool WantsChanges() const override { return false; }
    void WantPolled(std::vector<pollfd>& fds) const override {
        fds.push_back({folder_.Fd(), POLLIN, 0});
    }
    int64_t WakeMs() const override {
        // Every pass writes the file (the failure's metrics if it failed).
        return options_.failureInFile ? lastPassMs_ + heartbeatMs : INT64_MAX;
    }
    bool Woken(const pollfd* fds, std::size_t count) override {
        if (count > 0 && (fds[0].revents & POLLIN) != 0 && folder_.Heard()) return true;
        return options_.failureInFile && MonotonicMs() >= lastPassMs_ + heartbeatMs;
    }
    int Passed(const BoardSnapshot& snapshot, const std::vector<Change>&,
               ReportError& error) override {
        lastPassMs_ = MonotonicMs();
        const std::vector<ReportFile> boardFiles = BoardFilesOf(snapshot, options_);
        const int code = WriteReport(snapshot, options_, boardFiles, error);
        if (code != ReportOk) folder_.Arm(OutputHostPath(snapshot, options_));
        if (code == ReportOk) {
            folder_.Close();
            lastSuccess_ = snapshot.generated;
            boardFiles_ = boardFiles;
            boardId_ = BoardIdOf(snapshot.boardName, options_);
        }
        return code;
    }
    void Failed(const ReportError&, const Change*) override {
        lastPassMs_ = MonotonicMs();
        if (!options_.failureInFile || lastSuccess_ == 0) return;
        // The pass failed (not the write): the file says so from now on,
        // since its figures would otherwise go on looking current.
        std::string bytes;
        FormatOf(options_.format)
            .writeFailure(int64_t(std::time(nullptr)), lastSuccess_, boardId_, bytes);
        ReportError writeError;
        // The files of the last good pass: a failed one may not have reached them all.
        WriteOutputFile(options_.output, bytes, boardFiles_, writeError);
    }
    bool Ended(int&) const override { return false; }
    void Stop() override {}
    std::string RecoveredLine() const override {
        return "vqreport: recovered: " + PrintableAscii(options_.output) + " is written again";
    }

  private:
    const ReportOptions& options_;
    int64_t lastPassMs_ = 0;             // monotonic
    int64_t lastSuccess_ = 0;            // Unix time of the last good pass
    std::vector<ReportFile> boardFiles_; // the last good pass's, never to be the output
    std::string boardId_;                // the last good pass's, for the failure's metrics
    FolderWatch folder_;                 // while the write fails
};

} // namespace

std::unique_ptr<Sink> MakeOutputSink(const ReportOptions& options) {
    return std::make_unique<OutputSink>(options);
}

} // namespace report
