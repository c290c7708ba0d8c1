// The real console: shows the text screen on the terminal on standard
// output and reads keys from standard input in raw mode. Frames go out only
// when the program is about to wait or leave, each in one write(); on every
// way out the terminal gets back its modes, cursor, colours and screen.
#include "clock.h"
#include "console.h"
#include "keydecoder.h"
#include "renderer.h"
#include "runerror.h"
#include "terminalcaps.h"
#include "textscreen.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int TerminatingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

struct TerminalState {
    bool started;
    bool givenBack;
    ConsoleOptions options;
    termios savedModes;
    sigset_t waitMask;  // the mask while waiting: our signals let through
    bool screenStarted; // the first frame of screen mode has gone out
    bool altScreen;     // the alternate screen is entered and not left
    bool finished;      // the user's screen is back: nothing more is drawn
    uint32_t bellsRung;
    KeyDecoder keys;
    int64_t lastKeyByteMs;
    // What a crash signal writes: precomputed, as a handler may not build it.
    char restore[160];
    int restoreLength;
};

TerminalState terminal;
Renderer renderer;
volatile sig_atomic_t pendingSignal = 0; // the first terminating signal
volatile sig_atomic_t pendingResize = 0;

int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void RecordSignal(int sig) {
    if (sig == SIGWINCH)
        pendingResize = 1;
    else if (pendingSignal == 0)
        pendingSignal = sig;
}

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

void CrashHandler(int sig) {
    ssize_t ignored = write(STDOUT_FILENO, terminal.restore, std::size_t(terminal.restoreLength));
    (void)ignored;
    tcsetattr(STDIN_FILENO, TCSANOW, &terminal.savedModes);
    // Blocked until we return; SA_RESETHAND made its action the default.
    raise(sig);
}

void QuerySize(int& columns, int& rows) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
        return;
    }
    columns = TerminfoColumns() > 0 ? TerminfoColumns() : ScreenColumns;
    rows = TerminfoRows() > 0 ? TerminfoRows() : ScreenRows;
}

// Writes all bytes, resuming after a short write or EINTR; stops when a
// terminating signal has come. A terminal that is gone counts as SIGHUP.
void WriteAll(const char* bytes, int length, bool giveUpOnSignal) {
    int offset = 0;
    while (offset < length) {
        if (giveUpOnSignal && pendingSignal != 0) return;
        // Signals come through during the write, so a terminal that takes
        // nothing cannot keep a SIGTERM out.
        sigset_t blocked;
        sigprocmask(SIG_SETMASK, &terminal.waitMask, &blocked);
        const ssize_t n = write(STDOUT_FILENO, bytes + offset, std::size_t(length - offset));
        const int error = errno;
        sigprocmask(SIG_SETMASK, &blocked, nullptr);
        if (n > 0) {
            offset += int(n);
        } else if (n < 0 && error == EINTR) {
            continue;
        } else if (n < 0 && error == EAGAIN) {
            pollfd out = {STDOUT_FILENO, POLLOUT, 0};
            ppoll(&out, 1, nullptr, &terminal.waitMask);
        } else if (n < 0 && (error == EIO || error == EPIPE || error == ENXIO)) {
            if (pendingSignal == 0) pendingSignal = SIGHUP;
            return;
        } else if (!giveUpOnSignal) {
            return; // giving back: nothing more can be done
        } else {
            RunError(DosDiskWriteError, "ConsoleOutput: writing to the terminal failed");
        }
    }
}

void SendFrameBuffer() {
    WriteAll(renderer.frame, renderer.length, true);
    RenderClearFrame(renderer);
}

// Modes, colours, screen and cursor back as they were; no frame.
void RestoreTerminal() {
    BuildRestoreBytes();
    WriteAll(terminal.restore, terminal.restoreLength, false);
    terminal.altScreen = false;
    tcsetattr(STDIN_FILENO, TCSANOW, &terminal.savedModes);
}

[[noreturn]] void DieBySignal(int sig) {
    if (!terminal.givenBack) {
        terminal.givenBack = true;
        RestoreTerminal();
    }
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);
}

