// A failure in the first refresh, before any frame reached the terminal:
// the user's screen was never taken, so it is neither swapped away nor
// cleared; the two lines follow the shell's text.
#include "sessionleader.h"
#include "viewerrun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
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

// HISTORY.DAT a link to a FIFO or to a pseudo-terminal: the same failed
// open, at once, with nothing read from either, and the terminal never
// made the viewer's controlling terminal. The viewer runs as the leader of
// a session that has none (its own terminal opened without taking it), so
// any open without O_NOCTTY would take the board file's.
TEST(StartUpFailure, ABoardFileLinkedToAFifoOrATerminalIsRefusedUnread) {
    fixtures::HistoryDay day;
    fixtures::Board board = MakeViewerBoard("Linked Files BBS", {day});
    const std::string history = board.Data("HISTORY.DAT");
    const std::string fifo = board.root + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const int fifoEnd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifoEnd, 0);
    PseudoTerminal screen, linked;
    ASSERT_TRUE(OpenPseudoTerminal(screen) && OpenPseudoTerminal(linked));
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "pseudo-terminal" : "FIFO");
        ASSERT_EQ(::write(terminal ? linked.master : fifoEnd, "waiting\n", 8), 8);
        ::unlink(history.c_str());
        ASSERT_EQ(::symlink(terminal ? linked.slavePath.c_str() : fifo.c_str(), history.c_str()),
                  0);
        const LeaderRun run =
            RunAsSessionLeader({ViewerProgram(false)}, board.root,
                               {"TERM=xterm-256color", "LANG=C.UTF-8"}, screen.slave);
        ASSERT_TRUE(run.ended) << "hangs";
        EXPECT_EQ(run.exitCode, 5) << run.err;
        EXPECT_EQ(run.err, "VANTORIQ v1.06 - Error\nError accessing HISTORY.DAT\n" +
                               board.dataFolder + "/history.dat (looked for as " + history +
                               "): not a plain file\n");
        EXPECT_FALSE(run.tookTerminal);
        char line[16] = {};
        const int reader = terminal ? linked.slave : fifoEnd;
        ::fcntl(reader, F_SETFL, O_NONBLOCK);
        EXPECT_EQ(::read(reader, line, sizeof line), 8);
        EXPECT_STREQ(line, "waiting\n");
    }
    ::close(fifoEnd);
    fixtures::RemoveBoard(board);
}

} // namespace
