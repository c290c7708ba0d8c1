// The node monitor end to end: vqview in a pseudo-terminal on a board with
// NODES.DAT, row 8 read back cell by cell after every step and refresh. The
// states and their colours, the steps and their wrap, the node kept through
// refreshes and reloads, monitoring off, the failed opens, hostile records.
#include "callerrun.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using fixtures::config::NodeMonitorColor2;
using fixtures::config::PerformNodeMonitoring;

using fixtures::ConnectedNode;

// A piece of the node line and the colour digit it shows in.
struct Piece {
    std::string text;
    char colour;
};

// The foregrounds of row 8: separators in 9, the blank after them, the
// lead-in in nodeMonitorColor1 (2), the pieces, separators again.
std::string Row8Colours(int node, const std::vector<Piece>& pieces) {
    const std::string leadIn = "On node " + std::to_string(node) + " now: ";
    std::string digits = ColourDigits(SeparatorLine(4), '9') + " " + ColourDigits(leadIn, '2');
    int used = 1 + int(leadIn.size());
    for (const Piece& p : pieces) {
        digits += ColourDigits(p.text, p.colour);
        used += int(p.text.size());
    }
    return digits + ColourDigits(SeparatorLine(76 - used), '9');
}

std::string LineText(int node, const std::vector<Piece>& pieces) {
    std::string line = " On node " + std::to_string(node) + " now: ";
    for (const Piece& p : pieces)
        line += p.text;
    return line;
}

class NodeMonitorE2e : public ViewerBoardTest {
  protected:
    void SetUp() override {
        ViewerBoardTest::SetUp();
        SetConfigByte(PerformNodeMonitoring, 'Y');
    }
    // Waits until row 8 shows the node's line in its colours, on black.
    void ExpectNodeLine(int node, const std::vector<Piece>& pieces) {
        const std::string text = Row8(LineText(node, pieces));
        const std::string colours = Row8Colours(node, pieces);
        WaitUntil(session, [&](Session& s) {
            return RowText(s, 8) == text && Foregrounds(s, 1, 8, 80) == colours;
        });
        EXPECT_EQ(RowText(session, 8), text) << Shown(session);
        EXPECT_EQ(Foregrounds(session, 1, 8, 80), colours);
        EXPECT_EQ(Backgrounds(session, 1, 8, 80), std::string(80, '0'));
    }
};

// Every state, stepped through with "+": the text from column 5, piece by
// piece in its colour, and separators in front and behind after each step,
// from the longest text to shorter ones. An unknown state ends no line, so
// at the next refresh the caller-log header follows it on row 8.
TEST_F(NodeMonitorE2e, EveryStateCellByCell) {
    WriteNodes(board, {NodeInState(0), NodeInState(1), ConnectedNode("Night Owl", 28800),
                       NodeInState(2), NodeInState(4), NodeInState(7)});
    ASSERT_TRUE(Start({"600"}, true));
    const std::vector<std::vector<Piece>> states = {
        {{"Waiting for caller ", 'a'}},
        {{"Node is offline ", 'a'}},
        {{"Night Owl ", 'a'}, {"(", '2'}, {"28800", 'a'}, {") ", '2'}},
        {{"System event ", 'a'}},
        {{"Node needs reset ", 'a'}},
        {},
    };
    for (std::size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "node " << i + 1);
        if (i > 0) Press("+");
        ExpectNodeLine(int(i) + 1, states[i]);
        // The rows around it are the refresh's: the panel above, the log below.
        EXPECT_EQ(RowText(session, 7).rfind("Uploads: ", 0), 0u) << Shown(session);
        EXPECT_EQ(RowText(session, 9), "Log of callers for today:");
    }
    ASSERT_TRUE(RefreshUntil(
        8, SeparatorLine(4) + " On node 6 now: Log of callers for today:" + SeparatorLine(35)))
        << Shown(session);
    EXPECT_EQ(Foregrounds(session, 21, 8, 25), ColourDigits("Log of callers for today:", '5'));
    EXPECT_EQ(RowText(session, 9), "No calls today!");
    Press("+");
    ExpectNodeLine(1, states[0]);
    EXPECT_EQ(Quit().code, 0);
}

