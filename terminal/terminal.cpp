// The real console: shows the text screen on the terminal on standard
// output and reads keys from standard input in raw mode. Frames go out only
// when the program is about to wait or leave, each in one write() where it
// fits; on every way out the terminal gets back its modes first, then, in a
// bounded time, its cursor, colours and screen, so a terminal nobody reads
// never keeps the program from ending. Here: the start, the frames and the
// giving back; the writer, the keys and the signals have files of their own.
#include "terminalstate.h"

#include "monotonic.h"
#include "printable.h"
#include "runerror.h"
#include "terminalcaps.h"
#include "textscreen.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace tty {

TerminalState terminal;
Renderer renderer;

} // namespace tty

using namespace tty;

namespace {

// CAN: ends an escape sequence a frame abandoned half way left open.
constexpr char CancelSequence = 0x18;

void AppendRestore(const Capability& c) {
    const int n = int(Size(c));
    if (terminal.restoreLength + n > int(sizeof terminal.restore)) return;
    std::memcpy(terminal.restore + terminal.restoreLength, c.chars, std::size_t(n));
    terminal.restoreLength += n;
}

// Normal colours, the normal screen if we are on the other, a visible cursor.
void BuildRestoreBytes() {
    terminal.restoreLength = 0;
    AppendRestore(renderer.caps.normal);
    if (terminal.altScreen) AppendRestore(renderer.caps.leaveAltScreen);
    AppendRestore(renderer.caps.showCursor);
}

} // namespace

void tty::QuerySize(int& columns, int& rows) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
        return;
    }
    columns = TerminfoColumns() > 0 ? TerminfoColumns() : ScreenColumns;
    rows = TerminfoRows() > 0 ? TerminfoRows() : ScreenRows;
}

namespace {

void SendFrameBuffer() {
    SendBytes(renderer.frame, renderer.length);
    RenderClearFrame(renderer);
}

void RingBell() {
    if (console.bellCount == terminal.bellsRung) return;
    terminal.bellsRung = console.bellCount;
    RenderCapability(renderer, renderer.caps.ringBell);
}

// Builds what the terminal lacks: the line-mode text waiting, or the
// screen frame, or, once the user's screen is back, the way back to it.
void BuildPending() {
    if (!terminal.started || terminal.givenBack || terminal.finished) {
        RenderClearFrame(renderer);
        return;
    }
    if (!console.screenMode) {
        RingBell();
        RenderNormalPen(renderer);
    } else if (console.userScreenBack && terminal.screenStarted) {
        // A clean screen first, also on the other screen: a terminal that
        // does not keep one (GNU screen by default) is left clean too.
        RenderNormalPen(renderer);
        RenderCapability(renderer, renderer.caps.clearScreen);
        if (terminal.altScreen) {
            RenderCapability(renderer, renderer.caps.leaveAltScreen);
            terminal.altScreen = false;
        }
        terminal.finished = true;
        BuildRestoreBytes();
    } else {
        if (!terminal.screenStarted) {
            terminal.screenStarted = true;
            if (console.keepUserScreen && Size(renderer.caps.enterAltScreen) > 0) {
                RenderNormalPen(renderer);
                RenderCapability(renderer, renderer.caps.enterAltScreen);
                terminal.altScreen = true;
                BuildRestoreBytes();
            }
            RenderForgetScreen(renderer, renderer.width, renderer.height);
        }
        RingBell();
        RenderFrame(renderer, console);
    }
}

void SendPending() {
    BuildPending();
    SendFrameBuffer();
}

} // namespace

