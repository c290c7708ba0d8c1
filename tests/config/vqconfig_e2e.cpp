// The editor vqconfig end to end: the real program in a pseudo-terminal, in
// a folder of its own, its screen read back cell by cell. What it creates,
// draws and saves, each entry on the terminal, and the ways out that must
// leave "vantoriq.cfg" as it was.
#include "casename.h"
#include "harness.h"
#include "hostfiles.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <linux/loop.h>
#include <ostream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::PrintTo; // cases print by their names

using Bytes = std::vector<uint8_t>;

// A new file's bytes, placed from the file layout rather than taken from the
// program's own defaults.
Bytes DefaultBytes() {
    return fixtures::RecordBytes(fixtures::DefaultConfig());
}

// Bytes laid over a record at an offset.
struct Patch {
    std::size_t offset;
    Bytes bytes;
};

Bytes Patched(Bytes bytes, const std::vector<Patch>& patches) {
    for (const Patch& p : patches) {
        if (bytes.size() < p.offset + p.bytes.size()) bytes.resize(p.offset + p.bytes.size());
        std::copy(p.bytes.begin(), p.bytes.end(), bytes.begin() + std::ptrdiff_t(p.offset));
    }
    return bytes;
}

Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}
Bytes Colour(const char* code) {
    return {2, uint8_t(code[0]), uint8_t(code[1])};
}

// The screen, for the message of a failed check.
std::string Shown(Session& s) {
    return "the screen:\n" + ScreenText(s) + "\nstderr: " + s.errorText;
}

class VqconfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/vqconfig-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        // Others may enter, so the program can run as an unprivileged user.
        chmod(folder.c_str(), 0755);
        file = folder + "/vantoriq.cfg";
    }
    void TearDown() override {
        StopSession(session);
        chmod(file.c_str(), 0644);
        std::remove(file.c_str());
        rmdir(folder.c_str());
    }

    void WriteConfig(const Bytes& bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Bytes ReadConfig() {
        std::ifstream in(file, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool ConfigExists() { return access(file.c_str(), F_OK) == 0; }

    // Runs the editor in the folder; as nobody when asked to and run as root;
    // on the clock the test steps when asked to.
    bool Start(bool unprivileged = false, bool fakeClock = false) {
        RunOptions options;
        options.program = fakeClock ? VQCONFIG_FAKECLOCK_PATH : VQCONFIG_PATH;
        options.fakeClock = fakeClock;
        if (unprivileged) {
            std::vector<std::string> command = UnprivilegedCommand(VQCONFIG_PATH);
            options.program = command.front();
            options.arguments.assign(command.begin() + 1, command.end());
        }
        options.workingDirectory = folder;
        const bool started = StartSession(session, options);
        if (!started) ADD_FAILURE() << session.failure;
        return started;
    }

    // The command loop waits at "Command: " with nothing typed.
    bool AtCommandPrompt() {
        return WaitUntil(session, [](Session& s) {
            const CursorState cursor = Cursor(s);
            return RowText(s, 15) == "Command:" && cursor.column == 10 && cursor.row == 15;
        });
    }
    // Sends keys at the prompt and waits for the letter they choose.
    bool Choose(std::string_view keys, char letter) {
        SendBytes(session, keys);
        const std::string echo = std::string("Command: ") + letter;
        return WaitUntil(session, [&](Session& s) { return RowText(s, 15) == echo; });
    }
    // A command that does not wait (a toggle, T) never shows its echo: the
    // next prompt is drawn before the terminal gets a frame. Once the path
    // prompt of a following A is up, everything sent before it is done.
    bool Settle() {
        SendBytes(session, "a");
        if (!WaitUntil(session,
                       [](Session& s) { return RowText(s, 17) == "Enter new CONFIG.TG path:"; }))
            return false;
        SendBytes(session, "\x1b");
        return AtCommandPrompt();
    }
    ExitStatus Quit() {
        SendBytes(session, "q");
        return WaitForExit(session);
    }

    std::string folder;
    std::string file;
    Session session; // libvterm points into it: it stays in place
};

// Cells from a column on: the characters as UTF-8, one a cell, and the PC
// colour of every one that is not a blank (-1: colours not checked).
struct Look {
    int column, row;
    std::vector<std::string> cells;
    int colour;
};

Look At(int column, int row, std::string_view ascii, int colour) {
    Look look{column, row, {}, colour};
    for (char ch : ascii)
        look.cells.emplace_back(1, ch);
    return look;
}
Look Glyph(int column, int row, const char* utf8, int colour) {
    return Look{column, row, {utf8}, colour};
}

bool IsAscii(std::string_view text) {
    for (char ch : text)
        if (uint8_t(ch) >= 128) return false;
    return true;
}

void ExpectLook(Session& s, const Look& look) {
    for (std::size_t i = 0; i < look.cells.size(); ++i) {
        const int column = look.column + int(i);
        const ScreenCell cell = CellAt(s, column, look.row);
        const std::string shown = cell.text.empty() ? " " : cell.text;
        EXPECT_EQ(shown, look.cells[i]) << "at (" << column << ", " << look.row << ")";
        if (look.colour >= 0 && look.cells[i] != " ") {
            EXPECT_EQ(cell.pcForeground, look.colour)
                << "at (" << column << ", " << look.row << ")";
            EXPECT_EQ(cell.pcBackground, 0) << "at (" << column << ", " << look.row << ")";
        }
    }
}

// ---- Creation, and the whole menu

TEST_F(VqconfigTest, WithoutAFileItSaysSoWaitsASecondAndCreatesTheDefaults) {
    ASSERT_TRUE(Start(false, true));
    ASSERT_TRUE(WaitForText(session, "VANTORIQ.CFG not found. Creating...")) << Shown(session);
    // Plain lines in the terminal's own colours, below an empty one; then
    // the pause, and the file is made only once it is over.
    EXPECT_EQ(RowText(session, 1), "");
    EXPECT_EQ(RowText(session, 2), "VANTORIQ Config v1.06");
    EXPECT_EQ(RowText(session, 3), "VANTORIQ.CFG not found. Creating...");
    EXPECT_EQ(CellAt(session, 1, 2).foreground, -1);
    ASSERT_TRUE(WaitForPause(session)) << Shown(session);
    EXPECT_FALSE(ConfigExists());
    EXPECT_EQ(RowText(session, 3), "VANTORIQ.CFG not found. Creating...") << "no menu yet";
    ASSERT_TRUE(StepClock(session));

    ASSERT_TRUE(AtCommandPrompt()) << Shown(session);
    EXPECT_EQ(session.pausesAnnounced, 1);
    EXPECT_EQ(RowText(session, 1), "VANTORIQ Config v1.06 - 01/09/97");
    EXPECT_EQ(RowText(session, 3), "<A> Path to CONFIG.TG      : C:\\TELEGARD\\");
    EXPECT_EQ(ReadConfig(), DefaultBytes());

    const ExitStatus exit = Quit();
    EXPECT_TRUE(exit.ended && !exit.signalled && exit.code == 0) << Shown(session);
    EXPECT_EQ(ReadConfig(), DefaultBytes());
}

// One menu line: where it starts, its text, the value shown and its colour.
struct MenuLine {
    int column, row;
    const char* text;
    const char* value; // UTF-8 as the terminal shows it
    int valueColour;
};

TEST_F(VqconfigTest, TheMenuShowsEveryValueInItsColumnAndColour) {
    // Every field differs from its default and from the others.
    WriteConfig(Patched(DefaultBytes(), {{0, Bytes{10}},
                                         {1, Text("D:\\BBS\\TG\\")},
                                         {41, Colour("14")},
                                         {44, Colour("13")},
                                         {47, Colour("12")},
                                         {50, Colour("11")},
                                         {53, Colour("10")},
                                         {56, Colour("08")},
                                         {59, Colour("06")},
                                         {62, Colour("05")},
                                         {65, Colour("04")},
                                         {68, Colour("03")},
                                         {71, Text("N+YNNY")},
                                         {74, Bytes{205}}}));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(AtCommandPrompt()) << Shown(session);

    const MenuLine lines[] = {
        {1, 3, "APath to CONFIG.TG      : ", "D:\\BBS\\TG\\", 15},
        {1, 4, "BProgram Info Color     : ", "14", 14},
        {1, 5, "CBBS Name Color         : ", "13", 13},
        {1, 6, "DSeparator Character    : ", "\u2550", 12},
        {1, 7, "ESeparator Color        : ", "12", 12},
        {1, 8, "FCategory Color         : ", "11", 11},
        {1, 9, "GInformation Color      : ", "10", 10},
        {1, 10, "HCaller Log Header Color: ", "08", 8},
        {1, 11, "ICaller Log Name Color  : ", "06", 6},
        {1, 12, "JNew User Flag Character: ", "+", 5},
        {1, 13, "KNew User Flag Color    : ", "05", 5},
        {40, 4, "LNode Montior Color 1   : ", "04", 4},
        {40, 5, "MNode Montior Color 2   : ", "03", 3},
        {40, 6, "NSpace Before Names     : ", "N", 15},
        {40, 7, "ODetect SHARE/Lock Files: ", "Y", 15},
        {40, 8, "PDisplay Update Field   : ", "N", 15},
        {40, 9, "RPerform Node Monitoring: ", "Y", 15},
        {40, 10, "SReserved For Future Use", "", 0},
        {40, 11, "TReset to Default Values", "", 0},
        {40, 12, "QQuit VANTORIQ Config", "", 0},
    };
    // The rows as a whole: nothing stands anywhere else.
    std::vector<std::vector<std::string>> rows(26, std::vector<std::string>(81, " "));
    const auto put = [&](int column, int row, std::string_view ascii) {
        for (char ch : ascii)
            rows[row][column++] = std::string(1, ch);
    };
    put(1, 1, "VANTORIQ Config v1.06 - 01/09/97");
    put(1, 15, "Command: ");
    for (const MenuLine& line : lines) {
        put(line.column, line.row, std::string("<") + line.text[0] + "> " + (line.text + 1));
        if (IsAscii(line.value))
            put(line.column + 29, line.row, line.value);
        else
            rows[line.row][line.column + 29] = line.value; // one glyph
    }
    for (int row = 1; row <= 25; ++row) {
        std::string expected;
        for (int column = 1; column <= 80; ++column)
            expected += rows[row][column];
        expected.erase(expected.find_last_not_of(' ') + 1);
        EXPECT_EQ(RowText(session, row), expected) << "row " << row;
    }

    ExpectLook(session, At(1, 1, "VANTORIQ Config v1.06 - 01/09/97", 9));
    ExpectLook(session, At(1, 15, "Command:", 9));
    for (const MenuLine& line : lines) {
        ExpectLook(session, At(line.column, line.row, "<", 1));
        ExpectLook(session, At(line.column + 1, line.row, std::string(1, line.text[0]), 9));
        ExpectLook(session, At(line.column + 2, line.row, ">", 1));
        ExpectLook(session, At(line.column + 4, line.row, line.text + 1, 7));
        if (*line.value == '\0') continue;
        ExpectLook(session, IsAscii(line.value)
                                ? At(line.column + 29, line.row, line.value, line.valueColour)
                                : Glyph(line.column + 29, line.row, line.value, line.valueColour));
    }
    const CursorState cursor = Cursor(session);
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.column, 10);

    const ExitStatus exit = Quit();
    EXPECT_EQ(exit.code, 0);
}

// ---- The entries, each from a file of defaults

struct EntryCase {
    const char* name;
    std::vector<Patch> start;      // laid over the defaults before the run
    std::string command;           // keys at "Command: "
    char letter;                   // the command they choose
    const char* prompt;            // row 17 while the entry waits, or nullptr
    std::vector<std::string> keys; // the entry's keys, sent one group at a time
    std::vector<Look> looks;       // once the entry is over
    std::vector<Patch> saved;      // the file after Q, laid over the defaults
    int bells;
};
class EntryTest : public VqconfigTest, public ::testing::WithParamInterface<EntryCase> {};

const char* const PaletteRow = "[010203040506070809101112131415]";

TEST_P(EntryTest, ChangesTheRecordAndRedrawsItsValue) {
    const EntryCase& c = GetParam();
    WriteConfig(Patched(DefaultBytes(), c.start));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(AtCommandPrompt()) << Shown(session);
    if (!c.prompt) {
        SendBytes(session, c.command);
        ASSERT_TRUE(Settle()) << Shown(session);
    } else {
        ASSERT_TRUE(Choose(c.command, c.letter)) << Shown(session);
        const std::string prompt = c.prompt;
        ASSERT_TRUE(WaitUntil(session, [&](Session& s) { return RowText(s, 17) == prompt; }))
            << Shown(session);
        ExpectLook(session, At(1, 17, prompt, 9));
        const bool colourEntry = prompt.find(" color:") != std::string::npos;
        EXPECT_EQ(RowText(session, 18), colourEntry ? PaletteRow : "");
        if (colourEntry) {
            ExpectLook(session, At(1, 18, "[", 7));
            for (int code = 1; code <= 15; ++code) {
                char digits[3];
                std::snprintf(digits, sizeof digits, "%02d", code);
                ExpectLook(session, At(2 * code, 18, digits, code));
            }
            ExpectLook(session, At(32, 18, "]", 7));
        }
    }
    for (const std::string& keys : c.keys)
        SendBytes(session, keys);
    ASSERT_TRUE(AtCommandPrompt()) << Shown(session);
    for (const Look& look : c.looks)
        ExpectLook(session, look);
    EXPECT_EQ(RowText(session, 17), "");
    EXPECT_EQ(RowText(session, 18), "");
    EXPECT_EQ(session.bells, c.bells);
    // Nothing reaches the file before Q.
    EXPECT_EQ(ReadConfig(), Patched(DefaultBytes(), c.start));

    const ExitStatus exit = Quit();
    EXPECT_TRUE(exit.ended && !exit.signalled && exit.code == 0) << Shown(session);
    EXPECT_EQ(ReadConfig(), Patched(DefaultBytes(), c.saved));
}

const std::string Typed40 = "c:\\a_folder_name_of_forty_characters_xyz";
const std::string Typed39 = Typed40.substr(0, 39);
const std::string Stored40 = "C:\\A_FOLDER_NAME_OF_FORTY_CHARACTERS_XY\\";

INSTANTIATE_TEST_SUITE_P(
    Entries, EntryTest,
    ::testing::Values(
        EntryCase{"PathUpperCasedWithBackslash",
                  {},
                  "a",
                  'A',
                  "Enter new CONFIG.TG path:",
                  {"c:\\bbs", "\r"},
                  {At(30, 3, "C:\\BBS\\      ", 15)},
                  {{0, Bytes{7}}, {1, Text("C:\\BBS\\")}},
                  0},
        EntryCase{"PathOfThirtyNineReachesColumnSixtyNine",
                  {},
                  "A",
                  'A',
                  "Enter new CONFIG.TG path:",
                  {Typed39, "\r"},
                  {At(30, 3, Stored40, 15), At(40, 4, "<L> Node Montior Color 1   : 02", -1)},
                  {{0, Bytes{40}}, {1, Text(Stored40)}},
                  0},
        EntryCase{"PathOfFortyWithoutBackslashIsRefused",
                  {},
                  "a",
                  'A',
                  "Enter new CONFIG.TG path:",
                  {Typed40, "\r"},
                  {At(30, 3, "C:\\TELEGARD\\ ", 15)},
                  {},
                  1},
        EntryCase{"PathEscapeKeepsTheOldOne",
                  {},
                  "a",
                  'A',
                  "Enter new CONFIG.TG path:",
                  {"x:\\new", "\x1b"},
                  {At(30, 3, "C:\\TELEGARD\\ ", 15)},
                  {},
                  0},
        EntryCase{"PathEnterAtOnceKeepsTheOldOne",
                  {},
                  "a",
                  'A',
                  "Enter new CONFIG.TG path:",
                  {"\r"},
                  {At(30, 3, "C:\\TELEGARD\\ ", 15)},
                  {},
                  0},
        EntryCase{"ColourRefusesSixAfterOne",
                  {},
                  "b",
                  'B',
                  "Enter new program info color:",
                  {"1", "6", "5", "\r"},
                  {At(30, 4, "15 ", 15)},
                  {{41, Colour("15")}},
                  0},
        EntryCase{"ColourEnterWithOneDigitIsIgnored",
                  {},
                  "f",
                  'F',
                  "Enter new category color:",
                  {"0", "\r", "0", "3", "\r"},
                  {At(30, 8, "03 ", 3)},
                  {{50, Colour("03")}},
                  0},
        EntryCase{"ColourBackspaceAndEscapeCancel",
                  {},
                  "c",
                  'C',
                  "Enter new BBS name color:",
                  {"1", "\x1b", "\b", "\x1b"},
                  {At(30, 5, "15 ", 15)},
                  {},
                  0},
        EntryCase{"ColourEnterAtOnceCancels",
                  {},
                  "g",
                  'G',
                  "Enter new information color:",
                  {"\r"},
                  {At(30, 9, "11 ", 11)},
                  {},
                  0},
        EntryCase{"SeparatorColourRedrawsTheCharacter",
                  {},
                  "e",
                  'E',
                  "Enter new separator color:",
                  {"12\r"},
                  {Glyph(30, 6, "\u2500", 12), At(30, 7, "12", 12)},
                  {{47, Colour("12")}},
                  0},
        EntryCase{"FlagColourRedrawsTheFlagCharacter",
                  {},
                  "k",
                  'K',
                  "Enter new new user flag color:",
                  {"03\r"},
                  {At(30, 12, "*", 3), At(30, 13, "03", 3)},
                  {{62, Colour("03")}},
                  0},
        EntryCase{"RightColumnColour",
                  {},
                  "m",
                  'M',
                  "Enter new node monitor 2 color:",
                  {"09", "\r"},
                  {At(69, 5, "09", 9)},
                  {{68, Colour("09")}},
                  0},
        EntryCase{"SeparatorCharacter",
                  {},
                  "d",
                  'D',
                  "Enter new separator character:",
                  {"=", "\r"},
                  {At(30, 6, "= ", 9)},
                  {{74, Text("=")}},
                  0},
        EntryCase{"FlagCharacterTakesOnlyTheFirstKey",
                  {},
                  "j",
                  'J',
                  "Enter new new user flag character:",
                  {"ab", "\r"},
                  {At(30, 12, "a ", 12)},
                  {{72, Text("a")}},
                  0},
        EntryCase{"FlagCharacterEscapeKeepsIt",
                  {},
                  "j",
                  'J',
                  "Enter new new user flag character:",
                  {"#", "\x1b"},
                  {At(30, 12, "* ", 12)},
                  {},
                  0},
        EntryCase{
            "ToggleYesToNo", {}, "n", 'N', nullptr, {}, {At(69, 6, "N", 15)}, {{71, Text("N")}}, 0},
        EntryCase{
            "ToggleNoToYes", {}, "r", 'R', nullptr, {}, {At(69, 9, "Y", 15)}, {{76, Text("Y")}}, 0},
        EntryCase{"ToggleLeavesAnotherByte",
                  {{73, Text("?")}},
                  "o",
                  'O',
                  nullptr,
                  {},
                  {At(69, 7, "?", 15)},
                  {{73, Text("?")}},
                  0},
        EntryCase{"OtherKeysDoNothing",
                  {},
                  "s5!\tZ\x01p",
                  'P',
                  nullptr,
                  {},
                  {At(40, 10, "<S> Reserved For Future Use", -1), At(69, 8, "N", 15)},
                  {{75, Text("N")}},
                  0},
        // T restores every default, but the bytes behind a string's length
        // stay as the loaded file had them.
        EntryCase{"ResetKeepsTheBytesBehindEachString",
                  {{0, Bytes{3, 'X', ':', '\\'}},
                   {4, Bytes(37, 0x55)},
                   {41, Colour("01")},
                   {76, Text("Y")}},
                  "t",
                  'T',
                  nullptr,
                  {},
                  {At(1, 1, "VANTORIQ Config v1.06 - 01/09/97", 9),
                   At(30, 3, "C:\\TELEGARD\\ ", 15), At(30, 4, "09", 9), At(69, 9, "N", 15)},
                  {{13, Bytes(28, 0x55)}},
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Arrow and function keys: the letter of their scan code

TEST_F(VqconfigTest, ExtendedKeysActAsTheLettersOfTheirScanCodes) {
    WriteConfig(DefaultBytes());
    ASSERT_TRUE(Start());
    ASSERT_TRUE(AtCommandPrompt()) << Shown(session);
    const struct {
        const char* name;
        const char* keys;
        char letter;
        const char* cancel; // ends the entry without a change
    } cases[] = {
        {"Up", "\x1b[A", 'H', "\x1b"},      {"Left", "\x1b[D", 'K', "\x1b"},
        {"Right", "\x1b[C", 'M', "\x1b"},   {"Down", "\x1b[B", 'P', ""},
        {"Home", "\x1b[H", 'G', "\x1b"},    {"End", "\x1b[F", 'O', ""},
        {"PageUp", "\x1b[5~", 'I', "\x1b"}, {"Insert", "\x1b[2~", 'R', ""},
        {"F7", "\x1b[18~", 'A', "\x1b"},    {"F8", "\x1b[19~", 'B', "\x1b"},
        {"F9", "\x1b[20~", 'C', "\x1b"},    {"F10", "\x1b[21~", 'D', "\x1b"},
    };
    for (const auto& c : cases) {
        if (*c.cancel == '\0') {
            // A toggle: its value on the menu shows it was taken.
            const int row = c.letter == 'O' ? 7 : c.letter == 'P' ? 8 : 9;
            const char before = RowText(session, row).back();
            SendBytes(session, c.keys);
            ASSERT_TRUE(Settle()) << c.name << "\n" << Shown(session);
            EXPECT_NE(RowText(session, row).back(), before) << c.name;
            continue;
        }
        ASSERT_TRUE(Choose(c.keys, c.letter)) << c.name << "\n" << Shown(session);
        SendBytes(session, c.cancel);
        ASSERT_TRUE(AtCommandPrompt()) << c.name << "\n" << Shown(session);
    }
    // Page Down is Q: the record is saved with the three toggles.
    SendBytes(session, "\x1b[6~");
    const ExitStatus exit = WaitForExit(session);
    EXPECT_TRUE(exit.ended && !exit.signalled && exit.code == 0) << Shown(session);
    EXPECT_EQ(ReadConfig(),
              Patched(DefaultBytes(), {{73, Text("Y")}, {75, Text("N")}, {76, Text("Y")}}));
}

// ---- The file: sizes, and the ways out before Q

struct EndingCase {
    const char* name;
    const char* keys; // sent after a toggle of N, or nullptr
    int sig;          // sent instead, or 0
};
class EndingTest : public VqconfigTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(EndingTest, AnEndBeforeQuitLeavesTheFileAsItWas) {
    const EndingCase& c = GetParam();
    const Bytes before = Patched(DefaultBytes(), {{1, Text("c:\\odd")}, {77, Text("x")}});
    WriteConfig(before);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(AtCommandPrompt()) << Shown(session);
    SendBytes(session, "n");
    ASSERT_TRUE(Settle()) << Shown(session);
    ASSERT_EQ(CellAt(session, 69, 6).text, "N");
    if (c.keys) SendBytes(session, c.keys);
    if (c.sig) SendSignal(session, c.sig);
    const ExitStatus exit = WaitForExit(session);
    ASSERT_TRUE(exit.ended) << Shown(session);
    // ^C stands for Ctrl-Break: the program ends as SIGINT would end it.
    EXPECT_TRUE(exit.signalled) << "exit code " << exit.code;
    EXPECT_EQ(exit.signal, c.sig ? c.sig : SIGINT);
    EXPECT_EQ(ReadConfig(), before);
    termios modes{};
    ASSERT_TRUE(TerminalModes(session, modes));
    EXPECT_TRUE(modes.c_lflag & ECHO);
    EXPECT_TRUE(modes.c_lflag & ICANON);
}

INSTANTIATE_TEST_SUITE_P(Endings, EndingTest,
                         ::testing::Values(EndingCase{"ControlC", "\x03", 0},
                                           EndingCase{"ControlCInAnEntry", "a\x03", 0},
                                           EndingCase{"Sigterm", nullptr, SIGTERM},
                                           EndingCase{"Sighup", nullptr, SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file too short for its record is the stop 100 before the menu, the
// file untouched. 70 bytes is the version before's record: the report says
// what mends it; any other size is named with the file and its folder.
TEST_F(VqconfigTest, AFileShorterThanARecordIsReadError100AndUntouched) {
    const struct {
        std::size_t size;
        std::string why; // the line below the report; {F} the folder
    } cases[] = {
        {70, "VANTORIQ.CFG is a 70-byte configuration of version 1.05: run vqconvert"},
        {50, "vantoriq.cfg (looked for as {F}/vantoriq.cfg): 50 bytes, less than one 78-byte "
             "record"},
        {0, "vantoriq.cfg (looked for as {F}/vantoriq.cfg): 0 bytes, less than one 78-byte "
            "record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes");
        Bytes shortFile = DefaultBytes();
        shortFile.resize(c.size);
        WriteConfig(shortFile);
        session.errorText.clear();
        ASSERT_TRUE(Start());
        const ExitStatus exit = WaitForExit(session);
        ASSERT_TRUE(exit.ended);
        EXPECT_FALSE(exit.signalled);
        EXPECT_EQ(exit.code, 100);
        std::string why = c.why;
        if (const std::size_t at = why.find("{F}"); at != std::string::npos)
            why.replace(at, 3, folder);
        EXPECT_EQ(session.errorText, "Runtime error 100 at LoadConfig.\n" + why + "\n");
        EXPECT_EQ(ScreenText(session).find("Command:"), std::string::npos) << Shown(session);
        EXPECT_EQ(ReadConfig(), shortFile);
        StopSession(session);
    }
}

TEST_F(VqconfigTest, AFileLongerThanARecordHasOnlyItsFirst78BytesRewritten) {
    Bytes longFile = DefaultBytes();
    for (int i = 0; i < 50; ++i)
        longFile.push_back(uint8_t(0xF0 + i % 7));
    WriteConfig(longFile);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(AtCommandPrompt()) << Shown(session);
    SendBytes(session, "p");
    ASSERT_TRUE(Settle()) << Shown(session);
    const ExitStatus exit = Quit();
    EXPECT_EQ(exit.code, 0);
    longFile[75] = 'N';
    EXPECT_EQ(ReadConfig(), longFile);
}

// Only a name that is not there is "not found" and created. A file that is
// there and cannot be opened, and a creation that fails, are the run-time
// error stop with one more line: the file, where it was looked for and why.
// Nothing is written, and no empty file is left for the next start to read.
enum StartFailure { FileNotWritable, FolderOfThatName, FolderNotWritable, CreationCutShort };

TEST_F(VqconfigTest, OnlyAMissingFileIsNotFoundAndEveryStopSaysWhy) {
    const Bytes before = Patched(DefaultBytes(), {{71, Text("N")}});
    const struct {
        const char* name;
        StartFailure setup;
        const char* location;
        bool notFound; // "VANTORIQ.CFG not found. Creating..." shown first
        const char* why;
    } cases[] = {
        {"a file this user may not write", FileNotWritable, "LoadConfig", false,
         "Permission denied; the editor opens it for reading and writing: let this user write "
         "it"},
        {"a folder of that name", FolderOfThatName, "LoadConfig", false, "Is a directory"},
        // Closed to writing, and run as nobody when the test is root.
        {"no file, in a folder this user may not write", FolderNotWritable, "CreateConfig", true,
         "Permission denied; the editor creates it in the current directory: let this user "
         "write there"},
        {"no file, and room for 40 bytes", CreationCutShort, "CreateConfig", true,
         "File too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session.errorText.clear();
        switch (c.setup) {
        case FileNotWritable:
            WriteConfig(before);
            chmod(file.c_str(), 0444);
            ASSERT_TRUE(Start(true));
            break;
        case FolderOfThatName:
            ASSERT_EQ(::mkdir(file.c_str(), 0755), 0);
            ASSERT_TRUE(Start());
            break;
        case FolderNotWritable:
            ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
            ASSERT_TRUE(Start(true));
            break;
        case CreationCutShort: {
            // Ignored, the signal leaves the write to fail with EFBIG.
            RunOptions options;
            options.program = "/bin/sh";
            options.arguments = {"-c", "trap '' XFSZ; exec prlimit --fsize=40 -- \"$0\"",
                                 VQCONFIG_PATH};
            options.workingDirectory = folder;
            ASSERT_TRUE(StartSession(session, options)) << session.failure;
            break;
        }
        }
        const ExitStatus exit = WaitForExit(session);
        ASSERT_TRUE(exit.ended) << Shown(session);
        EXPECT_FALSE(exit.signalled);
        EXPECT_EQ(exit.code, 5) << Shown(session);
        EXPECT_EQ(ScreenText(session).find("VANTORIQ.CFG not found. Creating...") !=
                      std::string::npos,
                  c.notFound)
            << Shown(session);
        EXPECT_EQ(ScreenText(session).find("Command:"), std::string::npos) << Shown(session);
        EXPECT_EQ(session.errorText, std::string("Runtime error 5 at ") + c.location +
                                         ".\nvantoriq.cfg (looked for as " + folder +
                                         "/vantoriq.cfg): " + c.why + "\n");
        struct stat st {};
        switch (c.setup) {
        case FileNotWritable:
            EXPECT_EQ(ReadConfig(), before);
            break;
        case FolderOfThatName:
            ASSERT_EQ(::lstat(file.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            break;
        case FolderNotWritable:
        case CreationCutShort:
            EXPECT_FALSE(ConfigExists());
            break;
        }
        StopSession(session);
        chmod(folder.c_str(), 0755);
        chmod(file.c_str(), 0644);
        std::remove(file.c_str());
    }
}

// A block device of the test's own: a loop device over a file in the
// folder, or a FIFO where loop devices cannot be had (a container). What
// reaches it is read back from its file or from the FIFO's other end.
struct BlockDevice {
    std::string path;    // what vantoriq.cfg links to
    std::string backing; // the loop device's file; empty for a FIFO
    int fd = -1;         // the loop device, or the FIFO's reading end
    Bytes before;

    bool Make(const std::string& folder) {
        backing = folder + "/disk.img";
        before.assign(4096, 0);
        for (std::size_t i = 0; i < before.size(); ++i)
            before[i] = uint8_t(i * 7 + 3);
        std::ofstream(backing, std::ios::binary)
            .write(reinterpret_cast<const char*>(before.data()), std::streamsize(before.size()));
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        const int number = control >= 0 ? ::ioctl(control, LOOP_CTL_GET_FREE) : -1;
        if (control >= 0) ::close(control);
        if (number >= 0) {
            path = "/dev/loop" + std::to_string(number);
            const int file = ::open(backing.c_str(), O_RDWR | O_CLOEXEC);
            fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            const bool attached = file >= 0 && fd >= 0 && ::ioctl(fd, LOOP_SET_FD, file) == 0;
            if (file >= 0) ::close(file);
            if (attached) return true;
            if (fd >= 0) ::close(fd);
        }
        std::remove(backing.c_str());
        backing.clear();
        path = folder + "/device";
        if (::mkfifo(path.c_str(), 0666) != 0) return false;
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0;
    }
    // The device's bytes now: its file's once the loop is let go, or what
    // was written into the FIFO.
    Bytes Contents() {
        Bytes bytes;
        if (!backing.empty()) {
            ::ioctl(fd, LOOP_CLR_FD, 0);
            std::ifstream in(backing, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else {
            uint8_t buffer[512];
            for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
                bytes.insert(bytes.end(), buffer, buffer + got);
        }
        ::close(fd);
        fd = -1;
        std::remove(backing.empty() ? path.c_str() : backing.c_str());
        return bytes;
    }
};

// The file is created only where the name is free: a dangling link's
// target is not made, a device behind a link gets no byte, and the editor
// ends with the run-time error stop before its menu, saying why.
TEST_F(VqconfigTest, ANameThatIsALinkIsNeitherFollowedToCreateNorWrittenThrough) {
    for (const bool dangling : {true, false}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a block device");
        const std::string target = folder + "/elsewhere.cfg";
        BlockDevice device;
        if (!dangling) {
            ASSERT_TRUE(device.Make(folder));
        }
        ASSERT_EQ(::symlink(dangling ? target.c_str() : device.path.c_str(), file.c_str()), 0);
        session.errorText.clear();
        ASSERT_TRUE(Start());
        ExitStatus exit = WaitForExit(session);
        if (!exit.ended) {
            // At the menu: left with Ctrl-C, which saves nothing.
            ADD_FAILURE() << Shown(session);
            SendBytes(session, "\x03");
            exit = WaitForExit(session);
        }
        EXPECT_FALSE(exit.signalled);
        EXPECT_EQ(exit.code, 5) << Shown(session);
        // A dangling link is no file, so it is not found, and its creation
        // fails; a device is there and never opened as the file.
        const std::string where = "vantoriq.cfg (looked for as " + folder + "/vantoriq.cfg): ";
        EXPECT_EQ(session.errorText,
                  dangling ? "Runtime error 5 at CreateConfig.\n" + where +
                                 "a link to no file stands there; links are not followed: "
                                 "remove it or make its file\n"
                           : "Runtime error 5 at LoadConfig.\n" + where + "not a plain file\n");
        EXPECT_EQ(ScreenText(session).find("VANTORIQ.CFG not found. Creating...") !=
                      std::string::npos,
                  dangling)
            << Shown(session);
        EXPECT_EQ(ScreenText(session).find("Command:"), std::string::npos) << Shown(session);
        if (dangling) {
            EXPECT_NE(::access(target.c_str(), F_OK), 0) << "the link's target was created";
        } else {
            EXPECT_EQ(device.Contents(), device.backing.empty() ? Bytes{} : device.before)
                << device.path;
        }
        struct stat st {};
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        StopSession(session);
        std::remove(file.c_str());
    }
}

TEST_F(VqconfigTest, KeysTypedAfterQuitStayForTheShell) {
    WriteConfig(DefaultBytes());
    RunOptions options;
    options.program = "/bin/sh";
    // What the next program reads once the editor has ended.
    options.arguments = {"-c", "\"$0\"; printf 'left[%s]\\n' \"$(head -c 4 | tr -d '\\r')\"",
                         VQCONFIG_PATH};
    options.workingDirectory = folder;
    ASSERT_TRUE(StartSession(session, options)) << session.failure;
    ASSERT_TRUE(AtCommandPrompt()) << Shown(session);
    SendBytes(session, "Qabc\r");
    ASSERT_TRUE(WaitForText(session, "left[abc]")) << Shown(session);
    EXPECT_EQ(WaitForExit(session).code, 0);
    EXPECT_EQ(ReadConfig(), DefaultBytes());
}

} // namespace
