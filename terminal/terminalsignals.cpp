// The terminal's signals: the terminating ones and SIGWINCH are blocked
// except while the program waits in ppoll, and their handlers only record
// them, so the program acts on them in its own time; crash signals restore
// the terminal with precomputed bytes and die by the signal.
#include "terminalstate.h"

#include "signals.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tty {

volatile sig_atomic_t pendingSignal = 0;
volatile sig_atomic_t pendingResize = 0;
volatile sig_atomic_t crashRestores = 0;

namespace {

constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The crash handlers' own stack, so a stack overflow still restores.
alignas(16) char crashStack[64 * 1024];

void RecordSignal(int sig) {
    if (sig == SIGWINCH)
        pendingResize = 1;
    else if (pendingSignal == 0)
        pendingSignal = sig;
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

} // namespace

void CatchSignals() {
    // Blocked except while we wait, so a wait always wakes.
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

} // namespace tty
