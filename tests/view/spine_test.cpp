// The viewer's spine on the text screen model with the scripted console: the
// failure exit of every file before and after the first drawing, the
// command line's bounds, the waiting phase's pauses and keys, start-up to
// shutdown, and the sharing check with its open mode.
#include "hostfiles.h"
#include "scriptedconsole.h"
#include "view.h"

#include "recordfile.h"
#include "runerror.h"
#include "textscreen.h"
#include "vqscreen.h"

#include "viewermodel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A regular expression that matches exactly text.
std::string Exactly(const std::string& text) {
    std::string pattern = "^";
    for (char ch : text) {
        if (std::string_view(".[]{}()\\*+?^$|").find(ch) != std::string_view::npos) pattern += '\\';
        pattern += ch;
    }
    return pattern + "$";
}

// The pattern of a failure exit's lines: the two lines exactly, one line
// about the file ending in its reason, then exactly the rest.
std::string WithFileLine(const std::string& lines, const std::string& reason,
                         const std::string& rest) {
    std::string first = Exactly(lines), tail = Exactly(reason + "\n" + rest);
    first.pop_back();
    return first + "[^\n]+ \\([^\n]*\\): " + tail.substr(1);
}

// Run at exit in a dying child: what the failure exit left on the model
// and the console, written to standard error after the exit's own lines.
void ReportModel() {
    bool blank = true;
    for (int row = 1; row <= ScreenRows; ++row)
        for (int column = 1; column <= ScreenColumns; ++column)
            if (CellChar(column, row) != ' ' || CellAttribute(column, row) != console.attribute)
                blank = false;
    std::fprintf(stderr, "model: attribute %02X cursor %d,%d %s %s %s given back %u\n",
                 console.attribute, WhereX(), WhereY(),
                 console.cursorShape == CursorShape::Hidden ? "hidden" : "shown",
                 console.screenMode ? "screen" : "line", blank ? "blank" : "kept",
                 ScriptedConsole().giveBacks);
}

// The model as the viewer leaves it while it runs: drawn in colours, the
// cursor hidden somewhere inside.
void DrawSomething() {
    ResetTextScreen();
    HideCursor();
    SetForeground(14);
    SetBackground(1);
    ClearScreen();
    ScreenWrite("drawn");
    GotoXY(10, 5);
}

class Spine : public ViewerModelTest {
  protected:
    void SetUp() override {
        EnterBoard("Spine BBS", false, false);
        fixtures::HistoryDay day;
        day.calls = 0;
        fixtures::WriteFile(board.Data("HISTORY.DAT"), fixtures::HistoryRecord(day));
        fixtures::WriteFile(board.Data("LASTON.DAT"), "");
    }
    void SetConfig(std::size_t offset, std::string_view bytes) {
        std::string config = fixtures::ReadFile(board.Path("vantoriq.cfg"));
        config.replace(offset, bytes.size(), bytes);
        fixtures::WriteFile(board.Path("vantoriq.cfg"), config);
    }
};

// --- Failure exits --------------------------------------------------------------

