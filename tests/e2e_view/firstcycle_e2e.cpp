// A failure in the first refresh, before any frame reached the terminal:
// the user's screen was never taken, so it is neither swapped away nor
// cleared; the two lines follow the shell's text.
#include "viewerrun.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(FirstCycleFailure, LeavesTheUsersScreenUntouched) {
    for (const char* term : {"xterm-256color", "linux"}) {
        fixtures::HistoryDay day;
        day.calls = 3;
        fixtures::Board board = MakeViewerBoard("First Cycle BBS", {day});
        ::unlink(board.Data("LASTON.DAT").c_str());
        Session s;
        ViewerStart start;
        start.term = term;
        start.shellText = "$ vqview";
        start.errorsOnTerminal = true;
        ASSERT_TRUE(StartViewer(s, board, start)) << s.failure;
        const ExitStatus e = WaitForExit(s);
        ASSERT_TRUE(e.ended) << term;
        EXPECT_EQ(e.code, 6) << term << "\n" << Shown(s);
        EXPECT_EQ(RowText(s, 1), "$ vqview") << term << "\n" << Shown(s);
        EXPECT_EQ(RowText(s, 2), "VANTORIQ v1.06 - Error") << term;
        EXPECT_EQ(RowText(s, 3), "Error accessing LASTON.DAT") << term;
        EXPECT_EQ(s.output.find("First Cycle BBS"), std::string::npos)
            << term << ": a frame of the viewer reached the terminal";
        EXPECT_FALSE(AltScreenActive(s)) << term;
        EXPECT_TRUE(Cursor(s).visible) << term;
        StopSession(s);
        fixtures::RemoveBoard(board);
    }
}

// A board file that is no plain file (a FIFO would block the read for
// ever, /dev/zero would never end) is a failed open with that file's exit.
TEST(StartUpFailure, ABoardFileThatIsNoPlainFileIsAFailedOpen) {
    fixtures::HistoryDay day;
    fixtures::Board board = MakeViewerBoard("Odd Files BBS", {day});
    const std::string history = board.Data("HISTORY.DAT");
    for (const char* kind : {"fifo", "device"}) {
        ::unlink(history.c_str());
        if (std::string(kind) == "fifo")
            ASSERT_EQ(::mkfifo(history.c_str(), 0644), 0);
        else
            ASSERT_EQ(::symlink("/dev/zero", history.c_str()), 0);
        Session s;
        ASSERT_TRUE(StartViewer(s, board)) << s.failure;
        const ExitStatus e = WaitForExit(s);
        ASSERT_TRUE(e.ended) << kind << ": still running\n" << Shown(s);
        EXPECT_EQ(e.code, 5) << kind;
        EXPECT_EQ(s.errorText, "VANTORIQ v1.06 - Error\nError accessing HISTORY.DAT\n" +
                                   board.dataFolder + "/history.dat (looked for as " + history +
                                   "): not a plain file\n")
            << kind;
        StopSession(s);
    }
    fixtures::RemoveBoard(board);
}

} // namespace
