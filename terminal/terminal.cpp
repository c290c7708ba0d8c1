// The real console: shows the text screen on the terminal on standard
// output and reads keys from standard input in raw mode. Frames go out only
// when the program is about to wait or leave, each in one write() where it
// fits; on every way out the terminal gets back its modes first, then, in a
// bounded time, its cursor, colours and screen, so a terminal nobody reads
// never keeps the program from ending. Keys are read no further than the
// decoder needs, so what is typed behind the ending key stays for the shell.
#include "clock.h"
#include "console.h"
#include "keydecoder.h"
#include "monotonic.h"
#include "printable.h"
#include "renderer.h"
#include "runerror.h"
#include "signals.h"
#include "terminalcaps.h"
#include "textscreen.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// How long giving back may wait for a terminal that takes nothing: after a
// terminating signal in all, otherwise without any progress.
constexpr int GiveBackWaitMs = 1000;
// CAN: ends an escape sequence a frame abandoned half way left open.
constexpr char CancelSequence = 0x18;

// The one writer to the terminal. Its descriptor is our own, opened from
// the terminal's name and non-blocking, so a full terminal makes us wait
// in ppoll (where signals come through) and never in write(), while the
// shell's descriptor stays as it was. Where the terminal cannot be opened
// by name (another user's terminal, as under setpriv), standard output is
// written blocking with our signals let through, and is made non-blocking
// only for the moments of giving back.
struct TerminalWriter {
    int fd;
    bool own;        // fd is our non-blocking descriptor
    bool frameCut;   // a frame was abandoned part way
    bool givingBack; // writes are bounded and never the run-time error stop
    int64_t giveBackStartMs;
    int64_t lastProgressMs;
};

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
    int64_t lastKeyByteMs; // when the decoder's last byte arrived
    TerminalWriter writer;
    // What a crash signal writes: precomputed, as a handler may not build it.
    char restore[160];
    int restoreLength;
};

TerminalState terminal;
Renderer renderer;
volatile sig_atomic_t pendingSignal = 0; // the first terminating signal
volatile sig_atomic_t pendingResize = 0;
volatile sig_atomic_t crashRestores = 0; // the terminal is ours to restore
// The crash handlers' own stack, so a stack overflow still restores.
alignas(16) char crashStack[64 * 1024];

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
    if (crashRestores != 0) {
        crashRestores = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &terminal.savedModes);
        // One attempt that cannot block: a crash must not hang.
        const int fd = terminal.writer.fd;
        const int flags = fcntl(fd, F_GETFL);
        if (!terminal.writer.own) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        ssize_t ignored = write(fd, terminal.restore, std::size_t(terminal.restoreLength));
        (void)ignored;
        if (!terminal.writer.own) fcntl(fd, F_SETFL, flags);
    }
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

// Our own descriptor for the terminal on standard output, when it can be
// opened by name and is the same terminal; else standard output itself.
void OpenWriter() {
    terminal.writer.fd = STDOUT_FILENO;
    terminal.writer.own = false;
    const char* name = ttyname(STDOUT_FILENO);
    if (name == nullptr) return;
    const int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat ours {};
    struct stat theirs {};
    if (fstat(fd, &ours) != 0 || fstat(STDOUT_FILENO, &theirs) != 0 ||
        ours.st_rdev != theirs.st_rdev || !isatty(fd)) {
        close(fd);
        return;
    }
    terminal.writer.fd = fd;
    terminal.writer.own = true;
}

bool TerminalGone(int error) {
    return error == EIO || error == EPIPE || error == ENXIO;
}

// Sends while giving back: the modes are already restored, so only a
// bounded wait for room is left, and a failure is simply the end.
void SendBounded(const char* bytes, int length) {
    TerminalWriter& w = terminal.writer;
    int offset = 0;
    while (offset < length) {
        const int64_t now = MonotonicMs();
        int64_t left = GiveBackWaitMs - (now - w.lastProgressMs);
        if (pendingSignal != 0) {
            const int64_t total = GiveBackWaitMs - (now - w.giveBackStartMs);
            if (total < left) left = total;
        }
        if (left <= 0) return;
        const ssize_t n = write(w.fd, bytes + offset, std::size_t(length - offset));
        if (n > 0) {
            offset += int(n);
            w.lastProgressMs = MonotonicMs();
        } else if (n < 0 && errno == EAGAIN) {
            pollfd out = {w.fd, POLLOUT, 0};
            const timespec wait = {time_t(left / 1000), long(left % 1000) * 1000000L};
            ppoll(&out, 1, &wait, &terminal.waitMask);
        } else if (!(n < 0 && errno == EINTR)) {
            return; // the terminal is gone, or will take nothing
        }
    }
}

// Sends frame bytes, waiting for room as long as the terminal needs, with
// our signals let through; a terminating signal abandons the frame. A
// terminal that is gone counts as SIGHUP.
void SendBytes(const char* bytes, int length) {
    TerminalWriter& w = terminal.writer;
    if (w.givingBack) {
        SendBounded(bytes, length);
        return;
    }
    int offset = 0;
    while (offset < length) {
        if (pendingSignal != 0) {
            w.frameCut = true;
            return;
        }
        ssize_t n;
        int error;
        if (w.own) {
            n = write(w.fd, bytes + offset, std::size_t(length - offset));
            error = errno;
        } else {
            // Signals come through during the write, so a terminal that
            // takes nothing cannot keep a SIGTERM out.
            sigset_t blocked;
            sigprocmask(SIG_SETMASK, &terminal.waitMask, &blocked);
            n = write(w.fd, bytes + offset, std::size_t(length - offset));
            error = errno;
            sigprocmask(SIG_SETMASK, &blocked, nullptr);
        }
        if (n > 0) {
            offset += int(n);
        } else if (n < 0 && error == EINTR) {
            continue;
        } else if (n < 0 && error == EAGAIN) {
            pollfd out = {w.fd, POLLOUT, 0};
            ppoll(&out, 1, nullptr, &terminal.waitMask);
        } else if (n < 0 && TerminalGone(error)) {
            if (pendingSignal == 0) pendingSignal = SIGHUP;
            w.frameCut = true;
            return;
        } else {
            RunError(DosDiskWriteError, "ConsoleOutput: writing to the terminal failed");
        }
    }
}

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

