// vqreport: reads the command line, answers --help and --version, settles
// the character set and colour from the locale and standard output, then
// writes one report or keeps a file fresh.
#include "report.h"

#include "programinfo.h"

#include <clocale>
#include <cstdio>

using namespace report;

namespace {

int WriteInfo(ParsedCommand command) {
    const int written = command == ParsedCommand::Help
                            ? std::fputs(ReportHelpText().c_str(), stdout)
                            : std::printf("vqreport (VANTORIQ) %s\n", ProjectVersion);
    if (written < 0 || std::fflush(stdout) != 0) {
        std::perror("vqreport: standard output");
        return ReportIoError;
    }
    return ReportOk;
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    ReportOptions options;
    ParsedCommand command = ParsedCommand::Run;
    ReportError error;
    if (ParseReportOptions(argc, argv, options, command, error) != ReportOk) {
        std::fprintf(stderr, "%s\n%s", error.message.c_str(), ReportUsageLine().c_str());
        return ReportUsage;
    }
    if (command != ParsedCommand::Run) return WriteInfo(command);
    SettleOutputOptions(options);
    return options.watch ? RunWatch(options) : RunOnce(options);
}
