// The end-to-end harness: runs a program of the project in a pseudo-
// terminal, as a user's terminal would, and reads back what the terminal
// shows through libvterm. Tests send keys, signals and resizes, wait for the
// screen to show something, and check cells, colours, cursor, exit status,
// standard error and the terminal modes left behind.
//
// Usage, in a test:
//     Session s;                       // keep it in place: libvterm points at it
//     RunOptions o;  o.program = TERMDEMO_PATH;
//     ASSERT_TRUE(StartSession(s, o)) << s.failure;
//     ASSERT_TRUE(WaitForText(s, "Keys:"));
//     SendBytes(s, "\x1b[A");
//     EXPECT_EQ(CellAt(s, 1, 2).pcForeground, 4);
//     ExitStatus e = WaitForExit(s);
//     StopSession(s);                  // always; a fixture's TearDown does it
// Waits poll the pseudo-terminal until their condition holds or a generous
// timeout passes: they are not timed assertions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>
#include <vterm.h>

constexpr int DefaultWaitMs = 10000;

struct RunOptions {
    std::string program;                // path of the program to run
    std::vector<std::string> arguments; // argv[1] on
    std::string term = "xterm-256color";
    std::string locale = "C.UTF-8"; // LANG and LC_ALL; empty: leave both unset
    int columns = 80;
    int rows = 25;
    std::string workingDirectory;         // empty: the test's own
    std::vector<std::string> environment; // more "NAME=value" entries
    // Connects descriptors 3 and 4 of the program to the harness, for the
    // fake clock (terminal/clock.h): see WaitForPause and StepClock.
    bool fakeClock = false;
    // The terminal shows bright foregrounds as bold (an 8-colour terminal
    // such as TERM=linux): pcForeground then reads bold + colour n as n + 8.
    // Left at its default, it follows the terminfo colour count of term.
    int boldIsBright = -1;
    // The terminal keeps an alternate screen (xterm, tmux); false: it
    // ignores the switch and draws on its one screen (GNU screen's default).
    bool altScreen = true;
};

// One cell as the terminal shows it.
struct ScreenCell {
    char32_t ch;      // 0 for a never-written cell (reads as a blank)
    std::string text; // the character as UTF-8 ("" for 0)
    int foreground;   // ANSI palette index, -1 the terminal's own colour
    int background;
    bool bold;
    bool blink;
    // The PC colour numbers 0-15 shown: ANSI index mapped back (1 -> 4 ...),
    // 8-15 bright, bold + 0-7 bright on an 8-colour terminal; the
    // terminal's own colours read as 7 on 0.
    int pcForeground;
    int pcBackground;
};

struct CursorState {
    int column; // from 1
    int row;
    bool visible;
};

struct ExitStatus {
    bool ended;     // false: still running after the wait
    bool signalled; // ended by a signal
    int code;       // exit code, when not signalled
    int signal;     // the signal, when signalled
};

struct Session {
    RunOptions options;
    std::string failure; // why StartSession failed
    pid_t pid = -1;
    int master = -1;
    int errorPipe = -1;     // the program's standard error
    int pauseAnnounce = -1; // fake clock: the program's descriptor 3
    int pauseEnd = -1;      // fake clock: the program's descriptor 4
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    bool boldIsBright = false;
    bool cursorVisible = true;
    bool altScreen = false;
    int bells = 0;
    std::string output;    // every byte the program wrote to the terminal
    std::string errorText; // every byte it wrote to standard error
    int pausesAnnounced = 0;
    int pausesEnded = 0;
    bool ended = false;
    int waitStatus = 0;
    bool masterClosed = false; // the terminal side has no writer any more
    // False: the terminal reads nothing of the program (a hung ssh session,
    // a stopped tmux client) until reading is switched on again.
    bool reading = true;
};

// Starts the program; false (and failure says why) when it could not. A
// session used before is stopped and starts afresh: nothing of the earlier
// run (its exit, its output, a closed terminal) carries over.
bool StartSession(Session& s, const RunOptions& options);
// Kills the program if it still runs and frees everything. Safe to repeat.
void StopSession(Session& s);

// Reads what the program has written, waiting up to timeoutMs for the
// first byte; returns whether anything came.
bool Pump(Session& s, int timeoutMs);

// Keys and other input, as the terminal would send them.
void SendBytes(Session& s, std::string_view bytes);
void SendSignal(Session& s, int sig);
// The terminal takes a new size: the program gets SIGWINCH.
void ResizeTerminal(Session& s, int columns, int rows);
// Feeds bytes to the emulated terminal as if it had drawn them itself, e.g.
// "\x1b[2J" for a terminal that lost its content: shows what the program
// sends again afterwards.
void InjectTerminalOutput(Session& s, std::string_view bytes);

// Waits until the predicate holds for the session, reading the program's
// output meanwhile; false when the timeout passed first.
template <typename Predicate>
bool WaitUntil(Session& s, Predicate predicate, int timeoutMs = DefaultWaitMs);
// Waits until the screen shows text (on one row).
bool WaitForText(Session& s, std::string_view text, int timeoutMs = DefaultWaitMs);

// What the terminal shows; rows and columns from 1.
ScreenCell CellAt(Session& s, int column, int row);
// The row's characters as UTF-8, trailing blanks removed.
std::string RowText(Session& s, int row);
// Every row of the screen, joined with "\n".
std::string ScreenText(Session& s);
CursorState Cursor(Session& s);
bool AltScreenActive(Session& s);
// The terminal's pen is its own: default colours, no bold, no blink.
bool PenIsDefault(Session& s);
int TerminalColumns(Session& s);
int TerminalRows(Session& s);
// PC colour number of an ANSI palette index (0-15), and back.
int PcColourFromAnsi(int index);

// Waits for the program to end and reads all it wrote (only its end and
// its standard error while the session is not reading).
ExitStatus WaitForExit(Session& s, int timeoutMs = DefaultWaitMs);
// The terminal stops taking the program's output, or takes it again.
void SetReading(Session& s, bool reading);
// The terminal's modes now (the pseudo-terminal's, as the program left them).
bool TerminalModes(Session& s, termios& modes);

// Fake clock: waits until the program is in a pause it has not been let
// out of; false on timeout.
bool WaitForPause(Session& s, int timeoutMs = DefaultWaitMs);
// Ends the current pause (waiting for it first); false when none came.
bool StepClock(Session& s, int timeoutMs = DefaultWaitMs);

// ---------------------------------------------------------------------------

int64_t HarnessNowMs();

template <typename Predicate> bool WaitUntil(Session& s, Predicate predicate, int timeoutMs) {
    const int64_t deadline = HarnessNowMs() + timeoutMs;
    for (;;) {
        if (predicate(s)) return true;
        const int64_t left = deadline - HarnessNowMs();
        if (left <= 0) return false;
        Pump(s, left < 50 ? int(left) : 50);
    }
}
