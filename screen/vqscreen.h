// vqscreen: the console routines the viewer and the editor share. Text with
// embedded colour codes, colour and line-end steps, number conversion, the
// screen copy and the cursor shape, all on the console's text screen.
#pragma once

#include "shortstring.h"
#include "textscreen.h"

#include <cstdint>
#include <string_view>

// Attribute bits 0-3 := colour, blink cleared; 16 and up set blink.
void SetForeground(uint8_t colour);
// Attribute bits 4-6 := low three bits of colour.
void SetBackground(uint8_t colour);
// Carriage return and line feed.
void EndLine();
// Writes text, acting on and removing every "|" and the two characters
// after it ("00"-"15" foreground, "16"-"23" background), then a line end
// when lineEnd is set.
void WriteColored(const Text& text, bool lineEnd);
// Plain decimal, with a leading "-" when negative.
Text NumberToText(int32_t value);

// The user's screen and cursor, taken once and given back at the end.
void SaveScreen();
void RestoreScreen();
// count blanks in the current attribute; the cursor comes back.
void BlankField(uint8_t count);
void HideCursor();
void ShowCursor();

// The text-to-number conversion of the command line and of date fields:
// leading blanks, an optional sign, then decimal digits that fit a signed
// 32-bit number or "$" and up to eight hexadecimal digits (a 32-bit
// pattern). Returns 0 with value set, or the 1-based position of the first
// offending character with value 0.
int TextToNumber(std::string_view text, int32_t& value);

// Only "a" to "z" change.
constexpr uint8_t UpCase(uint8_t ch) { return ch >= 'a' && ch <= 'z' ? uint8_t(ch - 32) : ch; }