void RingBell() {
    if (console.bellCount == terminal.bellsRung) return;
    terminal.bellsRung = console.bellCount;
    RenderCapability(renderer, renderer.caps.ringBell);
}

// Builds and sends what the terminal lacks: the line-mode text waiting, or
// the screen frame, or, once the user's screen is back, the way back to it.
void SendPending() {
    if (!terminal.started || terminal.givenBack || terminal.finished) {
        RenderClearFrame(renderer);
        return;
    }
    if (!console.screenMode) {
        RingBell();
        RenderNormalPen(renderer);
    } else if (console.userScreenBack && terminal.screenStarted) {
        RenderNormalPen(renderer);
        if (terminal.altScreen) {
            RenderCapability(renderer, renderer.caps.leaveAltScreen);
            terminal.altScreen = false;
        } else {
            // No other screen to go back to: leave a clean one.
            RenderCapability(renderer, renderer.caps.clearScreen);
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
    SendFrameBuffer();
}

// Acts on the signals that came while we waited: a terminating one ends
// the program, a resize means the whole screen goes out again.
void HandleSignals() {
    if (pendingSignal != 0) DieBySignal(pendingSignal);
    if (pendingResize != 0) {
        pendingResize = 0;
        int columns = 0;
        int rows = 0;
        QuerySize(columns, rows);
        RenderForgetScreen(renderer, columns, rows);
    }
}

void Flush() {
    SendPending();
    HandleSignals();
}

void LineOutput(uint8_t ch, uint8_t attribute) {
    if (!terminal.started || terminal.givenBack || terminal.finished) return;
    if (RenderRoom(renderer) < 256) Flush();
    RenderLineByte(renderer, ch, attribute);
}

[[noreturn]] void BreakKey() {
    ConsoleGiveBack();
    DieBySignal(SIGINT);
}

// Reads what the keyboard has sent and decodes it.
void ReadInput() {
    uint8_t bytes[64];
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n == 0 || (n < 0 && (errno == EIO || errno == ENXIO || errno == EBADF))) {
        if (pendingSignal == 0) pendingSignal = SIGHUP; // the terminal is gone
        return;
    }
    if (n < 0) return; // EINTR, EAGAIN: nothing this time
    for (ssize_t i = 0; i < n; ++i) {
        if (bytes[i] == 3 && terminal.options.breakKeyEnds) BreakKey();
        DecodeKeyByte(terminal.keys, bytes[i]);
    }
    terminal.lastKeyByteMs = NowMs();
}

void SettleLoneEscape() {
    if (KeyDecoderWaiting(terminal.keys) && NowMs() - terminal.lastKeyByteMs >= EscapeWaitMs)
        DecodeKeyTimeout(terminal.keys);
}

enum class WaitResult { Input, Timeout, Signal };

// Waits for a key byte with our signals let through; timeoutMs < 0 waits
// for ever.
WaitResult WaitForInput(int timeoutMs) {
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    timespec wait = {timeoutMs / 1000, long(timeoutMs % 1000) * 1000000L};
    const int n = ppoll(&in, 1, timeoutMs < 0 ? nullptr : &wait, &terminal.waitMask);
    if (n < 0) return WaitResult::Signal;
    if (n == 0) return WaitResult::Timeout;
    if ((in.revents & POLLNVAL) != 0) {
        if (pendingSignal == 0) pendingSignal = SIGHUP;
        return WaitResult::Signal;
    }
    return WaitResult::Input; // POLLHUP and POLLERR too: the read tells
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

} // namespace

void ConsoleStart(const ConsoleOptions& options) {
    if (terminal.started) return;
    if (!isatty(STDIN_FILENO))
        RunError(DosAccessDenied, "ConsoleStart: standard input is not a terminal");
    if (!isatty(STDOUT_FILENO))
        RunError(DosAccessDenied, "ConsoleStart: standard output is not a terminal");
    if (!LoadTerminfo(nullptr))
        RunError(DosAccessDenied,
                 "ConsoleStart: terminfo does not know the terminal named by TERM");
    if (tcgetattr(STDIN_FILENO, &terminal.savedModes) != 0)
        RunError(DosAccessDenied, "ConsoleStart: the terminal's modes cannot be read");

    const bool utf8 = LocaleIsUtf8();
    int columns = 0;
    int rows = 0;
    QuerySize(columns, rows);
    StartRenderer(renderer, TerminfoCaps(utf8), columns, rows);
    terminal.keys = NewKeyDecoder(utf8);
    AddTerminfoKeys(terminal.keys);
    terminal.options = options;
    BuildRestoreBytes();

    // Signals are blocked except while we wait, so a wait always wakes.
    sigset_t ours;
    sigemptyset(&ours);
    for (int sig : TerminatingSignals)
        sigaddset(&ours, sig);
    sigaddset(&ours, SIGWINCH);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &ours, &before);
    terminal.waitMask = before;
    for (int sig : TerminatingSignals)
        sigdelset(&terminal.waitMask, sig);
    sigdelset(&terminal.waitMask, SIGWINCH);
    struct sigaction record {};
    record.sa_handler = RecordSignal;
    sigemptyset(&record.sa_mask);
    for (int sig : TerminatingSignals)
        sigaction(sig, &record, nullptr);
    sigaction(SIGWINCH, &record, nullptr);
    struct sigaction crash {};
    crash.sa_handler = CrashHandler;
    crash.sa_flags = SA_RESETHAND;
    sigemptyset(&crash.sa_mask);
    for (int sig : CrashSignals)
        sigaction(sig, &crash, nullptr);

    termios raw = terminal.savedModes;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);

    terminal.started = true;
    console.lineOutput = LineOutput;
    SetRunErrorCleanup(ConsoleGiveBack);
    std::atexit(GiveBackAtExit);
}

