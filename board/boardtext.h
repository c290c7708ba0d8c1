// The host's texts (code page 437 bytes) for programs that write text
// rather than a screen: every byte as the glyph the PC shows for it, in
// UTF-8 or as its ASCII stand-in, so no control byte passes through.
#pragma once

#include "shortstring.h"

#include <string>
#include <string_view>

namespace board {

// Appends the bytes as UTF-8, each byte its glyph (0x01-0x1F and 0x7F their
// graphic forms, 0x00 a blank).
void AppendCp437AsUtf8(std::string& out, std::string_view bytes);
// Appends the bytes as printable ASCII (0x20-0x7E), each its stand-in.
void AppendCp437AsAscii(std::string& out, std::string_view bytes);
std::string Cp437ToUtf8(std::string_view bytes);

// Handles in the order a list shows them: ASCII letters without regard to
// case, every other byte by its value; below zero when a comes first.
int CompareHandles(std::string_view a, std::string_view b);
// A handle as the sysop types it (--exclude): ASCII letters in any case,
// other characters as typed, in UTF-8 or in the host's own bytes.
bool HandleMatchesTyped(std::string_view cp437Handle, std::string_view typed);

} // namespace board
