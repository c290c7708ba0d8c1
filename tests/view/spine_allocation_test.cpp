// A refresh allocates nothing: every text is a short string on the stack or
// in the program-wide record, and the record files read into a buffer of
// their own. Counted over whole refresh cycles of the viewer.
#include "hostfiles.h"
#include "scriptedconsole.h"
#include "view.h"

#include "allocationcount.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

TEST(SpineAllocation, ARefreshCycleAllocatesNothing) {
    const fixtures::Board board = fixtures::MakeBoard("Allocation BBS", true);
    fixtures::HistoryDay day;
    day.calls = 3;
    fixtures::WriteFile(board.Data("HISTORY.DAT"), fixtures::HistoryRecord(day));
    fixtures::Node node;
    node.status = 3;
    node.handle = "Someone";
    fixtures::WriteFile(board.Data("NODES.DAT"),
                        fixtures::NodeRecord(node) + fixtures::NodeRecord({}));
    std::string calls;
    for (int i = 0; i < 3; ++i) {
        fixtures::Call call;
        call.number = 100 + i;
        call.handle = "Caller " + std::to_string(i);
        call.logonTime = fixtures::DayStart(1997, 1, 9) + 3600 * i;
        calls += fixtures::LastOnRecord(call);
    }
    fixtures::WriteFile(board.Data("LASTON.DAT"), calls);
    ASSERT_EQ(chdir(board.root.c_str()), 0);
    ResetTextScreen();
    ResetScriptedConsole();
    char program[] = "vqview";
    char interval[] = "5";
    char* argv[] = {program, interval, nullptr};
    StartUp(2, argv);
    // Keys too: a node step and a reload inside the counted cycles.
    ScriptPause();
    ScriptKeys("+c");
    const std::size_t before = AllocationCount();
    RefreshCycle();
    RefreshCycle();
    const std::size_t during = AllocationCount() - before;
    EXPECT_EQ(during, 0u);
    EXPECT_EQ(ScriptedConsole().pauses, 8u);
    EXPECT_EQ(ScriptedKeysLeft(), 0u);
    ASSERT_EQ(chdir("/"), 0);
    fixtures::RemoveBoard(board);
}

} // namespace
