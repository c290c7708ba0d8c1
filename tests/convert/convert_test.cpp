// The 1.05 to 1.06 mapping, byte for byte: each old record of the table is
// converted and compared with the image the 1.06 layout demands, including
// zeros behind every string however the old file filled those bytes.
#include "convert.h"
#include "recordimages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

::testing::AssertionResult SameBytes(const Bytes& expected, const Bytes& actual) {
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure()
               << "size " << actual.size() << ", expected " << expected.size();
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i])
            return ::testing::AssertionFailure() << "offset " << i << " holds " << int(actual[i])
                                                 << ", expected " << int(expected[i]);
    return ::testing::AssertionSuccess();
}

// Converts an old image into a record that held rubbish before, so that a
// byte the conversion forgets to set shows.
Bytes Converted(const Bytes& oldImage) {
    ConfigRecordV105 oldRecord;
    std::memcpy(&oldRecord, oldImage.data(), sizeof oldRecord);
    ConfigRecord record;
    std::memset(&record, 0xAA, sizeof record);
    ConvertRecord(oldRecord, record);
    Bytes bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

struct MappingCase {
    const char* name;
    OldRecordFields fields;
};

const MappingCase mappingCases[] = {
    {"typical board", TypicalOldRecord()},
    {"empty strings and zero bytes", {"", {"", "", "", "", "", "", "", ""}, {0, 0, 0, 0, 0}, 0xFF}},
    {"full path, odd colours, bytes that are no flags",
     {"D:\\BBS\\TELEGARD\\NODE01\\CONFIGURATION\\XY\\",
      {"1", "99", "ab", "", "15", "07", "00", "|x"},
      {' ', 'y', 'n', 255, '?'},
      'Z'}},
    {"lower-case path, flags the other way",
     {"c:\\tg\\",
      {"01", "02", "03", "04", "05", "06", "07", "08"},
      {'N', '#', 'Y', '-', 'N'},
      0x55}},
};

TEST(ConvertRecord, MapsEveryByteOfTheOldRecord) {
    for (const MappingCase& c : mappingCases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.fields.configTgPath.size(), 40u);
        EXPECT_TRUE(SameBytes(NewRecordImage(c.fields), Converted(OldRecordImage(c.fields))));
    }
}

// A damaged length byte is carried over as it stands, but only the
// characters the field can hold are read, and the new record is still whole.
TEST(ConvertRecord, LengthBeyondCapacityReadsOnlyTheField) {
    OldRecordFields fields = TypicalOldRecord();
    fields.configTgPath = std::string(40, 'P');
    fields.colors[0] = "77";
    Bytes oldImage = OldRecordImage(fields);
    oldImage[0] = 200;
    oldImage[41] = 9;
    Bytes expected = NewRecordImage(fields);
    expected[0] = 200;
    expected[41] = 9;
    EXPECT_TRUE(SameBytes(expected, Converted(oldImage)));
}

} // namespace
