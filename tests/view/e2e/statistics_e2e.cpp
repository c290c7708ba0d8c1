// Today's statistics end to end: rows 1 to 8 of the viewer's screen, cell by
// cell with their colours, for the figures of today's HISTORY.DAT record;
// the file's failures; and which record and file the viewer reads as the
// host goes on writing. Runs that follow the file from cycle to cycle use
// the fake clock, so each cycle starts when the test has written its files.
#include "viewerrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* ShellLine = "sysop@board:~$ vqview";
const std::string Rule = [] {
    std::string line;
    for (int i = 0; i < 80; ++i)
        line += "\u2500"; // code page 437's 196
    return line;
}();

// Default colours: program info 9, board name 15, separator 9, labels 3,
// figures 11.
constexpr char Info = '9', Name = 'f', Label = '3', Figure = 'b';

// A run of text in one colour; a row is a list of them from column 1.
struct Piece {
    std::string text;
    char colour;
};
using Pieces = std::vector<Piece>;

std::string TextOf(const Pieces& pieces) {
    std::string text;
    for (const Piece& p : pieces)
        text += p.text;
    return text;
}
// One digit a cell, a blank where the cell is blank (its colour unseen).
std::string ColoursOf(const Pieces& pieces) {
    std::string colours;
    for (const Piece& p : pieces)
        for (char ch : p.text)
            colours += ch == ' ' ? ' ' : p.colour;
    return colours;
}

fixtures::HistoryDay Example() {
    fixtures::HistoryDay day;
    day.date = "01/09/97";
    day.minutesActive = 120;
    day.calls = 14;
    day.newUsers = 2;
    day.errors = 0;
    day.publicPosts = 10;
    day.privatePosts = 3;
    day.netmailPosts = 1;
    day.uploads = 3;
    day.uploadKb = 1024;
    day.downloads = 10;
    day.downloadKb = 2048;
    return day;
}

fixtures::HistoryDay Earlier(const char* date, uint16_t calls) {
    fixtures::HistoryDay day;
    day.date = date;
    day.calls = calls;
    day.minutesActive = 999;
    return day;
}

// A LASTON.DAT of one old call: not today's, so no entry is listed, but its
// number shows as the total on row 3 — a mark that tells the test which
// cycle's drawing it sees.
void MarkCycle(const std::string& folder, int32_t totalCalls) {
    fixtures::Call call;
    call.number = totalCalls;
    call.handle = "Old Caller";
    call.logonTime = 0;
    fixtures::WriteFile(folder + "/LASTON.DAT", fixtures::LastOnRecord(call));
}

class Statistics : public ::testing::Test {
  protected:
    void SetUp() override {
        days = {Earlier("01/07/97", 30), Earlier("01/08/97", 31), Example()};
        board = MakeViewerBoard("My BBS", days);
    }
    void TearDown() override {
        StopSession(session);
        fixtures::RemoveBoard(board);
    }
    void Fresh(std::string_view bbsName, const std::vector<fixtures::HistoryDay>& history) {
        TearDown();
        session = Session{};
        days = history;
        board = MakeViewerBoard(bbsName, days);
    }

    bool Start(const ViewerStart& start) {
        const bool started = StartViewer(session, board, start);
        if (!started) ADD_FAILURE() << session.failure;
        return started;
    }
    bool StartDrawn(const ViewerStart& start = {}) {
        if (!Start(start)) return false;
        const bool drawn = WaitForDrawing(session);
        if (!drawn) ADD_FAILURE() << "no drawing; " << Shown(session);
        return drawn;
    }
    // Fake clock, interval 2: one pause a cycle; each StepClock starts the
    // next cycle, which reads the files as the test left them.
    bool StartStepped() {
        ViewerStart start;
        start.arguments = {"2"};
        start.fakeClock = true;
        return Start(start) && WaitForPause(session);
    }
    bool NextCycleShows(int32_t mark) {
        if (!StepClock(session) || !WaitForPause(session)) return false;
        const bool shown = WaitUntil(session, [&](Session& s) {
            return RowText(s, 3).find("Total System Calls: " + std::to_string(mark)) !=
                   std::string::npos;
        });
        // Rows below 3 may come in the frame's later pieces.
        Settle(session);
        return shown;
    }

