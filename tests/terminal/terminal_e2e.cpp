// The real terminal seen from outside: the demo program of the console
// library runs in a pseudo-terminal, and what the terminal shows, the keys
// the program reads and the terminal it leaves behind are checked.
#include "casename.h"
#include "harness.h"
#include "unprivileged.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testsupport::PrintTo; // cases print by their names

// Runs a demo program in a pseudo-terminal and compares three things with what is expected: the
// emulated screen, the raw bytes and standard error text, and the way the process ended. A test
// starts a session, waits for known text or a marker, sends keys or signals, waits again, and then
// reads cells or the exit status. The waits matter because the program runs as a separate process,
// so its output arrives some time after the key that caused it. The fixture owns one session,
// which its helpers read and its teardown stops; tests that loop over cases make a local session
// for each case and stop it themselves. Screen positions are given as column, then row, counted
// from 1.
class Terminal : public ::testing::Test {
  public:
    // GoogleTest calls this after a failed ASSERT too, so a test that returns early still has the
    // fixture's session stopped.
    void TearDown() override { StopSession(session); }

    // Starts the demo and waits for its first screen.
    void Start(RunOptions options) {
        // An empty program means the ordinary demo. The options are taken by value, so filling in
        // the default leaves the caller's copy as it was.
        if (options.program.empty()) options.program = TERMDEMO_PATH;
        ASSERT_TRUE(StartSession(session, options)) << session.failure;
        // Programs that do not show "Keys:" at first, such as line mode, have to call StartSession
        // directly and wait for a text of their own.
        ASSERT_TRUE(WaitForText(session, "Keys:")) << ScreenText(session);
    }

    void Start(const char* term) {
        RunOptions options;
        options.term = term;
        Start(options);
    }

    // The demo's key log: rows 7 to 24 read as one text.
    std::string KeyLog() {
        // The 18 rows of 80 columns give room for 1440 characters of log. Row 25 is left out
        // because the demo draws a Z in its last cell.
        std::string log;
        for (int row = 7; row <= 24; ++row) {
            std::string text = RowText(session, row);
            // RowText gives the row without its trailing blanks. Padding it back to 80 keeps a
            // blank that fell on the row's edge, so that two codes on neighbouring rows do not run
            // together, and a code split by the edge still joins up.
            text.resize(80, ' ');
            log += text;
        }
        // Removes the padding of the unused rows and the blank after the last code, so an empty
        // log is "" and one key reads as "107".
        while (!log.empty() && log.back() == ' ')
            log.pop_back();
        return log;
    }

    // Checks that echo and line input are on, the alternate screen is left, the cursor shows and
    // the colours are reset. Call it after WaitForExit, as these hold only once the program has
    // ended, and before the session is stopped. The argument names the case in failure messages.
    void ExpectGivenBack(const char* how) {
        termios modes{};
        ASSERT_TRUE(TerminalModes(session, modes)) << how;
        EXPECT_TRUE(modes.c_lflag & ECHO) << how;
        EXPECT_TRUE(modes.c_lflag & ICANON) << how;
        EXPECT_FALSE(AltScreenActive(session)) << how;
        EXPECT_TRUE(Cursor(session).visible) << how;
        EXPECT_TRUE(PenIsDefault(session)) << how;
    }

    Session session;
};

// --- What the screen shows ------------------------------------------------

struct TermCase {
    const char* term;
    bool altScreen;  // terminfo has an alternate screen
    bool brightBold; // bright foregrounds as bold (8 colours)
    // When false, the tests look only at characters and skip the colour checks, except for
    // blinking, which is expected on these terminals too.
    bool colour;     // terminfo has colours at all
    bool hidesCursor;
};

// GoogleTest finds this through the argument's namespace and prints the terminal's name for a
// failed case instead of the bytes of the struct.
void PrintTo(const TermCase& c, std::ostream* out) {
    *out << c.term;
}

class Colours : public Terminal, public ::testing::WithParamInterface<TermCase> {};

