// The node monitor on the text screen model: the line for every node state
// cell by cell, the steps with their wrap and re-read, what a step leaves on
// row 8, and the exits of a NODES.DAT that cannot be opened or read whole.
#include "hostfiles.h"
#include "scriptedconsole.h"
#include "view.h"

#include "recordfile.h"
#include "textscreen.h"

#include "viewermodel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint8_t Separator = 196;
// Default colours: separator 09, node monitor 02 and 10, all on black.
constexpr uint8_t SeparatorAttr = 0x09, Colour1 = 0x02, Colour2 = 0x0A;

using fixtures::ConnectedNode;
using fixtures::NodeInState;

// The characters of row from column on, as many as asked.
std::string RowChars(int row, int column, int count) {
    std::string text;
    for (int c = column; c < column + count; ++c)
        text += char(CellChar(c, row));
    return text;
}

class NodeMonitorTest : public ViewerModelTest {
  protected:
    void SetUp() override {
        EnterBoard("Node Test BBS", true, true);
        viewer.currentNode = 1;
    }
    // Row 8 as a refresh leaves it: the separator, then the node line.
    void DrawRow8() {
        ClearScreen();
        GotoXY(1, 8);
        DrawSeparator();
        DrawNodeLine();
    }
    // Checks that row 8 holds separator characters in the separator colour
    // from column `from` to 80.
    void ExpectSeparatorFrom(int from) {
        for (int c = from; c <= 80; ++c) {
            ASSERT_EQ(CellChar(c, 8), Separator) << "column " << c;
            ASSERT_EQ(CellAttribute(c, 8), SeparatorAttr) << "column " << c;
        }
    }
};

// The line from column 5 for each state: the blank in the separator colour,
// the lead-in in colour 1, the state in colour 2; a known state ends the
// line, an unknown one leaves the cursor right behind " now: ".
TEST_F(NodeMonitorTest, LineForEveryState) {
    struct Piece {
        std::string text;
        uint8_t attribute;
    };
    const std::vector<Piece> leadIn = {{" ", SeparatorAttr}, {"On node 1 now: ", Colour1}};
    const struct {
        fixtures::Node node;
        std::vector<Piece> state;
        bool endsLine;
    } cases[] = {
        {NodeInState(0), {{"Waiting for caller ", Colour2}}, true},
        {NodeInState(1), {{"Node is offline ", Colour2}}, true},
        {NodeInState(2), {{"System event ", Colour2}}, true},
        {ConnectedNode("abc", 37),
         {{"abc ", Colour2}, {"(", Colour1}, {"37", Colour2}, {") ", Colour1}},
         true},
        {NodeInState(4), {{"Node needs reset ", Colour2}}, true},
        {NodeInState(7), {}, false},
        {NodeInState(255), {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.node.status));
        fixtures::WriteNodes(board, {c.node});
        CountNodes();
        ReadCurrentNode();
        DrawRow8();
        int column = 5;
        std::vector<Piece> pieces = leadIn;
        pieces.insert(pieces.end(), c.state.begin(), c.state.end());
        for (const Piece& p : pieces) {
            EXPECT_EQ(RowChars(8, column, int(p.text.size())), p.text);
            for (std::size_t i = 0; i < p.text.size(); ++i)
                EXPECT_EQ(CellAttribute(column + int(i), 8), p.attribute)
                    << "column " << column + int(i);
            column += int(p.text.size());
        }
        ExpectSeparatorFrom(column);
        for (int c1 = 1; c1 <= 4; ++c1)
            EXPECT_EQ(CellChar(c1, 8), Separator);
        if (c.endsLine) {
            EXPECT_EQ(WhereX(), 1);
            EXPECT_EQ(WhereY(), 9);
        } else {
            EXPECT_EQ(WhereX(), column);
            EXPECT_EQ(WhereY(), 8);
        }
    }
}

