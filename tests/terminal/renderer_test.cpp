// The renderer on capability sets built here: exact bytes for the small
// cases (nothing for an unchanged frame, one cell for a one-cell change,
// the pen carried over), and frame after frame of random changes read back
// through libvterm, which must show exactly the model.
#include "cp437.h"
#include "renderer.h"
#include "terminalcaps.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vterm.h>

namespace {

// Takes row and column counted from 0, while the ANSI sequence counts from 1: row 18, column 49
// gives ESC [19;50H.
void AnsiCursorTo(int row, int column, CursorSequence& out) {
    char bytes[32];
    std::snprintf(bytes, sizeof bytes, "\x1b[%d;%dH", row + 1, column + 1);
    Assign(out, bytes);
}

struct CapsCase {
    const char* name;
    int colours;
    bool backColourErase;
    // The cursor rests on the last column after a character there and wraps with the next one, so
    // the corner cell can be drawn without a scroll.
    bool lateWrap;
    bool wrapControl; // rmam and smam present
};

// Capabilities that c lacks stay empty from the zeroed struct: the wrap controls without
// wrapControl, and foregrounds 8 to 15 with 8 colours.
TerminalCaps AnsiCaps(const CapsCase& c) {
    TerminalCaps caps{};
    Assign(caps.clearScreen, "\x1b[H\x1b[2J");
    Assign(caps.clearToEnd, "\x1b[K");
    Assign(caps.normal, "\x1b[0m");
    Assign(caps.bold, "\x1b[1m");
    Assign(caps.blink, "\x1b[5m");
    Assign(caps.hideCursor, "\x1b[?25l");
    Assign(caps.showCursor, "\x1b[?25h");
    Assign(caps.ringBell, "\x07");
    if (c.wrapControl) {
        Assign(caps.autoWrapOff, "\x1b[?7l");
        Assign(caps.autoWrapOn, "\x1b[?7h");
    }
    char bytes[16];
    for (int n = 0; n < 16 && n < c.colours; ++n) {
        std::snprintf(bytes, sizeof bytes, n < 8 ? "\x1b[3%dm" : "\x1b[9%dm", n % 8);
        Assign(caps.foreground[n], bytes);
    }
    for (int n = 0; n < 8 && n < c.colours; ++n) {
        std::snprintf(bytes, sizeof bytes, "\x1b[4%dm", n);
        Assign(caps.background[n], bytes);
    }
    caps.colours = c.colours;
    caps.autoMargin = true;
    caps.lateWrap = c.lateWrap;
    caps.backColourErase = c.backColourErase;
    caps.utf8 = true;
    caps.cursorTo = AnsiCursorTo;
    return caps;
}

constexpr CapsCase Xterm = {"xterm", 256, true, true, true};
constexpr CapsCase Linux = {"linux", 8, true, true, true};

Renderer renderer; // large: static storage, as in the terminal

// Resets the shared console and hands back a copy, so what a test draws stays in its own screen.
// The hidden cursor keeps cursor moves and shows out of the expected bytes.
TextScreen BlankScreen() {
    ResetTextScreen();
    TextScreen s = console;
    s.cursorShape = CursorShape::Hidden;
    return s;
}

// Column and row count from 1, and each cell is a character byte followed by its attribute. With
// 80 columns, column 50 of row 19 is at (18 * 80 + 49) * 2 = 2978. Nothing is checked, so the
// place must lie on the screen.
void Put(TextScreen& s, int column, int row, uint8_t ch, uint8_t attribute) {
    const int at = ((row - 1) * ScreenColumns + column - 1) * 2;
    s.memory[at] = ch;
    s.memory[at + 1] = attribute;
}

void PutText(TextScreen& s, int column, int row, const char* text, uint8_t attribute) {
    for (int i = 0; text[i] != '\0'; ++i)
        Put(s, column + i, row, uint8_t(text[i]), attribute);
}

// Returns what the renderer would send to get from the screen it remembers to s. The bytes are
// copied out before RenderClearFrame, and s then counts as shown, so a second call with the same s
// gives an empty string.
std::string Frame(const TextScreen& s) {
    RenderFrame(renderer, s);
    std::string bytes(renderer.frame, std::size_t(renderer.length));
    RenderClearFrame(renderer);
    return bytes;
}

// A screen like the programs draw: a title, coloured labels and numbers.
TextScreen TypicalScreen() {
    TextScreen s = BlankScreen();
    PutText(s, 1, 1, "Title of the board", 0x0F);
    PutText(s, 75, 1, "7200", 0x0E);
    for (int row = 3; row <= 20; ++row) {
        PutText(s, 2, row, "Label:", 0x03);
        PutText(s, 10, row, "12345", 0x0B);
        PutText(s, 41, row, "Other:", 0x05);
        PutText(s, 49, row, "678", 0x0D);
    }
    return s;
}

class RendererTest : public ::testing::Test {
  protected:
    void Start(const CapsCase& c, int columns = 80, int rows = 25) {
        StartRenderer(renderer, AnsiCaps(c), columns, rows);
    }
};

TEST_F(RendererTest, AnUnchangedFrameSendsNothing) {
    for (const CapsCase& c : {Xterm, Linux}) {
        Start(c);
        TextScreen s = TypicalScreen();
        EXPECT_FALSE(Frame(s).empty()) << c.name;
        EXPECT_EQ(Frame(s), "") << c.name;
        s.cursorShape = CursorShape::Underline;
        s.column = 5;
        s.row = 7;
        EXPECT_EQ(Frame(s), "\x1b[7;5H\x1b[?25h") << c.name;
        EXPECT_EQ(Frame(s), "") << c.name;
    }
}

TEST_F(RendererTest, AChangedCellSendsOnlyThatCell) {
    Start(Xterm);
    TextScreen s = TypicalScreen();
    Frame(s);
    // Same pen as the cell drawn last: a move and the character.
    Put(s, 50, 19, '0', 0x0D);
    EXPECT_EQ(Frame(s), "\x1b[19;50H0");
    // Another colour: the move, the colour, the character.
    Put(s, 10, 5, 'X', 0x0C);
    // The attribute's colours are in PC order and the sequences in ANSI order, which swaps red and
    // blue: 0x0C is bright red, PC 12, and becomes 91. The black background is already set and is
    // not sent again.
    EXPECT_EQ(Frame(s), "\x1b[5;10H\x1b[91mX");
    // The pen carries over: the next red cell needs no colour.
    Put(s, 12, 6, 'Y', 0x0C);
    EXPECT_EQ(Frame(s), "\x1b[6;12HY");
    // Two digits of the countdown in the top right corner.
    Put(s, 77, 1, '9', 0x0E);
    Put(s, 78, 1, '9', 0x0E);
    EXPECT_EQ(Frame(s), "\x1b[1;77H\x1b[93m99");
}

TEST_F(RendererTest, ANearbyChangeRewritesTheCellsBetweenWhenCheaper) {
    Start(Xterm);
    TextScreen s = TypicalScreen();
    Frame(s);
    Put(s, 10, 4, '0', 0x0B);
    Put(s, 13, 4, '0', 0x0B);
    // The cells held 12345 from column 10, so the 2 and 3 between the changes are sent again: two
    // bytes in the same pen, against seven for ESC [4;13H.
    EXPECT_EQ(Frame(s), "\x1b[4;10H\x1b[96m0230");
}

TEST_F(RendererTest, BlanksDifferingOnlyInForegroundAreNotSent) {
    Start(Xterm);
    TextScreen s = TypicalScreen();
    Frame(s);
    Put(s, 30, 10, ' ', 0x0E);
    Put(s, 31, 10, 0, 0x05);
    EXPECT_EQ(Frame(s), "");
    Put(s, 30, 10, ' ', 0x1E); // another background is a change
    // 0x1E has background 1, PC blue, which is ANSI 44. Its yellow foreground cannot be seen on a
    // blank and is left out.
    EXPECT_EQ(Frame(s), "\x1b[10;30H\x1b[44m ");
}

TEST_F(RendererTest, BlankRowEndsAreErased) {
    Start(Xterm);
    TextScreen s = TypicalScreen();
    Frame(s);
    for (int column = 1; column <= 80; ++column)
        Put(s, column, 3, ' ', 0x07);
    // Column 1 was blank already, so the erase starts at column 2, where the label began, and one
    // short sequence does the work of 79 spaces.
    EXPECT_EQ(Frame(s), "\x1b[3;2H\x1b[K");
}

TEST_F(RendererTest, BrightForegroundIsBoldOnEightColours) {
    Start(Linux);
    TextScreen s = BlankScreen();
    Frame(s);
    Put(s, 1, 2, 'a', 0x09);
    EXPECT_EQ(Frame(s), "\x1b[2;1H\x1b[1m\x1b[34ma");
    // Back to a dim colour: bold can only go with everything else.
    Put(s, 2, 2, 'b', 0x01);
    // These capabilities have no way to switch bold off alone. The reset also loses the
    // background, so 40 has to follow. Blink below is an addition to the pen and needs no reset.
    EXPECT_EQ(Frame(s), "\x1b[0m\x1b[34m\x1b[40mb");
    Put(s, 3, 2, 'c', 0x81); // blink
    EXPECT_EQ(Frame(s), "\x1b[5mc");
}

TEST_F(RendererTest, TheBottomRightCellNeverScrolls) {
    struct Case {
        CapsCase caps;
        std::string expected;
    };
    // A plain character in the last cell can scroll the whole screen up. With late wrap it does
    // not; with wrap control, wrapping is off around the Z; with neither, the cell is left undrawn
    // and the frame is empty.
    const Case cases[] = {
        {{"late wrap", 256, true, true, true}, "\x1b[25;80H\x1b[37mZ"},
        {{"wrap control", 256, true, false, true}, "\x1b[25;80H\x1b[37m\x1b[?7lZ\x1b[?7h"},
        {{"neither", 256, true, false, false}, ""},
    };
    for (const Case& c : cases) {
        Start(c.caps);
        TextScreen s = BlankScreen();
        Frame(s);
        Put(s, 80, 25, 'Z', 0x07);
        EXPECT_EQ(Frame(s), c.expected) << c.caps.name;
    }
    // After the last column the cursor is not known: the next cell is placed.
    Start(Xterm);
    TextScreen s = BlankScreen();
    Frame(s);
    Put(s, 80, 3, 'a', 0x07);
    Put(s, 1, 4, 'b', 0x07);
    EXPECT_EQ(Frame(s), "\x1b[3;80H\x1b[37ma\x1b[4;1Hb");
}

TEST_F(RendererTest, CursorIsShownWherePlacedAndHiddenWithoutMoves) {
    Start(Xterm);
    TextScreen s = BlankScreen();
    // The first frame clears in the background of the blanks.
    EXPECT_EQ(Frame(s), "\x1b[40m\x1b[H\x1b[2J\x1b[?25l");
    s.cursorShape = CursorShape::Underline;
    s.column = 80;
    s.row = 25;
    EXPECT_EQ(Frame(s), "\x1b[25;80H\x1b[?25h");
    s.column = 3;
    EXPECT_EQ(Frame(s), "\x1b[25;3H");
    s.cursorShape = CursorShape::Hidden;
    s.column = 9;
    EXPECT_EQ(Frame(s), "\x1b[?25l");
}

TEST_F(RendererTest, LineModeSendsTextWithItsOwnLineEnds) {
    Start(Xterm);
    const struct {
        uint8_t ch;
        uint8_t attribute;
    } bytes[] = {{'a', 7},     {'b', 7}, {'c', 0x1E}, {'\r', 0x1E},
                 {'\n', 0x1E}, {7, 7},   {'\b', 7},   {1, 7}};
    for (const auto& b : bytes)
        RenderLineByte(renderer, b.ch, b.attribute);
    // The reset comes before the \n because a terminal that erases in the pen's colour could fill
    // a line scrolled in with blue. Byte 7 adds nothing to this text, \b passes through, and 1
    // becomes the smiley U+263A, in UTF-8 e2 98 ba.
    EXPECT_EQ(std::string(renderer.frame, std::size_t(renderer.length)),
              "ab\x1b[93m\x1b[44mc\r\x1b[0m\n\b\xe2\x98\xba");
}

TEST(TerminfoStrings, PaddingMarksAreDroppedAndOtherTextKept) {
    struct Case {
        const char* terminfo;
        const char* sent;
    };
    // A mark is $< with a number, perhaps a fraction and the flags * and /, then >. Without a
    // number, as in $</3>, or without the end, as in $<5, the text is kept. In the last row the
    // first $ is plain text and the second opens the mark.
    const Case cases[] = {
        {"\x1b[H\x1b[J$<50>", "\x1b[H\x1b[J"},
        {"\x1b[10;5H$<5>", "\x1b[10;5H"},
        {"\x1b[m\x0f$<2>", "\x1b[m\x0f"},
        {"$<5*/>\x1b[K", "\x1b[K"},
        {"\x1b[1m$<2.5*>x$</3>", "\x1b[1mx$</3>"},
        {"$<.5/*>", ""},
        {"$<>", "$<>"},
        {"$<5", "$<5"},
        {"a$<b>c", "a$<b>c"},
        {"$$<1>$", "$$"},
    };
    for (const Case& c : cases) {
        char out[64];
        const std::size_t length = StripPadding(c.terminfo, out, sizeof out);
        // A result above the room means the text did not fit, so this has to stop the test before
        // out is read to that length.
        ASSERT_LE(length, sizeof out) << c.terminfo;
        EXPECT_EQ(std::string(out, length), c.sent) << c.terminfo;
    }
    char small[4];
    EXPECT_EQ(StripPadding("abcd$<9>", small, sizeof small), 4u);
    EXPECT_EQ(StripPadding("abcde", small, sizeof small), 5u) << "too long: room + 1";
}

// --- Read back through a terminal emulator --------------------------------

struct Emulator {
    VTerm* vt;
    VTermScreen* screen;
};

Emulator NewEmulator(int columns, int rows) {
    Emulator e{};
    // vterm_new takes rows first. The screen belongs to the VTerm, so the caller frees vt alone,
    // after the last use of screen.
    e.vt = vterm_new(rows, columns);
    vterm_set_utf8(e.vt, 1);
    e.screen = vterm_obtain_screen(e.vt);
    vterm_screen_reset(e.screen, 1);
    return e;
}

// Turns an emulator colour back into a PC colour number. Index 9 gives AnsiColour(1) + 8 = 12,
// bright red; on eight colours, index 4 with bold gives 1 + 8 = 9, bright blue. For a default
// colour the caller names the number it stands for: 0 for backgrounds, 7 for foregrounds.
int PcColour(const VTermColor& c, bool bold, bool boldIsBright, int whenDefault) {
    if (!VTERM_COLOR_IS_INDEXED(&c) || VTERM_COLOR_IS_DEFAULT_FG(&c) ||
        VTERM_COLOR_IS_DEFAULT_BG(&c))
        return whenDefault;
    const int index = c.indexed.idx;
    return AnsiColour(index & 7) + (index >= 8 || (bold && boldIsBright) ? 8 : 0);
}

// Every visible cell of the model, as the emulator shows it; outside the
// model, blanks only.
void ExpectShows(const Emulator& e, const TextScreen& s, int columns, int rows, bool boldIsBright,
                 const std::string& where) {
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(e.screen, VTermPos{row - 1, column - 1}, &cell);
            const char32_t ch = cell.chars[0] == 0 ? U' ' : cell.chars[0];
            if (row > ScreenRows || column > ScreenColumns) {
                ASSERT_EQ(ch, U' ') << where << " outside at " << column << "," << row;
                continue;
            }
            const int at = ((row - 1) * ScreenColumns + column - 1) * 2;
            const uint8_t modelCh = s.memory[at];
            const uint8_t attribute = s.memory[at + 1];
            ASSERT_EQ(ch, Cp437ToUnicode(modelCh)) << where << " at " << column << "," << row;
            ASSERT_EQ(PcColour(cell.bg, false, false, 0), (attribute >> 4) & 7)
                << where << " background at " << column << "," << row;
            // A blank's foreground and blink are not compared, as the renderer may leave them out
            // of date.
            if (modelCh == ' ' || modelCh == 0) continue;
            ASSERT_EQ(PcColour(cell.fg, cell.attrs.bold, boldIsBright, 7), attribute & 0x0F)
                << where << " foreground at " << column << "," << row;
            ASSERT_EQ(cell.attrs.blink != 0, (attribute & 0x80) != 0) << where << " blink";
        }
    }
}

