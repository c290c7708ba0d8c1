// The viewer's spine end to end: the command line, the failure exits of its
// own files, the countdown, the keys, the way out, and the sharing mode,
// each through the real program in a pseudo-terminal. Long countdowns run
// on the fake-clock build, where every pause is stepped by the test.
#include "viewerrun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* ShellLine = "sysop@board:~$ vqview";

std::string Separator() {
    std::string line;
    for (int i = 0; i < 80; ++i)
        line += "\u2500";
    return line;
}

fixtures::HistoryDay Day(std::string date, uint16_t calls) {
    fixtures::HistoryDay day;
    day.date = std::move(date);
    day.calls = calls;
    day.minutesActive = 120;
    return day;
}

// The countdown field as it must read: the value and blanks to five cells.
std::string Field(int value) {
    std::string text = std::to_string(value);
    return text + std::string(5 - text.size(), ' ');
}

class Spine : public ::testing::Test {
  protected:
    void SetUp() override { board = NewBoard(); }
    void TearDown() override {
        StopSession(session);
        fixtures::RemoveBoard(board);
    }
    static fixtures::Board NewBoard() {
        // Calls 0: the caller log shows its notice and needs no callers.
        return MakeViewerBoard("Spine BBS", {Day("01/08/97", 3), Day("01/09/97", 0)});
    }
    // For the next case of a table: the program ended, a new board.
    void Fresh() {
        TearDown();
        session = Session{};
        board = NewBoard();
    }
    // The same board, the program ended.
    void Again() {
        StopSession(session);
        session = Session{};
    }

    bool Start(const ViewerStart& start) {
        const bool started = StartViewer(session, board, start);
        if (!started) ADD_FAILURE() << session.failure;
        return started;
    }
    bool StartDrawn(const ViewerStart& start) {
        if (!Start(start)) return false;
        const bool drawn = WaitForDrawing(session);
        if (!drawn) ADD_FAILURE() << "no drawing; " << Shown(session);
        return drawn;
    }

    std::string Config() { return fixtures::ReadFile(board.Path("vantoriq.cfg")); }
    void SetConfig(std::size_t offset, std::string_view bytes) {
        std::string config = Config();
        config.replace(offset, bytes.size(), bytes);
        fixtures::WriteFile(board.Path("vantoriq.cfg"), config);
    }
    // Today's calls rewritten, so a drawing after it shows a new number.
    void SetTodaysCalls(uint16_t calls) {
        WriteHistory(board, {Day("01/08/97", 3), Day("01/09/97", calls)});
    }
    bool ShowsCalls(int calls) {
        return RowText(session, 5).find("  Calls: " + std::to_string(calls) + "  ") !=
               std::string::npos;
    }

    // The first rows of the screen, joined with line ends.
    std::string TopRows(int count) {
        std::string text;
        for (int row = 1; row <= count; ++row)
            text += RowText(session, row) + "\n";
        return text;
    }

    // The terminal after the viewer ended: the user's screen (the shell's
    // line) back with the cursor below it, visible, in the terminal's own
    // colours and modes.
    void ExpectUserScreenBack(int cursorRow) {
        EXPECT_FALSE(AltScreenActive(session));
        EXPECT_EQ(RowText(session, 1), ShellLine) << Shown(session);
        const CursorState cursor = Cursor(session);
        EXPECT_TRUE(cursor.visible);
        EXPECT_EQ(cursor.column, 1);
        EXPECT_EQ(cursor.row, cursorRow);
        EXPECT_TRUE(PenIsDefault(session));
        termios modes{};
        ASSERT_TRUE(TerminalModes(session, modes));
        EXPECT_TRUE(modes.c_lflag & ICANON);
        EXPECT_TRUE(modes.c_lflag & ECHO);
        EXPECT_TRUE(modes.c_oflag & OPOST);
    }

    fixtures::Board board;
    Session session; // libvterm points into it: it stays in place
};

// --- The command line ---------------------------------------------------------

struct GoodParameter {
    std::vector<std::string> arguments;
    const char* firstValue;
};

TEST_F(Spine, CommandLineSetsTheCountdownsFirstValue) {
    const GoodParameter cases[] = {
        {{}, "7200"},         {{"60"}, "60"},       {{"2"}, "2"},         {{"43200"}, "43200"},
        {{"43201"}, "43200"}, {{"65535"}, "43200"}, {{"65536"}, "43200"}, {{"+30"}, "30"},
        {{"$1E"}, "30"},      {{"$1e"}, "30"},      {{"  45"}, "45"},     {{"3", "abc"}, "3"},
    };
    for (const GoodParameter& c : cases) {
        const std::string name = c.arguments.empty() ? "(none)" : c.arguments[0];
        // On the fake clock, so that the key is taken without a second's pause.
        ViewerStart start;
        start.arguments = c.arguments;
        start.fakeClock = true;
        ASSERT_TRUE(StartDrawn(start)) << name;
        EXPECT_TRUE(WaitForCountdown(session, c.firstValue)) << name << ": " << Countdown(session);
        SendBytes(session, "x");
        EXPECT_TRUE(StepClock(session)) << name;
        const ExitStatus e = WaitForExit(session);
        EXPECT_TRUE(e.ended && !e.signalled) << name;
        EXPECT_EQ(e.code, 0) << name;
        Again();
    }
}

