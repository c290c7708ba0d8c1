// Byte images of configuration records, built field by field from the file
// layouts and not from the program's structs, so a test compares the files
// against an independent picture of the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The fields a 1.05 record holds, and the byte that fills each string field
// behind its length in the old file (the new file must have zeros there).
struct OldRecordFields {
    std::string configTgPath;
    std::array<std::string, 8> colors; // programInfoColor .. newUserFlagColor
    std::array<uint8_t, 5> singles;    // spaceBeforeNames .. displayUpdateField
    uint8_t filler;
};

inline void PutShort(Bytes& bytes, std::size_t offset, std::size_t capacity,
                     const std::string& text, uint8_t filler) {
    bytes[offset] = uint8_t(text.size());
    for (std::size_t i = 0; i < capacity; ++i)
        bytes[offset + 1 + i] = i < text.size() ? uint8_t(text[i]) : filler;
}

inline Bytes OldRecordImage(const OldRecordFields& fields) {
    Bytes bytes(70, 0);
    PutShort(bytes, 0, 40, fields.configTgPath, fields.filler);
    for (std::size_t i = 0; i < 8; ++i)
        PutShort(bytes, 41 + 3 * i, 2, fields.colors[i], fields.filler);
    for (std::size_t i = 0; i < 5; ++i)
        bytes[65 + i] = fields.singles[i];
    return bytes;
}

// What the 1.06 file must hold for those fields.
inline Bytes NewRecordImage(const OldRecordFields& fields) {
    Bytes bytes(78, 0);
    PutShort(bytes, 0, 40, fields.configTgPath, 0);
    for (std::size_t i = 0; i < 8; ++i)
        PutShort(bytes, 41 + 3 * i, 2, fields.colors[i], 0);
    PutShort(bytes, 65, 2, "02", 0);
    PutShort(bytes, 68, 2, "10", 0);
    for (std::size_t i = 0; i < 5; ++i)
        bytes[71 + i] = fields.singles[i];
    bytes[76] = 'N';
    bytes[77] = 'N';
    return bytes;
}

// The board as a sysop sets it up, with rubbish behind every string.
inline OldRecordFields TypicalOldRecord() {
    return {"C:\\TELEGARD\\",
            {"09", "15", "09", "03", "11", "05", "13", "12"},
            {'Y', '*', 'N', 196, 'Y'},
            0xEE};
}
