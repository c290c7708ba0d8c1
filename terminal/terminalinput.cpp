// Keys and waits on the real terminal: key bytes are read one at a time,
// no further than the decoder needs, so what is typed behind the ending key
// stays for the shell; every wait is a ppoll with our signals let through.
#include "terminalstate.h"

#include "clock.h"
#include "monotonic.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <unistd.h>

using namespace tty;

namespace {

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

} // namespace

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