TEST_F(Spine, BadParameterIsReportedBelowTheShellsTextWithExitCode3) {
    const char* cases[] = {"abc", "10s", "1.5", "-", "0", "1", "-5", "$", "", "2147483648"};
    for (const char* parameter : cases) {
        ViewerStart start;
        start.arguments = {parameter};
        start.shellText = ShellLine;
        start.errorsOnTerminal = true;
        ASSERT_TRUE(Start(start));
        const ExitStatus e = WaitForExit(session);
        EXPECT_TRUE(e.ended && !e.signalled) << parameter;
        EXPECT_EQ(e.code, 3) << parameter;
        // A line end first, then the two lines; the shell's text stays.
        EXPECT_EQ(TopRows(5), std::string(ShellLine) +
                                  "\n\nVANTORIQ v1.06 - Error\nBad commandline parameter\n\n")
            << parameter << "\n"
            << Shown(session);
        EXPECT_EQ(session.output.find("\x1b[?1049h"), std::string::npos) << "other screen entered";
        EXPECT_TRUE(Cursor(session).visible);
        Again();
    }
}

TEST_F(Spine, FailureLinesGoToStandardError) {
    ViewerStart start;
    start.arguments = {"abc"};
    ASSERT_TRUE(Start(start));
    const ExitStatus e = WaitForExit(session);
    EXPECT_EQ(e.code, 3);
    EXPECT_EQ(session.errorText, "\nVANTORIQ v1.06 - Error\nBad commandline parameter\n");
    EXPECT_EQ(ScreenText(session).find("Error"), std::string::npos) << Shown(session);
}

// --- Failure exits of the viewer's own files -----------------------------------

enum class When { StartUp, Reload };

struct FileFailure {
    const char* name;
    When when;
    const char* file; // removed, or made read-only for an unprivileged run
    bool readOnly;
    int code;
    const char* message;
    const char* detail; // the third line; "{R}" the board's folder
};

// "{R}" in text replaced by the board's folder.
std::string OnBoard(const fixtures::Board& board, std::string text) {
    for (std::size_t at; (at = text.find("{R}")) != std::string::npos;)
        text.replace(at, 3, board.root);
    return text;
}

TEST_F(Spine, ConfigurationFilesThatCannotBeOpenedEndWithTheirExit) {
    const char* cfgMissing =
        "vantoriq.cfg (looked for as {R}/vantoriq.cfg): No such file or directory";
    const char* tgMissing =
        "{R}/config.tg (looked for as {R}/config.tg): No such file or directory";
    const FileFailure cases[] = {
        {"vantoriq.cfg missing", When::StartUp, "vantoriq.cfg", false, 1,
         "Error accessing VANTORIQ.CFG", cfgMissing},
        // Open mode 2 reads and writes, so a file the user may not write fails.
        {"vantoriq.cfg read-only", When::StartUp, "vantoriq.cfg", true, 1,
         "Error accessing VANTORIQ.CFG",
         "vantoriq.cfg (looked for as {R}/vantoriq.cfg): Permission denied; the viewer opens it "
         "for reading and writing: let this user write it"},
        {"CONFIG.TG missing", When::StartUp, "CONFIG.TG", false, 2, "Error accessing CONFIG.TG",
         tgMissing},
        {"vantoriq.cfg gone at C", When::Reload, "vantoriq.cfg", false, 1,
         "Error accessing VANTORIQ.CFG", cfgMissing},
        {"CONFIG.TG gone at C", When::Reload, "CONFIG.TG", false, 2, "Error accessing CONFIG.TG",
         tgMissing},
    };
    for (const FileFailure& c : cases) {
        Fresh();
        const std::string path = board.Path(c.file);
        if (c.readOnly) {
            ::chmod(path.c_str(), 0444);
        } else if (c.when == When::StartUp) {
            ::unlink(path.c_str());
        }
        ViewerStart start;
        start.shellText = ShellLine;
        start.errorsOnTerminal = true;
        start.unprivileged = c.readOnly;
        ASSERT_TRUE(Start(start)) << c.name;
        // The two lines, then the third about the file, as long as it is.
        const std::string detail = OnBoard(board, c.detail);
        int detailRow = 5;
        std::string expected =
            std::string(ShellLine) + "\n\nVANTORIQ v1.06 - Error\n" + c.message + "\n";
        if (c.when == When::Reload) {
            ASSERT_TRUE(WaitForDrawing(session)) << c.name << Shown(session);
            ::unlink(path.c_str());
            SendBytes(session, "c");
            // The line end was the model's; the lines follow the shell's text.
            expected = std::string(ShellLine) + "\nVANTORIQ v1.06 - Error\n" + c.message + "\n";
            detailRow = 4;
        }
        const ExitStatus e = WaitForExit(session);
        EXPECT_TRUE(e.ended && !e.signalled) << c.name;
        EXPECT_EQ(e.code, c.code) << c.name;
        EXPECT_EQ(TopRows(detailRow - 1), expected) << c.name << "\n" << Shown(session);
        EXPECT_EQ(WrappedLine(session, detailRow, detail.size()), detail) << Shown(session);
        const int cursorRow = detailRow + RowsTaken(detail.size());
        EXPECT_EQ(RowText(session, cursorRow), "");
        ExpectUserScreenBack(cursorRow);
    }
}

