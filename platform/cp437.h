// Code page 437, the PC's character set, as the terminal shows it: every
// byte has a glyph (the controls 0x01-0x1F and 0x7F their graphic forms),
// an ASCII stand-in for terminals without UTF-8, and the way back for keys.
#pragma once

#include <cstdint>

// The Unicode character a PC shows for the byte; 0x00 and 0x20 are a blank.
char32_t Cp437ToUnicode(uint8_t ch);
// The nearest printable ASCII character (0x20-0x7E) for the byte.
char Cp437ToAscii(uint8_t ch);
// The byte from 128 up that shows the character, or -1 when code page 437
// has none there (ASCII and the graphic forms of the controls included).
int UnicodeToCp437High(char32_t ch);
// Writes ch as UTF-8 into out (room for 4 bytes); returns the byte count.
int EncodeUtf8(char32_t ch, char* out);
