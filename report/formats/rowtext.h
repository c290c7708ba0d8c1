// Rows of a fixed shape written by the thousand (a day's callers): made in
// a buffer on the writer's stack, sized for the longest row, and added to
// the block in one append. Each piece is put at a pointer with no check of
// room. A host text goes through a table of each CP437 byte's bytes in the
// output's form, made once from the writer's own routine for that form, so
// a row holds the very bytes the routine gives.
#pragma once

#include "shortstring.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace report {

// Each byte's bytes in one form; a piece is put as eight bytes at once
// (a short string as its whole field), so a buffer keeps GlyphSlack bytes
// beyond its longest row.
struct GlyphTable {
    struct Glyph {
        char bytes[7];
        uint8_t length;
    };
    Glyph of[256];
    uint8_t changed[256]; // 1 where a byte's bytes are not the byte itself
};
constexpr std::size_t GlyphBytesMost = 7, GlyphSlack = 8;

// A byte's entry: bytes, which are what the form's routine gives for that
// byte alone (a text's bytes being those of its bytes one after another).
inline void SetGlyph(GlyphTable& table, uint8_t byte, const std::string& bytes) {
    GlyphTable::Glyph& glyph = table.of[byte];
    glyph.length = uint8_t(bytes.size() < GlyphBytesMost ? bytes.size() : GlyphBytesMost);
    std::memcpy(glyph.bytes, bytes.data(), glyph.length);
    table.changed[byte] = bytes.size() != 1 || uint8_t(bytes[0]) != byte;
}

inline char* PutGlyphs(char* at, const GlyphTable& table, std::string_view cp437) {
    for (const char ch : cp437) {
        const GlyphTable::Glyph& glyph = table.of[uint8_t(ch)];
        std::memcpy(at, glyph.bytes, 8);
        at += glyph.length;
    }
    return at;
}

// A short string (a handle) the same way; one that no byte changes, as
// most are, goes as one block of its whole field.
template <std::size_t N>
inline char* PutGlyphs(char* at, const GlyphTable& table, const ShortString<N>& text) {
    const std::string_view bytes = View(text);
    uint8_t changed = 0;
    for (const char ch : bytes)
        changed |= table.changed[uint8_t(ch)];
    if (changed != 0) return PutGlyphs(at, table, bytes);
    std::memcpy(at, text.chars, N);
    return at + bytes.size();
}

// A literal's bytes without its terminating nought.
template <std::size_t N> inline char* PutLiteral(char* at, const char (&text)[N]) {
    std::memcpy(at, text, N - 1);
    return at + N - 1;
}

} // namespace report
