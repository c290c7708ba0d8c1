// The terminal's capabilities, read from terminfo: what the renderer needs
// to draw and the strings of the keys. The one place that talks to
// terminfo, so its many lower-case macros stay out of every other file.
#pragma once

#include "keydecoder.h"
#include "renderer.h"

#include <cstddef>

enum class TerminfoLoad { Loaded, Unknown, NoCursorAddressing };

// Loads the terminfo entry of the named terminal (nullptr: of TERM). The
// screen needs cursor addressing (cup): an entry without it ("dumb") is
// not loaded.
TerminfoLoad LoadTerminfo(const char* name);
// The loaded entry as the renderer uses it; glyphs as UTF-8 when utf8.
TerminalCaps TerminfoCaps(bool utf8);
// The loaded entry's size, 0 where it gives none.
int TerminfoColumns();
int TerminfoRows();
// Copies a terminfo string into out (room bytes) without its padding marks
// ("$<5>", "$<5*/>", "$<2.5>"); returns the length, room + 1 when it does
// not fit. Text that only looks like the start of a mark stays.
std::size_t StripPadding(const char* s, char* out, std::size_t room);
// Teaches the decoder the loaded entry's strings for the extended keys.
void AddTerminfoKeys(KeyDecoder& decoder);
