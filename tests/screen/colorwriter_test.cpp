// The colour-code writer and the screen helpers, checked on the cells of the
// text screen: what is shown, in which attribute, and where the cursor ends.
#include "casename.h"
#include "vqscreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using testsupport::PrintTo; // cases print by their names

// The console is one global that the tests share, so it is reset before each test; otherwise
// cells, cursor or attribute left by one test would show up in the next.
class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetTextScreen();
        GotoXY(1, 1);
    }
};

// The attributes list must hold one entry for each character shown. The tests assert this before
// they index it, so a badly written case fails instead of reading past the list.
struct ColoredCase {
    const char* name;
    const char* text;
    uint8_t startAttribute;
    const char* shown;               // the characters from (1, 1)
    std::vector<uint8_t> attributes; // one per character shown
    // Kept apart from the list above because a code with no text behind it still counts: "|16"
    // from 0x1E shows nothing, yet leaves 0x0E.
    uint8_t endAttribute;
};
class WriteColoredTest : public ScreenTest, public ::testing::WithParamInterface<ColoredCase> {};

TEST_P(WriteColoredTest, ShowsTheTextWithoutItsCodesInTheirColours) {
    const ColoredCase& c = GetParam();
    console.attribute = c.startAttribute;
    WriteColored(Join(std::string_view(c.text)), false);
    const std::size_t length = std::strlen(c.shown);
    ASSERT_EQ(c.attributes.size(), length);
    for (std::size_t i = 0; i < length; ++i) {
        EXPECT_EQ(CellChar(int(i) + 1, 1), uint8_t(c.shown[i])) << "column " << i + 1;
        EXPECT_EQ(CellAttribute(int(i) + 1, 1), c.attributes[i]) << "column " << i + 1;
    }
    // Nothing more was written behind the text.
    EXPECT_EQ(CellChar(int(length) + 1, 1), ' ');
    // The cell behind the text keeps the 0x07 of the reset screen even when the case starts with
    // another attribute: a code changes what is written next, not cells already there.
    EXPECT_EQ(CellAttribute(int(length) + 1, 1), 0x07);
    EXPECT_EQ(WhereX(), length + 1);
    EXPECT_EQ(WhereY(), 1);
    EXPECT_EQ(console.attribute, c.endAttribute);
}

// The same codes on a screen the caller owns: its cells, attribute and
// cursor as the console's would be, a line end on it, and the console left
// as it was.
TEST_P(WriteColoredTest, OnAScreenOfItsOwnLeavesTheConsoleAlone) {
    const ColoredCase& c = GetParam();
    // Copied before the first call on the other screen, so the comparisons at the end catch a
    // write that went to the console instead.
    const TextScreen before = console;
    TextScreen own;
    ResetTextScreen(own);
    GotoXY(own, 1, 1);
    own.attribute = c.startAttribute;
    WriteColored(own, Join(std::string_view(c.text)), false);
    const std::size_t length = std::strlen(c.shown);
    ASSERT_EQ(c.attributes.size(), length);
    for (std::size_t i = 0; i < length; ++i) {
        // A cell is two bytes, character then attribute, row by row: the third character of row 1
        // is at byte 4 and its attribute at byte 5.
        EXPECT_EQ(own.memory[i * 2], uint8_t(c.shown[i])) << "column " << i + 1;
        EXPECT_EQ(own.memory[i * 2 + 1], c.attributes[i]) << "column " << i + 1;
    }
    EXPECT_EQ(own.memory[length * 2], ' ');
    EXPECT_EQ(own.memory[length * 2 + 1], 0x07);
    EXPECT_EQ(own.column, length + 1);
    EXPECT_EQ(own.attribute, c.endAttribute);
    // Empty text with a line end moves only this screen's cursor, to column 1 of row 2; the
    // console's position is compared below.
    WriteColored(own, Join(""), true);
    EXPECT_EQ(own.column, 1);
    EXPECT_EQ(own.row, 2);
    EXPECT_EQ(std::memcmp(console.memory, before.memory, ScreenBytes), 0);
    EXPECT_EQ(console.attribute, before.attribute);
    EXPECT_EQ(console.column, before.column);
    EXPECT_EQ(console.row, before.row);
}