TEST_F(Spine, ConfigurationFilesTooShortForTheirRecordAreTheRunTimeErrorStop) {
    struct Case {
        const char* name;
        const char* file;
        std::size_t keep; // bytes left of the file
        When when;
        const char* report;
    };
    const Case cases[] = {
        {"vantoriq.cfg of 77 bytes", "vantoriq.cfg", 77, When::StartUp,
         "Runtime error 100 at LoadViewerConfig.\n"},
        // The size of the version before's record: the report says what mends it.
        {"vantoriq.cfg of 70 bytes", "vantoriq.cfg", 70, When::StartUp,
         "Runtime error 100 at LoadViewerConfig.\nVANTORIQ.CFG is a 70-byte configuration of "
         "version 1.05: run vqconvert\n"},
        {"vantoriq.cfg cut to 70 bytes before C", "vantoriq.cfg", 70, When::Reload,
         "Runtime error 100 at LoadViewerConfig.\nVANTORIQ.CFG is a 70-byte configuration of "
         "version 1.05: run vqconvert\n"},
        {"CONFIG.TG of 7075 bytes", "CONFIG.TG", 7075, When::StartUp,
         "Runtime error 100 at LoadTgConfig.\n"},
        {"vantoriq.cfg emptied before C", "vantoriq.cfg", 0, When::Reload,
         "Runtime error 100 at LoadViewerConfig.\n"},
        {"CONFIG.TG cut before C", "CONFIG.TG", 1004, When::Reload,
         "Runtime error 100 at LoadTgConfig.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const std::string path = board.Path(c.file);
        const std::string cut = fixtures::ReadFile(path).substr(0, c.keep);
        ViewerStart start;
        start.shellText = ShellLine;
        start.fakeClock = true;
        if (c.when == When::StartUp) fixtures::WriteFile(path, cut);
        ASSERT_TRUE(Start(start));
        if (c.when == When::Reload) {
            ASSERT_TRUE(WaitForDrawing(session)) << Shown(session);
            fixtures::WriteFile(path, cut);
            SendBytes(session, "c");
            ASSERT_TRUE(StepClock(session));
        }
        const ExitStatus e = WaitForExit(session);
        EXPECT_TRUE(e.ended && !e.signalled);
        EXPECT_EQ(e.code, 100) << Shown(session);
        EXPECT_EQ(session.errorText, c.report);
        ExpectUserScreenBack(2);
    }
}

TEST_F(Spine, FileNamesAreJoinedToTheirPathsWithNoSeparatorAdded) {
    // Without the final separator, "config.tg" and "history.dat" become
    // part of the folder's last name, and nothing of that name exists.
    struct Case {
        const char* name;
        bool configTgPathCut;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"configTgPath without its last separator", true, 2, "Error accessing CONFIG.TG"},
        {"dataPath without its last separator", false, 5, "Error accessing HISTORY.DAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        if (c.configTgPathCut) {
            fixtures::WriteFile(board.Path("vantoriq.cfg"), fixtures::Config(board.root));
        } else {
            fixtures::WriteFile(board.Path("CONFIG.TG"),
                                fixtures::TgConfigRecord(board.dataFolder, "Spine BBS"));
        }
        ASSERT_TRUE(Start(ViewerStart{}));
        const ExitStatus e = WaitForExit(session);
        EXPECT_EQ(e.code, c.code) << Shown(session);
        EXPECT_NE(session.errorText.find(c.message), std::string::npos) << session.errorText;
    }
}

// --- The countdown --------------------------------------------------------------

TEST_F(Spine, CountdownGoesDownOnceASecondInItsColours) {
    // Colours of their own, so they are seen to come from the configuration.
    SetConfig(fixtures::config::CategoryColor, "\x02"
                                               "12");
    SetConfig(fixtures::config::InformationColor, "\x02"
                                                  "14");
    ViewerStart start;
    start.arguments = {"3"};
    ASSERT_TRUE(StartDrawn(start));
    ASSERT_TRUE(WaitForCountdown(session, "3")) << Shown(session);
    EXPECT_EQ(Cells(session, 64, 1, 16), "Update In: 3    ");
    EXPECT_EQ(Foregrounds(session, 64, 1, 16), "cccccc ccc e    ");
    EXPECT_EQ(Backgrounds(session, 64, 1, 16), std::string(16, '0'));
    // Then 2 after the first pause, and after the next the screen is drawn
    // again and the count starts over.
    ASSERT_TRUE(WaitForCountdown(session, "2")) << Shown(session);
    EXPECT_EQ(Foregrounds(session, 75, 1, 1), "e");
    ASSERT_TRUE(WaitForCountdown(session, "3")) << Shown(session);
    ASSERT_TRUE(WaitForCountdown(session, "2")) << Shown(session);
}

