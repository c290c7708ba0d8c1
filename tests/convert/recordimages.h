// Byte images of configuration records, built field by field from the file
// layouts and not from the program's structs, so a test compares the files
// against an independent picture of the bytes.
#pragma once

#include "hostfiles.h"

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

// Both layouts are placed with the host-file writers' PutString, so the
// converter's tests and the others agree on what a string field holds.
inline Bytes OldRecordImage(const OldRecordFields& fields) {
    std::string image(70, '\0');
    const char filler = char(fields.filler);
    fixtures::PutString(image, 0, 40, fields.configTgPath, filler);
    for (std::size_t i = 0; i < 8; ++i)
        fixtures::PutString(image, 41 + 3 * i, 2, fields.colors[i], filler);
    for (std::size_t i = 0; i < 5; ++i)
        image[65 + i] = char(fields.singles[i]);
    return fixtures::RecordBytes(image);
}

// What the 1.06 file must hold for those fields.
inline Bytes NewRecordImage(const OldRecordFields& fields) {
    std::string image(78, '\0');
    fixtures::PutString(image, fixtures::config::ConfigTgPath, 40, fields.configTgPath);
    for (std::size_t i = 0; i < 8; ++i)
        fixtures::PutString(image, fixtures::config::ProgramInfoColor + 3 * i, 2, fields.colors[i]);
    fixtures::PutString(image, fixtures::config::NodeMonitorColor1, 2, "02");
    fixtures::PutString(image, fixtures::config::NodeMonitorColor2, 2, "10");
    for (std::size_t i = 0; i < 5; ++i)
        image[fixtures::config::SpaceBeforeNames + i] = char(fields.singles[i]);
    image[fixtures::config::PerformNodeMonitoring] = 'N';
    image[fixtures::config::ReservedFlag] = 'N';
    return fixtures::RecordBytes(image);
}

// The board as a sysop sets it up, with rubbish behind every string.
inline OldRecordFields TypicalOldRecord() {
    return {"C:\\TELEGARD\\",
            {"09", "15", "09", "03", "11", "05", "13", "12"},
            {'Y', '*', 'N', 196, 'Y'},
            0xEE};
}