// Four nodes: "-" on the first gives the last, "+" on the last the first.
// The node stays selected through refreshes and a reload, and each refresh
// reads its record again.
TEST_F(NodeMonitorE2e, WrapsAtBothEndsAndKeepsTheNode) {
    WriteNodes(board, {NodeInState(0), NodeInState(1), NodeInState(2), NodeInState(4)});
    ASSERT_TRUE(Start({"600"}, true));
    ExpectNodeLine(1, {{"Waiting for caller ", 'a'}});
    Press("-");
    ExpectNodeLine(4, {{"Node needs reset ", 'a'}});
    Press("+");
    ExpectNodeLine(1, {{"Waiting for caller ", 'a'}});
    Press("++");
    ExpectNodeLine(3, {{"System event ", 'a'}});

    WriteNodes(board, {NodeInState(0), NodeInState(1), ConnectedNode("Dawn Patrol", 14400),
                       NodeInState(4)});
    Press("U");
    ExpectNodeLine(3, {{"Dawn Patrol ", 'a'}, {"(", '2'}, {"14400", 'a'}, {") ", '2'}});

    // A reload with a new state colour, drawn at the next refresh: node 3 in yellow.
    config[NodeMonitorColor2 + 1] = '1';
    config[NodeMonitorColor2 + 2] = '4';
    SetConfigByte(NodeMonitorColor2, 2);
    Press("C");
    Press("U");
    ExpectNodeLine(3, {{"Dawn Patrol ", 'e'}, {"(", '2'}, {"14400", 'e'}, {") ", '2'}});
    EXPECT_EQ(Quit().code, 0);
}

// On the real clock: a step holds through the timed refreshes that follow.
TEST_F(NodeMonitorE2e, KeptAcrossTimedRefreshes) {
    WriteNodes(board, {NodeInState(0), NodeInState(1)});
    ASSERT_TRUE(Start({"2"}));
    SendBytes(session, "+");
    ExpectNodeLine(2, {{"Node is offline ", 'a'}});
    WriteNodes(board, {NodeInState(0), NodeInState(4)});
    ExpectNodeLine(2, {{"Node needs reset ", 'a'}});
    EXPECT_EQ(Quit().code, 0);
}

// One node: each step stays on it, reads its record again and redraws,
// leaving nothing of a longer text behind.
TEST_F(NodeMonitorE2e, OneNodeStepsToItselfAndRereads) {
    WriteNodes(board, {NodeInState(0)});
    ASSERT_TRUE(Start({"600"}, true));
    ExpectNodeLine(1, {{"Waiting for caller ", 'a'}});
    WriteNodes(board, {NodeInState(2)});
    Press("+");
    ExpectNodeLine(1, {{"System event ", 'a'}});
    WriteNodes(board, {ConnectedNode("Back Again", 2400)});
    Press("-");
    ExpectNodeLine(1, {{"Back Again ", 'a'}, {"(", '2'}, {"2400", 'a'}, {") ", '2'}});
    EXPECT_EQ(Quit().code, 0);
}

// Monitoring off from the start: NODES.DAT may be missing, row 8 is the
// whole separator, and "+" and "-" neither step nor end the wait.
TEST_F(NodeMonitorE2e, MonitoringOffFromStartUp) {
    SetConfigByte(PerformNodeMonitoring, 'N');
    ASSERT_TRUE(Start({"600"}, true));
    EXPECT_EQ(RowText(session, 8), SeparatorLine(80));
    Press("+-+-");
    // Keys are taken in order: once the refresh after them shows the new
    // figure, the four were taken and dropped.
    fixtures::HistoryDay day = Today(0);
    day.minutesActive = 200;
    WriteHistory(board, {day});
    Press("U");
    ASSERT_TRUE(WaitForText(session, "Mins Active: 200")) << Shown(session);
    EXPECT_EQ(RowText(session, 8), SeparatorLine(80));
    EXPECT_EQ(Foregrounds(session, 1, 8, 80), std::string(80, '9'));
    EXPECT_EQ(RowText(session, 9), "Log of callers for today:");
    struct stat st {};
    EXPECT_NE(stat(board.Data("NODES.DAT").c_str(), &st), 0);
    EXPECT_EQ(Quit().code, 0);
}