struct RandomCase {
    CapsCase caps;
    int columns;
    int rows;
};

class RandomFrames : public ::testing::TestWithParam<RandomCase> {};

void PrintTo(const RandomCase& c, std::ostream* out) {
    *out << c.caps.name << " " << c.columns << "x" << c.rows;
}

TEST_P(RandomFrames, TheTerminalShowsTheModel) {
    const RandomCase c = GetParam();
    StartRenderer(renderer, AnsiCaps(c.caps), c.columns, c.rows);
    Emulator e = NewEmulator(c.columns, c.rows);
    std::mt19937 random(1997);
    TextScreen s = BlankScreen();
    const uint8_t glyphs[] = {' ', 0, 'a', 'Z', '7', 196, 1, 0x7F, 0xB3, 0xDB, 0xFF, '|'};
    for (int frame = 0; frame < 200; ++frame) {
        const int kind = int(random() % 4);
        const int changes = kind == 0 ? 1 : kind == 1 ? 12 : kind == 2 ? 300 : 2000;
        const uint8_t runAttribute = uint8_t(random() % 256);
        for (int i = 0; i < changes; ++i) {
            const int cell = int(random() % (ScreenColumns * ScreenRows));
            const uint8_t ch = glyphs[random() % sizeof glyphs];
            // Half the changes share one attribute, as drawn text does.
            const uint8_t attribute = random() % 2 ? runAttribute : uint8_t(random() % 256);
            s.memory[cell * 2] = ch;
            s.memory[cell * 2 + 1] = attribute;
        }
        // Every 17th frame, from frame 0 on, the renderer must redraw without its memory while the
        // emulator still shows the old picture, so leftovers would be seen.
        if (frame % 17 == 0) RenderForgetScreen(renderer, c.columns, c.rows);
        const std::string bytes = Frame(s);
        vterm_input_write(e.vt, bytes.data(), bytes.size());
        vterm_screen_flush_damage(e.screen);
        const int columns = c.columns < ScreenColumns ? c.columns : ScreenColumns;
        const int rows = c.rows < ScreenRows ? c.rows : ScreenRows;
        ExpectShows(e, s, columns, rows, c.caps.colours < 16, "frame " + std::to_string(frame));
        // An ASSERT inside ExpectShows leaves that function alone, so the loop has to look for the
        // failure; break still reaches vterm_free.
        if (HasFatalFailure()) break;
        // A second frame of the same screen sends nothing.
        ASSERT_EQ(Frame(s), "") << "frame " << frame;
    }
    vterm_free(e.vt);
}

