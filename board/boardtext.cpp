// Host text to UTF-8 or ASCII through the code page 437 tables the terminal
// shows: a report and a screen give every byte the same glyph.
#include "boardtext.h"

#include "cp437.h"

namespace board {

// Printable ASCII stands as it is, so a handle goes out in runs of it, one
// append each, and not a byte at a time.
void AppendCp437AsUtf8(std::string& out, std::string_view bytes) {
    std::size_t run = 0; // where the printable bytes not yet appended begin
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t ch = uint8_t(bytes[i]);
        if (ch >= 0x20 && ch < 0x7F) continue;
        out.append(bytes.data() + run, i - run);
        char encoded[4];
        out.append(encoded, std::size_t(EncodeUtf8(Cp437ToUnicode(ch), encoded)));
        run = i + 1;
    }
    out.append(bytes.data() + run, bytes.size() - run);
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

namespace {

uint8_t FoldAscii(char ch) {
    const uint8_t byte = uint8_t(ch);
    return byte >= 'A' && byte <= 'Z' ? uint8_t(byte - 'A' + 'a') : byte;
}

} // namespace

int CompareHandles(std::string_view a, std::string_view b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const uint8_t x = FoldAscii(a[i]), y = FoldAscii(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool HandleMatchesTyped(std::string_view cp437Handle, std::string_view typed) {
    if (CompareHandles(cp437Handle, typed) == 0) return true;
    // Only a handle beyond ASCII can differ from its UTF-8 form.
    for (char ch : cp437Handle) {
        if (uint8_t(ch) < 0x20 || uint8_t(ch) > 0x7E)
            return CompareHandles(Cp437ToUtf8(cp437Handle), typed) == 0;
    }
    return false;
}

} // namespace board