TEST_F(Spine, FakeClockIntervalsRedrawAfterOneLessPauses) {
    struct Interval {
        int seconds;
    };
    for (const Interval c : {Interval{60}, Interval{2}}) {
        SetTodaysCalls(0);
        ViewerStart start;
        start.arguments = {std::to_string(c.seconds)};
        start.fakeClock = true;
        ASSERT_TRUE(Start(start));
        std::size_t sentBefore = 0;
        for (int pause = 1; pause < c.seconds; ++pause) {
            ASSERT_TRUE(WaitForPause(session)) << c.seconds << " pause " << pause;
            const int shown = c.seconds - pause + 1;
            ASSERT_TRUE(
                WaitUntil(session, [&](Session& s) { return Cells(s, 75, 1, 5) == Field(shown); }))
                << c.seconds << " pause " << pause << ": " << Shown(session);
            // Read again only in the next cycle: not drawn before it.
            EXPECT_TRUE(ShowsCalls(0)) << c.seconds << " pause " << pause << Shown(session);
            // Between two drawings only the countdown's cells go out.
            // (A cursor move, a colour, five cells: a redrawn row would be
            // hundreds of bytes.)
            if (pause > 1) {
                EXPECT_LT(session.output.size() - sentBefore, 40u) << "pause " << pause;
            }
            sentBefore = session.output.size();
            if (pause == 1) SetTodaysCalls(7);
            ASSERT_TRUE(StepClock(session));
        }
        ASSERT_TRUE(WaitForPause(session));
        EXPECT_TRUE(WaitUntil(session, [&](Session&) { return ShowsCalls(7); })) << Shown(session);
        EXPECT_EQ(Cells(session, 75, 1, 5), Field(c.seconds));
        EXPECT_EQ(session.pausesAnnounced, c.seconds);
        SendBytes(session, "x");
        ASSERT_TRUE(StepClock(session));
        EXPECT_EQ(WaitForExit(session).code, 0);
        Again();
    }
}

TEST_F(Spine, KeyURedrawsAtOnceAndStartsTheCountAgain) {
    ViewerStart start;
    start.arguments = {"60"};
    start.fakeClock = true;
    ASSERT_TRUE(Start(start));
    for (int pause = 1; pause <= 5; ++pause)
        ASSERT_TRUE(StepClock(session));
    ASSERT_TRUE(WaitForPause(session));
    ASSERT_TRUE(WaitForCountdown(session, "55")) << Shown(session);
    SetTodaysCalls(9);
    SendBytes(session, "u");
    ASSERT_TRUE(StepClock(session));
    ASSERT_TRUE(WaitForPause(session));
    EXPECT_TRUE(WaitUntil(session, [&](Session&) { return ShowsCalls(9); })) << Shown(session);
    EXPECT_EQ(Countdown(session), "60");
    EXPECT_EQ(session.pausesAnnounced, 7) << "no pause between the key and the drawing";
    // "U" in capitals does the same.
    SetTodaysCalls(10);
    SendBytes(session, "U");
    ASSERT_TRUE(StepClock(session));
    ASSERT_TRUE(WaitForPause(session));
    EXPECT_TRUE(WaitUntil(session, [&](Session&) { return ShowsCalls(10); })) << Shown(session);
    EXPECT_EQ(Countdown(session), "60");
}

TEST_F(Spine, KeyCWithTheFieldSwitchedOffStopsTheCountdownAndDropsTheLabelNextCycle) {
    ViewerStart start;
    start.arguments = {"5"};
    start.fakeClock = true;
    ASSERT_TRUE(Start(start));
    ASSERT_TRUE(StepClock(session));
    ASSERT_TRUE(WaitForPause(session));
    ASSERT_TRUE(WaitForCountdown(session, "4")) << Shown(session);
    SetConfig(fixtures::config::DisplayUpdateField, "N");
    SendBytes(session, "c");
    // The rest of this cycle: the label and the last value stay as they were.
    for (int pause = 3; pause <= 4; ++pause) {
        ASSERT_TRUE(StepClock(session));
        ASSERT_TRUE(WaitForPause(session));
        Pump(session, 100);
        EXPECT_EQ(Cells(session, 64, 1, 16), "Update In: 4    ") << "pause " << pause;
    }
    // The next cycle draws no label; nothing is written at (64, 1) on.
    SetTodaysCalls(4);
    ASSERT_TRUE(StepClock(session));
    ASSERT_TRUE(WaitForPause(session));
    ASSERT_TRUE(WaitUntil(session, [&](Session&) { return ShowsCalls(4); })) << Shown(session);
    EXPECT_EQ(Cells(session, 64, 1, 17), std::string(17, ' '));
    EXPECT_EQ(session.pausesAnnounced, 5);
}