// Checks the first screen cell by cell, then one key, then the normal end, all in one session, so
// each terminal type goes through the whole cycle.
TEST_P(Colours, TextShowsItsPcColoursAndGlyphs) {
    const TermCase c = GetParam();
    Start(c.term);
    for (int n = 0; n < 16; ++n) {
        // Letter n stands in column 1 + n of row 2: n = 0 is A in column 1, and n = 15 is P in
        // column 16.
        const ScreenCell cell = CellAt(session, 1 + n, 2);
        EXPECT_EQ(cell.ch, char32_t('A' + n));
        if (!c.colour) continue;
        EXPECT_EQ(cell.pcForeground, n) << "foreground " << n;
        EXPECT_EQ(cell.pcBackground, 0) << "foreground " << n;
        // Explicit colours, never the terminal's own.
        EXPECT_GE(cell.foreground, 0) << "foreground " << n;
        // A colour of -1 means the terminal's own default, as the line mode test expects for plain
        // text. Zero or more therefore shows that the program set the colour itself.
        EXPECT_GE(cell.background, 0) << "foreground " << n;
        // With brightBold set, colour 7 must not be bold and colour 8 must be. Without it none of
        // the 16 may be bold, because the bright colours are then reached by other means.
        EXPECT_EQ(cell.bold, c.brightBold && n >= 8) << "foreground " << n;
    }
    for (int n = 0; n < 8; ++n) {
        const ScreenCell cell = CellAt(session, 1 + n, 3);
        EXPECT_EQ(cell.ch, char32_t('a' + n));
        if (!c.colour) continue;
        EXPECT_EQ(cell.pcBackground, n) << "background " << n;
        EXPECT_EQ(cell.pcForeground, 15) << "background " << n;
    }
    // The glyphs are checked on terminals without colours as well, since they depend on the locale
    // and not on the colours; the test with locale "C" reads the same cells and expects ASCII.
    EXPECT_EQ(CellAt(session, 1, 4).ch, U'\u2500'); // 196, the single line
    EXPECT_EQ(CellAt(session, 2, 4).ch, U'\u263A'); // 0x01, the smiley
    EXPECT_EQ(CellAt(session, 3, 4).ch, U'\u2502');
    EXPECT_EQ(CellAt(session, 4, 4).ch, U'\u2588');
    EXPECT_EQ(CellAt(session, 5, 4).ch, U'\u2302'); // 0x7F
    EXPECT_EQ(RowText(session, 5), "Blink");
    EXPECT_TRUE(CellAt(session, 1, 5).blink);
    if (c.colour) {
        EXPECT_EQ(CellAt(session, 1, 5).pcForeground, 14);
    }
    // The row below the blinking text must be steady, which shows that the attribute was switched
    // off again.
    EXPECT_FALSE(CellAt(session, 1, 6).blink);
    EXPECT_EQ(RowText(session, 6), "Keys:");
    // The bottom-right cell is drawn without scrolling the screen.
    EXPECT_EQ(CellAt(session, 80, 25).ch, U'Z');
    EXPECT_EQ(RowText(session, 1), "VANTORIQ terminal demo");
    EXPECT_EQ(AltScreenActive(session), c.altScreen);
    EXPECT_EQ(Cursor(session).visible, !c.hidesCursor);
    // Keys and the way out work too, and terminfo's padding marks ("$<5>",
    // a delay, not text) never reach the terminal, nor the shell after it.
    SendBytes(session, "k");
    // The log shows character codes in decimal, and "k" is 107. Waiting for it also makes sure
    // that the key was handled before "q" ends the program.
    ASSERT_TRUE(WaitUntil(session, [](Session& s) { return RowText(s, 7) == "107"; }))
        << ScreenText(session);
    SendBytes(session, "q");
    const ExitStatus e = WaitForExit(session);
    ASSERT_TRUE(e.ended);
    EXPECT_EQ(e.code, 0);
    ExpectGivenBack(c.term);
    // The raw output is searched, not the screen, so a mark that was overwritten or cleared later
    // would still be found.
    EXPECT_EQ(session.output.find("$<"), std::string::npos) << session.output;
}