TEST_F(Spine, ExitOnOpenErrorTakesEachFilesExitBeforeAndAfterTheFirstDrawing) {
    struct Case {
        OpenedFile file;
        const char* message;
        int code;
        bool clears; // else a line end first
    };
    const Case cases[] = {
        {OpenedFile::ViewerConfig, "Error accessing VANTORIQ.CFG", 1, false},
        {OpenedFile::TgConfigFile, "Error accessing CONFIG.TG", 2, false},
        {OpenedFile::HistoryFile, "Error accessing HISTORY.DAT", 5, true},
        {OpenedFile::LastOnFile, "Error accessing LASTON.DAT", 6, true},
        {OpenedFile::NodesFile, "Error accessing NODES.DAT", 7, true},
    };
    // In mode 2 a permission failure has its remedy; vantoriq.cfg's own is
    // that the user may write it, as it is opened so before the setting counts.
    viewer.openMode = OpenReadWrite;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string lines = std::string("VANTORIQ v1.06 - Error\n") + c.message + "\n";
        const std::string denied =
            c.file == OpenedFile::ViewerConfig
                ? "Permission denied; the viewer opens it for reading and writing: let this user "
                  "write it"
                : "Permission denied; set Detect SHARE/Lock Files to Y to open the files read-only";
        // Before: plain lines below the shell's text, the model left in line
        // mode; a line end first where the exit asks for one.
        EXPECT_EXIT(
            {
                ResetTextScreen();
                HideCursor();
                std::atexit(ReportModel);
                ExitOnOpenError(c.file, FileResult{DosFileNotFound, ENOENT});
            },
            ::testing::ExitedWithCode(c.code),
            WithFileLine((c.clears ? "" : "\n") + lines, "No such file or directory",
                         "model: attribute 07 cursor 1,1 shown line blank given back 1\n"));
        // After: the clear (light grey) or the line end on the model, then
        // the terminal given back, then the lines.
        EXPECT_EXIT(
            {
                DrawSomething();
                std::atexit(ReportModel);
                ExitOnOpenError(c.file, FileResult{DosAccessDenied, EACCES});
            },
            ::testing::ExitedWithCode(c.code),
            WithFileLine(lines, denied,
                         c.clears
                             ? "model: attribute 17 cursor 1,1 shown screen blank given back 1\n"
                             : "model: attribute 1E cursor 1,6 shown screen kept given back 1\n"));
    }
}

TEST_F(Spine, ExitOnOpenErrorReturnsWhenTheOpenSucceeded) {
    DrawSomething();
    for (OpenedFile file : {OpenedFile::ViewerConfig, OpenedFile::TgConfigFile,
                            OpenedFile::HistoryFile, OpenedFile::LastOnFile, OpenedFile::NodesFile})
        ExitOnOpenError(file, FileResult{});
    EXPECT_EQ(WhereX(), 10);
    EXPECT_EQ(WhereY(), 5);
    EXPECT_EQ(ScriptedConsole().giveBacks, 0u);
}

// --- The command line -----------------------------------------------------------

std::vector<char*> Arguments(std::vector<std::string>& texts) {
    std::vector<char*> argv;
    for (std::string& t : texts)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    return argv;
}

TEST_F(Spine, CommandLineNumbersAroundTheBounds) {
    struct Case {
        const char* parameter;
        uint16_t interval;
    };
    const Case cases[] = {
        {"2", 2},         {"3", 3},         {"43199", 43199}, {"43200", 43200},
        {"43201", 43200}, {"65535", 43200}, {"65536", 43200}, {"65538", 43200},
        {"$A8C0", 43200}, {"$A8BF", 43199}, {"$ffff", 43200}, {"2147483647", 43200},
        {"   7", 7},      {"+$1E", 30},     {"+2", 2},        {"$7FFFFFFF", 43200},
        {"0000060", 60},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts = {"vqview", c.parameter};
        std::vector<char*> argv = Arguments(texts);
        viewer.updateInterval = 0;
        ReadCommandLine(2, argv.data());
        EXPECT_EQ(viewer.updateInterval, c.interval) << c.parameter;
    }
    std::vector<std::string> none = {"vqview"};
    std::vector<char*> argv = Arguments(none);
    ReadCommandLine(1, argv.data());
    EXPECT_EQ(viewer.updateInterval, 7200);
}

TEST_F(Spine, CommandLineRefusesWhatIsNoIntervalBeforeTakingTheScreen) {
    const char* cases[] = {"$FFFFFFFF", "-0", "+", " ", "7 ", "$", "$G", "0x10", "-2", "1", "-$1E"};
    for (const char* parameter : cases) {
        std::vector<std::string> texts = {"vqview", parameter};
        std::vector<char*> argv = Arguments(texts);
        EXPECT_EXIT(
            {
                std::atexit(ReportModel);
                ReadCommandLine(2, argv.data());
            },
            ::testing::ExitedWithCode(3),
            Exactly("\nVANTORIQ v1.06 - Error\nBad commandline parameter\n"
                    "model: attribute 07 cursor 1,1 shown line blank given back 1\n"))
            << "parameter '" << parameter << "'";
    }
}

