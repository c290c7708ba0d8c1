// A console for unit tests in place of the terminal and the clock: keys come
// from a queue the test fills, pauses are counted and never slept, nothing
// reaches a terminal; the text screen model shows what was drawn.
#pragma once

#include "console.h"
#include "textscreen.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Empties the key queue and forgets every pause, start and give-back, so
// each test begins alike. The text screen is the test's to reset.
void ResetScriptedConsole();

// Queues keys as the program reads them: bytes as they are (13 Enter,
// 27 Escape, 8 Backspace), an extended key as 0 and its scan code.
void ScriptKeys(std::string_view keys);
void ScriptKey(uint8_t key);
void ScriptExtendedKey(uint8_t scanCode);
// Keys queued after this arrive only once time passes: KeyPressed does not
// see them until a Delay made after the keys before them were
// read, while a ReadKey (which would block until they come) takes them at once.
void ScriptPause();

// The next key queued is read only after the text screen is copied, so a
// test sees what the program showed while it waited for that key (what the
// terminal would have shown). One copy is kept: the latest.
void ScriptSnapshot();
const TextScreen& ScriptedSnapshot();

// Keys queued and not read yet.
std::size_t ScriptedKeysLeft();

struct ScriptedConsoleLog {
    uint32_t starts;        // ConsoleStart calls
    ConsoleOptions options; // as given to the last ConsoleStart
    uint32_t giveBacks;     // ConsoleGiveBack calls
    uint32_t keysRead;      // bytes handed out by ReadKey
    uint32_t pauses;        // Delay calls
    uint64_t pausedMs;      // their milliseconds added up
    uint32_t lastPauseMs;   // the length of the latest one
    uint32_t snapshots;     // screens copied at ScriptSnapshot marks
};

// What the program has done with the console since the last reset.
// (ReadKey with no key left ends the test process at once with a message:
// code that waits for more keys than the test gave is at fault, and a
// blocking read could never return.)
const ScriptedConsoleLog& ScriptedConsole();