INSTANTIATE_TEST_SUITE_P(Terms, Colours,
                         ::testing::Values(TermCase{"xterm-256color", true, false, true, true},
                                           TermCase{"linux", false, true, true, true},
                                           TermCase{"xterm", true, true, true, true},
                                           TermCase{"vt100", false, false, false, false},
                                           TermCase{"vt102", false, false, false, false}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "xterm-256color" becomes "xterm_256color".
                             std::string name = info.param.term;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

TEST_F(Terminal, WithoutUtf8GlyphsAreTheirAsciiStandIns) {
    RunOptions options;
    options.locale = "C";
    // The program is left empty here, so Start fills in the demo.
    Start(options);
    EXPECT_EQ(CellAt(session, 1, 4).ch, U'-');
    EXPECT_EQ(CellAt(session, 2, 4).ch, U'o');
    EXPECT_EQ(CellAt(session, 3, 4).ch, U'|');
    EXPECT_EQ(CellAt(session, 4, 4).ch, U'#');
}

TEST_F(Terminal, LineModeTextAppearsBelowEarlierOutput) {
    RunOptions options;
    options.program = "/bin/sh";
    // With exec the demo takes the shell's place in the same process, so the exit status read
    // below is the demo's own.
    options.arguments = {"-c", std::string("echo earlier; exec ") + TERMDEMO_PATH + " --lines"};
    // Start would not do here, because "Keys:" appears only after the key sent further down.
    ASSERT_TRUE(StartSession(session, options)) << session.failure;
    ASSERT_TRUE(WaitForText(session, "yellow on blue")) << ScreenText(session);
    EXPECT_EQ(RowText(session, 1), "earlier");
    EXPECT_EQ(RowText(session, 2), "Plain line");
    EXPECT_EQ(RowText(session, 3), "Red and plain yellow on blue");
    EXPECT_EQ(CellAt(session, 1, 2).foreground, -1); // attribute 7: the terminal's own
    // "Red" fills columns 1 to 3 and " and plain " columns 4 to 14, so "yellow on blue" begins in
    // column 15. Column 16 is thus inside the coloured part and column 5 inside the plain one.
    EXPECT_EQ(CellAt(session, 1, 3).pcForeground, 12);
    EXPECT_GE(CellAt(session, 1, 3).foreground, 0);
    EXPECT_EQ(CellAt(session, 5, 3).foreground, -1); // " and plain"
    EXPECT_EQ(CellAt(session, 16, 3).pcForeground, 14);
    EXPECT_EQ(CellAt(session, 16, 3).pcBackground, 1);
    // The line end after the coloured text paints no background.
    EXPECT_EQ(CellAt(session, 40, 3).background, -1);
    // Row 4 must be free of the blue as well, which could otherwise spill over if the line ended
    // before the colours were reset.
    EXPECT_EQ(CellAt(session, 1, 4).background, -1);
    EXPECT_FALSE(AltScreenActive(session));

    // A key moves the demo from line output to its full screen. Only from here on is the alternate
    // screen in use, which is what keeps the lines above intact.
    SendBytes(session, " ");
    ASSERT_TRUE(WaitForText(session, "Keys:"));
    EXPECT_TRUE(AltScreenActive(session));
    SendBytes(session, "q");
    const ExitStatus e = WaitForExit(session);
    ASSERT_TRUE(e.ended);
    EXPECT_EQ(e.code, 0);
    // The user's screen is back as it was, lines included.
    EXPECT_EQ(RowText(session, 1), "earlier");
    EXPECT_EQ(RowText(session, 3), "Red and plain yellow on blue");
    ExpectGivenBack("normal end");
}

TEST_F(Terminal, ResizeRepaintsTheWholeScreenAndSmallerShowsWhatFits) {
    Start("xterm-256color");
    // The terminal loses its content: only a repaint brings it back.
    InjectTerminalOutput(session, "\x1b[H\x1b[2J");
    // The screen is wiped before the resize. In the other order, the waits below could be met by
    // the old picture, or the wipe could erase the repaint.
    ResizeTerminal(session, 60, 20);
    ASSERT_TRUE(WaitForText(session, "VANTORIQ terminal demo")) << ScreenText(session);
    ASSERT_TRUE(WaitUntil(session, [](Session& s) { return RowText(s, 6) == "Keys:"; }));
    EXPECT_EQ(RowText(session, 1), "VANTORIQ terminal demo"); // nothing scrolled
    // Column 16 of row 2 still fits into 60 columns, so the brightest letter must come back with
    // its colour.
    EXPECT_EQ(CellAt(session, 16, 2).pcForeground, 15);
    // A key still works at the small size.
    SendBytes(session, "k");
    ASSERT_TRUE(WaitForText(session, "107"));

    InjectTerminalOutput(session, "\x1b[H\x1b[2J");
    ResizeTerminal(session, 80, 25);
    // The cell at 80, 25 lies outside the 60 by 20 screen, so a Z there can only come from a
    // repaint at the full size.
    ASSERT_TRUE(WaitUntil(session, [](Session& s) { return CellAt(s, 80, 25).ch == U'Z'; }))
        << ScreenText(session);
    // The log entry made at the small size must come back too, so the key log outlives a resize.
    ASSERT_TRUE(WaitForText(session, "107"));
    EXPECT_EQ(RowText(session, 1), "VANTORIQ terminal demo");
    EXPECT_EQ(RowText(session, 3), "abcdefgh");
}

TEST_F(Terminal, AskingForAKeySendsNothing) {
    RunOptions options;
    options.arguments = {"--poll"};
    Start(options);
    // This marker comes on standard error, apart from the terminal, so it tells that polling has
    // begun without changing the screen being tested.
    ASSERT_TRUE(WaitUntil(session, [](Session& s) { return s.errorText == "polling\n"; }));
    // Gives output that should not be there 100 ms to arrive. Without this the check of the old
    // title could pass merely because it came too early.
    Pump(session, 100);
    EXPECT_EQ(RowText(session, 1), "VANTORIQ terminal demo");
    SendBytes(session, "k");
    ASSERT_TRUE(WaitForText(session, "Polling")) << ScreenText(session);
    EXPECT_EQ(CellAt(session, 30, 1).pcForeground, 12);
}

TEST_F(Terminal, BellsRingAtMostOncePerFrame) {
    Start("xterm-256color");
    SendBytes(session, "b");
    ASSERT_TRUE(WaitForText(session, "98"));
    // The log entry for "b" (98) is awaited first, so that the bell is counted after the key was
    // handled.
    EXPECT_EQ(session.bells, 1);
    // The total goes from 1 to 2, so "B" may add only one bell. The "." behind it is logged as 46,
    // and waiting for that gives a surplus bell time to show up.
    SendBytes(session, "B.");
    ASSERT_TRUE(WaitForText(session, "98 66 46"));
    EXPECT_EQ(session.bells, 2);
}

// --- Keys -------------------------------------------------------------------

struct KeyCase {
    const char* name;
    // A std::string and not a C string, because one case sends a NUL byte, which would end a C
    // string at once.
    std::string bytes;
    // Each code is followed by a blank, so entries can simply be joined. Empty means that the key
    // must leave no trace in the log.
    std::string codes; // as the demo logs them
};

// Sends each key followed by "." and checks the codes the program read.
void CheckKeys(Terminal& t, Session& s, const std::vector<KeyCase>& keys,
               std::string (Terminal::*log)()) {
    // The log is never cleared, so the expected text grows with each key. After "a" it is "97 46",
    // and after "Z9" it is "97 46 90 57 46". The whole list has to fit into the rows that KeyLog
    // reads.
    std::string expected;
    for (const KeyCase& key : keys) {
        // The "." goes out together with the key and must be logged as 46 right after it. This
        // shows that the sequence ended where it should: a dropped key adds only 46, and leftover
        // bytes of a sequence would show up as extra codes.
        SendBytes(s, key.bytes + ".");
        expected += key.codes + "46 ";
        // KeyLog returns no trailing blanks, so they are taken off for the comparison, and one is
        // put back below before the next key is added.
        while (!expected.empty() && expected.back() == ' ')
            expected.pop_back();
        // The log is read through the member pointer on each try, as the codes may arrive piece by
        // piece. The first key that fails ends the loop, since each later text would contain the
        // same difference.
        const bool arrived = WaitUntil(s, [&](Session&) { return (t.*log)() == expected; });
        ASSERT_TRUE(arrived) << key.name << ": log is \"" << (t.*log)() << "\"";
        expected += ' ';
    }
}

// Keys expected to read alike on both terminal types. Special keys are logged as 0 and a second
// code, and modifiers make no difference: Up with Ctrl is 0 72, like plain Up. Dropped reports
// must be consumed whole, such as the three bytes after the mouse report's M. The literal for
// Escape and "a" is written in two parts because a hex escape takes in each hex digit that
// follows, so "\x1ba" would be read as a single character.
const std::vector<KeyCase> commonKeys = {
    {"letter", "a", "97 "},
    {"capital and digit", "Z9", "90 57 "},
    {"Enter", "\r", "13 "},
    {"Backspace 127", "\x7f", "8 "},
    {"Backspace 8", "\x08", "8 "},
    {"Tab", "\t", "9 "},
    {"Ctrl-A", "\x01", "1 "},
    {"Ctrl-C", "\x03", "3 "},
    {"Ctrl-Z", "\x1a", "26 "},
    {"Ctrl-backslash", "\x1c", "28 "},
    {"NUL dropped", std::string(1, '\0'), ""},
    {"UTF-8 e acute", "\xc3\xa9", "130 "},
    {"UTF-8 box line", "\xe2\x94\x80", "196 "},
    {"UTF-8 smiley dropped", "\xe2\x98\xba", ""},
    {"UTF-8 euro dropped", "\xe2\x82\xac", ""},
    {"Escape and a key",
     "\x1b"
     "a",
     "27 97 "},
    {"Up, modified", "\x1b[1;5A", "0 72 "},
    {"Insert", "\x1b[2~", "0 82 "},
    {"Delete", "\x1b[3~", "0 83 "},
    {"Page Up", "\x1b[5~", "0 73 "},
    {"Page Down", "\x1b[6~", "0 81 "},
    {"F6", "\x1b[17~", "0 64 "},
    {"F7", "\x1b[18~", "0 65 "},
    {"F8", "\x1b[19~", "0 66 "},
    {"F9", "\x1b[20~", "0 67 "},
    {"F10", "\x1b[21~", "0 68 "},
    {"F11", "\x1b[23~", "0 133 "},
    {"F12", "\x1b[24~", "0 134 "},
    {"Delete with Ctrl", "\x1b[3;5~", "0 83 "},
    {"focus report dropped", "\x1b[I", ""},
    {"bracketed paste mark dropped", "\x1b[200~", ""},
    {"mouse report dropped", "\x1b[M !!", ""},
};

TEST_F(Terminal, XtermKeysArriveAsPcCodes) {
    Start("xterm-256color");
    std::vector<KeyCase> keys = commonKeys;
    // Cursor keys come in two forms, with "O" or with "[" after Escape, depending on the mode the
    // terminal is in. Both have to give the same codes.
    const std::vector<KeyCase> xterm = {
        {"Up", "\x1bOA", "0 72 "},
        {"Down", "\x1bOB", "0 80 "},
        {"Right", "\x1bOC", "0 77 "},
        {"Left", "\x1bOD", "0 75 "},
        {"Up, normal", "\x1b[A", "0 72 "},
        {"Down, normal", "\x1b[B", "0 80 "},
        {"Right, normal", "\x1b[C", "0 77 "},
        {"Left, normal", "\x1b[D", "0 75 "},
        {"Home", "\x1bOH", "0 71 "},
        {"End", "\x1bOF", "0 79 "},
        {"Home, normal", "\x1b[H", "0 71 "},
        {"End, normal", "\x1b[F", "0 79 "},
        {"F1", "\x1bOP", "0 59 "},
        {"F2", "\x1bOQ", "0 60 "},
        {"F3", "\x1bOR", "0 61 "},
        {"F4", "\x1bOS", "0 62 "},
        {"F5", "\x1b[15~", "0 63 "},
        {"F1, shifted", "\x1b[1;2P", "0 59 "},
    };
    keys.insert(keys.end(), xterm.begin(), xterm.end());
    CheckKeys(*this, session, keys, &Terminal::KeyLog);
}

TEST_F(Terminal, LinuxConsoleAndRxvtKeysArriveAsPcCodes) {
    Start("linux");
    std::vector<KeyCase> keys = commonKeys;
    // The console sends F1 to F5 with a doubled "[", so a reader that took the second "[" as the
    // end of the sequence would log a stray letter.
    const std::vector<KeyCase> linux = {
        {"Up", "\x1b[A", "0 72 "},
        {"Left", "\x1b[D", "0 75 "},
        {"Home", "\x1b[1~", "0 71 "},
        {"End", "\x1b[4~", "0 79 "},
        {"F1", "\x1b[[A", "0 59 "},
        {"F2", "\x1b[[B", "0 60 "},
        {"F3", "\x1b[[C", "0 61 "},
        {"F4", "\x1b[[D", "0 62 "},
        {"F5", "\x1b[[E", "0 63 "},
        // VT220 and rxvt forms reach the same codes.
        {"rxvt Home", "\x1b[7~", "0 71 "},
        {"rxvt End", "\x1b[8~", "0 79 "},
        {"rxvt F1", "\x1b[11~", "0 59 "},
        {"rxvt F4", "\x1b[14~", "0 62 "},
        {"rxvt shifted Up", "\x1b[a", "0 72 "},
        {"rxvt Ctrl Left", "\x1bOd", "0 75 "},
        {"rxvt shifted Delete", "\x1b[3$", "0 83 "},
        {"rxvt Ctrl Page Up", "\x1b[5^", "0 73 "},
    };
    keys.insert(keys.end(), linux.begin(), linux.end());
    CheckKeys(*this, session, keys, &Terminal::KeyLog);
}

TEST_F(Terminal, LoneEscapeIsTheEscapeKey) {
    Start("xterm-256color");
    SendBytes(session, "\x1b");
    // The log has to show 27 before anything more is sent. Otherwise the next bytes could arrive
    // close behind this Escape and be read together with it.
    ASSERT_TRUE(WaitUntil(session, [this](Session&) { return KeyLog() == "27"; })) << KeyLog();
    // "[" typed quickly after it is a key too, not a sequence begun.
    SendBytes(session, "\x1b[");
    // The second send adds 27 and 91, the code of "[", behind the first 27.
    ASSERT_TRUE(WaitUntil(session, [this](Session&) { return KeyLog() == "27 27 91"; }))
        << KeyLog();
}

TEST_F(Terminal, OtherLocalesPassHighBytesAsTheyAre) {
    RunOptions options;
    options.locale = "C";
    Start(options);
    SendBytes(session, "\x82\xc4.");
    // Bytes 0x82 and 0xC4 are 130 and 196 in decimal and are logged unchanged, whereas a UTF-8
    // locale reaches these codes through sequences of several bytes.
    ASSERT_TRUE(WaitUntil(session, [this](Session&) { return KeyLog() == "130 196 46"; }))
        << KeyLog();
}

// --- Giving the terminal back ---------------------------------------------

struct ExitCase {
    const char* name;
    const char* term;
    const char* key; // sent to end it, or nullptr
    int sig;         // sent to end it, or 0
    // Decides how the next field is read: as a signal number when true, as an exit code when
    // false.
    bool signalled;
    int status; // the exit code or the signal
};

class Exits : public Terminal, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(Exits, GiveTheTerminalBack) {
    const ExitCase c = GetParam();
    Start(c.term);
    termios raw{};
    ASSERT_TRUE(TerminalModes(session, raw));
    // Both flags must be off now, or finding them on at the end would not prove that the program
    // had restored them.
    EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON)); // raw while it runs
    if (c.key != nullptr) SendBytes(session, c.key);
    if (c.sig != 0) SendSignal(session, c.sig);
    const ExitStatus e = WaitForExit(session);
    ASSERT_TRUE(e.ended) << c.name;
    EXPECT_EQ(e.signalled, c.signalled) << c.name << " code " << e.code << " signal " << e.signal;
    // The status must be the real signal and not an exit code made from it, so that a parent
    // process can tell that the program was killed.
    EXPECT_EQ(c.signalled ? e.signal : e.code, c.status) << c.name;
    ExpectGivenBack(c.name);
}

