// The in-memory text screen: every write, wrap, scroll and clear of the PC
// console, applied to 4000 bytes. Nothing here touches a terminal; output in
// line mode is handed to the hook the terminal module installs.
#include "textscreen.h"

#include <cstring>

namespace {

// Keeps the console as bytes and applies to them what a terminal would do with written text.
// ScreenWrite hands its bytes to ScreenPutChar, which stores a cell at the offset CellIndex gives,
// moves the cursor and goes through LineFeed, which scrolls when the cursor is already on row 25.
// The functions share the one global console, so new and blanked cells take the attribute last set
// there. ClearScreen and a GotoXY within range end line mode; ResetTextScreen brings it back.
constexpr int CellIndex(int column, int row) {
    return ((row - 1) * ScreenColumns + column - 1) * 2;
}

void FillCells(int from, int to, uint8_t attribute) {
    for (int i = from; i < to; i += 2) {
        console.memory[i] = ' ';
        console.memory[i + 1] = attribute;
    }
}

void ScrollUp() {
    constexpr int rowBytes = ScreenColumns * 2;
    // Source and target overlap, so this has to be memmove. It also has to come before the fill,
    // which would otherwise blank row 25 before its text reached row 24.
    std::memmove(console.memory, console.memory + rowBytes, ScreenBytes - rowBytes);
    FillCells(ScreenBytes - rowBytes, ScreenBytes, console.attribute);
}

void LineFeed() {
    if (console.row < ScreenRows)
        ++console.row;
    else
        ScrollUp();
}

void EnterScreenMode() {
    console.screenMode = true;
}

TextScreen InitialScreen() {
    TextScreen screen{};
    for (int i = 0; i < ScreenBytes; i += 2) {
        screen.memory[i] = ' ';
        screen.memory[i + 1] = NormalAttribute;
    }
    screen.attribute = NormalAttribute;
    screen.column = 1;
    screen.row = 1;
    screen.cursorShape = CursorShape::Underline;
    return screen;
}

} // namespace

TextScreen console = InitialScreen();

void ResetTextScreen() {
    console = InitialScreen();
}

void ScreenPutChar(uint8_t ch) {
    // Runs ahead of the switch, so the hook gets CR, LF, BS and BEL too, not just the bytes that
    // end up in cells.
    if (!console.screenMode && console.lineOutput) console.lineOutput(ch, console.attribute);
    switch (ch) {
    case '\r':
        console.column = 1;
        return;
    case '\n':
        LineFeed();
        return;
    case '\b':
        if (console.column > 1) --console.column;
        return;
    case 7:
        ++console.bellCount;
        return;
    default:
        break;
    }
    const int at = CellIndex(console.column, console.row);
    console.memory[at] = ch;
    console.memory[at + 1] = console.attribute;
    // The wrap happens at once, not with the next byte: a byte stored at column 80 of row 25
    // scrolls the screen. Text that must not scroll stops at column 79.
    if (console.column < ScreenColumns) {
        ++console.column;
    } else {
        console.column = 1;
        LineFeed();
    }
}

void ScreenWrite(std::string_view text) {
    for (char ch : text)
        ScreenPutChar(uint8_t(ch));
}

void ClearScreen() {
    EnterScreenMode();
    FillCells(0, ScreenBytes, console.attribute);
    console.column = 1;
    console.row = 1;
}

void ClearToEndOfLine() {
    FillCells(CellIndex(console.column, console.row), CellIndex(1, console.row) + ScreenColumns * 2,
              console.attribute);
}

void GotoXY(int column, int row) {
    if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return;
    EnterScreenMode();
    console.column = uint8_t(column);
    console.row = uint8_t(row);
}

uint8_t WhereX() {
    return console.column;
}
uint8_t WhereY() {
    return console.row;
}

void SetCursorShape(CursorShape shape) {
    console.cursorShape = shape;
}

uint8_t CellChar(int column, int row) {
    return console.memory[CellIndex(column, row)];
}
uint8_t CellAttribute(int column, int row) {
    return console.memory[CellIndex(column, row) + 1];
}