// Switched on by a reload: NODES.DAT was never named at start-up, so its
// next open fails, at a step or at the next refresh, though the file exists.
TEST_F(NodeMonitorE2e, SwitchedOnByAReloadFailsAtTheNextOpen) {
    for (const char* key : {"+", "-", "U"}) {
        SCOPED_TRACE(key);
        SetConfigByte(PerformNodeMonitoring, 'N');
        WriteNodes(board, {NodeInState(0), NodeInState(1)});
        ASSERT_TRUE(Start({"600"}, true));
        SetConfigByte(PerformNodeMonitoring, 'Y');
        Press(std::string("C") + key);
        const ExitStatus e = WaitForExit(session);
        EXPECT_TRUE(e.ended && !e.signalled);
        EXPECT_EQ(e.code, 7);
        EXPECT_EQ(session.errorText, "VANTORIQ v1.06 - Error\nError accessing NODES.DAT\nNODES.DAT "
                                     "(not looked for at start-up): No such file or directory\n");
        EXPECT_FALSE(AltScreenActive(session));
        StopSession(session);
        session = Session{};
    }
}

TEST_F(NodeMonitorE2e, MissingWithMonitoringOn) {
    ViewerStart start;
    start.arguments = {"600"};
    ASSERT_TRUE(StartViewer(session, board, start)) << session.failure;
    const ExitStatus e = WaitForExit(session);
    EXPECT_EQ(e.code, 7);
    EXPECT_EQ(session.errorText, "VANTORIQ v1.06 - Error\nError accessing NODES.DAT\n" +
                                     board.dataFolder + "/nodes.dat (looked for as " +
                                     board.dataFolder + "/nodes.dat): No such file or directory\n");
}

// A length byte past the field and control bytes in the text: the 71
// characters of the field show; CR, LF, BS and BEL act as the console's
// controls; every other byte is a glyph and none reaches the terminal raw,
// so an embedded clear-screen sequence clears nothing.
TEST_F(NodeMonitorE2e, HostileRecord) {
    std::string text = "ab\bX\x07\x1b[2J\x0e\x01\x9b\x7f\r\nZ";
    text += std::string(71 - text.size() - 1, 'f') + "E";
    ASSERT_EQ(text.size(), 71u);
    std::string record = fixtures::NodeRecord(ConnectedNode("", 1200));
    record[153] = char(200);
    record.replace(154, 71, text);
    fixtures::WriteFile(board.Data("NODES.DAT"), record);
    ASSERT_TRUE(Start());
    // "ab", BS, "X" leaves aX at 21-22; ESC [2J SO SOH CSI DEL are glyphs;
    // CR LF take the rest to row 9, where " (1200) " follows the field's
    // last character: nothing past the field is read.
    const std::string glyphs = "aX\u2190[2J\u266b\u263a\u00a2\u2302";
    ASSERT_TRUE(WaitForRow(8, SeparatorLine(4) + " On node 1 now: " + glyphs + SeparatorLine(50)))
        << Shown(session);
    EXPECT_EQ(RowText(session, 9), "Z" + std::string(54, 'f') + "E (1200)");
    EXPECT_EQ(RowText(session, 10), "Log of callers for today:");
    EXPECT_EQ(RowText(session, 1).rfind("VANTORIQ v1.06 - 01/09/97", 0), 0u);
    EXPECT_EQ(RowText(session, 3).rfind("Stats For: Sunrise BBS", 0), 0u);
    EXPECT_EQ(RowText(session, 4), SeparatorLine(80));
    EXPECT_GE(session.bells, 1);
    for (char raw : {'\x0e', '\x01', '\x7f'})
        EXPECT_EQ(session.output.find(raw), std::string::npos) << int(raw);
    EXPECT_EQ(Quit().code, 0);
}

} // namespace
