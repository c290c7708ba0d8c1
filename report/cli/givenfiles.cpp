// The files a command line names that are none of the board's and that the
// program does not read itself: each is looked at once at the start, so a
// missing one, or a FIFO or folder in its place, is told there with its
// option's exit and not met later where nothing can say so.
#include "cli.h"

#include "filesystem.h"
#include "printable.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace report {

int CheckGivenFiles(const ReportOptions& options, ReportError& error) {
    // libmosquitto opens it with a blocking open at each connection and
    // says only "Invalid function arguments provided." when it cannot.
    if (options.mqtt.empty() || options.mqttCaFile.empty()) return ReportOk;
    int fd = -1;
    const int cause = OpenPlainFileToRead(options.mqttCaFile.c_str(), true, fd);
    if (cause == 0) {
        ::close(fd);
        return ReportOk;
    }
    error.exitCode = ReportNoInput;
    error.message =
        "vqreport: --mqtt-cafile " + PrintableAscii(options.mqttCaFile) + ": " +
        (cause == EISDIR || cause == ENOTSUP ? "not a regular file" : std::strerror(cause));
    return error.exitCode;
}

} // namespace report