std::string sentParts;

void CollectPart(const char* bytes, int length) {
    sentParts.append(bytes, std::size_t(length));
}

// Capabilities many times longer than usual (terminfo strings may be up
// to a capability's room), so a full frame outgrows the buffer.
TerminalCaps LongCaps() {
    TerminalCaps caps = AnsiCaps(Xterm);
    const auto repeat = [](Capability& c) {
        const std::string once(View(c));
        std::string many;
        // Whole copies only, so each string is still a valid sequence with the same effect. The
        // capability must not be empty, or many would not grow and the loop would not end.
        while (many.size() + once.size() <= sizeof c.chars)
            many += once;
        Assign(c, many);
    };
    repeat(caps.normal);
    repeat(caps.blink);
    for (Capability& c : caps.foreground)
        repeat(c);
    for (Capability& c : caps.background)
        repeat(c);
    return caps;
}

TEST(LargeFrames, AFrameLargerThanTheBufferGoesOutInPartsAndWhole) {
    // Blink on and off from cell to cell: every cell changes the whole pen.
    TextScreen s = BlankScreen();
    // 0x9E blinks, yellow on blue, and 0x21 does not, blue on green, so each step needs new
    // colours and every second one a reset to drop the blink.
    for (int cell = 0; cell < ScreenColumns * ScreenRows; ++cell) {
        s.memory[cell * 2] = uint8_t('A' + cell % 26);
        s.memory[cell * 2 + 1] = cell % 2 ? 0x9E : 0x21;
    }
    StartRenderer(renderer, LongCaps(), 80, 25);
    sentParts.clear();
    renderer.send = CollectPart;
    RenderFrame(renderer, s);
    // The parts went through send as the buffer filled; the rest is still in it. Both together
    // make the whole frame, in this order.
    sentParts.append(renderer.frame, std::size_t(renderer.length));
    RenderClearFrame(renderer);
    EXPECT_GT(sentParts.size(), std::size_t(FrameCapacity));
    Emulator e = NewEmulator(80, 25);
    vterm_input_write(e.vt, sentParts.data(), sentParts.size());
    vterm_screen_flush_damage(e.screen);
    ExpectShows(e, s, 80, 25, false, "large frame");
    vterm_free(e.vt);
    RenderFrame(renderer, s);
    EXPECT_EQ(renderer.length, 0) << "everything was shown";
    renderer.send = nullptr;

    // Without a way to send parts, the frame is cut, and the renderer
    // does not take the cells it dropped for shown.
    StartRenderer(renderer, LongCaps(), 80, 25);
    renderer.send = nullptr;
    RenderFrame(renderer, s);
    EXPECT_EQ(renderer.length, FrameCapacity);
    RenderClearFrame(renderer);
    // Had the cut cells been taken for shown, this frame would be nearly empty.
    RenderFrame(renderer, s);
    EXPECT_GT(renderer.length, FrameCapacity / 2) << "a whole frame again";
    RenderClearFrame(renderer);
}

// The last two terminals are smaller than the 80 by 25 model, so the part beyond their edges must
// be clipped, and their bottom-right cell is an inner one of the model.
INSTANTIATE_TEST_SUITE_P(Terminals, RandomFrames,
                         ::testing::Values(RandomCase{Xterm, 80, 25}, RandomCase{Linux, 80, 25},
                                           RandomCase{
                                               {"no colour erase", 256, false, true, true}, 80, 25},
                                           RandomCase{Xterm, 60, 20}, RandomCase{Linux, 79, 24}),
                         [](const auto& info) {
                             std::string name = std::string(info.param.caps.name) + "_" +
                                                std::to_string(info.param.columns) + "x" +
                                                std::to_string(info.param.rows);
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

} // namespace