// Gives the terminal back: its modes at once, then, bounded in time, the
// last frame (when asked) and the way back to its colours, cursor and
// screen. Never the run-time error stop: nothing here can fail twice.
void tty::GiveBack(bool lastFrame) {
    TerminalWriter& w = terminal.writer;
    w.givingBack = true;
    w.giveBackStartMs = MonotonicMs();
    w.lastProgressMs = w.giveBackStartMs;
    crashRestores = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &terminal.savedModes);
    const int flags = fcntl(w.fd, F_GETFL);
    if (!w.own) fcntl(w.fd, F_SETFL, flags | O_NONBLOCK);
    if (w.frameCut) {
        const char cancel = CancelSequence;
        SendBounded(&cancel, 1);
    }
    if (!lastFrame) {
        RenderClearFrame(renderer);
    } else if (console.keepUserScreen && !terminal.screenStarted) {
        // The program ends before its screen was ever shown: the user's
        // screen was never taken, so it is left alone; only line-mode text
        // still waiting goes out.
        RenderNormalPen(renderer);
    } else if (!(terminal.altScreen && !console.userScreenBack)) {
        // On the other screen the last frame would vanish at once: skip it.
        BuildPending();
        if (terminal.screenStarted && !terminal.finished && !terminal.altScreen) {
            // The program's last picture stays; the shell goes on at its cursor.
            RenderPlaceCursor(renderer, console);
        }
    } else {
        RenderClearFrame(renderer);
    }
    // The restore bytes follow the frame in the same write.
    BuildRestoreBytes();
    if (RenderRoom(renderer) < terminal.restoreLength) SendFrameBuffer();
    std::memcpy(renderer.frame + renderer.length, terminal.restore,
                std::size_t(terminal.restoreLength));
    renderer.length += terminal.restoreLength;
    SendFrameBuffer();
    terminal.altScreen = false;
    terminal.givenBack = true;
    if (!w.own) fcntl(w.fd, F_SETFL, flags);
    if (w.own) {
        close(w.fd);
        w.fd = STDOUT_FILENO;
        w.own = false;
    }
}

void tty::Flush() {
    SendPending();
    HandleSignals();
}

namespace {

void LineOutput(uint8_t ch, uint8_t attribute) {
    if (!terminal.started || terminal.givenBack || terminal.finished) return;
    if (RenderRoom(renderer) < 256) Flush();
    RenderLineByte(renderer, ch, attribute);
}

// A frame too large for the buffer goes out in parts.
void SendPart(const char* bytes, int length) {
    SendBytes(bytes, length);
}

void GiveBackAtExit() {
    ConsoleGiveBack();
}

bool LocaleIsUtf8() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    // The programs themselves run in the C locale.
    std::setlocale(LC_CTYPE, "C");
    return utf8;
}

void CheckTerminfo() {
    const TerminfoLoad load = LoadTerminfo(nullptr);
    if (load == TerminfoLoad::Loaded) return;
    // TERM as it may be printed: not too long, and never raw.
    char term[64] = "";
    const char* named = std::getenv("TERM");
    if (named != nullptr) AppendPrintable(term, sizeof term, named);
    char explanation[256];
    if (load == TerminfoLoad::NoCursorAddressing) {
        std::snprintf(explanation, sizeof explanation,
                      "The terminal TERM=%s names cannot place the cursor, which the screen "
                      "needs; run it in a terminal that can, such as TERM=xterm-256color.",
                      term);
        RunErrorExplained(DosAccessDenied, "ConsoleStart: the terminal cannot place the cursor",
                          explanation);
    }
    if (term[0] == '\0')
        std::snprintf(explanation, sizeof explanation,
                      "TERM is not set; set it to the terminal's name, such as "
                      "TERM=xterm-256color.");
    else
        std::snprintf(explanation, sizeof explanation,
                      "TERM=%s is not in the terminfo database; try TERM=xterm-256color.", term);
    RunErrorExplained(DosAccessDenied,
                      "ConsoleStart: terminfo does not know the terminal named by TERM",
                      explanation);
}

} // namespace

void ConsoleStart(const ConsoleOptions& options) {
    if (terminal.started) return;
    if (!isatty(STDIN_FILENO))
        RunError(DosAccessDenied, "ConsoleStart: standard input is not a terminal");
    if (!isatty(STDOUT_FILENO))
        RunError(DosAccessDenied, "ConsoleStart: standard output is not a terminal");
    CheckTerminfo();
    if (tcgetattr(STDIN_FILENO, &terminal.savedModes) != 0)
        RunError(DosAccessDenied, "ConsoleStart: the terminal's modes cannot be read");

    const bool utf8 = LocaleIsUtf8();
    int columns = 0;
    int rows = 0;
    QuerySize(columns, rows);
    StartRenderer(renderer, TerminfoCaps(utf8), columns, rows);
    renderer.send = SendPart;
    terminal.keys = NewKeyDecoder(utf8);
    AddTerminfoKeys(terminal.keys);
    terminal.options = options;
    OpenWriter();
    BuildRestoreBytes();

    CatchSignals();

    termios raw = terminal.savedModes;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);

    terminal.started = true;
    crashRestores = 1;
    console.lineOutput = LineOutput;
    SetRunErrorCleanup(ConsoleGiveBack);
    std::atexit(GiveBackAtExit);
}

void ConsoleGiveBack() {
    if (!terminal.started || terminal.givenBack || terminal.writer.givingBack) return;
    GiveBack(true);
}