TEST_F(Spine, PlusAndMinusDoNothingWithoutNodeMonitoring) {
    // No NODES.DAT on this board: a node step would end with exit 7.
    ViewerStart start;
    start.arguments = {"5"};
    start.fakeClock = true;
    ASSERT_TRUE(Start(start));
    ASSERT_TRUE(WaitForPause(session));
    SendBytes(session, "+-+");
    ASSERT_TRUE(StepClock(session));
    ASSERT_TRUE(WaitForPause(session));
    ASSERT_TRUE(WaitForCountdown(session, "4")) << Shown(session);
    EXPECT_EQ(session.pausesAnnounced, 2) << "the keys made no pause";
    EXPECT_EQ(RowText(session, 8), Separator());
    SendBytes(session, "x");
    ASSERT_TRUE(StepClock(session));
    EXPECT_EQ(WaitForExit(session).code, 0) << Shown(session);
}

TEST_F(Spine, KeysTypedAtOnceAreTakenInTurnAndAnEndingKeyLeavesTheRestUnread) {
    OpenWatch history;
    ASSERT_TRUE(StartOpenWatch(history, board.Data("HISTORY.DAT")));
    ViewerStart start;
    start.arguments = {"60"};
    start.fakeClock = true;
    ASSERT_TRUE(Start(start));
    ASSERT_TRUE(WaitForPause(session));
    ReadOpenWatch(history);
    EXPECT_EQ(history.opens, 2) << "the count at start-up and the first cycle";
    // A "c" acted on now would end with exit 1.
    ::unlink(board.Path("vantoriq.cfg").c_str());
    SendBytes(session, "uuxc");
    ASSERT_TRUE(StepClock(session));
    const ExitStatus e = WaitForExit(session);
    EXPECT_EQ(e.code, 0) << Shown(session);
    ReadOpenWatch(history);
    EXPECT_EQ(history.opens, 4) << "one more cycle for each u";
    EXPECT_EQ(history.closes, history.opens);
    EXPECT_EQ(session.pausesAnnounced, 1) << "no pause between the keys";
    StopOpenWatch(history);
}

TEST_F(Spine, AnyOtherKeyEndsWithTheUsersScreenBack) {
    struct EndingKey {
        const char* name;
        const char* bytes;
    };
    const EndingKey cases[] = {
        {"x", "x"},         {"Escape", "\x1b"}, {"Enter", "\r"},    {"Up", "\x1b[A"},
        {"Down", "\x1bOB"}, {"F1", "\x1bOP"},   {"Ctrl-C", "\x03"}, {"Space", " "},
    };
    for (const EndingKey& c : cases) {
        ViewerStart start;
        start.shellText = ShellLine;
        ASSERT_TRUE(StartDrawn(start)) << c.name;
        EXPECT_FALSE(Cursor(session).visible) << c.name;
        SendBytes(session, c.bytes);
        const ExitStatus e = WaitForExit(session);
        EXPECT_TRUE(e.ended && !e.signalled) << c.name;
        EXPECT_EQ(e.code, 0) << c.name;
        EXPECT_EQ(session.errorText, "") << c.name;
        ExpectUserScreenBack(2);
        EXPECT_EQ(RowText(session, 2), "") << c.name;
        Again();
    }
}

TEST_F(Spine, OnAConsoleWithoutAnotherScreenTheEndLeavesItCleared) {
    // TERM=linux: eight colours (bright ones bold) and no other screen.
    ViewerStart start;
    start.shellText = ShellLine;
    start.term = "linux";
    start.fakeClock = true;
    ASSERT_TRUE(Start(start));
    ASSERT_TRUE(WaitUntil(session, [](Session& s) {
        return RowText(s, 1).rfind("VANTORIQ v1.06 - 01/09/97", 0) == 0;
    })) << Shown(session);
    Settle(session);
    EXPECT_FALSE(AltScreenActive(session));
    EXPECT_EQ(Foregrounds(session, 1, 1, 8), "99999999");
    EXPECT_TRUE(CellAt(session, 1, 1).bold);
    EXPECT_EQ(Foregrounds(session, 64, 1, 6), "333333");
    EXPECT_FALSE(CellAt(session, 64, 1).bold);
    EXPECT_EQ(Countdown(session), "7200");
    EXPECT_EQ(Foregrounds(session, 75, 1, 4), "bbbb");
    SendBytes(session, "x");
    ASSERT_TRUE(StepClock(session));
    EXPECT_EQ(WaitForExit(session).code, 0);
    EXPECT_EQ(ScreenText(session), std::string(24, '\n')) << Shown(session);
    const CursorState cursor = Cursor(session);
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.column, 1);
    EXPECT_EQ(cursor.row, 1);
    EXPECT_TRUE(PenIsDefault(session));
}

// --- Where the board's files are found ----------------------------------------

