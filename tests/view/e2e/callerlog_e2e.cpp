// Today's caller log end to end: vqview in a pseudo-terminal on a board of
// 2026, LASTON.DAT and HISTORY.DAT rewritten between refreshes, rows 3 and
// 9 to 25 read back cell by cell. The cases by today's calls and the day
// window, the four columns, the entry texts, the total, the failed reads,
// hostile names, and a reload that moves the data folder.
#include "callerrun.h"

#include <cstdio>
#include <sys/stat.h>

namespace {

using fixtures::config::PerformNodeMonitoring;
using fixtures::config::SpaceBeforeNames;

std::string Trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string TotalShown(Session& s) {
    return Trimmed(Cells(s, 55, 3, 26));
}

std::string Padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

class CallerLogE2e : public ViewerBoardTest {
  protected:
    // Waits until the log shows exactly these rows from row 10 on (nothing
    // below them) and the total; then checks the header.
    bool ShowsLog(const std::vector<std::string>& rows, int32_t total) {
        const std::string totalText = "Total System Calls: " + std::to_string(total);
        const bool shown = WaitUntil(session, [&](Session& s) {
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (RowText(s, 10 + int(i)) != rows[i]) return false;
            return RowText(s, 10 + int(rows.size())).empty() && TotalShown(s) == totalText;
        });
        EXPECT_EQ(RowText(session, 9), "Log of callers for today:");
        EXPECT_EQ(Foregrounds(session, 1, 9, 25), ColourDigits("Log of callers for today:", '5'));
        return shown;
    }
    // Today's calls and LASTON.DAT anew, then "U".
    void Refresh(uint16_t calls, const std::vector<fixtures::Call>& records) {
        WriteHistory(board, {Today(calls)});
        WriteCalls(board, records);
        Press("U");
    }
};

// The three cases by today's calls, one refresh each, and the window's
// edges: dayStart - 1 is never listed, dayStart and dayStart + 86399 are,
// and everything behind the first one inside is listed untested.
TEST_F(CallerLogE2e, CasesByTodaysCallsAndTheDayWindow) {
    const int32_t day = TodayStart();
    ASSERT_TRUE(Start({"600"}, true));
    // No call and an empty file on the first refresh: the total is 0.
    ASSERT_TRUE(ShowsLog({"No calls today!"}, 0)) << Shown(session);
    EXPECT_EQ(Foregrounds(session, 1, 10, 15), ColourDigits("No calls today!", 'd'));

    Refresh(0, {fixtures::CallAt(5, "Old Olga", day - 40000),
                fixtures::CallAt(6, "Tom Today", day + 60)});
    ASSERT_TRUE(ShowsLog({"No calls today!"}, 6)) << Shown(session);

    // One call: the last record, whatever its day.
    Refresh(1, {fixtures::CallAt(6, "Tom Today", day + 60),
                fixtures::CallAt(7, "Late Larry", day - 90000)});
    ASSERT_TRUE(ShowsLog({" Late Larry"}, 7)) << Shown(session);
    EXPECT_EQ(Foregrounds(session, 1, 10, 11), ColourDigits(" Late Larry", 'd'));

    // One call and an empty file: the header alone, the total kept.
    Refresh(1, {});
    ASSERT_TRUE(ShowsLog({}, 7)) << Shown(session);

    Refresh(4, {fixtures::CallAt(11, "Before", day - 1), fixtures::CallAt(12, "At Start", day),
                fixtures::CallAt(13, "At End", day + 86399),
                fixtures::CallAt(14, "Tomorrow", day + 86400),
                fixtures::CallAt(15, "Old Olga", day - 40000)});
    ASSERT_TRUE(ShowsLog({" At Start", " At End", " Tomorrow", " Old Olga"}, 15)) << Shown(session);

    // More calls and nothing inside the window: the header alone, the last
    // record's number.
    Refresh(5, {fixtures::CallAt(21, "Before", day - 1),
                fixtures::CallAt(22, "Tomorrow", day + 86400)});
    ASSERT_TRUE(ShowsLog({}, 22)) << Shown(session);
    EXPECT_EQ(Quit().code, 0);
}

// Eighty of today's callers: sixty in four columns of fifteen, top to
// bottom; the rest not drawn, the screen not scrolled, and the total the
// last record's number.
TEST_F(CallerLogE2e, FourColumnsAndNothingPastTheSixtieth) {
    std::vector<fixtures::Call> calls;
    for (int i = 1; i <= 80; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Caller%02d", i);
        calls.push_back(fixtures::CallAt(4000 + i, name, TodayStart() + 3600 + i));
    }
    SetConfigByte(SpaceBeforeNames, 'N');
    WriteHistory(board, {Today(80)});
    WriteCalls(board, calls);
    ASSERT_TRUE(Start({"600"}, true));
    std::vector<std::string> rows;
    for (int row = 0; row < 15; ++row) {
        std::string text;
        for (int column = 0; column < 4; ++column) {
            char name[16];
            std::snprintf(name, sizeof name, "Caller%02d", 1 + row + 15 * column);
            text += Padded(name, 20);
        }
        rows.push_back(Trimmed(text));
    }
    ASSERT_TRUE(ShowsLog(rows, 4080)) << Shown(session);
    // The named places: entries 1, 15, 16, 30, 31, 46 and 60.
    const struct {
        int entry, column, row;
    } places[] = {{1, 1, 10},   {15, 1, 24},  {16, 21, 10}, {30, 21, 24},
                  {31, 41, 10}, {46, 61, 10}, {60, 61, 24}};
    for (const auto& p : places) {
        char name[16];
        std::snprintf(name, sizeof name, "Caller%02d", p.entry);
        EXPECT_EQ(Cells(session, p.column, p.row, 8), name);
        EXPECT_EQ(Foregrounds(session, p.column, p.row, 8), "dddddddd");
    }
    EXPECT_EQ(RowText(session, 25), "");
    EXPECT_EQ(RowText(session, 1).rfind("VANTORIQ v1.06 - 01/09/97", 0), 0u);
    EXPECT_EQ(RowText(session, 8), SeparatorLine(80));
    EXPECT_EQ(ScreenText(session).find("Caller61"), std::string::npos);
    EXPECT_EQ(Quit().code, 0);
}

// The entry by spaceBeforeNames, the name's length and the new-user flag,
// before and after a reload that turns the blank off; a colour code inside
// a name acts and is not shown.
TEST_F(CallerLogE2e, EntryTextsAndColours) {
    const std::string name20 = "Twenty Char Handle20";
    const std::string name25 = "Twenty-Five Char Handle25";
    const int32_t day = TodayStart();
    WriteHistory(board, {Today(5)});
    WriteCalls(board,
               {fixtures::CallAt(1, name25, day), fixtures::CallAt(2, name20, day),
                fixtures::CallAt(3, name20, day, true), fixtures::CallAt(4, name25, day, true),
                fixtures::CallAt(5, "Jo|14hn", day)});
    ASSERT_TRUE(Start({"600"}, true));
    const std::vector<std::string> spaced = {" " + name25.substr(0, 19), " " + name20.substr(0, 19),
                                             "*" + name20, "*" + name25.substr(0, 20), " John"};
    ASSERT_TRUE(ShowsLog(spaced, 5)) << Shown(session);
    EXPECT_EQ(Foregrounds(session, 1, 10, 21), ColourDigits(Padded(spaced[0], 21), 'd'));
    EXPECT_EQ(Foregrounds(session, 1, 12, 21), "c" + ColourDigits(name20, 'd'));
    EXPECT_EQ(Foregrounds(session, 1, 13, 21), "c" + ColourDigits(name25.substr(0, 20), 'd'));
    EXPECT_EQ(Foregrounds(session, 1, 14, 5), " ddee");

    SetConfigByte(SpaceBeforeNames, 'N');
    Press("C");
    Press("U");
    ASSERT_TRUE(ShowsLog(
        {name25.substr(0, 20), name20, "*" + name20, "*" + name25.substr(0, 20), "John"}, 5))
        << Shown(session);
    EXPECT_EQ(Foregrounds(session, 1, 10, 21), ColourDigits(Padded(name25.substr(0, 20), 21), 'd'));
    EXPECT_EQ(Foregrounds(session, 1, 14, 4), "ddee");
    EXPECT_EQ(Quit().code, 0);
}

// "Total System Calls: " from (55, 3) in the category colour and the number
// in the information colour, over a board name long enough to reach it; a
// seventh digit runs on to column 1 of row 4.
TEST_F(CallerLogE2e, TotalSystemCalls) {
    const std::string longName(60, 'N');
    fixtures::WriteFile(board.Path("CONFIG.TG"),
                        fixtures::TgConfigRecord(board.dataFolder + "/", longName));
    WriteCalls(board, {fixtures::CallAt(987654, "Anyone", TodayStart())});
    ASSERT_TRUE(Start({"600"}, true));
    ASSERT_TRUE(ShowsLog({"No calls today!"}, 987654)) << Shown(session);
    EXPECT_EQ(RowText(session, 3),
              "Stats For: " + longName.substr(0, 43) + "Total System Calls: 987654");
    EXPECT_EQ(Foregrounds(session, 55, 3, 26),
              ColourDigits("Total System Calls: ", '3') + "bbbbbb");
    EXPECT_EQ(RowText(session, 4), SeparatorLine(80));

    WriteCalls(board, {fixtures::CallAt(1234567, "Anyone", TodayStart())});
    Press("U");
    ASSERT_TRUE(WaitUntil(session, [](Session& s) { return Cells(s, 1, 4, 1) == "7"; }))
        << Shown(session);
    EXPECT_EQ(Cells(session, 55, 3, 26), "Total System Calls: 123456");
    EXPECT_EQ(Foregrounds(session, 75, 3, 6), "bbbbbb");
    EXPECT_EQ(Foregrounds(session, 1, 4, 1), "b");
    EXPECT_EQ(RowText(session, 4), "7" + SeparatorLine(79));
    EXPECT_EQ(Quit().code, 0);
}

// A missing LASTON.DAT is its own failure exit; a file ending in part of a
// record is the run-time error stop, with the file and its size behind it.
TEST_F(CallerLogE2e, FilesThatCannotBeRead) {
    const struct {
        bool missing;
        int code;
        std::string error;
    } cases[] = {
        {true, 6,
         "VANTORIQ v1.06 - Error\nError accessing LASTON.DAT\n{D}/laston.dat (looked for as "
         "{D}/laston.dat): No such file or directory\n"},
        {false, 100,
         "Runtime error 100 at DrawCallerLog.\n{D}/laston.dat (looked for as "
         "{D}/LASTON.DAT): 245 bytes, not a whole number of 145-byte records\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        WriteHistory(board, {Today(3)});
        WriteCalls(board, {fixtures::CallAt(1, "Whole", TodayStart())});
        if (c.missing)
            std::remove(board.Data("LASTON.DAT").c_str());
        else
            fixtures::AppendFile(board.Data("LASTON.DAT"), std::string(100, 'x'));
        ViewerStart start;
        start.arguments = {"600"};
        ASSERT_TRUE(StartViewer(session, board, start)) << session.failure;
        const ExitStatus e = WaitForExit(session);
        EXPECT_TRUE(e.ended && !e.signalled);
        EXPECT_EQ(e.code, c.code);
        std::string error = c.error;
        for (std::size_t at; (at = error.find("{D}")) != std::string::npos;)
            error.replace(at, 3, board.dataFolder);
        EXPECT_EQ(session.errorText, error);
        EXPECT_FALSE(AltScreenActive(session));
        StopSession(session);
        session = Session{};
    }
}

// Names with a length byte past the field and control bytes: 20 characters
// of the field show; CR, LF, BS and BEL act as the console's controls; every
// other byte is a glyph and none reaches the terminal raw, so an embedded
// clear-screen sequence clears nothing.
TEST_F(CallerLogE2e, HostileNames) {
    SetConfigByte(SpaceBeforeNames, 'N');
    WriteHistory(board, {Today(2)});
    std::string first = fixtures::LastOnRecord(fixtures::CallAt(31, "", TodayStart()));
    const std::string field = std::string("ab\bX\x1b[2J\x0e\x01\x7f\x07") + "12345678" + "TAIL";
    first[41] = char(250);
    first.replace(42, field.size(), field);
    std::string second = fixtures::LastOnRecord(fixtures::CallAt(32, "Line\r\nNext", TodayStart()));
    fixtures::WriteFile(board.Data("LASTON.DAT"), first + second);
    ASSERT_TRUE(Start());
    // Entry 2 writes "Line" on row 11 and, after CR LF, "Next" on row 12.
    ASSERT_TRUE(ShowsLog({"aX\u2190[2J\u266b\u263a\u2302"
                          "12345678",
                          "Line", "Next"},
                         32))
        << Shown(session);
    EXPECT_EQ(RowText(session, 1).rfind("VANTORIQ v1.06 - 01/09/97", 0), 0u);
    EXPECT_EQ(RowText(session, 4), SeparatorLine(80));
    EXPECT_EQ(RowText(session, 8), SeparatorLine(80));
    EXPECT_GE(session.bells, 1);
    for (char raw : {'\x0e', '\x01', '\x7f'})
        EXPECT_EQ(session.output.find(raw), std::string::npos) << int(raw);
    EXPECT_EQ(Quit().code, 0);
}

// A reload after CONFIG.TG moved the data folder: LASTON.DAT comes from the
// new folder from the next refresh on, HISTORY.DAT and NODES.DAT still from
// the old one, which each refresh reads again.
TEST_F(CallerLogE2e, ReloadMovesOnlyTheCallerLog) {
    const int32_t day = TodayStart();
    const std::string other = board.root + "/OTHER";
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    SetConfigByte(PerformNodeMonitoring, 'Y');
    WriteNodes(board, {NodeInState(0)});
    WriteHistory(board, {Today(1)});
    WriteCalls(board, {fixtures::CallAt(1, "Old Folder", day)});
    ASSERT_TRUE(Start({"600"}, true));
    ASSERT_TRUE(ShowsLog({" Old Folder"}, 1)) << Shown(session);
    EXPECT_NE(ScreenText(session).find("Mins Active: 95 "), std::string::npos);

    fixtures::HistoryDay otherDay = Today(1);
    otherDay.minutesActive = 300;
    fixtures::WriteFile(other + "/HISTORY.DAT", fixtures::HistoryRecord(otherDay));
    fixtures::WriteFile(other + "/NODES.DAT", fixtures::NodeRecord(NodeInState(4)));
    fixtures::WriteFile(other + "/LASTON.DAT",
                        fixtures::LastOnRecord(fixtures::CallAt(2, "New Folder", day)));
    fixtures::WriteFile(board.Path("CONFIG.TG"),
                        fixtures::TgConfigRecord(other + "/", "Sunrise BBS"));
    // The old folder changes too: its files are read again, not kept.
    fixtures::HistoryDay oldDay = Today(1);
    oldDay.minutesActive = 96;
    WriteHistory(board, {oldDay});
    WriteNodes(board, {NodeInState(2)});

    Press("C");
    EXPECT_EQ(RowText(session, 10), " Old Folder"); // nothing redrawn by the reload
    Press("U");
    ASSERT_TRUE(ShowsLog({" New Folder"}, 2)) << Shown(session);
    EXPECT_NE(ScreenText(session).find("Mins Active: 96 "), std::string::npos) << Shown(session);
    EXPECT_EQ(RowText(session, 8), Row8(" On node 1 now: System event "));
    EXPECT_EQ(Quit().code, 0);
}

} // namespace