// Gives the terminal back: its modes at once, then, bounded in time, the
// last frame (when asked) and the way back to its colours, cursor and
// screen. Never the run-time error stop: nothing here can fail twice.
void GiveBack(bool lastFrame) {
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

[[noreturn]] void DieBySignal(int sig) {
    if (!terminal.givenBack) GiveBack(false);
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);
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

// A frame too large for the buffer goes out in parts.
void SendPart(const char* bytes, int length) {
    SendBytes(bytes, length);
}

[[noreturn]] void BreakKey() {
    ConsoleGiveBack();
    DieBySignal(SIGINT);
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

// Reads one byte the terminal has sent and decodes it, stamped with the
// time it was read; false when none could be read.
bool ReadKeyByte() {
    uint8_t byte = 0;
    const ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n == 0 || (n < 0 && (errno == EIO || errno == ENXIO || errno == EBADF))) {
        if (pendingSignal == 0) pendingSignal = SIGHUP; // the terminal is gone
        return false;
    }
    if (n < 0) return false; // EINTR, EAGAIN: nothing this time
    if (byte == 3 && terminal.options.breakKeyEnds) BreakKey();
    DecodeKeyByte(terminal.keys, byte);
    terminal.lastKeyByteMs = MonotonicMs();
    return true;
}

// Reads the bytes already waiting, one at a time, until a key is ready:
// no byte behind that key is taken from the terminal.
void ReadWaitingBytes() {
    while (!KeyCodeReady(terminal.keys) && WaitForInput(0) == WaitResult::Input)
        if (!ReadKeyByte()) return;
}

// An escape sequence begun is finished or, after EscapeWaitMs without its
// next byte (counted from when its last byte came), given up: a lone
// Escape is then the Escape key. A resize is left for the caller.
void SettleEscape() {
    while (KeyDecoderWaiting(terminal.keys) && !KeyCodeReady(terminal.keys)) {
        const int64_t left = EscapeWaitMs - (MonotonicMs() - terminal.lastKeyByteMs);
        if (left <= 0) {
            DecodeKeyTimeout(terminal.keys);
            return;
        }
        const WaitResult result = WaitForInput(int(left));
        if (result == WaitResult::Input && !ReadKeyByte()) return;
        if (result == WaitResult::Signal && pendingSignal != 0) HandleSignals();
    }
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
    // Crash handlers run on a stack of their own: a stack overflow has
    // used up the program's.
    stack_t crashStackInfo{};
    crashStackInfo.ss_sp = crashStack;
    crashStackInfo.ss_size = sizeof crashStack;
    const bool ownStack = sigaltstack(&crashStackInfo, nullptr) == 0;
    struct sigaction crash {};
    crash.sa_handler = CrashHandler;
    crash.sa_flags = SA_RESETHAND | (ownStack ? SA_ONSTACK : 0);
    sigemptyset(&crash.sa_mask);
    for (int sig : CrashSignals)
        sigaction(sig, &crash, nullptr);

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

bool KeyPressed() {
    if (!terminal.started || terminal.givenBack) return false;
    if (KeyCodeReady(terminal.keys)) return true;
    ReadWaitingBytes();
    HandleSignals();
    // An Escape that came during the last pause is decided now, not one
    // pause later: this waits at most what is left of its EscapeWaitMs.
    SettleEscape();
    return KeyCodeReady(terminal.keys);
}

uint8_t ReadKey() {
    if (!terminal.started || terminal.givenBack) return 0;
    Flush();
    for (;;) {
        if (KeyCodeReady(terminal.keys)) return TakeKeyCode(terminal.keys);
        ReadWaitingBytes();
        // A signal blocked meanwhile comes through in that look at the
        // input: it is acted on now, before a wait that would not wake.
        if (pendingSignal != 0 || pendingResize != 0) {
            HandleSignals();
            Flush();
            continue;
        }
        if (KeyDecoderWaiting(terminal.keys)) {
            SettleEscape();
        } else if (!KeyCodeReady(terminal.keys) && WaitForInput(-1) == WaitResult::Input) {
            ReadKeyByte();
        }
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
    bool watchKeys = true;
    while (left > 0) {
        // Key bytes that come meanwhile are read as they come (a lone
        // Escape is timed from its arrival), up to the first whole key; it
        // waits for the next KeyPressed.
        const bool watching = watchKeys && !KeyCodeReady(terminal.keys);
        left = ClockPauseOrInput(left, watching ? STDIN_FILENO : -1);
        if (watching && WaitForInput(0) == WaitResult::Input) {
            const bool read = ReadKeyByte();
            if (read) ReadWaitingBytes();
            watchKeys = read; // a terminal that wakes us with nothing is left alone
        }
        HandleSignals();
        if (left > 0) Flush(); // woken by a resize: repaint and sleep on
    }
}

void ConsoleGiveBack() {
    if (!terminal.started || terminal.givenBack || terminal.writer.givingBack) return;
    GiveBack(true);
}
