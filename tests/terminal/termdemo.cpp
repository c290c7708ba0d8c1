// A small program of the console library for the terminal's end-to-end
// tests: draws colours and glyphs with WriteColored, hides the cursor,
// shows the code of every key it reads, and ends on "q" (or fails on
// request). Options: --lines (plain lines before the first drawing),
// --no-save (draw on the normal screen), --break (^C ends it), --count N
// (a countdown of N one-second pauses before the keys), --poll (draws
// while only asking whether a key waits, then says so on standard error),
// --flood (repaints rows 7 to 24 with new text at every 1 ms pause until
// a key, writing "." to standard error for each frame). The key "o" ends
// in a stack overflow, "g" gives the terminal back and then aborts, "w"
// says "working" on standard error and works half a second without
// waiting (a signal meanwhile stays blocked until the next wait).
#include "console.h"
#include "runerror.h"
#include "vqscreen.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

struct DemoState {
    bool lines;
    bool save;
    bool breakKey;
    bool poll;
    bool flood;
    int count;
    int logColumn; // where the next key code goes, in rows 7 to 24
    int logRow;
};

DemoState demo;

void ReadOptions(int argc, char** argv) {
    demo.save = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0) demo.lines = true;
        if (std::strcmp(argv[i], "--no-save") == 0) demo.save = false;
        if (std::strcmp(argv[i], "--break") == 0) demo.breakKey = true;
        if (std::strcmp(argv[i], "--poll") == 0) demo.poll = true;
        if (std::strcmp(argv[i], "--flood") == 0) demo.flood = true;
        if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) demo.count = std::atoi(argv[++i]);
    }
}

void WriteLines() {
    WriteColored(Join("Plain line"), true);
    WriteColored(Join("|12Red|07 and plain|14|17 yellow on blue"), true);
    (void)ReadKey(); // the lines are on the terminal while it waits
}

void DrawScreen() {
    SetForeground(7);
    SetBackground(0);
    ClearScreen();
    WriteColored(Join("|15VANTORIQ terminal demo"), true);
    // Row 2: letters A-P in foregrounds 0-15; row 3: a-h on backgrounds 0-7.
    Text colours{};
    for (int n = 0; n < 16; ++n)
        AppendPart(colours, Join("|", n < 10 ? "0" : "", NumberToText(n), char('A' + n)));
    WriteColored(colours, true);
    Text backgrounds = Join("|15");
    for (int n = 0; n < 8; ++n)
        AppendPart(backgrounds, Join("|", NumberToText(16 + n), char('a' + n)));
    WriteColored(Join(backgrounds, "|16"), true);
    // Row 4: glyphs, the line of box drawing and a smiley among them.
    WriteColored(Join("|07", uint8_t(196), uint8_t(1), uint8_t(0xB3), uint8_t(0xDB), uint8_t(0x7F)),
                 true);
    SetForeground(16 + 14);
    WriteColored(Join("Blink"), false);
    SetForeground(7);
    EndLine();
    WriteColored(Join("|11Keys:"), false);
    // The bottom-right cell, which a careless terminal would scroll for.
    console.memory[(ScreenRows * ScreenColumns - 1) * 2] = 'Z';
    demo.logColumn = 1;
    demo.logRow = 7;
}

void Countdown() {
    for (int left = demo.count; left > 0; --left) {
        GotoXY(75, 1);
        BlankField(5);
        WriteColored(Join("|14", NumberToText(left)), false);
        Delay(1000);
    }
    GotoXY(75, 1);
    BlankField(5);
    WriteColored(Join("|10done"), false);
}

// Changes the screen and asks for keys without waiting: none of it may
// reach the terminal before the next wait.
void PollForAKey() {
    Delay(0); // the first screen goes out
    GotoXY(30, 1);
    WriteColored(Join("|12Polling"), false);
    for (int i = 0; i < 1000; ++i)
        (void)KeyPressed();
    const char line[] = "polling\n";
    ssize_t ignored = write(2, line, sizeof line - 1);
    (void)ignored;
    while (!KeyPressed()) {
    }
}

// Every frame different from the one before: the terminal gets a full
// picture each millisecond, far more than a terminal that reads nothing
// can hold.
void Flood() {
    for (int round = 0; !KeyPressed(); ++round) {
        for (int row = 7; row <= 24; ++row) {
            GotoXY(1, row);
            SetForeground(1 + (round + row) % 15);
            for (int column = 1; column <= ScreenColumns; ++column)
                ScreenPutChar(uint8_t('a' + (round + column) % 26));
        }
        const char dot = '.';
        ssize_t ignored = write(2, &dot, 1);
        (void)ignored;
        Delay(1);
    }
}

// Deep enough to use up any stack; the volatile frame keeps the compiler
// from turning it into a loop.
volatile int overflowDepth = 0;
int Overflow(int depth) {
    volatile char frame[1024];
    frame[0] = char(depth);
    overflowDepth = depth;
    if (overflowDepth >= 0) return Overflow(depth + 1) + frame[0];
    return frame[0];
}

void WorkWithoutWaiting() {
    const char line[] = "working\n";
    ssize_t ignored = write(2, line, sizeof line - 1);
    (void)ignored;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 >= 500)
            return;
    }
}

void LogKey(uint8_t code) {
    const Text text = Join(NumberToText(code), " ");
    for (std::size_t i = 0; i < Size(text); ++i) {
        GotoXY(demo.logColumn, demo.logRow);
        SetForeground(7);
        ScreenPutChar(text.chars[i]);
        if (++demo.logColumn > ScreenColumns) {
            demo.logColumn = 1;
            if (++demo.logRow > 24) demo.logRow = 7;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    ReadOptions(argc, argv);
    ConsoleOptions options;
    options.breakKeyEnds = demo.breakKey;
    ConsoleStart(options);
    if (demo.lines) WriteLines();
    if (demo.save) SaveScreen();
    HideCursor();
    DrawScreen();
    if (demo.count > 0) Countdown();
    if (demo.poll) PollForAKey();
    if (demo.flood) Flood();
    for (;;) {
        const uint8_t code = ReadKey();
        if (code == 'q') break;
        if (code == 'x') std::exit(3);
        if (code == 'e') RunError(DosDiskReadError, "TermDemo: on request");
        if (code == 'v') ShowCursor();
        if (code == 'w') WorkWithoutWaiting();
        if (code == 'o') std::exit(Overflow(0));
        if (code == 'g') {
            // As a failure exit does: the terminal given back from the other screen.
            ConsoleGiveBack();
            std::abort();
        }
        if (code == 'b') ScreenPutChar(7);
        if (code == 'B')
            for (int i = 0; i < 3; ++i)
                ScreenPutChar(7); // one frame: one bell
        LogKey(code);
    }
    SetForeground(7);
    SetBackground(0);
    ShowCursor();
    ClearScreen();
    if (demo.save) RestoreScreen();
    return 0;
}
