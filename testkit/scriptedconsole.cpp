// The scripted console: the functions of the console and the clock on a key
// queue and a log. Nothing here sleeps or touches a terminal.
#include "scriptedconsole.h"

#include "clock.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

// A gap before a key holds it back from KeyPressed until a pause passes.
// A mark before a key copies the screen when it is read.
struct ScriptedKey {
    uint8_t key;
    bool afterPause;
    bool snapshot;
};

std::deque<ScriptedKey> keys;
bool pauseBeforeNext = false;
bool snapshotBeforeNext = false;
TextScreen snapshot{};
ScriptedConsoleLog consoleLog{};

void Queue(uint8_t key) {
    keys.push_back(ScriptedKey{key, pauseBeforeNext, snapshotBeforeNext});
    pauseBeforeNext = false;
    snapshotBeforeNext = false;
}

void RecordPause(uint32_t ms) {
    ++consoleLog.pauses;
    consoleLog.pausedMs += ms;
    consoleLog.lastPauseMs = ms;
    // The time has come for the first held-back key.
    if (!keys.empty()) keys.front().afterPause = false;
}

} // namespace

void ResetScriptedConsole() {
    keys.clear();
    pauseBeforeNext = false;
    snapshotBeforeNext = false;
    snapshot = TextScreen{};
    consoleLog = ScriptedConsoleLog{};
}

void ScriptKeys(std::string_view text) {
    for (char ch : text)
        Queue(uint8_t(ch));
}

void ScriptKey(uint8_t key) {
    Queue(key);
}

void ScriptExtendedKey(uint8_t scanCode) {
    Queue(0);
    // The scan code follows its 0 at once, as a real extended key's does.
    keys.push_back(ScriptedKey{scanCode, false, false});
}

void ScriptPause() {
    pauseBeforeNext = true;
}

void ScriptSnapshot() {
    snapshotBeforeNext = true;
}

const TextScreen& ScriptedSnapshot() {
    return snapshot;
}

std::size_t ScriptedKeysLeft() {
    return keys.size();
}

const ScriptedConsoleLog& ScriptedConsole() {
    return consoleLog;
}

void ConsoleStart(const ConsoleOptions& options) {
    ++consoleLog.starts;
    consoleLog.options = options;
}

bool KeyPressed() {
    return !keys.empty() && !keys.front().afterPause;
}

uint8_t ReadKey() {
    if (keys.empty()) {
        std::fprintf(stderr,
                     "scripted console: ReadKey with no key left (%u keys were read); "
                     "the code under test wants more keys than the test gave\n",
                     consoleLog.keysRead);
        std::fflush(stderr);
        std::abort();
    }
    if (keys.front().snapshot) {
        snapshot = console;
        ++consoleLog.snapshots;
    }
    const uint8_t key = keys.front().key;
    keys.pop_front();
    ++consoleLog.keysRead;
    return key;
}

void Delay(uint32_t ms) {
    RecordPause(ms);
}

void ConsoleGiveBack() {
    ++consoleLog.giveBacks;
}
