// The output file of the watch. A pass's write goes through the same
// atomic replace as a one-off run; its failure is the pass's, told once and
// tried again by the loop. The heartbeat asks the loop for a pass, so a
// reader can tell a live watch of an idle board from a dead one.
#include "outputsink.h"
#include "formats.h"
#include "outputfile.h"
#include "publish.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"

#include "monotonic.h"
#include "printable.h"
#include "sink.h"
#include "timings.h"

#include <climits>
#include <ctime>
#include <string>
#include <vector>

namespace report {

namespace {

const int64_t heartbeatMs = int64_t(HeartbeatSeconds) * 1000;

class OutputSink final : public Sink {
  public:
    explicit OutputSink(const ReportOptions& options) : options_(options) {}

    bool WantsChanges() const override { return false; }
    void WantPolled(std::vector<pollfd>&) const override {}
    int64_t WakeMs() const override {
        // Every pass writes the file (the failure's metrics if it failed).
        return options_.failureInFile ? lastPassMs_ + heartbeatMs : INT64_MAX;
    }
    bool Woken(const pollfd*, std::size_t) override {
        return options_.failureInFile && MonotonicMs() >= lastPassMs_ + heartbeatMs;
    }
    int Passed(const BoardSnapshot& snapshot, const std::vector<Change>&,
               ReportError& error) override {
        lastPassMs_ = MonotonicMs();
        const std::vector<ReportFile> boardFiles = BoardFilesOf(snapshot, options_);
        const int code = WriteReport(snapshot, options_, boardFiles, error);
        if (code == ReportOk) {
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
};

} // namespace

std::unique_ptr<Sink> MakeOutputSink(const ReportOptions& options) {
    return std::make_unique<OutputSink>(options);
}

} // namespace report
