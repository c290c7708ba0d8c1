// The configuration record's defaults byte for byte, and SetDefaults leaving
// the bytes behind each string's length as they were.
#include "configrecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const ConfigRecord& record) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(p, p + sizeof record);
}

TEST(ConfigRecord, DefaultsOnAZeroRecordAreTheFileBytesOfANewConfiguration) {
    std::vector<uint8_t> expected = {12,  'C', ':', '\\', 'T', 'E', 'L',
                                     'E', 'G', 'A', 'R',  'D', '\\'};
    expected.resize(41, 0);
    for (const char* code : {"09", "15", "09", "03", "11", "05", "13", "12", "02", "10"}) {
        expected.push_back(2);
        expected.push_back(uint8_t(code[0]));
        expected.push_back(uint8_t(code[1]));
    }
    for (uint8_t b : {uint8_t('Y'), uint8_t('*'), uint8_t('N'), uint8_t(196), uint8_t('Y'),
                      uint8_t('N'), uint8_t('N')})
        expected.push_back(b);
    ASSERT_EQ(expected.size(), 78u);

    ConfigRecord record{};
    SetDefaults(record);
    EXPECT_EQ(Bytes(record), expected);
}

TEST(ConfigRecord, DefaultsTouchOnlyLengthAndCharactersOfStrings) {
    ConfigRecord record;
    std::memset(&record, 0xAA, sizeof record);
    SetDefaults(record);
    const std::vector<uint8_t> bytes = Bytes(record);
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