TEST_F(Spine, ABoardInADosEmulatorsDriveFolderIsFoundByItsDosPaths) {
    // drive_c stands for the emulator's C:. CONFIG.TG names its data
    // folder as the board's DOS machine sees it.
    const std::string drive = board.root + "/drive_c";
    for (const char* folder : {"", "/TELEGARD", "/TG", "/TG/DATA", "/VQ", "/VQ/LOGS"})
        ASSERT_EQ(::mkdir((drive + folder).c_str(), 0755), 0) << folder;
    fixtures::WriteFile(drive + "/TELEGARD/CONFIG.TG",
                        fixtures::TgConfigRecord("C:\\TG\\DATA\\", "Emulated BBS"));
    fixtures::HistoryDay today = Day("01/09/97", 0);
    today.minutesActive = 321;
    fixtures::WriteFile(drive + "/TG/DATA/HISTORY.DAT", fixtures::HistoryRecord(today));
    fixtures::WriteFile(drive + "/TG/DATA/LASTON.DAT", "");
    struct Case {
        const char* name;
        std::string workingFolder;
        std::string configTgPath;
    };
    const Case cases[] = {
        {"the default path, from a folder inside the drive", drive + "/VQ", "C:\\TELEGARD\\"},
        {"the default path, two folders down", drive + "/VQ/LOGS", "C:\\TELEGARD\\"},
        {"any case, either separator", drive + "/VQ", "c:/telegard\\"},
        {"the Linux path of the board's folder", board.root, drive + "/TELEGARD/"},
    };
    for (const Case& c : cases) {
        fixtures::WriteFile(c.workingFolder + "/vantoriq.cfg", fixtures::Config(c.configTgPath));
        fixtures::Board here = board;
        here.root = c.workingFolder;
        ViewerStart start;
        start.fakeClock = true;
        ASSERT_TRUE(StartViewer(session, here, start)) << session.failure;
        ASSERT_TRUE(WaitForDrawing(session)) << c.name << Shown(session);
        EXPECT_EQ(RowText(session, 3).substr(0, 23), "Stats For: Emulated BBS") << c.name;
        EXPECT_NE(RowText(session, 5).find("Mins Active: 321"), std::string::npos) << c.name;
        SendBytes(session, "x");
        EXPECT_TRUE(StepClock(session));
        EXPECT_EQ(WaitForExit(session).code, 0) << c.name;
        Again();
    }
}

// A board whose data is on a second drive: CONFIG.TG on C: says D:\TGDATA\,
// and the emulator keeps the drives side by side (~/dos/c and ~/dos/d, or
// drive_c and drive_d).
TEST_F(Spine, DataOnASecondDriveIsFoundInTheDrivesFolderBeside) {
    struct Case {
        const char* c;
        const char* d;
    };
    for (const Case names : {Case{"c", "d"}, Case{"drive_c", "drive_d"}}) {
        SCOPED_TRACE(names.d);
        const std::string dos = board.root + "/dos-" + names.d;
        const std::string c = dos + "/" + names.c, d = dos + "/" + names.d;
        for (const std::string& folder : {dos, c, c + "/TELEGARD", c + "/VQ", d, d + "/TGDATA"})
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << folder;
        fixtures::WriteFile(c + "/TELEGARD/CONFIG.TG",
                            fixtures::TgConfigRecord("D:\\TGDATA\\", "Two Drive BBS"));
        fixtures::HistoryDay today = Day("01/09/97", 0);
        today.minutesActive = 432;
        fixtures::WriteFile(d + "/TGDATA/HISTORY.DAT", fixtures::HistoryRecord(today));
        fixtures::WriteFile(d + "/TGDATA/LASTON.DAT", "");
        fixtures::WriteFile(c + "/VQ/vantoriq.cfg", fixtures::Config("C:\\TELEGARD\\"));
        fixtures::Board here = board;
        here.root = c + "/VQ";
        ViewerStart start;
        start.fakeClock = true;
        ASSERT_TRUE(StartViewer(session, here, start)) << session.failure;
        ASSERT_TRUE(WaitForDrawing(session)) << Shown(session);
        EXPECT_EQ(RowText(session, 3).substr(0, 24), "Stats For: Two Drive BBS");
        EXPECT_NE(RowText(session, 5).find("Mins Active: 432"), std::string::npos)
            << Shown(session);
        SendBytes(session, "x");
        EXPECT_TRUE(StepClock(session));
        EXPECT_EQ(WaitForExit(session).code, 0);
        Again();
    }
}

// --- The sharing mode ------------------------------------------------------------

// A lock of the test's own on a file, held while it lives in the test.
struct HeldLock {
    int fd;
};

HeldLock Lock(const std::string& path, short type) {
    HeldLock held{::open(path.c_str(), O_RDWR | O_CLOEXEC)};
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    if (held.fd < 0 || ::fcntl(held.fd, F_OFD_SETLK, &lock) != 0) ADD_FAILURE() << "lock " << path;
    return held;
}

