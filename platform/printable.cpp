// Texts made safe for a message: one byte rule, for texts of any length and
// for the fixed buffers of a failure exit.
#include "printable.h"

#include <cstring>

namespace {

char PrintableByte(char ch) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    return byte >= 0x20 && byte < 0x7F ? ch : '?';
}

} // namespace

std::string PrintableAscii(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        ch = PrintableByte(ch);
    return out;
}

void AppendPrintable(char* text, std::size_t room, std::string_view more) {
    if (room == 0) return;
    std::size_t at = strnlen(text, room - 1);
    for (const char ch : more) {
        if (at + 1 >= room) break;
        text[at++] = PrintableByte(ch);
    }
    text[at] = '\0';
}
