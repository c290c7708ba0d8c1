// The terminal's capabilities, read from terminfo: what the renderer needs
// to draw and the strings of the keys. The one place that talks to
// terminfo, so its many lower-case macros stay out of every other file.
#pragma once

#include "keydecoder.h"
#include "renderer.h"

// Loads the terminfo entry of the named terminal (nullptr: of TERM).
// False when terminfo does not know it.
bool LoadTerminfo(const char* name);
// The loaded entry as the renderer uses it; glyphs as UTF-8 when utf8.
TerminalCaps TerminfoCaps(bool utf8);
// The loaded entry's size, 0 where it gives none.
int TerminfoColumns();
int TerminfoRows();
// Teaches the decoder the loaded entry's strings for the extended keys.
void AddTerminfoKeys(KeyDecoder& decoder);
