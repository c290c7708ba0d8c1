// The program's side of the console: the keyboard, the pause and the moments
// the text screen reaches the real terminal. The real implementation lives
// in the terminal module; tests link a scripted one in its place.
#pragma once

#include <cstdint>

struct ConsoleOptions {
    // The editor: ^C stands for the PC's Ctrl-Break and ends the program at
    // once, as SIGINT would. The viewer: ^C is a key like any other.
    bool breakKeyEnds = false;
};

// Takes over the terminal: standard input and output must be a terminal
// that terminfo knows, else the run-time error stop 5. Raw keys, signals
// caught; nothing is drawn yet (line mode until the first clear or placing).
void ConsoleStart(const ConsoleOptions& options);

// True when a key is waiting. Sends nothing to the terminal.
bool KeyPressed();
// One key of the DOS key stream (an extended key gives 0, then its scan
// code at the next call). Sends the pending frame first, then blocks.
uint8_t ReadKey();
// A pause of ms milliseconds that uses no CPU. Sends the pending frame
// first. Keys pressed meanwhile wait for the next KeyPressed.
void Delay(uint32_t ms);

// Sends what is pending and gives the terminal back: its modes, a visible
// cursor, its own colours and, if it was entered, its normal screen. Later
// console output is no longer sent. Safe to call more than once.
void ConsoleGiveBack();
