// Running the viewer end to end: vqview (or its fake-clock build) started in
// the harness's pseudo-terminal on a fixtures::Board, from the board's root
// folder, and small readers of what its screen shows. Every wait is a
// generous timeout for something to appear, never a timed assertion.
//
// Usage, in a test:
//     fixtures::Board board = MakeViewerBoard("My BBS", {day});
//     Session s;                            // stays in place while running
//     ViewerStart start;  start.arguments = {"3"};
//     ASSERT_TRUE(StartViewer(s, board, start)) << s.failure;
//     ASSERT_TRUE(WaitForDrawing(s)) << Shown(s);
//     EXPECT_EQ(Cells(s, 1, 5, 6), "Date: ");
//     EXPECT_EQ(Foregrounds(s, 1, 5, 6), "333333");
//     SendBytes(s, "x");
//     ExitStatus e = WaitForExit(s);
//     StopSession(s);  fixtures::RemoveBoard(board);
#pragma once

#include "harness.h"
#include "hostfiles.h"

#include <string>
#include <string_view>
#include <vector>

struct ViewerStart {
    std::vector<std::string> arguments; // the viewer's command line, argv[1] on
    // vqview-fakeclock: each pause waits for the test (WaitForPause, StepClock).
    bool fakeClock = false;
    // When not empty: a shell prints this line first, as a prompt with the
    // command typed, and then runs the viewer below it, so a test can see
    // that what the shell showed is still there afterwards.
    std::string shellText;
    // Standard error on the terminal too, as a shell leaves it: the failure
    // lines then show on the screen. Otherwise they are only collected in
    // Session::errorText.
    bool errorsOnTerminal = false;
    // Run as nobody (through setpriv) when the tests run as root, so that
    // file permissions count.
    bool unprivileged = false;
    std::string term = "xterm-256color";
};

// The path of the program StartViewer runs.
std::string ViewerProgram(bool fakeClock);

// Starts the viewer in the board's root folder; false (with s.failure) when
// it could not be started.
bool StartViewer(Session& s, const fixtures::Board& board, const ViewerStart& start = {});

// A board the viewer can run on at once: MakeBoard (without node
// monitoring), then HISTORY.DAT holding the days given, the last one being
// "today", and an empty LASTON.DAT.
fixtures::Board MakeViewerBoard(std::string_view bbsName,
                                const std::vector<fixtures::HistoryDay>& days);
// HISTORY.DAT of the board made anew from the days given.
using fixtures::WriteHistory;

// Reads what the program sends until the terminal has been quiet for 50 ms,
// so that a frame that reached the terminal in pieces has been read whole.
void Settle(Session& s);

// Waits until the viewer's screen is up: the terminal's other screen is in
// use and row 1 begins with the title line; then Settle, so that the rest of
// that first frame is there too.
bool WaitForDrawing(Session& s, int timeoutMs = DefaultWaitMs);
// The seconds shown in the countdown field (75, 1) to (79, 1), blanks
// removed; "" when the field is empty.
std::string Countdown(Session& s);
// Waits until the countdown field shows text exactly.
bool WaitForCountdown(Session& s, std::string_view text, int timeoutMs = DefaultWaitMs);

// count cells from (column, row) on: their characters as UTF-8 (a blank for
// a cell never written), and their PC foreground colours as one hexadecimal
// digit a cell ("9" light blue, "b" light cyan, ...; a blank for a blank
// cell, whose foreground cannot be seen), or their backgrounds (every cell).
std::string Cells(Session& s, int column, int row, int count);
std::string Foregrounds(Session& s, int column, int row, int count);
std::string Backgrounds(Session& s, int column, int row, int count);

// Counts the opens and closes of one file by any process (inotify), so a
// test sees how often the viewer reads it and that no file stays open
// across a wait. Events are queued when the call is made, so once the
// viewer announces a pause, its opens before it are there to be read.
struct OpenWatch {
    int fd = -1;
    int opens = 0;
    int closes = 0;
};
bool StartOpenWatch(OpenWatch& watch, const std::string& path);
// Takes the events queued so far into opens and closes.
void ReadOpenWatch(OpenWatch& watch);
void StopOpenWatch(OpenWatch& watch);

// A line of text that the terminal wrapped at column 80: the cells from
// column 1 of row on, as many as length, read across the rows it took.
std::string WrappedLine(Session& s, int row, std::size_t length);
// The rows a line of length characters takes (at least one).
int RowsTaken(std::size_t length);

// The screen and standard error, for the message of a failed check.
std::string Shown(Session& s);
