// vqreport: reads the command line, answers --help and --version, settles
// the character set and colour from the locale and standard output, then
// writes one report or keeps a file fresh, or every output a
// configuration file names.
#include "cli.h"
#include "configfile.h"
#include "publish.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "stderrlines.h"
#include "watch.h"

#include "programinfo.h"

#include <clocale>
#include <cstdio>

using namespace report;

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
    if (!options.configFile.empty()) return RunConfigFile(options);
    SettleOutputOptions(options);
    if (CheckGivenFiles(options, error) != ReportOk) {
        TellLines(LinePriority::Failure, error.message);
        return error.exitCode;
    }
    return Watching(options) ? RunWatch(options) : RunOnce(options);
}
