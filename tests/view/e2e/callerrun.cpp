// The shared pieces of the node monitor's and caller log's end-to-end tests:
// boards with nodes and calls, and keys sent only while the viewer waits.
#include "callerrun.h"

int32_t TodayStart() {
    return fixtures::DayStart(TodayYear, TodayMonth, TodayDay);
}

fixtures::HistoryDay Today(uint16_t calls) {
    fixtures::HistoryDay day;
    day.date = fixtures::DateText(TodayYear, TodayMonth, TodayDay);
    day.calls = calls;
    day.minutesActive = 95;
    return day;
}

std::string SeparatorLine(int count) {
    std::string line;
    for (int i = 0; i < count; ++i)
        line += "\u2500";
    return line;
}

std::string Row8(std::string_view line) {
    return SeparatorLine(4) + std::string(line) + SeparatorLine(76 - int(line.size()));
}

std::string ColourDigits(std::string_view text, char digit) {
    std::string digits;
    for (unsigned char ch : text) {
        if ((ch & 0xC0) == 0x80) continue; // a continuation byte of the same character
        digits += ch == ' ' ? ' ' : digit;
    }
    return digits;
}

void ViewerBoardTest::SetUp() {
    board = MakeViewerBoard("Sunrise BBS", {Today(0)});
    config = fixtures::ReadFile(board.Path("vantoriq.cfg"));
}

void ViewerBoardTest::TearDown() {
    StopSession(session);
    fixtures::RemoveBoard(board);
}

void ViewerBoardTest::SetConfigByte(std::size_t offset, char value) {
    config[offset] = value;
    fixtures::WriteFile(board.Path("vantoriq.cfg"), config);
}

bool ViewerBoardTest::Start(const std::vector<std::string>& arguments, bool fakeClock) {
    ViewerStart start;
    start.arguments = arguments;
    start.fakeClock = fakeClock;
    onFakeClock = fakeClock;
    if (!StartViewer(session, board, start)) {
        ADD_FAILURE() << session.failure;
        return false;
    }
    return WaitForDrawing(session);
}

bool ViewerBoardTest::WaitForRow(int row, std::string_view text) {
    return WaitUntil(session, [&](Session& s) { return RowText(s, row) == text; });
}

void ViewerBoardTest::Press(std::string_view keys) {
    if (!onFakeClock) {
        SendBytes(session, keys);
        return;
    }
    // Only while the viewer sits in a pause do the keys wait for its end:
    // sent while it still works on earlier ones, they could be taken
    // before any pause, and an ending key would leave none to end.
    EXPECT_TRUE(WaitForPause(session)) << Shown(session);
    SendBytes(session, keys);
    EXPECT_TRUE(StepClock(session)) << Shown(session);
}

bool ViewerBoardTest::RefreshUntil(int row, std::string_view text) {
    Press("U");
    return WaitForRow(row, text);
}

ExitStatus ViewerBoardTest::Quit() {
    Press("x");
    return WaitForExit(session);
}
