// One report: the pass, the writer, and the bytes to standard output or
// into --output's file. Standard output that takes no more (a full disk,
// /dev/full) is an I/O error, told on standard error.
#include "report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

int WriteStandardOutput(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            std::fprintf(stderr, "vqreport: standard output: %s\n",
                         put < 0 ? std::strerror(errno) : "no byte written");
            return ReportIoError;
        }
        done += std::size_t(put);
    }
    return ReportOk;
}

} // namespace

int RunOnce(const ReportOptions& options) {
    BoardSnapshot snapshot;
    ReportError error;
    int code = GatherSnapshot(options, snapshot, error);
    if (code != ReportOk) {
        std::fprintf(stderr, "%s\n", error.message.c_str());
        return code;
    }
    for (const std::string& warning : snapshot.warnings)
        std::fprintf(stderr, "%s\n", warning.c_str());
    std::string bytes;
    RenderReport(snapshot, options, bytes);
    if (options.output.empty()) return WriteStandardOutput(bytes);
    code = WriteOutputFile(options.output, bytes, BoardFilesOf(snapshot, options), error);
    if (code != ReportOk) std::fprintf(stderr, "%s\n", error.message.c_str());
    return code;
}
