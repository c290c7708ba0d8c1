// One pass of a board serving several outputs: every output, in every
// format and view, reads from a pass gathered for all the outputs it may
// share with exactly what a pass of its own gives it. The board has hidden
// callers and nodes, a locked-out user, calls of earlier days and areas, so a pass that kept
// too much or too little for one output shows in its bytes.
#include "areasboard.h"
#include "bulletin.h"
#include "cli.h"
#include "formats.h"
#include "gather.h"
#include "publish.h"
#include "reportboard.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"

#include <string>
#include <vector>

using namespace report;

namespace {

class SharedPass : public ReportBoardTest {
  protected:
    void SetUp() override {
        ReportBoardTest::SetUp();
        fixtures::HistoryDay earlier = Today(4);
        earlier.date = fixtures::DateText(today.year - 1, 6, 1);
        WriteDays({earlier, Today(3)});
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

    // What the output of options writes from snapshot, the pass's time
    // made the one given, so two passes a second apart compare.
    std::string Written(BoardSnapshot taken, const BoardSnapshot& timed,
                        const ReportOptions& options) {
        taken.generated = timed.generated;
        taken.generatedText = timed.generatedText;
        taken.nextEventSecondsLeft = timed.nextEventSecondsLeft;
        std::string out;
        RenderReport(taken, options, out);
        return out;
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
    for (const ReportOptions& options : outputs) {
        const std::string what = std::string(FormatOf(options.format).name) + " " +
                                 BulletinName(options.bulletin) +
                                 (options.publicOnly ? " public" : "");
        SCOPED_TRACE(what);
        // As the watch makes it: the first output whose pass may serve
        // this one, with what every output it serves needs more.
        ReportOptions pass;
        for (const ReportOptions& other : outputs) {
            if (CanSharePass(other, options)) {
                pass = other;
                break;
            }
        }
        int sharing = 0;
        for (const ReportOptions& other : outputs) {
            if (!CanSharePass(pass, other)) continue;
            AddPassNeeds(pass, other);
            ++sharing;
        }
        BoardSnapshot own;
        ReportError failed;
        ASSERT_EQ(GatherSnapshot(options, own, failed), ReportOk) << failed.message;
        BoardSnapshot shared;
        ASSERT_EQ(GatherSnapshot(pass, shared, failed), ReportOk) << failed.message;
        EXPECT_EQ(Written(shared, own, options), Written(own, own, options))
            << "shared by " << sharing;
        EXPECT_EQ(shared.warnings, own.warnings);
    }
}

} // namespace