// Today's calls changed in place, through the locked file itself.
void PatchCalls(const HeldLock& held, int32_t todayIndex, uint16_t calls) {
    const uint8_t bytes[2] = {uint8_t(calls & 0xFF), uint8_t(calls >> 8)};
    ASSERT_EQ(::pwrite(held.fd, bytes, 2, off_t(todayIndex) * 103 + 63), 2);
}

TEST_F(Spine, WithSharingOnAWriteLockOfAnotherProgramFailsTheNextOpen) {
    struct Case {
        const char* name;
        bool detectShare;
        const char* file;
        short lockType;
        const char* keys; // the keys that make the viewer open the file again
        int code;         // 0: the viewer goes on and draws the new figure
        const char* message;
        const char* detail = ""; // "{R}" the board's folder
    };
    const Case cases[] = {
        {"HISTORY.DAT write-locked", true, "DATA/HISTORY.DAT", F_WRLCK, "u", 5,
         "Error accessing HISTORY.DAT",
         "{R}/DATA/history.dat (looked for as {R}/DATA/HISTORY.DAT): another program holds a "
         "write lock on it"},
        {"CONFIG.TG write-locked", true, "CONFIG.TG", F_WRLCK, "c", 2, "Error accessing CONFIG.TG",
         "{R}/config.tg (looked for as {R}/CONFIG.TG): another program holds a write lock on it"},
        // The viewer's own lock is shared: a reader's lock does not stop it.
        {"HISTORY.DAT read-locked", true, "DATA/HISTORY.DAT", F_RDLCK, "u", 0, ""},
        {"CONFIG.TG read-locked", true, "CONFIG.TG", F_RDLCK, "cu", 0, ""},
        // Without the sharing mode no lock is asked for.
        {"HISTORY.DAT write-locked, sharing off", false, "DATA/HISTORY.DAT", F_WRLCK, "u", 0, ""},
        {"CONFIG.TG write-locked, sharing off", false, "CONFIG.TG", F_WRLCK, "cu", 0, ""},
    };
    for (const Case& c : cases) {
        Fresh();
        SetConfig(fixtures::config::DetectShare, c.detectShare ? "Y" : "N");
        ViewerStart start;
        start.shellText = ShellLine;
        start.errorsOnTerminal = true;
        ASSERT_TRUE(StartDrawn(start)) << c.name;
        const HeldLock held = Lock(board.root + "/" + c.file, c.lockType);
        const HeldLock history = c.file[0] == 'D' ? held : Lock(board.Data("HISTORY.DAT"), F_RDLCK);
        PatchCalls(history, 1, 12);
        SendBytes(session, c.keys);
        if (c.code == 0) {
            EXPECT_TRUE(WaitUntil(session, [&](Session&) { return ShowsCalls(12); }))
                << c.name << Shown(session);
            SendBytes(session, "x");
        }
        const ExitStatus e = WaitForExit(session);
        EXPECT_EQ(e.code, c.code) << c.name << Shown(session);
        if (c.code != 0) {
            const std::string detail = OnBoard(board, c.detail);
            EXPECT_EQ(TopRows(3),
                      std::string(ShellLine) + "\nVANTORIQ v1.06 - Error\n" + c.message + "\n")
                << c.name << Shown(session);
            EXPECT_EQ(WrappedLine(session, 4, detail.size()), detail) << Shown(session);
            ExpectUserScreenBack(4 + RowsTaken(detail.size()));
        }
        if (history.fd != held.fd) ::close(history.fd);
        ::close(held.fd);
    }
}

TEST_F(Spine, WithSharingOnEveryOpenAfterTheCheckIsReadOnly) {
    // Run as nobody: vantoriq.cfg may be written (it is opened before the
    // check, in mode 2), the board's files only read.
    struct Case {
        bool detectShare;
        int code;
    };
    for (const Case c : {Case{true, 0}, Case{false, 2}}) {
        Fresh();
        SetConfig(fixtures::config::DetectShare, c.detectShare ? "Y" : "N");
        ::chmod(board.Path("vantoriq.cfg").c_str(), 0666);
        ViewerStart start;
        start.unprivileged = true;
        ASSERT_TRUE(Start(start));
        if (c.code == 0) {
            ASSERT_TRUE(WaitForDrawing(session)) << Shown(session);
            EXPECT_TRUE(ShowsCalls(0)) << Shown(session);
            SendBytes(session, "u");
            ASSERT_TRUE(WaitForCountdown(session, "7200"));
            SendBytes(session, "c");
            SendBytes(session, "x");
        }
        const ExitStatus e = WaitForExit(session);
        EXPECT_EQ(e.code, c.code) << "detectShare " << c.detectShare << Shown(session);
        // A permission failure in mode 2 names the setting that avoids it.
        if (c.code != 0) {
            EXPECT_EQ(session.errorText,
                      OnBoard(board, "\nVANTORIQ v1.06 - Error\nError accessing CONFIG.TG\n{R}/"
                                     "config.tg (looked for as {R}/CONFIG.TG): Permission denied; "
                                     "set Detect SHARE/Lock Files to Y to open the files "
                                     "read-only\n"));
        }
    }
}