// "+" and "-" over four nodes: wrap at both ends, the step re-reads the
// record from disk, and the new node's line stands alone on row 8.
TEST_F(NodeMonitorTest, StepsWrapAndReread) {
    fixtures::WriteNodes(board, {NodeInState(0), NodeInState(1), NodeInState(2), NodeInState(4)});
    CountNodes();
    ASSERT_EQ(viewer.nodeCount, 4);
    const struct {
        int32_t from;
        StepDirection direction;
        int32_t to;
    } cases[] = {
        {4, StepDirection::Forward, 1}, {1, StepDirection::Backward, 4},
        {2, StepDirection::Forward, 3}, {3, StepDirection::Backward, 2},
        {1, StepDirection::Forward, 2}, {4, StepDirection::Backward, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        viewer.currentNode = c.from;
        ReadCurrentNode();
        DrawRow8();
        // The node stepped to is read now, not when it was counted.
        fixtures::Node changed = ConnectedNode("Fresh " + std::to_string(c.to), 2400 * c.to);
        std::vector<fixtures::Node> nodes = {NodeInState(0), NodeInState(1), NodeInState(2),
                                             NodeInState(4)};
        nodes[std::size_t(c.to - 1)] = changed;
        fixtures::WriteNodes(board, nodes);
        StepNode(c.direction);
        EXPECT_EQ(viewer.currentNode, c.to);
        const std::string line = " On node " + std::to_string(c.to) + " now: Fresh " +
                                 std::to_string(c.to) + " (" + std::to_string(2400 * c.to) + ") ";
        EXPECT_EQ(RowChars(8, 5, int(line.size())), line);
        ExpectSeparatorFrom(5 + int(line.size()));
        EXPECT_EQ(RowChars(8, 1, 4), std::string(4, char(Separator)));
    }
}

// One node: a step either way stays on it but reads it again and redraws,
// and a shorter text leaves no remains of the longer one.
TEST_F(NodeMonitorTest, StepToItselfRereadsAndWipes) {
    fixtures::WriteNodes(board, {NodeInState(0)});
    CountNodes();
    ReadCurrentNode();
    DrawRow8();
    EXPECT_EQ(RowChars(8, 5, 35), " On node 1 now: Waiting for caller ");
    fixtures::WriteNodes(board, {NodeInState(2)});
    StepNode(StepDirection::Forward);
    EXPECT_EQ(viewer.currentNode, 1);
    EXPECT_EQ(RowChars(8, 5, 29), " On node 1 now: System event ");
    ExpectSeparatorFrom(5 + 29);
    fixtures::WriteNodes(board, {NodeInState(4)});
    StepNode(StepDirection::Backward);
    EXPECT_EQ(viewer.currentNode, 1);
    EXPECT_EQ(RowChars(8, 5, 33), " On node 1 now: Node needs reset ");
    ExpectSeparatorFrom(5 + 33);
}

// A length byte past the field shows the 71 characters the field holds; the
// line runs on at column 1 of row 9.
TEST_F(NodeMonitorTest, HostileLengthByteShowsTheWholeField) {
    std::string record = fixtures::NodeRecord(ConnectedNode("", 9600));
    record[153] = char(200);
    for (std::size_t i = 0; i < 71; ++i)
        record[154 + i] = char('A' + i % 26);
    fixtures::WriteFile(board.Data("NODES.DAT"), record);
    CountNodes();
    ReadCurrentNode();
    DrawRow8();
    std::string expected;
    for (std::size_t i = 0; i < 71; ++i)
        expected += char('A' + i % 26);
    // " On node 1 now: " takes columns 5-20; the text 21-80 and 1-11 of row 9.
    EXPECT_EQ(RowChars(8, 21, 60) + RowChars(9, 1, 11), expected);
    EXPECT_EQ(RowChars(9, 12, 8), " (9600) ");
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 10);
}

// Control bytes in the text act as the console's controls, every other
// byte is stored as it is, and a colour code is taken as one.
TEST_F(NodeMonitorTest, ControlBytesAndColourCodesInTheText) {
    fixtures::WriteNodes(board, {ConnectedNode("ab\bX\x07|14e\x1b[2J\r", 1)});
    CountNodes();
    ReadCurrentNode();
    DrawRow8();
    // "ab", BS, "X" leaves aX at 21-22; the code makes "e" and what follows
    // yellow; ESC is stored like any byte; CR sends the rest of the line,
    // " (1) ", to column 1, over the separator.
    EXPECT_EQ(RowChars(8, 1, 27), " (1) On node 1 now: aXe\x1b[2J");
    EXPECT_EQ(CellAttribute(1, 8), 0x0E);
    EXPECT_EQ(CellAttribute(2, 8), Colour1);
    EXPECT_EQ(CellAttribute(3, 8), Colour2);
    EXPECT_EQ(CellAttribute(23, 8), 0x0E);
    EXPECT_EQ(CellAttribute(24, 8), 0x0E);
    ExpectSeparatorFrom(28);
    EXPECT_EQ(console.bellCount, 1u);
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 9);
}

TEST_F(NodeMonitorTest, CountsWholeRecordsOnly) {
    fixtures::WriteNodes(board, {NodeInState(0), NodeInState(1), NodeInState(2)});
    CountNodes();
    EXPECT_EQ(viewer.nodeCount, 3);
    fixtures::AppendFile(board.Data("NODES.DAT"), std::string(100, '\0'));
    EXPECT_EXIT(CountNodes(), testing::ExitedWithCode(100), "Runtime error 100 at ");
}

TEST_F(NodeMonitorTest, FileThatCannotBeReadEndsTheViewer) {
    // Missing at start-up: the failure exit of NODES.DAT.
    EXPECT_EXIT(CountNodes(), testing::ExitedWithCode(7), "Error accessing NODES.DAT");
    // Fewer records than the current node: a record that cannot be read whole.
    fixtures::WriteNodes(board, {NodeInState(0), NodeInState(1)});
    CountNodes();
    viewer.currentNode = 2;
    fixtures::WriteNodes(board, {NodeInState(0)});
    EXPECT_EXIT(ReadCurrentNode(), testing::ExitedWithCode(100), "Runtime error 100 at ");
    // Removed between two reads.
    std::remove(board.Data("NODES.DAT").c_str());
    EXPECT_EXIT(StepNode(StepDirection::Forward), testing::ExitedWithCode(7),
                "Error accessing NODES.DAT");
}

// Monitoring off: a step touches nothing. Switched on later without the
// start-up count, the file was never named, so the next open fails.
TEST_F(NodeMonitorTest, MonitoringOffAndSwitchedOnLater) {
    viewer.config.performNodeMonitoring = 'N';
    ClearScreen();
    GotoXY(1, 8);
    DrawSeparator();
    GotoXY(30, 15);
    StepNode(StepDirection::Forward);
    StepNode(StepDirection::Backward);
    EXPECT_EQ(viewer.currentNode, 1);
    ExpectSeparatorFrom(1);
    EXPECT_EQ(WhereX(), 30);
    EXPECT_EQ(WhereY(), 15);

    fixtures::WriteNodes(board, {NodeInState(0), NodeInState(1)});
    viewer.config.performNodeMonitoring = 'Y';
    EXPECT_EXIT(StepNode(StepDirection::Forward), testing::ExitedWithCode(7),
                "Error accessing NODES.DAT");
    EXPECT_EXIT(ReadCurrentNode(), testing::ExitedWithCode(7), "Error accessing NODES.DAT");
}

} // namespace
