// The text screen model cell by cell: writing, the four control characters,
// wrap at column 80, scroll from row 25, clears and cursor placement.
#include "casename.h"
#include "textscreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using testsupport::PrintTo; // cases print by their names

// The tests write to the one global console, so each starts from a reset; cursor, attribute, bell
// count and mode left by an earlier test would otherwise show in its expectations.
class TextScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetTextScreen(); }
};

TEST_F(TextScreenTest, StartsBlankLightGreyWithCursorHome) {
    for (int row = 1; row <= ScreenRows; ++row)
        for (int column = 1; column <= ScreenColumns; ++column) {
            // ASSERT rather than EXPECT, so that a broken reset stops at the first bad cell
            // instead of reporting up to 2000 of them.
            ASSERT_EQ(CellChar(column, row), ' ');
            ASSERT_EQ(CellAttribute(column, row), 0x07);
        }
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
    EXPECT_FALSE(console.screenMode);
}

TEST_F(TextScreenTest, CellsUseThePcLayout) {
    console.attribute = 0x1E;
    GotoXY(3, 2);
    ScreenPutChar('A');
    // Rows and columns count from 1 and each cell takes two bytes, the character and then its
    // attribute: column 3 of row 2 is cell 82, so 'A' is at byte 164 and 0x1E at 165.
    const int at = ((2 - 1) * 80 + (3 - 1)) * 2;
    EXPECT_EQ(console.memory[at], 'A');
    EXPECT_EQ(console.memory[at + 1], 0x1E);
    EXPECT_EQ(WhereX(), 4);
}

struct ControlCase {
    // Also becomes the suffix of the test's name, so it must be unique and hold only letters,
    // digits or underscores.
    const char* name;
    uint8_t ch;
    int startColumn, startRow;
    int endColumn, endRow;
    uint32_t bells;
};

class ControlCharacterTest : public TextScreenTest,
                             public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlCharacterTest, MovesTheCursorAndStoresNothing) {
    const ControlCase& c = GetParam();
    GotoXY(c.startColumn, c.startRow);
    ScreenPutChar('x');
    // Writing the x moved the cursor on, so it is put back for the control to act on the start
    // cell.
    GotoXY(c.startColumn, c.startRow);
    ScreenPutChar(c.ch);
    EXPECT_EQ(WhereX(), c.endColumn);
    EXPECT_EQ(WhereY(), c.endRow);
    EXPECT_EQ(console.bellCount, c.bells);
    // The control erased nothing: the x written before is still there.
    EXPECT_EQ(CellChar(c.startColumn, c.startRow), 'x');
}