    void ExpectRow(int row, const Pieces& pieces) {
        const std::string text = TextOf(pieces);
        const int columns = int(ColoursOf(pieces).size());
        EXPECT_EQ(Cells(session, 1, row, columns), text) << "row " << row << "\n" << Shown(session);
        EXPECT_EQ(Foregrounds(session, 1, row, columns), ColoursOf(pieces)) << "row " << row;
    }
    void ExpectSeparator(int row) {
        EXPECT_EQ(RowText(session, row), Rule) << "row " << row << "\n" << Shown(session);
        EXPECT_EQ(Foregrounds(session, 1, row, 80), std::string(80, Info)) << "row " << row;
    }

    std::vector<fixtures::HistoryDay> days;
    fixtures::Board board;
    Session session; // libvterm points into it: it stays in place
};

TEST_F(Statistics, RowsOneToEightOfTheExampleDayWithTheirColours) {
    ASSERT_TRUE(StartDrawn());
    ExpectRow(1, {{"VANTORIQ v1.06 - 01/09/97", Info}, {std::string(38, ' '), Info}});
    ExpectRow(2, {{"External Stats Viewer for Telegard 3.0x", Info}});
    EXPECT_EQ(RowText(session, 2), "External Stats Viewer for Telegard 3.0x");
    ExpectRow(3, {{"Stats For: ", Info}, {"My BBS", Name}, {std::string(37, ' '), Info}});
    ExpectSeparator(4);
    ExpectRow(5, {{"Date: ", Label},
                  {"01/09/97", Figure},
                  {"  Mins Active: ", Label},
                  {"120", Figure},
                  {"  Calls: ", Label},
                  {"14", Figure},
                  {"  New Users: ", Label},
                  {"2", Figure},
                  {"  Errors: ", Label},
                  {"0", Figure}});
    EXPECT_EQ(RowText(session, 5),
              "Date: 01/09/97  Mins Active: 120  Calls: 14  New Users: 2  Errors: 0");
    ExpectRow(6, {{"Public Posts: ", Label},
                  {"10", Figure},
                  {"  Private Posts: ", Label},
                  {"3", Figure},
                  {"  Netmail Posts: ", Label},
                  {"1", Figure}});
    EXPECT_EQ(RowText(session, 6), "Public Posts: 10  Private Posts: 3  Netmail Posts: 1");
    ExpectRow(7, {{"Uploads: ", Label},
                  {"3", Figure},
                  {"/", Label},
                  {"1024", Figure},
                  {"K  Downloads: ", Label},
                  {"10", Figure},
                  {"/", Label},
                  {"2048", Figure},
                  {"K  Usage Today: ", Label},
                  {"8.33", Figure},
                  {"%", Label}});
    EXPECT_EQ(RowText(session, 7), "Uploads: 3/1024K  Downloads: 10/2048K  Usage Today: 8.33%");
    ExpectSeparator(8);
    // Everything on black.
    for (int row = 1; row <= 8; ++row)
        EXPECT_EQ(Backgrounds(session, 1, row, 80), std::string(80, '0')) << "row " << row;
}

struct FieldCase {
    const char* name;
    std::string bbsName;
    fixtures::HistoryDay day;
    int row;
    Pieces shown; // from column 1
};

fixtures::HistoryDay With(void (*change)(fixtures::HistoryDay&)) {
    fixtures::HistoryDay day = Example();
    change(day);
    return day;
}

TEST_F(Statistics, FieldsAreShownAsTheyStand) {
    const FieldCase cases[] = {
        {"calls 65535 unsigned",
         "My BBS",
         With([](fixtures::HistoryDay& d) { d.calls = 65535; }),
         5,
         {{"Date: ", Label},
          {"01/09/97", Figure},
          {"  Mins Active: ", Label},
          {"120", Figure},
          {"  Calls: ", Label},
          {"65535", Figure},
          {"  New Users: ", Label}}},
        {"negative kilobytes with their sign",
         "My BBS",
         With([](fixtures::HistoryDay& d) {
             d.uploadKb = -1024;
             d.downloadKb = INT32_MIN;
         }),
         7,
         {{"Uploads: ", Label},
          {"3", Figure},
          {"/", Label},
          {"-1024", Figure},
          {"K  Downloads: ", Label},
          {"10", Figure},
          {"/", Label},
          {"-2147483648", Figure},
          {"K  Usage Today: ", Label},
          {"8.33", Figure},
          {"%", Label}}},
        {"empty board name",
         "",
         Example(),
         3,
         {{"Stats For: ", Info}, {std::string(43, ' '), Info}}},
        {"short date as stored",
         "My BBS",
         With([](fixtures::HistoryDay& d) { d.date = "1/9/97"; }),
         5,
         {{"Date: ", Label},
          {"1/9/97", Figure},
          {"  Mins Active: ", Label},
          {"120", Figure},
          {"  Calls: ", Label}}},
        {"usage above 100 per cent",
         "My BBS",
         With([](fixtures::HistoryDay& d) { d.minutesActive = 2000; }),
         7,
         {{"Uploads: ", Label},
          {"3", Figure},
          {"/", Label},
          {"1024", Figure},
          {"K  Downloads: ", Label},
          {"10", Figure},
          {"/", Label},
          {"2048", Figure},
          {"K  Usage Today: ", Label},
          {"138.89", Figure},
          {"%", Label}}},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh(c.bbsName, {Earlier("01/08/97", 31), c.day});
        ASSERT_TRUE(StartDrawn());
        ExpectRow(c.row, c.shown);
        ExpectSeparator(8);
    }
}