// --- The waiting phase ----------------------------------------------------------

std::string FieldText() {
    std::string text;
    for (int column = 64; column <= 79; ++column)
        text += char(CellChar(column, 1));
    return text;
}

TEST_F(Spine, WaitingTakesOnePauseLessThanTheIntervalOfOneSecondEach) {
    LoadViewerConfig();
    struct Case {
        uint16_t interval;
        uint32_t pauses;
    };
    for (const Case c : {Case{60, 59}, Case{2, 1}, Case{3, 2}, Case{43200, 43199}}) {
        ResetScriptedConsole();
        ClearScreen();
        viewer.updateInterval = c.interval;
        WaitingPhase();
        EXPECT_EQ(ScriptedConsole().pauses, c.pauses) << c.interval;
        EXPECT_EQ(ScriptedConsole().pausedMs, uint64_t(c.pauses) * 1000) << c.interval;
        EXPECT_EQ(ScriptedConsole().lastPauseMs, 1000u);
        EXPECT_FALSE(viewer.quitRequested);
        // The last value shown is 2, in the field's five cells at (75, 1).
        EXPECT_EQ(FieldText(), std::string(11, ' ') + "2    ") << c.interval;
        EXPECT_EQ(CellAttribute(75, 1), 0x0B);
    }
}

TEST_F(Spine, WaitingWithoutTheFieldWritesNothing) {
    SetConfig(fixtures::config::DisplayUpdateField, "N");
    LoadViewerConfig();
    ClearScreen();
    viewer.updateInterval = 20;
    WaitingPhase();
    EXPECT_EQ(ScriptedConsole().pauses, 19u);
    EXPECT_EQ(FieldText(), std::string(16, ' '));
}

TEST_F(Spine, KeysDuringTheWait) {
    struct Case {
        const char* name;
        std::vector<uint16_t> keys; // 256 + n: the extended key of scan code n
        bool afterAPause;           // else waiting from the start
        bool quits;
        uint32_t pauses;
        std::size_t keysLeft;
    };
    const Case cases[] = {
        {"u at once", {'u'}, false, false, 0, 0},
        {"U after a pause", {'U'}, true, false, 1, 0},
        {"x ends, keys behind it stay", {'x', 'c', 'u'}, true, true, 1, 2},
        {"+ and - without monitoring", {'+', '-', '+'}, true, false, 9, 0},
        {"a cursor key reads as 0 and ends; its scan code stays", {256 + 72}, true, true, 1, 1},
        {"Escape", {27}, false, true, 0, 0},
        {"Enter", {13}, false, true, 0, 0},
        {"c reloads and the count goes on", {'c'}, true, false, 9, 0},
    };
    LoadViewerConfig();
    LoadTgConfig();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetScriptedConsole();
        if (c.afterAPause) ScriptPause();
        for (uint16_t key : c.keys) {
            if (key >= 256)
                ScriptExtendedKey(uint8_t(key - 256));
            else
                ScriptKey(uint8_t(key));
        }
        viewer.quitRequested = false;
        viewer.updateInterval = 10;
        WaitingPhase();
        EXPECT_EQ(viewer.quitRequested, c.quits);
        EXPECT_EQ(ScriptedConsole().pauses, c.pauses);
        EXPECT_EQ(ScriptedKeysLeft(), c.keysLeft);
    }
}

// --- Start-up to shutdown -------------------------------------------------------

