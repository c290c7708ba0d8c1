// The in-memory text screen: every write, wrap, scroll and clear of the PC
// console, applied to 4000 bytes of the console or of a screen the caller
// owns. Nothing here touches a terminal; output in line mode is handed to
// the hook the terminal module installs.
#include "textscreen.h"

#include <cstring>

namespace {

// Gives the byte offset of the cell's character; its attribute is the next byte. Cell (80, 25)
// gives (24 * 80 + 79) * 2 = 3998, the last cell of the 4000 bytes. The position is not checked
// here.
constexpr int CellIndex(int column, int row) {
    return ((row - 1) * ScreenColumns + column - 1) * 2;
}

// from and to are even byte offsets, with to just past the last cell filled.
void FillCells(TextScreen& screen, int from, int to, uint8_t attribute) {
    for (int i = from; i < to; i += 2) {
        screen.memory[i] = ' ';
        screen.memory[i + 1] = attribute;
    }
}

void ScrollUp(TextScreen& screen) {
    constexpr int rowBytes = ScreenColumns * 2;
    // Source and target overlap, 3840 bytes moving down by 160, so this must be memmove and not
    // memcpy.
    std::memmove(screen.memory, screen.memory + rowBytes, ScreenBytes - rowBytes);
    FillCells(screen, ScreenBytes - rowBytes, ScreenBytes, screen.attribute);
}

void LineFeed(TextScreen& screen) {
    // The column stays as it is: a lone LF moves straight down, and only CR returns to column 1.
    if (screen.row < ScreenRows)
        ++screen.row;
    else
        ScrollUp(screen);
}

void EnterScreenMode(TextScreen& screen) {
    screen.screenMode = true;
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

void ResetTextScreen(TextScreen& screen) {
    // The whole struct is replaced, so the hook, the bell count and the user screen flags go back
    // to zero too.
    screen = InitialScreen();
}

void ResetTextScreen() {
    ResetTextScreen(console);
}

void ScreenPutChar(TextScreen& screen, uint8_t ch) {
    // The hook gets the byte before it is interpreted, so CR, LF, BS and BEL reach it as well.
    if (!screen.screenMode && screen.lineOutput) screen.lineOutput(ch, screen.attribute);
    switch (ch) {
    case '\r':
        screen.column = 1;
        return;
    case '\n':
        LineFeed(screen);
        return;
    case '\b':
        if (screen.column > 1) --screen.column;
        return;
    case 7:
        ++screen.bellCount;
        return;
    default:
        break;
    }
    const int at = CellIndex(screen.column, screen.row);
    screen.memory[at] = ch;
    screen.memory[at + 1] = screen.attribute;
    // The wrap comes with the write to column 80, not with the next byte, so column never holds
    // 81. A character put at (80, 25) scrolls the screen at once.
    if (screen.column < ScreenColumns) {
        ++screen.column;
    } else {
        screen.column = 1;
        LineFeed(screen);
    }
}

void ScreenPutChar(uint8_t ch) {
    ScreenPutChar(console, ch);
}

void ScreenWrite(TextScreen& screen, std::string_view text) {
    for (char ch : text)
        ScreenPutChar(screen, uint8_t(ch));
}

void ScreenWrite(std::string_view text) {
    ScreenWrite(console, text);
}

void ClearScreen(TextScreen& screen) {
    EnterScreenMode(screen);
    FillCells(screen, 0, ScreenBytes, screen.attribute);
    screen.column = 1;
    screen.row = 1;
}

void ClearScreen() {
    ClearScreen(console);
}

void ClearToEndOfLine() {
    // The end is the offset just past column 80, so with the cursor at column 80 exactly one cell
    // is blanked.
    FillCells(console, CellIndex(console.column, console.row),
              CellIndex(1, console.row) + ScreenColumns * 2, console.attribute);
}

void GotoXY(TextScreen& screen, int column, int row) {
    // The check comes before the mode changes, so a refused position also leaves line mode on.
    if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return;
    EnterScreenMode(screen);
    screen.column = uint8_t(column);
    screen.row = uint8_t(row);
}

void GotoXY(int column, int row) {
    GotoXY(console, column, row);
}

uint8_t WhereX(const TextScreen& screen) {
    return screen.column;
}
uint8_t WhereX() {
    return WhereX(console);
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