bool KeyPressed() {
    if (!terminal.started || terminal.givenBack) return false;
    if (KeyCodeReady(terminal.keys)) return true;
    if (WaitForInput(0) == WaitResult::Input) ReadInput();
    HandleSignals();
    SettleLoneEscape();
    return KeyCodeReady(terminal.keys);
}

uint8_t ReadKey() {
    if (!terminal.started || terminal.givenBack) return 0;
    Flush();
    for (;;) {
        SettleLoneEscape();
        if (KeyCodeReady(terminal.keys)) return TakeKeyCode(terminal.keys);
        int timeout = -1;
        if (KeyDecoderWaiting(terminal.keys)) {
            const int64_t left = EscapeWaitMs - (NowMs() - terminal.lastKeyByteMs);
            timeout = left > 0 ? int(left) : 0;
        }
        const WaitResult result = WaitForInput(timeout);
        if (result == WaitResult::Input) ReadInput();
        if (result == WaitResult::Timeout && KeyDecoderWaiting(terminal.keys))
            DecodeKeyTimeout(terminal.keys);
        if (pendingResize != 0) {
            HandleSignals();
            Flush(); // the new size sees the whole screen at once
        }
        HandleSignals();
    }
}

void Delay(uint32_t ms) {
    Flush();
    uint32_t left = ms;
    while (left > 0) {
        left = ClockPause(left);
        HandleSignals();
        if (left > 0) Flush(); // woken by a resize: repaint and sleep on
    }
}

void ConsoleGiveBack() {
    if (!terminal.started || terminal.givenBack) return;
    if (console.keepUserScreen && !terminal.screenStarted) {
        // The program ends before its screen was ever shown: the user's
        // screen was never taken, so it is left alone; only line-mode text
        // still waiting goes out.
        RenderNormalPen(renderer);
        SendFrameBuffer();
    } else if (!(terminal.altScreen && !console.userScreenBack)) {
        // On the other screen the last frame would vanish at once: skip it.
        SendPending();
        if (terminal.screenStarted && !terminal.finished && !terminal.altScreen) {
            // The program's last picture stays; the shell goes on at its cursor.
            RenderPlaceCursor(renderer, console);
            SendFrameBuffer();
        }
    }
    terminal.givenBack = true;
    RestoreTerminal();
}
