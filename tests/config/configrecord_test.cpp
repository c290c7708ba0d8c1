// The configuration record's defaults byte for byte, and SetDefaults leaving
// the bytes behind each string's length as they were.
#include "configrecord.h"
#include "hostfiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(ConfigRecord, DefaultsOnAZeroRecordAreTheFileBytesOfANewConfiguration) {
    // The image of a new file, placed field by field from the file layout.
    const std::vector<uint8_t> expected = fixtures::RecordBytes(fixtures::DefaultConfig());
    ASSERT_EQ(expected.size(), 78u);

    ConfigRecord record{};
    SetDefaults(record);
    EXPECT_EQ(fixtures::RecordBytes(record), expected);
}

TEST(ConfigRecord, DefaultsTouchOnlyLengthAndCharactersOfStrings) {
    ConfigRecord record;
    std::memset(&record, 0xAA, sizeof record);
    SetDefaults(record);
    const std::vector<uint8_t> bytes = fixtures::RecordBytes(record);
    // The path holds 12 characters; bytes 13..40 keep what they had.
    EXPECT_EQ(bytes[0], 12);
    for (int i = 13; i <= 40; ++i)
        EXPECT_EQ(bytes[i], 0xAA) << i;
    // Colour fields are full (2 of 2), single bytes are all set.
    EXPECT_EQ(bytes[41], 2);
    EXPECT_EQ(bytes[74], 196);
    EXPECT_EQ(bytes[77], 'N');
}

} // namespace
