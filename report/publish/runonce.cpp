// One report: the pass, the writer, and the bytes to standard output or
// into --output's file. Standard output that takes no more (a full disk,
// /dev/full) is an I/O error, told on standard error. A csv history goes
// out as it is read, so its memory does not grow with HISTORY.DAT.
#include "bulletin.h"
#include "formats.h"
#include "gather.h"
#include "outputfile.h"
#include "publish.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"
#include "stderrlines.h"

#include "filesystem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace report {

namespace {

int FailStandardOutput(int failed, ReportError& error) {
    error.exitCode = ReportIoError;
    error.message = std::string("vqreport: standard output: ") + std::strerror(failed);
    return ReportIoError;
}

int WriteStandardOutput(const std::string& bytes, ReportError& error) {
    if (const int failed = WriteAllBytes(STDOUT_FILENO, bytes.data(), bytes.size()); failed != 0)
        return FailStandardOutput(failed, error);
    return ReportOk;
}

// The writer's blocks straight to standard output, or to FILE's new file
// and then in FILE's place.
int StreamTo(const BoardSnapshot& snapshot, const ReportOptions& options,
             const std::vector<ReportFile>& boardFiles, ReportError& error) {
    ReportStream out;
    if (options.output.empty()) {
        out.fd = STDOUT_FILENO;
        StreamReport(snapshot, options, out);
        FinishStream(out);
        return out.failed == 0 ? ReportOk : FailStandardOutput(out.failed, error);
    }
    // A bulletin replaces the display file the board shows, whatever the
    // case of its name.
    const std::string path = options.dosNamedOutput
                                 ? ExistingNameInAnyCase(OutputHostPath(snapshot, options))
                                 : options.output;
    OutputFile file;
    if (const int code = BeginOutputFile(path, boardFiles, file, error); code != ReportOk)
        return code;
    out.fd = file.fd;
    StreamReport(snapshot, options, out);
    FinishStream(out);
    if (const int code = WroteOutputFile(file, out.failed, error); code != ReportOk) return code;
    return FinishOutputFile(file, error);
}

// Where the bytes of one report go as they are made.
struct Destination {
    const ReportOptions& options;
    OutputFile file;
};

int Put(Destination& to, const std::string& bytes, ReportError& error) {
    return to.options.output.empty() ? WriteStandardOutput(bytes, error)
                                     : AppendOutputFile(to.file, bytes, error);
}

// The rows gathered into blocks of about this size before they go out.
constexpr std::size_t StreamBlock = 256 * 1024;

int StreamCsv(const BoardSnapshot& snapshot, Destination& to, ReportError& error) {
    HistoryRows rows;
    if (const int code = OpenHistoryRows(snapshot, to.options, rows, error); code != ReportOk)
        return code;
    std::string block;
    WriteCsvHeader(block);
    std::vector<ReportDay> days;
    for (;;) {
        if (const int code = NextHistoryRows(rows, days, error); code != ReportOk) return code;
        for (const ReportDay& day : days)
            WriteCsvRow(day, block);
        if (days.empty() || block.size() >= StreamBlock) {
            if (const int code = Put(to, block, error); code != ReportOk) return code;
            block.clear();
        }
        if (days.empty()) return ReportOk;
    }
}

} // namespace

int WriteReport(const BoardSnapshot& snapshot, const ReportOptions& options,
                const std::vector<ReportFile>& boardFiles, ReportError& error) {
    error = ReportError{};
    if (!options.streamHistory) return StreamTo(snapshot, options, boardFiles, error);
    Destination to{options, {}};
    if (!options.output.empty()) {
        if (const int code = BeginOutputFile(options.output, boardFiles, to.file, error);
            code != ReportOk)
            return code;
    }
    int code = StreamCsv(snapshot, to, error);
    if (options.output.empty()) return code;
    if (code == ReportOk) return FinishOutputFile(to.file, error);
    AbandonOutputFile(to.file);
    return code;
}

int RunOnce(const ReportOptions& options) {
    BoardSnapshot snapshot;
    ReportError error;
    int code = GatherSnapshot(options, snapshot, error);
    if (code != ReportOk) {
        TellLines(LinePriority::Failure, error.message);
        return code;
    }
    for (const std::string& warning : snapshot.warnings)
        TellLines(LinePriority::Warning, warning);
    code = WriteReport(snapshot, options, BoardFilesOf(snapshot, options), error);
    if (code != ReportOk) TellLines(LinePriority::Failure, error.message);
    return code;
}

} // namespace report