// The names also become test names, so they may contain only letters, digits and underscores.
// "StackOverflow" sends a key and no signal: the program brings the SIGSEGV on itself, and the
// terminal must still be restored.
INSTANTIATE_TEST_SUITE_P(
    Ways, Exits,
    ::testing::Values(ExitCase{"NormalEnd", "xterm-256color", "q", 0, false, 0},
                      ExitCase{"ExitCall", "xterm-256color", "x", 0, false, 3},
                      ExitCase{"RunError", "xterm-256color", "e", 0, false, 100},
                      ExitCase{"Sigterm", "xterm-256color", nullptr, SIGTERM, true, SIGTERM},
                      ExitCase{"Sighup", "xterm-256color", nullptr, SIGHUP, true, SIGHUP},
                      ExitCase{"Sigint", "xterm-256color", nullptr, SIGINT, true, SIGINT},
                      ExitCase{"Sigquit", "xterm-256color", nullptr, SIGQUIT, true, SIGQUIT},
                      ExitCase{"Sigsegv", "xterm-256color", nullptr, SIGSEGV, true, SIGSEGV},
                      ExitCase{"Sigabrt", "xterm-256color", nullptr, SIGABRT, true, SIGABRT},
                      ExitCase{"StackOverflow", "xterm-256color", "o", 0, true, SIGSEGV},
                      ExitCase{"LinuxNormalEnd", "linux", "q", 0, false, 0},
                      ExitCase{"LinuxSigterm", "linux", nullptr, SIGTERM, true, SIGTERM},
                      ExitCase{"LinuxSigfpe", "linux", nullptr, SIGFPE, true, SIGFPE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Terminal, ACrashAfterGivingBackLeavesTheUsersScreenAlone) {
    RunOptions options;
    options.program = "/bin/sh";
    // The argument after the script becomes $0 for the shell, so the path is passed without being
    // pasted into the script text.
    options.arguments = {"-c", "echo earlier; exec \"$0\"", TERMDEMO_PATH};
    ASSERT_TRUE(StartSession(session, options)) << session.failure;
    ASSERT_TRUE(WaitForText(session, "Keys:")) << ScreenText(session);
    SendBytes(session, "g");
    const ExitStatus e = WaitForExit(session);
    ASSERT_TRUE(e.ended);
    EXPECT_TRUE(e.signalled);
    EXPECT_EQ(e.signal, SIGABRT);
    // The other screen was left once; leaving it again would move the
    // cursor back over the user's screen.
    const std::string leave = "\x1b[?1049l";
    // Searching the raw output counts how often the sequence was sent. A second one might leave no
    // visible trace on the emulated screen.
    const std::size_t first = session.output.find(leave);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(session.output.find(leave, first + 1), std::string::npos);
    EXPECT_EQ(RowText(session, 1), "earlier");
    ExpectGivenBack("crash after giving back");
}

TEST_F(Terminal, RunErrorReportsOnStandardErrorAfterGivingBack) {
    Start("xterm-256color");
    SendBytes(session, "e");
    const ExitStatus e = WaitForExit(session);
    ASSERT_TRUE(e.ended);
    EXPECT_EQ(e.code, 100);
    // The whole text is compared, so nothing else may be written to standard error.
    EXPECT_EQ(session.errorText, "Runtime error 100 at TermDemo: on request.\n");
    // The report must not have gone to the terminal as well, where leaving the alternate screen
    // could wipe it out.
    EXPECT_EQ(session.output.find("Runtime error"), std::string::npos);
}

TEST_F(Terminal, WithoutAlternateScreenTheEndLeavesAClearScreen) {
    Start("linux");
    SendBytes(session, "q");
    ASSERT_TRUE(WaitForExit(session).ended);
    // ScreenText separates rows by line ends, so a text with nothing but line ends is a blank
    // screen.
    EXPECT_EQ(ScreenText(session).find_first_not_of('\n'), std::string::npos)
        << ScreenText(session);
    EXPECT_EQ(Cursor(session).row, 1);
    EXPECT_EQ(Cursor(session).column, 1);
}

TEST_F(Terminal, WithoutSavingTheLastPictureStays) {
    RunOptions options;
    options.arguments = {"--no-save"};
    Start(options);
    EXPECT_FALSE(AltScreenActive(session));
    SendBytes(session, "x");
    const ExitStatus e = WaitForExit(session);
    ASSERT_TRUE(e.ended);
    EXPECT_EQ(e.code, 3);
    // With --no-save no alternate screen is entered, so the title must still be readable after the
    // exit.
    EXPECT_EQ(RowText(session, 1), "VANTORIQ terminal demo");
    ExpectGivenBack("exit without saving");
}

TEST_F(Terminal, BreakKeyEndsAsSigintWouldWhenAsked) {
    RunOptions options;
    options.arguments = {"--break"};
    Start(options);
    // The same byte is logged as the plain key 3 in the key tests; only with --break does it end
    // the program.
    SendBytes(session, "\x03");
    const ExitStatus e = WaitForExit(session);
    ASSERT_TRUE(e.ended);
    EXPECT_TRUE(e.signalled);
    EXPECT_EQ(e.signal, SIGINT);
    ExpectGivenBack("break key");
}

TEST_F(Terminal, TerminalsTheScreenCannotUseAreTheRunTimeErrorStopAndSayWhy) {
    struct Case {
        const char* term;
        const char* report;
    };
    const Case cases[] = {
        {"no-such-terminal-anywhere",
         "Runtime error 5 at ConsoleStart: terminfo does not know the terminal named by TERM.\n"
         "TERM=no-such-terminal-anywhere is not in the terminfo database; try "
         "TERM=xterm-256color.\n"},
        // A name that is no terminal's at all is not printed raw.
        {"bad\x1b[2Jname",
         "Runtime error 5 at ConsoleStart: terminfo does not know the terminal named by TERM.\n"
         "TERM=bad?[2Jname is not in the terminfo database; try TERM=xterm-256color.\n"},
        // Bytes from 0x80 up are not printed raw either; a blank is printable.
        {"caf\xc3\xa9 \x9b term",
         "Runtime error 5 at ConsoleStart: terminfo does not know the terminal named by TERM.\n"
         "TERM=caf?? ? term is not in the terminfo database; try TERM=xterm-256color.\n"},
        {"", "Runtime error 5 at ConsoleStart: terminfo does not know the terminal named by TERM.\n"
             "TERM is not set; set it to the terminal's name, such as TERM=xterm-256color.\n"},
        {"dumb", "Runtime error 5 at ConsoleStart: the terminal cannot place the cursor.\n"
                 "The terminal TERM=dumb names cannot place the cursor, which the screen needs; "
                 "run it in a terminal that can, such as TERM=xterm-256color.\n"},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.program = TERMDEMO_PATH;
        options.term = c.term;
        // Each case needs a terminal and a process of its own. The fixture's teardown does not
        // know this session, so it is stopped at the end of the round.
        Session s;
        ASSERT_TRUE(StartSession(s, options)) << s.failure;
        const ExitStatus e = WaitForExit(s);
        ASSERT_TRUE(e.ended) << c.term;
        // The exit code equals the number in the report.
        EXPECT_EQ(e.code, 5) << c.term;
        EXPECT_EQ(s.errorText, c.report) << c.term;
        // Nothing at all may be written to the terminal, not even a sequence to set it up, because
        // the checks come first.
        EXPECT_EQ(s.output, "") << c.term;
        StopSession(s);
    }
}

TEST_F(Terminal, StandardInputOrOutputNotATerminalIsTheRunTimeErrorStop) {
    struct Redirect {
        const char* redirect;
        const char* message;
    };
    // The second case keeps the terminal as input, so that the program gets past the input check
    // and stops at the output.
    const Redirect cases[] = {
        {"</dev/null", "Runtime error 5 at ConsoleStart: standard input is not a terminal.\n"},
        {"</dev/tty >/dev/null",
         "Runtime error 5 at ConsoleStart: standard output is not a terminal.\n"},
    };
    for (const Redirect& c : cases) {
        // Standard input is the pseudo-terminal for the second case, so it
        // runs inside a session whose shell redirects standard output.
        RunOptions options;
        options.program = "/bin/sh";
        // The redirection is part of the script text because the shell has to interpret it. The
        // demo is the only command, so its exit code 5 becomes the shell's.
        options.arguments = {"-c", std::string(TERMDEMO_PATH) + " " + c.redirect};
        Session s;
        ASSERT_TRUE(StartSession(s, options)) << s.failure;
        const ExitStatus e = WaitForExit(s);
        EXPECT_TRUE(e.ended);
        EXPECT_EQ(e.code, 5) << c.redirect;
        EXPECT_EQ(s.errorText, c.message);
        StopSession(s);
    }
}

// --- Pauses ------------------------------------------------------------------

TEST_F(Terminal, FakeClockPausesAreSteppedByTheTest) {
    RunOptions options;
    options.program = TERMDEMO_FAKECLOCK_PATH;
    options.arguments = {"--count", "3"};
    options.fakeClock = true;
    ASSERT_TRUE(StartSession(session, options)) << session.failure;
    for (const char* shown : {"3", "2", "1"}) {
        // The program stands still in each pause until StepClock, so every number can be checked
        // without racing against real time.
        ASSERT_TRUE(WaitForPause(session));
        // The frame went out before the pause began.
        ASSERT_TRUE(WaitUntil(session, [shown](Session& s) {
            // Index 74 is column 75, where the countdown stands at the right end of the title row.
            return RowText(s, 1).substr(74) == shown;
        })) << RowText(session, 1);
        ASSERT_TRUE(StepClock(session));
    }
    ASSERT_TRUE(WaitForText(session, "done"));
    // One pause for each of 3, 2 and 1, and none after "done".
    EXPECT_EQ(session.pausesAnnounced, 3);
}

TEST_F(Terminal, ResizeDuringAPauseRepaintsAndKeepsThePause) {
    RunOptions options;
    options.program = TERMDEMO_FAKECLOCK_PATH;
    options.arguments = {"--count", "2"};
    options.fakeClock = true;
    ASSERT_TRUE(StartSession(session, options)) << session.failure;
    ASSERT_TRUE(WaitForPause(session));
    ASSERT_TRUE(WaitForText(session, "Keys:"));
    InjectTerminalOutput(session, "\x1b[H\x1b[2J");
    ResizeTerminal(session, 70, 22);
    ASSERT_TRUE(WaitForText(session, "Keys:")) << ScreenText(session);
    // Still the first pause: the repaint must neither end it nor announce it anew. A single step
    // then has to be enough to reach the second.
    EXPECT_EQ(session.pausesAnnounced, 1);
    ASSERT_TRUE(StepClock(session));
    ASSERT_TRUE(WaitForPause(session));
    EXPECT_EQ(session.pausesAnnounced, 2);
}

struct PauseSignal {
    const char* name;
    const char* program;
    // Handed on to the session, and true for the program that waits for the test's steps.
    bool fakeClock;
};

TEST_F(Terminal, SignalDuringAPauseEndsTheProgramAndGivesBack) {
    const PauseSignal cases[] = {{"real clock", TERMDEMO_PATH, false},
                                 {"fake clock", TERMDEMO_FAKECLOCK_PATH, true}};
    for (const PauseSignal& c : cases) {
        RunOptions options;
        options.program = c.program;
        // The count is high enough that the program is still counting down when the signal
        // arrives.
        options.arguments = {"--count", "1000"};
        options.fakeClock = c.fakeClock;
        Session s;
        ASSERT_TRUE(StartSession(s, options)) << s.failure;
        ASSERT_TRUE(WaitForText(s, "1000")) << c.name;
        SendSignal(s, SIGTERM);
        const ExitStatus e = WaitForExit(s);
        EXPECT_TRUE(e.ended) << c.name;
        EXPECT_TRUE(e.signalled) << c.name;
        EXPECT_EQ(e.signal, SIGTERM) << c.name;
        termios modes{};
        ASSERT_TRUE(TerminalModes(s, modes));
        EXPECT_TRUE(modes.c_lflag & ECHO) << c.name;
        EXPECT_FALSE(AltScreenActive(s)) << c.name;
        EXPECT_TRUE(Cursor(s).visible) << c.name;
        StopSession(s);
    }
}

// A signal that comes while the program works (our signals blocked) is
// taken at its next look at the keys, not left for a wait that never wakes.
TEST_F(Terminal, ASignalThatCameWhileWorkingEndsTheNextWait) {
    // Each signal ends the program, so each needs a fresh session.
    const int signals[] = {SIGTERM, SIGHUP, SIGINT};
    for (int sig : signals) {
        Session s;
        RunOptions options;
        options.program = TERMDEMO_PATH;
        ASSERT_TRUE(StartSession(s, options)) << s.failure;
        ASSERT_TRUE(WaitForText(s, "Keys:")) << ScreenText(s);
        SendBytes(s, "w");
        // The marker tells that the work has begun. A signal sent earlier could arrive while the
        // program still waits for a key, which is a different case.
        ASSERT_TRUE(WaitUntil(s, [](Session& x) { return x.errorText == "working\n"; }));
        SendSignal(s, sig);
        // The limit turns a signal that was missed into a failure after 5 seconds instead of an
        // endless wait.
        const ExitStatus e = WaitForExit(s, 5000);
        EXPECT_TRUE(e.ended) << "signal " << sig << ": still waiting for a key";
        EXPECT_TRUE(e.signalled);
        EXPECT_EQ(e.signal, sig);
        StopSession(s);
    }
}

// --- A terminal that reads nothing, keys left behind, one screen only ------

TEST_F(Terminal, ASignalEndsTheProgramWhileTheTerminalReadsNothing) {
    struct Case {
        const char* name;
        // The program comes first and its arguments after it, so the list must not be empty.
        std::vector<std::string> command;
    };
    // As nobody (when the tests run as root) the terminal cannot be opened
    // by its name, so the program writes to its standard output instead.
    const Case cases[] = {
        {"own descriptor", {TERMDEMO_PATH}},
        {"standard output", UnprivilegedCommand(TERMDEMO_PATH)},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.program = c.command.front();
        options.arguments.assign(c.command.begin() + 1, c.command.end());
        options.arguments.push_back("--flood");
        Session s;
        ASSERT_TRUE(StartSession(s, options)) << s.failure;
        ASSERT_TRUE(WaitForText(s, "Keys:")) << c.name << ScreenText(s);
        // From here on the harness takes nothing from the terminal, so its buffer fills up and the
        // program's writes have to wait.
        SetReading(s, false);
        // The demo writes a dot for every frame: once none come for a
        // while, its frames wait for a terminal that takes nothing.
        std::size_t frames = 0;
        int64_t quietSince = HarnessNowMs();
        const int64_t deadline = HarnessNowMs() + DefaultWaitMs;
        // Each new dot restarts the quiet time, so the loop ends once 500 ms pass without one, or
        // at the deadline if the frames keep coming. Pump still collects standard error, which is
        // how the dots are seen while the terminal is not read.
        while (HarnessNowMs() - quietSince < 500 && HarnessNowMs() < deadline) {
            Pump(s, 50);
            if (s.errorText.size() != frames) {
                frames = s.errorText.size();
                quietSince = HarnessNowMs();
            }
        }
        ASSERT_LT(HarnessNowMs(), deadline) << c.name << ": the frames never stopped";
        // More than ten frames show that the program was really drawing and then got stuck, not
        // that it never started.
        ASSERT_GT(frames, 10u) << c.name;
        SendSignal(s, SIGTERM);
        const ExitStatus e = WaitForExit(s, 5000);
        ASSERT_TRUE(e.ended) << c.name << ": still running with the terminal stalled";
        EXPECT_TRUE(e.signalled) << c.name;
        EXPECT_EQ(e.signal, SIGTERM) << c.name;
        termios modes{};
        ASSERT_TRUE(TerminalModes(s, modes));
        EXPECT_TRUE(modes.c_lflag & ECHO) << c.name;
        EXPECT_TRUE(modes.c_lflag & ICANON) << c.name;
        // Output processing must be back on too, or the line ends of the next program would no
        // longer return to the first column.
        EXPECT_TRUE(modes.c_oflag & OPOST) << c.name;
        StopSession(s);
    }
}

TEST_F(Terminal, KeysTypedAfterTheEndingKeyStayForTheShell) {
    RunOptions options;
    options.program = "/bin/sh";
    // What the next program reads once the demo has ended.
    options.arguments = {"-c", "\"$0\"; printf 'left[%s]\\n' \"$(head -c 4 | tr -d '\\r')\"",
                         TERMDEMO_PATH};
    ASSERT_TRUE(StartSession(session, options)) << session.failure;
    ASSERT_TRUE(WaitForText(session, "Keys:")) << ScreenText(session);
    // The keys go out in one piece, so "abc" and Enter can already be waiting when "q" ends the
    // demo. If the demo read ahead or discarded input, head would not get its four bytes. Enter
    // may reach head as a carriage return, which tr removes, or as a newline, which the shell's
    // substitution strips.
    SendBytes(session, "qabc\r");
    ASSERT_TRUE(WaitForText(session, "left[abc]")) << ScreenText(session);
    const ExitStatus e = WaitForExit(session);
    ASSERT_TRUE(e.ended);
    // This is the status of the shell's last command, the printf, and not that of the demo.
    EXPECT_EQ(e.code, 0);
}

TEST_F(Terminal, OnATerminalWithoutAnotherScreenTheEndLeavesItClean) {
    RunOptions options;
    options.altScreen = false; // GNU screen's default: the switch is ignored
    options.program = TERMDEMO_PATH;
    ASSERT_TRUE(StartSession(session, options)) << session.failure;
    ASSERT_TRUE(WaitForText(session, "Keys:")) << ScreenText(session);
    SendBytes(session, "q");
    const ExitStatus e = WaitForExit(session);
    ASSERT_TRUE(e.ended);
    EXPECT_EQ(e.code, 0);
    // The program has to clear the screen itself here, because its request to switch back to the
    // user's screen has no effect.
    EXPECT_EQ(ScreenText(session).find_first_not_of('\n'), std::string::npos)
        << ScreenText(session);
    EXPECT_TRUE(PenIsDefault(session));
    EXPECT_TRUE(Cursor(session).visible);
}

} // namespace
