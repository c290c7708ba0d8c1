// The 80 x 25 colour text screen of the PC, kept in memory: 2000 cells of a
// character byte and an attribute byte in the layout of the PC's screen
// memory, one current attribute and one cursor. It is the only truth about
// what the screen shows; the terminal module mirrors it onto a real terminal.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr int ScreenBytes = ScreenColumns * ScreenRows * 2;

// Light grey on black, the attribute a PC starts with.
constexpr uint8_t NormalAttribute = 0x07;

enum class CursorShape : uint8_t { Underline, Hidden };

struct TextScreen {
    // Cell (column c, row r), both from 1, is memory[((r-1)*80 + c-1)*2]
    // (character) and the byte after it (attribute: bits 0-3 foreground,
    // 4-6 background, 7 blink).
    uint8_t memory[ScreenBytes];
    uint8_t attribute;
    uint8_t column; // 1..80
    uint8_t row;    // 1..25
    CursorShape cursorShape;
    // False until the program first clears the screen or places the
    // cursor: until then its output is plain lines below the shell's text.
    bool screenMode;
    // Set by the screen save: the terminal keeps the user's screen aside
    // while the program draws, and gives it back once userScreenBack is set.
    bool keepUserScreen;
    bool userScreenBack;
    // Bells rung so far; the terminal rings at most one per frame.
    uint32_t bellCount;
    // Called for every byte written while in line mode, with the attribute
    // in force; the terminal sends these as plain lines.
    void (*lineOutput)(uint8_t ch, uint8_t attribute);
};

// The console: the one screen a program has.
extern TextScreen console;

// Back to the state a program starts in: blank light grey cells, cursor at
// (1, 1), line mode, no hook.
void ResetTextScreen();

// Writes one byte at the cursor: CR, LF, BS and BEL act as controls, every
// other byte is stored with the current attribute; wraps after column 80
// and scrolls off row 25.
void ScreenPutChar(uint8_t ch);
void ScreenWrite(std::string_view text);

// Every cell blank in the current attribute, cursor to (1, 1).
void ClearScreen();
// Blanks from the cursor to column 80 in the current attribute; the cursor stays.
void ClearToEndOfLine();
// A position outside 1..80 x 1..25 leaves the cursor where it was.
void GotoXY(int column, int row);
uint8_t WhereX();
uint8_t WhereY();
void SetCursorShape(CursorShape shape);

// The character and attribute of one cell; positions from 1.
uint8_t CellChar(int column, int row);
uint8_t CellAttribute(int column, int row);

// The same steps on a screen the caller owns instead of the console, for a
// drawing the terminal never shows. The console's forms above are these on
// the console.
void ResetTextScreen(TextScreen& screen);
void ScreenPutChar(TextScreen& screen, uint8_t ch);
void ScreenWrite(TextScreen& screen, std::string_view text);
void ClearScreen(TextScreen& screen);
void GotoXY(TextScreen& screen, int column, int row);
uint8_t WhereX(const TextScreen& screen);
