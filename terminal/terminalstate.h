// The real console's one state record and the steps its files share:
// terminal.cpp starts the terminal, builds frames and gives the terminal
// back; terminaloutput.cpp writes to it; terminalinput.cpp reads keys and
// waits; terminalsignals.cpp catches signals and acts on them. Only those
// files include this header; programs see console.h.
#pragma once

#include "console.h"
#include "keydecoder.h"
#include "renderer.h"

#include <csignal>
#include <cstdint>
#include <termios.h>

namespace tty {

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

extern TerminalState terminal;
extern Renderer renderer;
extern volatile sig_atomic_t pendingSignal; // the first terminating signal
extern volatile sig_atomic_t pendingResize;
extern volatile sig_atomic_t crashRestores; // the terminal is ours to restore

// The terminal's size: what the terminal says, else terminfo's, else 80 x 25.
void QuerySize(int& columns, int& rows);
void GiveBack(bool lastFrame);
// Sends what the terminal lacks, then acts on the signals that came.
void Flush();

void OpenWriter();
void SendBounded(const char* bytes, int length);
void SendBytes(const char* bytes, int length);

// Blocks our signals except while we wait, and sets their handlers.
void CatchSignals();
[[noreturn]] void DieBySignal(int sig);
void HandleSignals();

} // namespace tty