// --- The terminal's side of a key and of the way out ------------------------

TEST_F(Spine, EscapeIsTakenWhenThePauseItCameInIsOverAsAnyKey) {
    // "3": pauses with 3 and 2 shown, then the next cycle, which fails with
    // exit 6 once LASTON.DAT is gone. A key in the first pause ends the
    // viewer after it; one in the last pause comes too late for the cycle.
    struct Case {
        const char* name;
        const char* key;
        int pause; // the pause it is typed in, from 1
        int code;
    };
    const Case cases[] = {
        {"x, last but one", "x", 1, 0},
        {"Escape, last but one", "\x1b", 1, 0},
        {"x, last", "x", 2, 6},
        {"Escape, last", "\x1b", 2, 6},
    };
    for (const Case& c : cases) {
        Fresh();
        ViewerStart start;
        start.arguments = {"3"};
        start.fakeClock = true;
        ASSERT_TRUE(Start(start)) << c.name;
        ASSERT_TRUE(WaitForDrawing(session)) << c.name << Shown(session);
        ::unlink(board.Data("LASTON.DAT").c_str());
        for (int pause = 1; pause < c.pause; ++pause)
            ASSERT_TRUE(StepClock(session)) << c.name;
        ASSERT_TRUE(WaitForPause(session)) << c.name;
        SendBytes(session, c.key);
        ASSERT_TRUE(StepClock(session)) << c.name;
        // A key taken too late lets the viewer pause again: those pauses end too.
        for (int more = 0; more < 3; ++more) {
            ASSERT_TRUE(WaitUntil(session, [](Session& s) {
                return s.ended || s.pausesAnnounced > s.pausesEnded;
            })) << c.name;
            if (session.ended) break;
            ASSERT_TRUE(StepClock(session)) << c.name;
        }
        const ExitStatus e = WaitForExit(session);
        ASSERT_TRUE(e.ended) << c.name;
        EXPECT_EQ(e.code, c.code) << c.name << Shown(session);
        EXPECT_EQ(session.pausesAnnounced, c.pause) << c.name;
    }
}

TEST_F(Spine, KeysTypedAfterTheEndingKeyStayForTheShell) {
    RunOptions options;
    options.program = "/bin/sh";
    // What the next program reads once the viewer has ended.
    options.arguments = {"-c", "\"$0\" 60; printf 'left[%s]\\n' \"$(head -c 4 | tr -d '\\r')\"",
                         ViewerProgram(false)};
    options.workingDirectory = board.root;
    ASSERT_TRUE(StartSession(session, options)) << session.failure;
    ASSERT_TRUE(WaitForDrawing(session)) << Shown(session);
    SendBytes(session, "xabc\r");
    ASSERT_TRUE(WaitForText(session, "left[abc]")) << Shown(session);
    EXPECT_EQ(WaitForExit(session).code, 0);
}

TEST_F(Spine, OnATerminalThatIgnoresTheOtherScreenTheEndLeavesItClean) {
    RunOptions options;
    options.program = ViewerProgram(false);
    options.arguments = {"60"};
    options.workingDirectory = board.root;
    options.altScreen = false; // GNU screen's default
    ASSERT_TRUE(StartSession(session, options)) << session.failure;
    ASSERT_TRUE(WaitForText(session, "VANTORIQ v1.06 - 01/09/97")) << Shown(session);
    Settle(session);
    SendBytes(session, "x");
    EXPECT_EQ(WaitForExit(session).code, 0);
    EXPECT_EQ(ScreenText(session), std::string(24, '\n')) << Shown(session);
    EXPECT_TRUE(Cursor(session).visible);
    EXPECT_TRUE(PenIsDefault(session));
}

TEST_F(Spine, ASignalEndsTheViewerWhileTheTerminalReadsNothing) {
    ViewerStart start;
    start.fakeClock = true;
    ASSERT_TRUE(StartDrawn(start));
    SetReading(session, false);
    // Each resize sends the whole screen again; once the terminal holds no
    // more, the viewer waits in its frame and announces no further pause.
    bool stalled = false;
    for (int round = 0; round < 400 && !stalled; ++round) {
        if (!WaitForPause(session, 1000)) {
            stalled = true;
            break;
        }
        ResizeTerminal(session, round % 2 ? 80 : 81, 25);
        ASSERT_TRUE(StepClock(session)) << round;
    }
    ASSERT_TRUE(stalled) << "the terminal never filled";
    SendSignal(session, SIGTERM);
    const ExitStatus e = WaitForExit(session, 5000);
    ASSERT_TRUE(e.ended) << "still running with the terminal stalled";
    EXPECT_TRUE(e.signalled);
    EXPECT_EQ(e.signal, SIGTERM);
    termios modes{};
    ASSERT_TRUE(TerminalModes(session, modes));
    EXPECT_TRUE(modes.c_lflag & ICANON);
    EXPECT_TRUE(modes.c_lflag & ECHO);
    EXPECT_TRUE(modes.c_oflag & OPOST);
}

} // namespace
