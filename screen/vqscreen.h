// vqscreen: the console routines the viewer and the editor share. Text with
// embedded colour codes, colour and line-end steps, number conversion, the
// screen copy and the cursor shape, on the console's text screen (the colour
// steps also on a screen the caller owns).
#pragma once

#include "calendar.h"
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
// The same four on a screen the caller owns (a drawing the terminal never
// shows); the forms above work on the console.
void SetForeground(TextScreen& screen, uint8_t colour);
void SetBackground(TextScreen& screen, uint8_t colour);
void EndLine(TextScreen& screen);
void WriteColored(TextScreen& screen, const Text& text, bool lineEnd);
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

// The bytes the console's keys and the screen's controls share, as the PC
// gives them: Backspace (and the screen's step left), the bell, Enter and
// Escape.
constexpr uint8_t KeyBackspace = 8;
constexpr uint8_t KeyBell = 7;
constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyEscape = 27;

// Only "a" to "z" change.
constexpr uint8_t UpCase(uint8_t ch) {
    return ch >= 'a' && ch <= 'z' ? uint8_t(ch - 32) : ch;
}

// ---- Menu and input: the editor's single-letter menu and its prompts.
// Keys come from the console one byte at a time (an extended key is 0 and
// then its scan code); each byte is judged on its own.

// "<" in bracketColor, the label's first character (its hot key) in
// hotKeyColor, ">" in bracketColor, a blank and the rest of the label in
// labelColor; no colour codes are read. A shorter brackets text or an empty
// label writes what it has. The foreground is labelColor afterwards.
void WriteMenuLine(uint8_t bracketColor, uint8_t hotKeyColor, uint8_t labelColor,
                   const ShortString<2>& brackets, const Text& label, bool lineEnd);
// The text unchanged in textColor, then the foreground set to answerColor
// for the echo that follows.
void WritePrompt(uint8_t textColor, uint8_t answerColor, const Text& text);
// Waits for a key whose upper-case form is in allowed (given in capitals);
// other keys are dropped silently. Echoes it when it is Enter or 32 and up,
// then ends the line.
void ChooseKey(uint8_t& key, const Text& allowed);
// An edited line of at most maxLength characters (32-255; Backspace takes
// the last back), ended by Enter or Escape; Escape gives an empty text. The
// echo stays on the screen and no line end follows.
void ReadLine(uint8_t maxLength, Text& text);

// Dates: "MM/DD/YY" to the first second of that day, counted from
// 1970-01-01 00:00 with no zone step, in 32 bits with wrap-around, by the
// platform's calendar (month lengths, IsLeapYear, the year's Century).
int32_t DateToSeconds(const ShortString<8>& date);