INSTANTIATE_TEST_SUITE_P(
    Controls, ControlCharacterTest,
    ::testing::Values(ControlCase{"CarriageReturn", '\r', 40, 5, 1, 5, 0},
                      ControlCase{"LineFeedKeepsColumn", '\n', 40, 5, 40, 6, 0},
                      ControlCase{"BackspaceStepsLeft", '\b', 40, 5, 39, 5, 0},
                      ControlCase{"BackspaceStopsAtColumnOne", '\b', 1, 5, 1, 5, 0},
                      ControlCase{"BellMovesNothing", 7, 40, 5, 40, 5, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the four control characters act; a tab is not expanded and an escape starts no sequence.
// Five bytes fill five cells, which leaves the cursor in column 6.
TEST_F(TextScreenTest, OtherControlBytesAreGlyphs) {
    GotoXY(1, 1);
    for (uint8_t ch : {uint8_t(0), uint8_t(1), uint8_t(9), uint8_t(27), uint8_t(0x7F)})
        ScreenPutChar(ch);
    EXPECT_EQ(CellChar(1, 1), 0);
    EXPECT_EQ(CellChar(2, 1), 1);
    EXPECT_EQ(CellChar(3, 1), 9);
    EXPECT_EQ(CellChar(4, 1), 27);
    EXPECT_EQ(CellChar(5, 1), 0x7F);
    EXPECT_EQ(WhereX(), 6);
}

TEST_F(TextScreenTest, WrapsAfterColumnEighty) {
    GotoXY(79, 3);
    ScreenWrite("abc");
    EXPECT_EQ(CellChar(79, 3), 'a');
    EXPECT_EQ(CellChar(80, 3), 'b');
    EXPECT_EQ(CellChar(1, 4), 'c');
    EXPECT_EQ(WhereX(), 2);
    EXPECT_EQ(WhereY(), 4);
}

// Filling column 80 of row 25 moves the cursor on at once, and the scroll comes with that step,
// not with the next character. The new row takes the attribute current at the time, here 0x4E.
TEST_F(TextScreenTest, WritingTheLastCellScrollsWithTheNewRowInTheCurrentAttribute) {
    GotoXY(1, 1);
    ScreenWrite("top");
    GotoXY(1, 2);
    ScreenWrite("second");
    console.attribute = 0x4E;
    GotoXY(80, 25);
    ScreenPutChar('z');
    // Row 2 moved up to row 1, the z to row 24, and row 25 is new.
    EXPECT_EQ(CellChar(1, 1), 's');
    EXPECT_EQ(CellChar(80, 24), 'z');
    EXPECT_EQ(CellAttribute(80, 24), 0x4E);
    for (int column = 1; column <= ScreenColumns; ++column) {
        ASSERT_EQ(CellChar(column, 25), ' ');
        ASSERT_EQ(CellAttribute(column, 25), 0x4E);
    }
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 25);
}

TEST_F(TextScreenTest, LineFeedOnTheBottomRowScrolls) {
    GotoXY(10, 25);
    ScreenWrite("bottom");
    console.attribute = 0x20;
    ScreenPutChar('\n');
    EXPECT_EQ(CellChar(10, 24), 'b');
    EXPECT_EQ(CellAttribute(1, 25), 0x20);
    // The six letters from column 10 end with the cursor in column 16, and the line feed keeps
    // that column while the text moves up under it.
    EXPECT_EQ(WhereX(), 16);
    EXPECT_EQ(WhereY(), 25);
}

TEST_F(TextScreenTest, ClearScreenUsesTheCurrentAttributeAndHomesTheCursor) {
    ScreenWrite("junk");
    console.attribute = 0x17;
    GotoXY(30, 12);
    ClearScreen();
    for (int row = 1; row <= ScreenRows; ++row)
        for (int column = 1; column <= ScreenColumns; ++column) {
            ASSERT_EQ(CellChar(column, row), ' ');
            ASSERT_EQ(CellAttribute(column, row), 0x17);
        }
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
    // A reset leaves screenMode false; clearing the screen is one of the steps that turn it on.
    EXPECT_TRUE(console.screenMode);
}

TEST_F(TextScreenTest, ClearToEndOfLineStopsAtColumnEightyAndKeepsTheCursor) {
    GotoXY(1, 7);
    // The eightieth '#' wraps the cursor to row 8, far enough from the bottom that nothing
    // scrolls. The '#' then put in row 8 would show a clear that runs one cell too far.
    for (int i = 0; i < 80; ++i)
        ScreenPutChar('#');
    GotoXY(1, 8);
    ScreenPutChar('#');
    console.attribute = 0x30;
    GotoXY(75, 7);
    ClearToEndOfLine();
    EXPECT_EQ(CellChar(74, 7), '#');
    for (int column = 75; column <= 80; ++column) {
        EXPECT_EQ(CellChar(column, 7), ' ');
        EXPECT_EQ(CellAttribute(column, 7), 0x30);
    }
    EXPECT_EQ(CellChar(1, 8), '#');
    EXPECT_EQ(WhereX(), 75);
    EXPECT_EQ(WhereY(), 7);
}

TEST_F(TextScreenTest, PlacingOutsideTheScreenLeavesTheCursor) {
    GotoXY(12, 4);
    // Values just past each edge, then far outside: a bad position is ignored, not clamped to the
    // nearest cell.
    const int outside[][2] = {{0, 4}, {81, 4}, {12, 0}, {12, 26}, {-1, -1}, {300, 300}};
    for (const auto& position : outside) {
        GotoXY(position[0], position[1]);
        EXPECT_EQ(WhereX(), 12) << position[0] << "," << position[1];
        EXPECT_EQ(WhereY(), 4) << position[0] << "," << position[1];
    }
}

TEST_F(TextScreenTest, LineModeHandsEveryByteToTheTerminalUntilScreenModeBegins) {
    // Static because the lambda captures nothing and can still reach it; cleared because it keeps
    // its content if the test is run again in the same process.
    static std::string seen;
    seen.clear();
    console.lineOutput = [](uint8_t ch, uint8_t) { seen.push_back(char(ch)); };
    ScreenWrite("ab\r\n");
    // This placement ends line mode, so "cd" goes to the cells and no longer to lineOutput.
    GotoXY(5, 5);
    ScreenWrite("cd");
    EXPECT_EQ(seen, "ab\r\n");
    EXPECT_EQ(CellChar(5, 5), 'c');
}

// A screen the caller owns takes the same steps as the console (reset from
// whatever it held, clear, wrap, scroll, controls, a place off the screen
// ignored), and the console neither changes nor hears of it.
TEST_F(TextScreenTest, AScreenOfItsOwnActsAsTheConsoleAndLeavesItAlone) {
    static std::string seen;
    seen.clear();
    console.attribute = 0x1E;
    ScreenWrite("console");
    // Set only after "console" is written, so anything in seen must have come from the calls on
    // the other screen.
    console.lineOutput = [](uint8_t ch, uint8_t) { seen.push_back(char(ch)); };
    const TextScreen before = console;

    TextScreen own;
    // A non-zero fill shows that the reset sets the fields itself and does not count on zeroed
    // memory. The filled lineOutput would be no valid function, so it is cleared first.
    std::memset(&own, 0x5A, sizeof own);
    own.lineOutput = nullptr;
    ResetTextScreen(own);
    EXPECT_EQ(own.column, 1);
    EXPECT_EQ(own.row, 1);
    EXPECT_EQ(own.attribute, NormalAttribute);
    EXPECT_FALSE(own.screenMode);
    own.attribute = 0x2C;
    ClearScreen(own);
    GotoXY(own, 78, 24);
    // "abc" fills columns 78 to 80 of row 24, d lands in column 1 of row 25, the backspace returns
    // there and X replaces it; the bell only counts.
    ScreenWrite(own, "abcd\bX\a");
    GotoXY(own, 81, 1);
    // The place at column 81 was ignored, so the line feed comes on row 25 and scrolls. "last" and
    // Z then fill columns 1 to 5, leaving the cursor in column 6.
    ScreenWrite(own, "\r\nlast");
    ScreenPutChar(own, 'Z');
    EXPECT_EQ(WhereX(own), 6);
    EXPECT_EQ(own.row, 25);
    EXPECT_EQ(own.bellCount, 1u);

    EXPECT_EQ(std::memcmp(console.memory, before.memory, ScreenBytes), 0);
    EXPECT_EQ(console.attribute, before.attribute);
    EXPECT_EQ(console.column, before.column);
    EXPECT_EQ(console.row, before.row);
    EXPECT_EQ(console.screenMode, before.screenMode);
    EXPECT_EQ(console.bellCount, 0u);
    EXPECT_EQ(seen, "");

    // The same steps on the console leave the same cells and cursor.
    ResetTextScreen();
    console.attribute = 0x2C;
    ClearScreen();
    GotoXY(78, 24);
    ScreenWrite("abcd\bX\a");
    GotoXY(81, 1);
    ScreenWrite("\r\nlast");
    ScreenPutChar('Z');
    EXPECT_EQ(std::memcmp(console.memory, own.memory, ScreenBytes), 0);
    EXPECT_EQ(WhereX(), WhereX(own));
    EXPECT_EQ(WhereY(), own.row);
    EXPECT_EQ(console.attribute, own.attribute);
    EXPECT_TRUE(own.screenMode);
}

TEST_F(TextScreenTest, CursorShapeIsRecorded) {
    // Both shapes are set in turn, so a call that changed nothing would fail one of the checks
    // whatever the shape was before.
    SetCursorShape(CursorShape::Hidden);
    EXPECT_EQ(console.cursorShape, CursorShape::Hidden);
    SetCursorShape(CursorShape::Underline);
    EXPECT_EQ(console.cursorShape, CursorShape::Underline);
}

} // namespace
