// One pass of a board serving several outputs: every output, in every
// format and view, reads from a pass gathered for all the outputs it may
// share with exactly what a pass of its own gives it. The board has hidden
// callers and nodes, a locked-out user, a long history, calls of earlier
// days and areas, so a pass that kept too much or too little for one
// output shows in its bytes.
#include "areasboard.h"
#include "bulletin.h"
#include "cli.h"
#include "formats.h"
#include "gather.h"
#include "outputfile.h"
#include "publish.h"
#include "reportboard.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace report;

namespace {

class SharedPass : public ReportBoardTest {
  protected:
    void SetUp() override {
        ReportBoardTest::SetUp();
        // More days than the newest fourteen the other formats keep: the
        // csv writes them all.
        std::vector<fixtures::HistoryDay> days;
        for (int d = 1; d <= 15; ++d) {
            fixtures::HistoryDay earlier = Today(uint16_t(d));
            earlier.date = fixtures::DateText(today.year - 1, 6, d);
            days.push_back(earlier);
        }
        days.push_back(Today(3));
        WriteDays(days);
        // Calls of earlier days and of today, every other one hidden.
        std::vector<fixtures::Call> calls;
        for (int32_t n = 0; n < 8; ++n) {
            fixtures::Call call = CallAt(100 + n, "Caller " + std::to_string(n),
                                         today.start + (n - 2) * 1800, n == 3);
            call.hidden = n % 2 == 1;
            calls.push_back(call);
        }
        WriteCalls(calls);
        fixtures::Node hidden = fixtures::ConnectedNode("Caller 7", 33600);
        hidden.flags = 1;
        fixtures::WriteNodes(board, {fixtures::ConnectedNode("Caller 6", 28800), hidden});
        // The top lists leave a locked-out user out of the public view only.
        std::vector<fixtures::User> users(3);
        for (std::size_t u = 0; u < users.size(); ++u) {
            users[u].handle = "User " + std::to_string(u);
            users[u].calls = uint16_t(10 + u);
            users[u].uploads = uint16_t(3 + u);
            users[u].publicPosts = uint16_t(5 + u);
        }
        users[2].status = 1;
        fixtures::WriteUsers(board, users);
        WriteMarkedAreas(board, today);
    }

    // What the output of options writes from snapshot as the watch writes
    // it (a csv streamed from HISTORY.DAT), the pass's time made the one
    // given, so two passes a second apart compare.
    std::string Written(BoardSnapshot taken, const BoardSnapshot& timed, ReportOptions options) {
        taken.generated = timed.generated;
        taken.generatedText = timed.generatedText;
        taken.nextEventSecondsLeft = timed.nextEventSecondsLeft;
        options.output = board.root + "/written.out";
        ReportError failed;
        EXPECT_EQ(WriteReport(taken, options, BoardFilesOf(taken, options), failed), ReportOk)
            << failed.message;
        return fixtures::ReadFile(options.output);
    }
};

TEST_F(SharedPass, EveryOutputReadsFromTheSharedPassWhatItsOwnGivesIt) {
    std::vector<ReportOptions> outputs;
    for (std::size_t f = 0; f < ReportFormatCount; ++f) {
        const FormatEntry& entry = ReportFormats[f];
        for (const Bulletin bulletin : EveryBulletin) {
            for (const bool publicOnly : {false, true}) {
                ReportOptions options;
                options.board = board.root;
                options.format = entry.format;
                options.bulletin = bulletin;
                options.publicOnly = publicOnly;
                options.watch = true;
                options.output = "out";
                SettleOutputOptions(options);
                outputs.push_back(options);
            }
            if (!entry.drawsBulletin) break;
        }
    }
    // In the table's order, and from the csv on (a csv of every day then
    // leads the pass the others join).
    std::vector<ReportOptions> csvFirst = outputs;
    std::rotate(csvFirst.begin(),
                std::find_if(csvFirst.begin(), csvFirst.end(),
                             [](const ReportOptions& o) { return o.format == ReportFormat::Csv; }),
                csvFirst.end());
    for (const std::vector<ReportOptions>& order : {outputs, csvFirst}) {
        SCOPED_TRACE(order.front().format == ReportFormat::Csv ? "csv first" : "table order");
        // As the watch makes them: each output joins the first pass that
        // can serve it, which then gathers what it needs more.
        std::vector<ReportOptions> passes;
        std::vector<std::size_t> passOf;
        for (const ReportOptions& options : order) {
            std::size_t p = 0;
            while (p < passes.size() && !CanSharePass(passes[p], options))
                ++p;
            if (p == passes.size()) passes.push_back(options);
            AddPassNeeds(passes[p], options);
            passOf.push_back(p);
        }
        for (std::size_t o = 0; o < order.size(); ++o) {
            const ReportOptions& options = order[o];
            SCOPED_TRACE(std::string(FormatOf(options.format).name) + " " +
                         BulletinName(options.bulletin) + (options.publicOnly ? " public" : ""));
            BoardSnapshot own;
            ReportError failed;
            ASSERT_EQ(GatherSnapshot(options, own, failed), ReportOk) << failed.message;
            BoardSnapshot shared;
            ASSERT_EQ(GatherSnapshot(passes[passOf[o]], shared, failed), ReportOk)
                << failed.message;
            EXPECT_EQ(Written(shared, own, options), Written(own, own, options));
            EXPECT_EQ(shared.warnings, own.warnings);
        }
    }
}

} // namespace
