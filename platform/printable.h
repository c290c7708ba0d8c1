// Texts made safe for a message: printable ASCII (blank to '~') as it
// stands, '?' for every other byte, so no control, escape or half of a
// multi-byte character from a file, a path or the environment reaches a
// terminal raw. The one rule every program's messages go through.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text, each byte that is not printable ASCII as '?'.
std::string PrintableAscii(std::string_view text);
// Appends more to the NUL-terminated text in a buffer of room bytes, by the
// same rule, as far as it fits with its NUL.
void AppendPrintable(char* text, std::size_t room, std::string_view more);