// A bar takes the two characters after it, whether or not they form a code. 00 to 15 set the
// foreground, 16 to 23 the background less 16: "|23" on 0x07 gives 0x77, and "|17|14" goes from
// 0x07 over 0x17 to 0x1E. Other pairs vanish without effect, so in "a||05b" the first bar swallows
// "|0" and "5b" is plain text. A bar with fewer than two characters behind it is dropped with
// them. A foreground code also clears blink: "|02" turns 0x87 into 0x02.
INSTANTIATE_TEST_SUITE_P(
    Codes, WriteColoredTest,
    ::testing::Values(ColoredCase{"Empty", "", 0x07, "", {}, 0x07},
                      ColoredCase{"PlainText", "abc", 0x07, "abc", {7, 7, 7}, 0x07},
                      ColoredCase{"ForegroundCodes",
                                  "|04Red|15White",
                                  0x07,
                                  "RedWhite",
                                  {4, 4, 4, 15, 15, 15, 15, 15},
                                  0x0F},
                      ColoredCase{"BlackBackgroundOnly", "|16", 0x1E, "", {}, 0x0E},
                      ColoredCase{"LightGreyBackground", "|23", 0x07, "", {}, 0x77},
                      ColoredCase{"CodeAboveTwentyThree", "|24x", 0x07, "x", {7}, 0x07},
                      ColoredCase{"LettersAreNoCode", "|abx", 0x07, "x", {7}, 0x07},
                      ColoredCase{"TrailingBar", "50|", 0x07, "50", {7, 7}, 0x07},
                      ColoredCase{"TrailingBarAndOneCharacter", "50|1", 0x07, "50", {7, 7}, 0x07},
                      ColoredCase{"BarInsideACode", "a||05b", 0x07, "a5b", {7, 7, 7}, 0x07},
                      ColoredCase{"BlankDigitIsNoCode", "| 5Hi", 0x07, "Hi", {7, 7}, 0x07},
                      ColoredCase{"ChangeMidText", "ab|14cd", 0x07, "abcd", {7, 7, 14, 14}, 0x0E},
                      ColoredCase{"BackgroundThenForeground", "|17|14x", 0x07, "x", {0x1E}, 0x1E},
                      ColoredCase{"ForegroundClearsBlink", "|02x", 0x87, "x", {0x02}, 0x02}),
    [](const auto& info) { return std::string(info.param.name); });

// The line end works from the middle of a row and without text: from (10, 3) the cursor goes to
// (1, 4) and no cell is written.
TEST_F(ScreenTest, WriteColoredWithLineEndMovesToTheNextRow) {
    GotoXY(10, 3);
    WriteColored(Join(""), true);
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 4);
    EXPECT_EQ(CellChar(10, 3), ' ');
    WriteColored(Join("|12hi"), true);
    EXPECT_EQ(CellChar(1, 4), 'h');
    EXPECT_EQ(CellAttribute(2, 4), 0x0C);
    EXPECT_EQ(WhereY(), 5);
}

TEST_F(ScreenTest, WriteColoredWrapsLongTextAndActsOnControls) {
    // From column 78, a, b and c fill the row up to column 80 and d goes on in column 1 of row 3.
    GotoXY(78, 2);
    WriteColored(Join("abcd"), false);
    EXPECT_EQ(CellChar(80, 2), 'c');
    EXPECT_EQ(CellChar(1, 3), 'd');
    GotoXY(1, 10);
    // The backspace steps from column 3 to 2, where z replaces y; the carriage return goes to
    // column 1, where 1 replaces x. Row 10 then reads "1z" with the cursor in column 2.
    WriteColored(Join("xy\bz\r1"), false);
    EXPECT_EQ(CellChar(1, 10), '1');
    EXPECT_EQ(CellChar(2, 10), 'z');
    EXPECT_EQ(WhereX(), 2);
}