// A date whose length byte is above 8 shows as far as that byte says: on
// into the fields behind it, up to the record's end (102 characters behind
// the length byte) and no further.
TEST_F(Statistics, ADateLongerThanItsFieldRunsOnToTheRecordsEnd) {
    std::string tail; // bytes 9 to 102, the fields behind the date
    for (int i = 9; i < 103; ++i)
        tail += char('a' + i % 26);
    const struct {
        const char* name;
        uint8_t length;
        std::string shown;
    } cases[] = {
        {"twelve", 12, "01/09/97" + tail.substr(0, 4)},
        {"255, cut at the record's end", 255, "01/09/97" + tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh("My BBS", {Example()});
        std::string record = fixtures::HistoryRecord(Example());
        ASSERT_EQ(record.size(), 103u);
        record[0] = char(c.length);
        if (c.length == 12) {
            record.replace(9, 4, tail.substr(0, 4));
        } else {
            record.replace(9, tail.size(), tail);
        }
        fixtures::WriteFile(board.Data("HISTORY.DAT"), record);
        ASSERT_TRUE(StartDrawn());
        const std::string line = "Date: " + c.shown + "  Mins Active: ";
        EXPECT_EQ(RowText(session, 5).substr(0, std::min<std::size_t>(line.size(), 80)),
                  line.substr(0, 80))
            << Shown(session);
        EXPECT_EQ(Foregrounds(session, 7, 5, int(std::min<std::size_t>(c.shown.size(), 74))),
                  std::string(std::min<std::size_t>(c.shown.size(), 74), Figure));
        if (line.size() > 80) {
            EXPECT_EQ(RowText(session, 6).rfind(line.substr(80), 0), 0u) << Shown(session);
        }
    }
}

TEST_F(Statistics, RowsPastColumn80WrapWithNothingCut) {
    fixtures::HistoryDay day;
    day.date = "12/31/99";
    day.minutesActive = day.calls = day.newUsers = day.errors = 65535;
    day.publicPosts = day.privatePosts = day.netmailPosts = 65535;
    day.uploads = day.downloads = 65535;
    day.uploadKb = INT32_MAX;
    day.downloadKb = INT32_MIN;
    Fresh("My BBS", {day});
    ASSERT_TRUE(StartDrawn());
    // Row 5 is 81 characters: its last digit wraps to row 6, and the line
    // end that follows goes on from there.
    EXPECT_EQ(RowText(session, 5),
              "Date: 12/31/99  Mins Active: 65535  Calls: 65535  New Users: 65535  Errors: 6553");
    EXPECT_EQ(RowText(session, 6), "5");
    EXPECT_EQ(Foregrounds(session, 1, 6, 1), std::string(1, Figure));
    EXPECT_EQ(RowText(session, 7),
              "Public Posts: 65535  Private Posts: 65535  Netmail Posts: 65535");
    // Row 8 is exactly 80 characters: the cursor wraps, and the line end
    // then leaves row 9 empty.
    EXPECT_EQ(RowText(session, 8),
              "Uploads: 65535/2147483647K  Downloads: 65535/-2147483648K  Usage Today: 4551.04%");
    EXPECT_EQ(RowText(session, 9), "");
    ExpectSeparator(10);
    EXPECT_EQ(RowText(session, 11), "Log of callers for today:");
}

// --- HISTORY.DAT that cannot be used -------------------------------------------

TEST_F(Statistics, HistoryFileFailuresAtStartUpComeBeforeAnyDrawing) {
    struct Case {
        const char* name;
        std::string bytes; // "" with missing: no file at all
        bool missing;
        int code;
        std::string errorText;
    };
    const std::string record = fixtures::HistoryRecord(Example());
    const Case cases[] = {
        {"missing", "", true, 5, ""},
        // No today: the stop names the file and says it holds no record.
        {"empty", "", false, 100,
         "Runtime error 100 at ReadTodayHistory.\n{D}/history.dat (looked for as "
         "{D}/HISTORY.DAT): 0 bytes, no whole 103-byte record\n"},
        {"partial last record", record + record.substr(0, 50), false, 100,
         "Runtime error 100 at CountHistoryRecords.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh("My BBS", {Example()});
        if (c.missing)
            ::unlink(board.Data("HISTORY.DAT").c_str());
        else
            fixtures::WriteFile(board.Data("HISTORY.DAT"), c.bytes);
        ViewerStart start;
        start.shellText = ShellLine;
        // The failure exit's lines on the terminal; the stop's report read apart.
        start.errorsOnTerminal = c.missing;
        ASSERT_TRUE(Start(start));
        const ExitStatus e = WaitForExit(session);
        EXPECT_TRUE(e.ended && !e.signalled);
        EXPECT_EQ(e.code, c.code) << Shown(session);
        EXPECT_EQ(session.output.find("\x1b[?1049h"), std::string::npos) << "other screen entered";
        EXPECT_EQ(RowText(session, 1), ShellLine);
        if (c.missing) {
            // No line end first: the lines follow the shell's text directly.
            EXPECT_EQ(RowText(session, 2), "VANTORIQ v1.06 - Error") << Shown(session);
            EXPECT_EQ(RowText(session, 3), "Error accessing HISTORY.DAT");
            // The third line: the DOS path, where it was looked for, why.
            const std::string detail = board.dataFolder + "/history.dat (looked for as " +
                                       board.dataFolder +
                                       "/history.dat): No such file or directory";
            EXPECT_EQ(WrappedLine(session, 4, detail.size()), detail) << Shown(session);
            EXPECT_EQ(RowText(session, 4 + RowsTaken(detail.size())), "");
        } else {
            std::string errorText = c.errorText;
            for (std::size_t at; (at = errorText.find("{D}")) != std::string::npos;)
                errorText.replace(at, 3, board.dataFolder);
            EXPECT_EQ(session.errorText, errorText);
            EXPECT_EQ(RowText(session, 2), "") << Shown(session);
        }
        EXPECT_TRUE(Cursor(session).visible);
    }
}

TEST_F(Statistics, HistoryFileFailuresInACycleGiveTheUsersScreenBack) {
    struct Case {
        const char* name;
        bool removed; // else cut to `kept` bytes
        std::size_t kept;
        int code;
        std::string errorText;
    };
    // Today is the third record: 309 bytes at start-up.
    const Case cases[] = {
        {"removed", true, 0, 5,
         "VANTORIQ v1.06 - Error\nError accessing HISTORY.DAT\n{D}/history.dat (looked for as "
         "{D}/HISTORY.DAT): No such file or directory\n"},
        // Whole records, only fewer: the size explains nothing, the stop stands alone.
        {"cut to two records", false, 206, 100, "Runtime error 100 at ReadTodayHistory.\n"},
        {"cut inside a record", false, 150, 100,
         "Runtime error 100 at ReadTodayHistory.\n{D}/history.dat (looked for as "
         "{D}/HISTORY.DAT): 150 bytes, not a whole number of 103-byte records\n"},
        {"emptied", false, 0, 100,
         "Runtime error 100 at ReadTodayHistory.\n{D}/history.dat (looked for as "
         "{D}/HISTORY.DAT): 0 bytes, no whole 103-byte record\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh("My BBS", {Earlier("01/07/97", 30), Earlier("01/08/97", 31), Example()});
        ViewerStart start;
        start.shellText = ShellLine;
        ASSERT_TRUE(StartDrawn(start));
        if (c.removed)
            ::unlink(board.Data("HISTORY.DAT").c_str());
        else
            ASSERT_EQ(::truncate(board.Data("HISTORY.DAT").c_str(), off_t(c.kept)), 0);
        SendBytes(session, "u");
        const ExitStatus e = WaitForExit(session);
        EXPECT_EQ(e.code, c.code) << Shown(session);
        std::string errorText = c.errorText;
        for (std::size_t at; (at = errorText.find("{D}")) != std::string::npos;)
            errorText.replace(at, 3, board.dataFolder);
        EXPECT_EQ(session.errorText, errorText);
        EXPECT_FALSE(AltScreenActive(session));
        EXPECT_EQ(RowText(session, 1), ShellLine) << Shown(session);
        EXPECT_EQ(RowText(session, 2), "");
        EXPECT_TRUE(Cursor(session).visible);
        EXPECT_TRUE(PenIsDefault(session));
    }
}

// --- Which record, which file ---------------------------------------------------

TEST_F(Statistics, ANewDayChangesNothingShownButTodaysUpdatesShowAtTheNextCycle) {
    ASSERT_TRUE(StartStepped());
    // The host starts a new day behind today's record.
    fixtures::HistoryDay next = Earlier("01/10/97", 99);
    fixtures::AppendFile(board.Data("HISTORY.DAT"), fixtures::HistoryRecord(next));
    MarkCycle(board.dataFolder, 501);
    ASSERT_TRUE(NextCycleShows(501)) << Shown(session);
    EXPECT_EQ(RowText(session, 5),
              "Date: 01/09/97  Mins Active: 120  Calls: 14  New Users: 2  Errors: 0");
    // The host updates the start-up day's record in place.
    fixtures::HistoryDay today = Example();
    today.calls = 15;
    today.minutesActive = 121;
    WriteHistory(board, {days[0], days[1], today, next});
    MarkCycle(board.dataFolder, 502);
    ASSERT_TRUE(NextCycleShows(502)) << Shown(session);
    EXPECT_EQ(RowText(session, 5),
              "Date: 01/09/97  Mins Active: 121  Calls: 15  New Users: 2  Errors: 0");
    EXPECT_EQ(RowText(session, 7), "Uploads: 3/1024K  Downloads: 10/2048K  Usage Today: 8.40%");
}

TEST_F(Statistics, OneOpenACycleAndNoneLeftOpenAcrossAWait) {
    OpenWatch history;
    ASSERT_TRUE(StartOpenWatch(history, board.Data("HISTORY.DAT")));
    ASSERT_TRUE(StartStepped());
    for (int cycle = 1; cycle <= 4; ++cycle) {
        if (cycle > 1) {
            ASSERT_TRUE(StepClock(session));
            ASSERT_TRUE(WaitForPause(session));
        }
        ReadOpenWatch(history);
        // The count at start-up, then one read a cycle.
        EXPECT_EQ(history.opens, 1 + cycle) << "cycle " << cycle;
        EXPECT_EQ(history.closes, history.opens) << "cycle " << cycle;
    }
    StopOpenWatch(history);
}

TEST_F(Statistics, AReloadTakesNewColoursButKeepsTheHistoryFileNamedAtStartUp) {
    // A second data folder with a day of its own.
    const std::string other = board.root + "/DATA2";
    ASSERT_EQ(::mkdir(other.c_str(), 0755), 0);
    fixtures::WriteFile(other + "/HISTORY.DAT", fixtures::HistoryRecord(Earlier("02/02/97", 77)));
    MarkCycle(other, 700);
    ASSERT_TRUE(StartStepped());
    fixtures::WriteFile(board.Path("CONFIG.TG"), fixtures::TgConfigRecord(other + "/", "New Name"));
    std::string config = fixtures::ReadFile(board.Path("vantoriq.cfg"));
    config.replace(fixtures::config::InformationColor, 3,
                   "\x02"
                   "14");
    fixtures::WriteFile(board.Path("vantoriq.cfg"), config);
    // With an interval of 2 the pause ends the wait: the key is taken in
    // the next cycle's wait, and its drawing is the one after.
    SendBytes(session, "c");
    ASSERT_TRUE(StepClock(session));
    ASSERT_TRUE(WaitForPause(session));
    // LASTON.DAT is named anew at each cycle: the mark comes from DATA2.
    ASSERT_TRUE(NextCycleShows(700)) << Shown(session);
    ExpectRow(3, {{"Stats For: ", Info}, {"New Name", Name}});
    ExpectRow(5, {{"Date: ", Label},
                  {"01/09/97", 'e'},
                  {"  Mins Active: ", Label},
                  {"120", 'e'},
                  {"  Calls: ", Label},
                  {"14", 'e'},
                  {"  New Users: ", Label}});
}

} // namespace
