// vqreport: reads the command line, answers --help and --version, settles
// the character set and colour from the locale and standard output, then
// writes one report or keeps a file fresh, or serves every output a
// configuration file names, reading it again at each SIGHUP.
#include "cli.h"
#include "configfile.h"
#include "publish.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "stderrlines.h"
#include "watch.h"

#include "printable.h"
#include "programinfo.h"

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace report;

namespace {

// The watch over the configuration file: at each SIGHUP the file is read
// and checked again; a good one takes the running one's place, a bad one
// is told and the running one kept.
int WatchConfigFile(const std::string& path, ReportConfig& first, FolderAccessTold& told) {
    ConfigWatch watch;
    if (const int code = watch.Start(std::make_unique<ReportConfig>(std::move(first)));
        code != ReportOk)
        return code;
    int code = ReportOk;
    while (watch.Run(code)) {
        auto next = std::make_unique<ReportConfig>();
        std::vector<std::string> notes;
        ReportError error;
        if (LoadReportConfig(path, *next, notes, error) == ReportOk) {
            std::size_t outputs = 0;
            for (const ConfigBoard& board : next->boards)
                outputs += board.outputs.size();
            const std::size_t boards = next->boards.size();
            TellConfigFolderAccess(told, *next);
            if (watch.Replace(std::move(next), error) == ReportOk) {
                TellLines(LinePriority::Information,
                          "vqreport: " + PrintableAscii(path) + " read again: " +
                              std::to_string(boards) + (boards == 1 ? " board, " : " boards, ") +
                              std::to_string(outputs) + (outputs == 1 ? " output" : " outputs"));
                continue;
            }
        }
        TellLines(LinePriority::Failure, error.message);
        TellLines(LinePriority::Warning,
                  "vqreport: " + PrintableAscii(path) + ": the running configuration is kept");
    }
    return code;
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    ReportOptions options;
    ParsedCommand command = ParsedCommand::Run;
    ReportError error;
    if (ParseReportOptions(argc, argv, options, command, error) != ReportOk) {
        TellLines(LinePriority::Failure, error.message + "\n" + ReportUsageLine());
        return ReportUsage;
    }
    if (command != ParsedCommand::Run) {
        const std::string help = ReportHelpText();
        return WriteProgramInfo(command == ParsedCommand::Help ? InfoRequest::Help
                                                               : InfoRequest::Version,
                                "vqreport", help.c_str(), ReportIoError);
    }
    if (!options.configFile.empty()) {
        ReportConfig config;
        bool watch = false;
        FolderAccessTold told;
        const int code = RunConfigFile(options, config, watch, told);
        return watch ? WatchConfigFile(options.configFile, config, told) : code;
    }
    SettleOutputOptions(options);
    if (CheckGivenFiles(options, error) != ReportOk) {
        TellLines(LinePriority::Failure, error.message);
        return error.exitCode;
    }
    return Watching(options) ? RunWatch(options) : RunOnce(options);
}
