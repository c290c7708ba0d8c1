// Host text to UTF-8 or ASCII through the code page 437 tables the terminal
// shows: a report and a screen give every byte the same glyph.
#include "boardtext.h"

#include "cp437.h"

void AppendCp437AsUtf8(std::string& out, std::string_view bytes) {
    for (char byte : bytes) {
        const uint8_t ch = uint8_t(byte);
        if (ch >= 0x20 && ch < 0x7F) {
            out += byte;
            continue;
        }
        char encoded[4];
        out.append(encoded, std::size_t(EncodeUtf8(Cp437ToUnicode(ch), encoded)));
    }
}

void AppendCp437AsAscii(std::string& out, std::string_view bytes) {
    for (char byte : bytes)
        out += Cp437ToAscii(uint8_t(byte));
}

std::string Cp437ToUtf8(std::string_view bytes) {
    std::string out;
    AppendCp437AsUtf8(out, bytes);
    return out;
}