TEST_F(Spine, FromStartUpToShutdownTheUsersScreenComesBack) {
    // What the user had: a line of text, the cursor behind it.
    ResetTextScreen();
    SetForeground(12);
    SetBackground(1);
    ScreenWrite("C:\\TG> vqview 3\r\n");
    const TextScreen before = console;
    std::vector<std::string> texts = {"vqview", "3"};
    std::vector<char*> argv = Arguments(texts);
    ScriptPause();
    ScriptSnapshot();
    ScriptKeys("uuxc");
    StartUp(2, argv.data());
    int cycles = 0;
    while (!viewer.quitRequested) {
        RefreshCycle();
        ++cycles;
    }
    EXPECT_EQ(cycles, 3);
    EXPECT_EQ(ScriptedKeysLeft(), 1u);
    EXPECT_EQ(ScriptedConsole().pauses, 1u);
    // While it ran: the cursor hidden, the background black (the user's was blue).
    const TextScreen& running = ScriptedSnapshot();
    EXPECT_EQ(running.cursorShape, CursorShape::Hidden);
    EXPECT_EQ(running.memory[1] & 0x70, 0);
    Shutdown();
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(console.memory), ScreenBytes),
              std::string_view(reinterpret_cast<const char*>(before.memory), ScreenBytes));
    EXPECT_EQ(WhereX(), before.column);
    EXPECT_EQ(WhereY(), before.row);
    EXPECT_EQ(console.cursorShape, CursorShape::Underline);
    EXPECT_EQ(console.attribute, 0x07);
    EXPECT_TRUE(console.userScreenBack);
    EXPECT_EQ(ScriptedConsole().starts, 1u);
    EXPECT_FALSE(ScriptedConsole().options.breakKeyEnds);
    EXPECT_EQ(ScriptedConsole().giveBacks, 1u);
}

// --- The sharing check and the open mode ----------------------------------------

TEST_F(Spine, SharingCheckSwitchesToReadOnlyWhereTheFileSystemLocks) {
    EXPECT_TRUE(ShareInstalled());
    CheckFileSharing();
    EXPECT_EQ(viewer.openMode, OpenReadDenyWrite);
}

TEST_F(Spine, SharingCheckWithoutAnAnswerEndsWithExit3) {
    // The check asks the file system about vantoriq.cfg; with no file to ask
    // about there is no answer, as on a file system without locks.
    ASSERT_EQ(::unlink(board.Path("vantoriq.cfg").c_str()), 0);
    EXPECT_FALSE(ShareInstalled());
    EXPECT_EXIT(
        {
            std::atexit(ReportModel);
            CheckFileSharing();
        },
        ::testing::ExitedWithCode(3),
        WithFileLine("\nVANTORIQ v1.06 - Error\nSHARE not detected\n",
                     "No such file or directory; set Detect SHARE/Lock Files to N where files "
                     "cannot be locked",
                     "model: attribute 07 cursor 1,1 shown line blank given back 1\n"));
}

TEST_F(Spine, StartUpChecksSharingOnlyWhenAskedAndAReloadNeverSwitchesBack) {
    struct Case {
        char atStart;
        char atReload;
        uint8_t modeAfterStart;
        uint8_t modeAfterReload;
    };
    const Case cases[] = {
        {'N', 'N', OpenReadWrite, OpenReadWrite},
        {'N', 'Y', OpenReadWrite, OpenReadDenyWrite},
        {'Y', 'N', OpenReadDenyWrite, OpenReadDenyWrite},
        {'Y', 'Y', OpenReadDenyWrite, OpenReadDenyWrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.atStart) + " then " + c.atReload);
        viewer = ViewerState{};
        SetConfig(fixtures::config::DetectShare, std::string(1, c.atStart));
        std::vector<std::string> texts = {"vqview"};
        std::vector<char*> argv = Arguments(texts);
        StartUp(1, argv.data());
        EXPECT_EQ(viewer.openMode, c.modeAfterStart);
        SetConfig(fixtures::config::DetectShare, std::string(1, c.atReload));
        HandleKey('C');
        EXPECT_EQ(viewer.openMode, c.modeAfterReload);
    }
}

} // namespace
