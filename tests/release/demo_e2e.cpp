// The README's quick start, run as a newcomer would: the demo command in a
// terminal says where the sample board is and which keys do what, shows the
// board, keeps running on the keys it names and ends with 0 on any other;
// and the commands the README gives are the ones CI and these tests run.
#include "harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(QuickStart, TheReadmesCommandsAreTheOnesRun) {
    const std::string readme = ReadText(SOURCE_DIR "/README.md");
    EXPECT_NE(readme.find("    bash scripts/demo.sh"), std::string::npos);
    EXPECT_NE(readme.find("    bash scripts/test.sh"), std::string::npos);
    const std::string ci = ReadText(SOURCE_DIR "/.ci/run");
    EXPECT_NE(ci.find("bash scripts/test.sh"), std::string::npos);
}

TEST(QuickStart, DemoShowsTheSampleBoardAndEndsOnAKey) {
    Session s;
    RunOptions o;
    o.program = "/bin/bash";
    o.arguments = {SOURCE_DIR "/scripts/demo.sh"};
    ASSERT_TRUE(StartSession(s, o)) << s.failure;
    // The first run may still build; later ones find nothing to do.
    ASSERT_TRUE(WaitForText(s, "Log of callers for today:", 240000)) << ScreenText(s);
    EXPECT_EQ(RowText(s, 3).rfind("Stats For: The Rusty Anchor BBS", 0), 0u) << RowText(s, 3);
    EXPECT_NE(RowText(s, 3).find("Total System Calls: "), std::string::npos);
    // Today's callers fill the first column from row 10.
    for (int row = 10; row <= 24; ++row)
        EXPECT_FALSE(RowText(s, row).empty()) << row;
    EXPECT_NE(RowText(s, 8).find("On node 1 now: Night Owl (33600)"), std::string::npos);
    EXPECT_TRUE(AltScreenActive(s));
    // "+" and "-" step through the nodes and U updates: none ends the viewer
    // (the "-" after U is still heard).
    SendBytes(s, "+");
    EXPECT_TRUE(WaitForText(s, "On node 2 now:", 5000)) << RowText(s, 8);
    SendBytes(s, "U-");
    EXPECT_TRUE(WaitForText(s, "On node 1 now: Night Owl", 5000)) << RowText(s, 8);
    EXPECT_TRUE(AltScreenActive(s));
    SendBytes(s, "q");
    const ExitStatus e = WaitForExit(s);
    ASSERT_TRUE(e.ended);
    EXPECT_FALSE(e.signalled);
    EXPECT_EQ(e.code, 0) << s.errorText;
    EXPECT_FALSE(AltScreenActive(s));
    EXPECT_TRUE(Cursor(s).visible);
    // What the demo said before the viewer took the screen is back in view.
    std::string said = ScreenText(s);
    std::erase(said, '\n');
    EXPECT_NE(said.find("Sample board: " SOURCE_DIR "/build/demo-drive-c/TG"), std::string::npos)
        << ScreenText(s);
    for (const char* keys : {"+ and - next and previous node", "C reload the settings",
                             "U update now", "any other key ends the viewer"})
        EXPECT_NE(said.find(keys), std::string::npos) << keys;
    StopSession(s);
}

} // namespace
