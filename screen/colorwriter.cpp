// The colour-code writer and the plain colour, line-end, number and cursor
// routines. Every character goes through the screen one at a time, so its
// control characters act and long texts wrap, as on the PC.
#include "vqscreen.h"

#include <cstring>

namespace {
// The saved screen of the program: one copy, taken by SaveScreen.
uint8_t screenBuffer[ScreenBytes];
uint8_t savedColumn = 1;
uint8_t savedRow = 1;

// Applies a colour code of exactly two characters; anything else is no code.
void ApplyColorCode(TextScreen& screen, std::string_view code) {
    if (code.size() != 2 || code[0] < '0' || code[0] > '9' || code[1] < '0' || code[1] > '9')
        return;
    const int value = (code[0] - '0') * 10 + (code[1] - '0');
    if (value <= 15)
        SetForeground(screen, uint8_t(value));
    else if (value <= 23)
        SetBackground(screen, uint8_t(value - 16));
}
} // namespace

void SetForeground(TextScreen& screen, uint8_t colour) {
    uint8_t attribute = uint8_t((screen.attribute & 0x70) | (colour & 0x0F));
    if (colour >= 16) attribute |= 0x80;
    screen.attribute = attribute;
}

void SetForeground(uint8_t colour) {
    SetForeground(console, colour);
}

void SetBackground(TextScreen& screen, uint8_t colour) {
    screen.attribute = uint8_t((screen.attribute & 0x8F) | ((colour & 0x07) << 4));
}

void SetBackground(uint8_t colour) {
    SetBackground(console, colour);
}

void EndLine(TextScreen& screen) {
    ScreenPutChar(screen, '\r');
    ScreenPutChar(screen, '\n');
}

void EndLine() {
    EndLine(console);
}

void WriteColored(TextScreen& screen, const Text& text, bool lineEnd) {
    std::string_view rest = View(text);
    for (std::size_t bar = rest.find('|'); bar != std::string_view::npos; bar = rest.find('|')) {
        ScreenWrite(screen, rest.substr(0, bar));
        const std::string_view code = rest.substr(bar + 1, 2);
        ApplyColorCode(screen, code);
        rest = rest.substr(bar + 1 + code.size());
    }
    ScreenWrite(screen, rest);
    if (lineEnd) EndLine(screen);
}

void WriteColored(const Text& text, bool lineEnd) {
    WriteColored(console, text, lineEnd);
}

Text NumberToText(int32_t value) {
    char digits[12];
    int at = int(sizeof digits);
    // Work in unsigned so the smallest value needs no special case.
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    do {
        digits[--at] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[--at] = '-';
    return Join(std::string_view(digits + at, sizeof digits - at));
}

void SaveScreen() {
    savedColumn = WhereX();
    savedRow = WhereY();
    std::memcpy(screenBuffer, console.memory, ScreenBytes);
    console.keepUserScreen = true;
}

void RestoreScreen() {
    std::memcpy(console.memory, screenBuffer, ScreenBytes);
    GotoXY(savedColumn, savedRow);
    console.userScreenBack = true;
}

void BlankField(uint8_t count) {
    const uint8_t column = WhereX();
    const uint8_t row = WhereY();
    for (int i = 0; i < count; ++i)
        ScreenPutChar(' ');
    GotoXY(column, row);
}

void HideCursor() {
    SetCursorShape(CursorShape::Hidden);
}
void ShowCursor() {
    SetCursorShape(CursorShape::Underline);
}