// Each step starts from the attribute the one before left, so the order matters. The foreground is
// the low four bits plus blink in the top bit, the background the three bits between.
TEST_F(ScreenTest, SetForegroundAndBackgroundKeepTheOtherBits) {
    console.attribute = 0x00;
    SetBackground(4);
    EXPECT_EQ(console.attribute, 0x40);
    SetForeground(14);
    EXPECT_EQ(console.attribute, 0x4E);
    // 9 is cut to 1, so the blink bit stays clear: 0x4E becomes 0x1E.
    SetBackground(9); // only the low three bits count
    EXPECT_EQ(console.attribute, 0x1E);
    // 16 asks for blink, which lands in bit 7: 0x80, the kept background 0x10 and colour 3 make
    // 0x93.
    SetForeground(16 + 3); // blink and colour 3
    EXPECT_EQ(console.attribute, 0x93);
    SetBackground(0);
    EXPECT_EQ(console.attribute, 0x83);
}

// INT32_MIN is the edge case: its positive value does not fit in 32 bits, so negating it before
// taking the digits would overflow.
TEST(NumberToText, DecimalWithoutPaddingAndWithItsSign) {
    const struct {
        int32_t value;
        const char* text;
    } cases[] = {{0, "0"},
                 {-1, "-1"},
                 {7, "7"},
                 {65535, "65535"},
                 {INT32_MAX, "2147483647"},
                 {INT32_MIN, "-2147483648"}};
    for (const auto& c : cases)
        EXPECT_EQ(View(NumberToText(c.value)), c.text) << c.value;
}

TEST_F(ScreenTest, BlankFieldBlanksInTheCurrentAttributeAndReturns) {
    // The digits fill columns 70 to 79, so column 75 holds '5'. Column 80 is never written and
    // must keep its 0x07.
    GotoXY(70, 1);
    ScreenWrite("0123456789");
    console.attribute = 0x1B;
    GotoXY(75, 1);
    BlankField(0);
    EXPECT_EQ(WhereX(), 75);
    EXPECT_EQ(CellChar(75, 1), '5');
    BlankField(5);
    EXPECT_EQ(WhereX(), 75);
    EXPECT_EQ(WhereY(), 1);
    EXPECT_EQ(CellChar(74, 1), '4');
    for (int column = 75; column <= 79; ++column) {
        EXPECT_EQ(CellChar(column, 1), ' ');
        EXPECT_EQ(CellAttribute(column, 1), 0x1B);
    }
    EXPECT_EQ(CellChar(80, 1), ' ');
    EXPECT_EQ(CellAttribute(80, 1), 0x07);
}

TEST_F(ScreenTest, SaveDrawClearRestoreGivesBackEveryByteAndTheCursor) {
    for (int i = 0; i < 2000; ++i) {
        // The cast keeps the low eight bits, so the attributes run through all 256 values; the
        // characters start at 32, so none acts as a control.
        console.attribute = uint8_t(i * 7);
        ScreenPutChar(uint8_t(32 + i % 200));
        // This is the 1999th character; the 2000th would fill the last cell and scroll the pattern
        // away.
        if (i == 1998) break; // keep the screen from scrolling
    }
    GotoXY(33, 17);
    uint8_t before[ScreenBytes];
    // The test's own copy, so the comparison does not rest on what SaveScreen kept.
    std::memcpy(before, console.memory, ScreenBytes);
    SaveScreen();
    console.attribute = 0x4F;
    WriteColored(Join("|12drawing over it"), true);
    ClearScreen();
    GotoXY(2, 2);
    RestoreScreen();
    EXPECT_EQ(std::memcmp(before, console.memory, ScreenBytes), 0);
    EXPECT_EQ(WhereX(), 33);
    EXPECT_EQ(WhereY(), 17);
    EXPECT_TRUE(console.keepUserScreen);
    EXPECT_TRUE(console.userScreenBack);
}

TEST_F(ScreenTest, HideAndShowCursorSetTheShape) {
    HideCursor();
    EXPECT_EQ(console.cursorShape, CursorShape::Hidden);
    ShowCursor();
    EXPECT_EQ(console.cursorShape, CursorShape::Underline);
}

} // namespace
