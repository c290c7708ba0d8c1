// The configuration record's defaults byte for byte, SetDefaults leaving the
// bytes behind each string's length as they were, and the line that names the
// file after a stop.
#include "configrecord.h"
#include "hostfiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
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

// The line names the file behind the current directory, then the reason and
// the remedy. The folder's name is the user's: a control byte or a byte past
// ASCII in it goes out as "?", never raw onto the terminal.
TEST(ConfigRecord, TheStopLineNamesTheFileWhereItWasLookedForAndWhy) {
    char original[PATH_MAX];
    ASSERT_NE(::getcwd(original, sizeof original), nullptr);
    char made[] = "/tmp/cfg-\x1b[2J\xc3\xa9-XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    ASSERT_EQ(::chdir(made), 0);
    std::string shown = made;
    shown.replace(shown.find("\x1b"), 1, "?");
    shown.replace(shown.find("\xc3\xa9"), 2, "??");
    const struct {
        const char* reason;
        const char* remedy;
        std::string line;
    } cases[] = {
        {"Permission denied", nullptr,
         "vantoriq.cfg (looked for as " + shown + "/vantoriq.cfg): Permission denied"},
        {"Permission denied", "let this user write it",
         "vantoriq.cfg (looked for as " + shown +
             "/vantoriq.cfg): Permission denied; let this user write it"},
        {"bad\tbyte", "fix\r",
         "vantoriq.cfg (looked for as " + shown + "/vantoriq.cfg): bad?byte; fix?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(std::string(DescribeConfigFile(c.reason, c.remedy).text), c.line);
    }
    // A reason longer than the line holds is cut, the line still ended.
    const std::string huge(2 * sizeof(ConfigFileLine::text), 'x');
    const ConfigFileLine cut = DescribeConfigFile(huge.c_str(), nullptr);
    EXPECT_EQ(std::strlen(cut.text), sizeof cut.text - 1);
    ASSERT_EQ(::chdir(original), 0);
    ::rmdir(made);
}

} // namespace
