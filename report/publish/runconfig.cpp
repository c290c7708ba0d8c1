// The configuration's outputs written once. Outputs whose formats ask the
// same of the pass (the public view, the days kept, the palette, the
// newest calls, today's callers) share one snapshot, so a board is read once for most
// files; a failure stays with its board or its output.
#include "formats.h"
#include "gather.h"
#include "outputfile.h"
#include "publish.h"
#include "reportconfig.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"
#include "stderrlines.h"

#include <cstdio>
#include <vector>

namespace report {

namespace {} // namespace

bool AskSameOfPass(const ReportOptions& a, const ReportOptions& b) {
    return a.publicOnly == b.publicOnly && a.days == b.days && a.everyDay == b.everyDay &&
           a.streamHistory == b.streamHistory && a.recentCalls == b.recentCalls &&
           a.callersListed == b.callersListed && a.newestCallersKept == b.newestCallersKept &&
           a.palette == b.palette;
}

namespace {

// A history of every day that is written as it is read takes its days from
// the file itself, whatever days the pass kept.
bool ReadsItsOwnDays(const ReportOptions& options) {
    return options.everyDay && options.streamHistory;
}

} // namespace

bool CanSharePass(const ReportOptions& pass, const ReportOptions& options) {
    const bool days =
        pass.everyDay == options.everyDay || ReadsItsOwnDays(pass) || ReadsItsOwnDays(options);
    return pass.publicOnly == options.publicOnly && pass.days == options.days && days &&
           pass.feedAreas == options.feedAreas; // the pass warns of the feed's areas
}

void AddPassNeeds(ReportOptions& pass, const ReportOptions& options) {
    pass.recentCalls |= options.recentCalls;
    pass.callersListed |= options.callersListed;
    pass.palette |= options.palette;
    // The days are kept once any output writes them from the snapshot.
    pass.everyDay &= options.everyDay;
    pass.streamHistory &= options.streamHistory;
}

int RunConfigOnce(const ReportConfig& config) {
    int first = ReportOk;
    const auto failed = [&first](int code) {
        if (first == ReportOk) first = code;
    };
    for (const ConfigBoard& board : config.boards) {
        std::vector<bool> done(board.outputs.size(), false);
        bool warned = false;
        for (std::size_t o = 0; o < board.outputs.size(); ++o) {
            if (done[o]) continue;
            const ReportOptions& asked = board.outputs[o].options;
            BoardSnapshot snapshot;
            ReportError error;
            const int code = GatherSnapshot(asked, snapshot, error);
            if (code != ReportOk) {
                // The same failure would come back for each pass: told once.
                TellLines(LinePriority::Failure, error.message);
                failed(code);
                break;
            }
            if (!warned) {
                for (const std::string& warning : snapshot.warnings)
                    TellLines(LinePriority::Warning, warning);
                warned = true;
            }
            for (std::size_t each = o; each < board.outputs.size(); ++each) {
                const ReportOptions& options = board.outputs[each].options;
                if (done[each] || !AskSameOfPass(options, asked)) continue;
                done[each] = true;
                if (WriteReport(snapshot, options, BoardFilesOf(snapshot, options), error) !=
                    ReportOk) {
                    TellLines(LinePriority::Failure, error.message);
                    failed(error.exitCode);
                }
            }
        }
    }
    return first;
}

} // namespace report
