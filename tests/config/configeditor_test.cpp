// The editor's entries on the text screen model with scripted keys: what each
// command letter stores in the record, what it redraws where and in which
// colour, what the prompt showed while it waited, and what it leaves alone.
#include "casename.h"
#include "configeditor.h"
#include "hostfiles.h"
#include "scriptedconsole.h"
#include "textscreen.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::PrintTo; // cases print by their names

using namespace std::string_literals; // keys hold NUL bytes

// The fixture fills the whole record with this value before the defaults go in, so bytes behind a
// string hold a known mark. An entry that clears or overwrites them then fails the whole-record
// comparison.
constexpr uint8_t Filler = 0xAA; // the bytes behind each string's length

// Rows and columns count from 1 and both ends are included, so 1 to 80 gives 80 characters. A cell
// is two bytes, the character first: row 3, column 30 is cell 2 * ScreenColumns + 29, and its
// character lies at twice that index. Nothing checks the range, so callers must stay on the
// screen.
std::string Row(const TextScreen& screen, int row, int from, int to) {
    std::string text;
    for (int column = from; column <= to; ++column)
        text += char(screen.memory[((row - 1) * ScreenColumns + column - 1) * 2]);
    return text;
}
// Takes the column before the row, the reverse of Row. The final + 1 steps from a cell's character
// to its colour byte.
uint8_t Attribute(const TextScreen& screen, int column, int row) {
    return screen.memory[((row - 1) * ScreenColumns + column - 1) * 2 + 1];
}
// The parentheses matter: with braces the string would be built from a list of characters, not
// from a count and a fill character.
std::string Blanks(std::size_t count) {
    return std::string(count, ' ');
}

// A record as a loaded file gives it: defaults, with filler behind every
// string's characters, on the menu, the cursor below "Command: X".
class EditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetTextScreen();
        ResetScriptedConsole();
        editor = std::make_unique<EditorState>();
        // This must come before SetDefaults, which writes only lengths, used characters and single
        // bytes. In the other order the filler would wipe out the defaults.
        std::memset(&editor->record, Filler, sizeof editor->record);
        SetDefaults(editor->record);
        DrawConfigMenu(editor->record);
        GotoXY(1, 16);
        before = fixtures::RecordBytes(editor->record);
    }
    // Runs after each test of the fixture, so a script must hold exactly the keys its entry reads;
    // one key too many fails the test.
    void TearDown() override { EXPECT_EQ(ScriptedKeysLeft(), 0u) << "keys left unread"; }

    // Rows 17 and 18 hold nothing once an entry is over.
    void ExpectEntryRowsCleared() {
        EXPECT_EQ(Row(console, 17, 1, 80), Blanks(80));
        EXPECT_EQ(Row(console, 18, 1, 80), Blanks(80));
    }
    // Only the bytes [offset, offset + size) differ from the record at start.
    void ExpectOnlyChanged(std::size_t offset, const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> expected = before;
        // Lays the expected bytes over a copy of the starting record, so the comparison covers
        // every other byte too. The copy does not grow the vector, so offset plus size must fit
        // the record. Passing the bytes already there checks that nothing changed, as the
        // cancelled colour entries do.
        std::copy(bytes.begin(), bytes.end(), expected.begin() + std::ptrdiff_t(offset));
        EXPECT_EQ(fixtures::RecordBytes(editor->record), expected);
    }

    std::unique_ptr<EditorState> editor; // holds a file buffer: too big for the stack
    // The record image that ExpectOnlyChanged compares against. A test that plants bytes of its
    // own takes it again, as ToggleTest does.
    std::vector<uint8_t> before;
};

// ---- Path entry (A)

struct PathCase {
    // Becomes part of the test's name, so it must be unique within the suite and hold only
    // characters that GoogleTest accepts there.
    const char* name;
    // Must hold at least one key, because the test splits off the last one to send it after the
    // snapshot.
    std::string keys;
    std::string path; // stored, and shown from column 30 of row 3
    uint32_t bells;
};
class PathEntryTest : public EditorTest, public ::testing::WithParamInterface<PathCase> {};

// 39 characters, so the backslash added by the entry makes 40. That fills the path field exactly:
// its length is byte 0, its characters are bytes 1 to 40, and the next field starts at 41.
const std::string Folder39 = "c:\\board\\nodes\\node0001\\data\\files\\abcd";
// 40 characters without a closing backslash would need 41, which the field cannot hold, so this
// one is refused.
const std::string Folder40 = Folder39 + "e";

TEST_P(PathEntryTest, StoresTheFolderUpperCasedWithItsBackslash) {
    const PathCase& c = GetParam();
    // All keys but the last go in before the snapshot, so it shows the prompt while the entry
    // still waits. The last key, Enter or Escape, then ends the entry. For a lone Enter this first
    // part is empty.
    ScriptKeys(c.keys.substr(0, c.keys.size() - 1));
    ScriptSnapshot();
    ScriptKeys(c.keys.substr(c.keys.size() - 1));
    EnterPath(*editor);

    EXPECT_EQ(Row(ScriptedSnapshot(), 17, 1, 26), "Enter new CONFIG.TG path: ");
    EXPECT_EQ(Attribute(ScriptedSnapshot(), 1, 17), 9);
    std::vector<uint8_t> stored = {uint8_t(c.path.size())};
    stored.insert(stored.end(), c.path.begin(), c.path.end());
    // Bytes behind the new length keep what the record held there.
    ExpectOnlyChanged(0, stored);
    EXPECT_EQ(Row(console, 3, 30, 80), c.path + Blanks(51 - c.path.size()));
    for (std::size_t i = 0; i < c.path.size(); ++i)
        EXPECT_EQ(CellAttribute(30 + int(i), 3), 15);
    // The line below must stand as it was; a redraw running past row 3 would damage it.
    EXPECT_EQ(Row(console, 4, 1, 32), "<B> Program Info Color     : 09 ");
    EXPECT_EQ(console.bellCount, c.bells);
    ExpectEntryRowsCleared();
}

// The two cases with 40 typed characters mark the limit: ending in a backslash they fit as typed,
// without one they ring the bell and the old path stays. In the case with high bytes, each hex
// escape ends where it should because t and the underscore are not hex digits.
INSTANTIATE_TEST_SUITE_P(
    Keys, PathEntryTest,
    ::testing::Values(PathCase{"BackslashAppendedAndUpperCased", "c:\\bbs\r", "C:\\BBS\\", 0},
                      PathCase{"TrailingBackslashKept", "C:\\BBS\\\r", "C:\\BBS\\", 0},
                      PathCase{"OnlyLettersAreUpperCased", "d:\\\x84t\xe4_1\r", "D:\\\x84T\xe4_1\\",
                               0},
                      PathCase{"EnterAtOnceKeepsThePath", "\r", "C:\\TELEGARD\\", 0},
                      PathCase{"EscapeKeepsThePath", "x:\\new\x1b", "C:\\TELEGARD\\", 0},
                      PathCase{"ThirtyNineGetTheirBackslash", Folder39 + "\r",
                               "C:\\BOARD\\NODES\\NODE0001\\DATA\\FILES\\ABCD\\", 0},
                      PathCase{"FortyEndingInBackslash", Folder39 + "\\\r",
                               "C:\\BOARD\\NODES\\NODE0001\\DATA\\FILES\\ABCD\\", 0},
                      PathCase{"FortyWithoutBackslashIsRefusedWithTheBell", Folder40 + "\r",
                               "C:\\TELEGARD\\", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Colour entry: the digits it takes (letter B, "09" before)

struct DigitsCase {
    const char* name;
    std::string typing; // the keys before the look at the prompt
    std::string ending; // the keys after it
    // At most three characters, since the test pads it with blanks to a width of three.
    std::string typed;  // what stood behind the prompt then
    const char* code;   // stored, or nullptr when the entry is cancelled
};
class ColorDigitsTest : public EditorTest, public ::testing::WithParamInterface<DigitsCase> {};

TEST_P(ColorDigitsTest, OnlyCodesOneToFifteenAreTaken) {
    const DigitsCase& c = GetParam();
    // The snapshot falls between the two groups to show which keys were refused. With 16 typed,
    // only the 1 stands there, as 16 is above 15; the 5 and Enter that follow then make 15.
    ScriptKeys(c.typing);
    ScriptSnapshot();
    ScriptKeys(c.ending);
    EnterColor(*editor, 'B');

    const std::string prompt = "Enter new program info color: ";
    const TextScreen& waiting = ScriptedSnapshot();
    // Looks one column past the two digits, so a third digit that was echoed would be seen.
    EXPECT_EQ(Row(waiting, 17, 1, int(prompt.size()) + 3),
              prompt + c.typed + Blanks(3 - c.typed.size()));
    for (std::size_t i = 0; i < c.typed.size(); ++i)
        EXPECT_EQ(Attribute(waiting, int(prompt.size() + 1 + i), 17), 15);
    // A cancelled entry must leave the default of letter B in the record and on the screen, so the
    // checks below serve both outcomes.
    const std::string code = c.code ? c.code : "09";
    ExpectOnlyChanged(41, {2, uint8_t(code[0]), uint8_t(code[1])});
    EXPECT_EQ(Row(console, 4, 30, 32), code + " ");
    // The sample is drawn in the colour it names: 15 gives 1 * 10 + 5, and 09 gives 9.
    const uint8_t colour = uint8_t((code[0] - '0') * 10 + code[1] - '0');
    EXPECT_EQ(CellAttribute(30, 4), colour);
    EXPECT_EQ(CellAttribute(31, 4), colour);
    ExpectEntryRowsCleared();
}

// The Escape case is written as two literals because a 2 directly after \x1b would be read as part
// of the same hex escape. The case with extended keys needs its s suffix, as a plain literal would
// end at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Keys, ColorDigitsTest,
    ::testing::Values(DigitsCase{"OneFiveEnter", "15", "\r", "15", "15"},
                      DigitsCase{"ZeroSevenEnter", "07", "\r", "07", "07"},
                      DigitsCase{"SixAfterOneIsRefused", "16", "5\r", "1", "15"},
                      DigitsCase{"ZeroAfterZeroIsRefused", "00", "\b\x1b", "0", nullptr},
                      DigitsCase{"EnterWithOneDigitIsIgnored", "0\r", "3\r", "0", "03"},
                      DigitsCase{"OnlyZeroOrOneComeFirst", "29 a\x01", "12\r", "", "12"},
                      DigitsCase{"NoThirdDigit", "101", "\r", "10", "10"},
                      DigitsCase{"EscapeWithDigitsIsIgnored",
                                 "1\x1b"
                                 "2\x1b",
                                 "\r", "12", "12"},
                      DigitsCase{"EnterBeforeAnyDigitCancels", "", "\r", "", nullptr},
                      DigitsCase{"EscapeBeforeAnyDigitCancels", "", "\x1b", "", nullptr},
                      DigitsCase{"BackspaceBackspaceEscapeCancels", "09\b\b", "\x1b", "", nullptr},
                      DigitsCase{"BackspaceThenAnotherSecondDigit", "09\b", "4\r", "0", "04"},
                      DigitsCase{"BackspaceWithNothingTyped", "\b\b1", "1\r", "1", "11"},
                      DigitsCase{"ExtendedKeysAreNoDigits", "\0\x48\0\x4f"s, "13\r", "", "13"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Colour entry: every letter's field, prompt and redraw

struct LetterCase {
    uint8_t letter;
    const char* itemName;
    std::size_t offset; // of the colour field in the record
    int column, row;    // of its sample
    int charRow;        // the row of the character shown in that colour, or 0
    // Compared only when charRow is not 0.
    uint8_t shownChar;
};
// GoogleTest finds this through the argument's namespace, so it must stay in the same namespace as
// LetterCase. It makes a failed case show its letter and item.
void PrintTo(const LetterCase& c, std::ostream* os) {
    *os << char(c.letter) << " (" << c.itemName << ")";
}

class ColorLetterTest : public EditorTest, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(ColorLetterTest, StoresTheCodeAndRedrawsWhatShowsThatColour) {
    const LetterCase& c = GetParam();
    // One digit before the snapshot and one after it, so the prompt and the palette are seen in
    // the middle of an entry.
    ScriptKeys("1");
    ScriptSnapshot();
    ScriptKeys("4\r");
    EnterColor(*editor, c.letter);

    const TextScreen& waiting = ScriptedSnapshot();
    const std::string prompt = "Enter new "s + c.itemName + " color: ";
    EXPECT_EQ(Row(waiting, 17, 1, int(prompt.size()) + 2), prompt + "1 ");
    EXPECT_EQ(Row(waiting, 18, 1, 48), "[010203040506070809101112131415]" + Blanks(16));
    EXPECT_EQ(Attribute(waiting, 1, 18), 7);
    // Code n stands in columns 2n and 2n + 1, behind the opening bracket: 1 in columns 2 and 3, 15
    // in columns 30 and 31, which puts the closing bracket in column 32.
    for (int code = 1; code <= 15; ++code) {
        EXPECT_EQ(Attribute(waiting, 2 * code, 18), code) << code;
        EXPECT_EQ(Attribute(waiting, 2 * code + 1, 18), code) << code;
    }
    EXPECT_EQ(Attribute(waiting, 32, 18), 7);

    // The code is stored as text, a length of 2 and two digit characters, not as the number 14.
    ExpectOnlyChanged(c.offset, {2, '1', '4'});
    EXPECT_EQ(Row(console, c.row, c.column, c.column + 2), "14 ");
    EXPECT_EQ(CellAttribute(c.column, c.row), 14);
    EXPECT_EQ(CellAttribute(c.column + 1, c.row), 14);
    // Two of the letters colour more than their own sample: E also the separator in row 6, K also
    // the flag character in row 12. Both must be redrawn in the new colour.
    if (c.charRow) {
        EXPECT_EQ(CellChar(30, c.charRow), c.shownChar);
        EXPECT_EQ(CellAttribute(30, c.charRow), 14);
    }
    // The other character keeps its colour.
    if (c.charRow != 6) {
        EXPECT_EQ(CellAttribute(30, 6), 9);
    }
    // A letter with charRow 0 passes through both checks, so it may recolour neither character. E
    // skips the first check and K this one.
    if (c.charRow != 12) {
        EXPECT_EQ(CellAttribute(30, 12), 12);
    }
    ExpectEntryRowsCleared();
}

// The colour fields are three bytes each and follow one another from 41 to 68 in letter order. D
// and J are missing because they take characters. The letter alone names the test, so each may
// appear once.
INSTANTIATE_TEST_SUITE_P(Letters, ColorLetterTest,
                         ::testing::Values(LetterCase{'B', "program info", 41, 30, 4, 0, 0},
                                           LetterCase{'C', "BBS name", 44, 30, 5, 0, 0},
                                           LetterCase{'E', "separator", 47, 30, 7, 6, 196},
                                           LetterCase{'F', "category", 50, 30, 8, 0, 0},
                                           LetterCase{'G', "information", 53, 30, 9, 0, 0},
                                           LetterCase{'H', "caller log header", 56, 30, 10, 0, 0},
                                           LetterCase{'I', "caller log name", 59, 30, 11, 0, 0},
                                           LetterCase{'K', "new user flag", 62, 30, 13, 12, '*'},
                                           LetterCase{'L', "node monitor 1", 65, 69, 4, 0, 0},
                                           LetterCase{'M', "node monitor 2", 68, 69, 5, 0, 0}),
                         [](const auto& info) { return std::string(1, char(info.param.letter)); });

// ---- Character entry (D and J)

struct CharacterCase {
    const char* name;
    uint8_t letter;
    std::string keys;
    uint8_t stored;
};
class CharacterEntryTest : public EditorTest,
                           public ::testing::WithParamInterface<CharacterCase> {};

TEST_P(CharacterEntryTest, TakesOneCharacterAndRedrawsItInItsColour) {
    const CharacterCase& c = GetParam();
    const bool separator = c.letter == 'D';
    // Taken before any key, so the prompt is seen with nothing typed.
    ScriptSnapshot();
    ScriptKeys(c.keys);
    EnterCharacter(*editor, c.letter);

    // The doubled "new" is expected: the item's own name begins with that word.
    const std::string prompt =
        separator ? "Enter new separator character: " : "Enter new new user flag character: ";
    EXPECT_EQ(Row(ScriptedSnapshot(), 17, 1, int(prompt.size())), prompt);
    // These fields are single bytes without a length in front.
    ExpectOnlyChanged(separator ? 74 : 72, {c.stored});
    const int row = separator ? 6 : 12;
    EXPECT_EQ(CellChar(30, row), c.stored);
    // The colour comes from another field, the separator colour or the new user flag colour, whose
    // defaults are 09 and 12.
    EXPECT_EQ(CellAttribute(30, row), separator ? 9 : 12);
    EXPECT_EQ(CellChar(31, row), ' ');
    ExpectEntryRowsCleared();
}

// 196 and the asterisk are the defaults, so cases expecting them check that the old character
// stays. Escape drops a character already typed, while a blank counts as a real choice.
INSTANTIATE_TEST_SUITE_P(Keys, CharacterEntryTest,
                         ::testing::Values(CharacterCase{"SeparatorTyped", 'D', "=\r", '='},
                                           CharacterCase{"SeparatorHighByte", 'D', "\xcd\r", 0xCD},
                                           CharacterCase{"SeparatorSecondKeyDropped", 'D', "-+\r",
                                                         '-'},
                                           CharacterCase{"SeparatorEnterKeeps", 'D', "\r", 196},
                                           CharacterCase{"SeparatorEscapeKeeps", 'D', "=\x1b", 196},
                                           CharacterCase{"FlagBlank", 'J', " \r", ' '},
                                           CharacterCase{"FlagRetyped", 'J', "#\b!\r", '!'},
                                           CharacterCase{"FlagEnterKeeps", 'J', "\r", '*'}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Toggles (N O P R)

struct ToggleCase {
    uint8_t letter;
    std::size_t offset;
    int row;
    uint8_t from, to;
};
void PrintTo(const ToggleCase& c, std::ostream* os) {
    *os << char(c.letter) << ": byte " << int(c.from) << " becomes " << int(c.to);
}

class ToggleTest : public EditorTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(ToggleTest, SwapsYesAndNoAndLeavesAnyOtherByte) {
    const ToggleCase& c = GetParam();
    // Plants the starting byte in the record only; the screen still shows the default until
    // ToggleFlag draws it.
    reinterpret_cast<uint8_t*>(&editor->record)[c.offset] = c.from;
    before = fixtures::RecordBytes(editor->record);
    ToggleFlag(*editor, c.letter);
    ExpectOnlyChanged(c.offset, {c.to});
    // This also proves a redraw when nothing is swapped: with a blank planted for N, the screen
    // goes from the default Y to a blank although the byte stays the same.
    EXPECT_EQ(CellChar(69, c.row), c.to);
    EXPECT_EQ(CellAttribute(69, c.row), 15);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, ToggleTest,
    ::testing::Values(ToggleCase{'N', 71, 6, 'Y', 'N'}, ToggleCase{'O', 73, 7, 'N', 'Y'},
                      ToggleCase{'P', 75, 8, 'Y', 'N'}, ToggleCase{'R', 76, 9, 'N', 'Y'},
                      ToggleCase{'N', 71, 6, ' ', ' '}, ToggleCase{'R', 76, 9, 'y', 'y'}),
    [](const auto& info) {
        // N and R each appear twice, so the letter alone would clash. The byte is added as a
        // number because a blank is not allowed in a test name: the blank case becomes N_32.
        return std::string(1, char(info.param.letter)) + "_" + std::to_string(info.param.from);
    });

// ---- The command loop's pass

TEST_F(EditorTest, CommandPromptTakesOnlyItsLettersInEitherCase) {
    const struct {
        std::string keys;
        uint8_t command;
        bool quit;
    } cases[] = {
        {"s5!\tq", 'Q', true},             // S, digits and others do nothing
        {"\0\x51"s, 'Q', true},            // Page Down is Q
        {"\0\x48\r"s, 'H', false},         // Up is H: a colour entry, cancelled
        {"\0\x3b\0\x42\x1b"s, 'B', false}, // F1 is no letter, F8 is B
    };
    for (const auto& c : cases) {
        ResetScriptedConsole();
        // A pass that ends in Q leaves this set, so it is cleared before the next case.
        editor->quit = false;
        ScriptKeys(c.keys);
        // One call skips keys that are no command, runs the first that is, and reads that entry's
        // keys as well. The first case therefore uses up all five of its keys in a single pass.
        RunCommand(*editor);
        EXPECT_EQ(editor->command, c.command) << c.keys;
        EXPECT_EQ(editor->quit, c.quit) << c.keys;
        // The echo is the upper-case letter even when a small one or an extended key chose it.
        EXPECT_EQ(Row(console, 15, 1, 12), "Command: "s + char(c.command) + "  ");
        EXPECT_EQ(Attribute(console, 1, 15), 9);
        EXPECT_EQ(Attribute(console, 10, 15), 15);
    }
    // None of the passes may change the record: Q stores nothing in it, and the H and B entries
    // are cancelled.
    EXPECT_EQ(fixtures::RecordBytes(editor->record), before);
}

// An entry given a letter that is no command of its kind (S has none, Z no
// line) leaves the record and the screen as they were and reads no key:
// no colour is entered on a line without one.
TEST_F(EditorTest, EntriesIgnoreALetterThatIsNoCommandOfTheirKind) {
    // A full copy, because the entries work on the global console itself.
    const TextScreen shown = console;
    const struct {
        const char* entry;
        // The three entries share this signature, which lets one loop drive them all.
        void (*run)(EditorState&, uint8_t);
        std::string letters;
    } cases[] = {
        {"colour", EnterColor, "ADJNQSTZ5"},
        {"character", EnterCharacter, "ABNSTZ"},
        {"toggle", ToggleFlag, "ABDSTZ"},
    };
    for (const auto& c : cases)
        for (char letter : c.letters) {
            SCOPED_TRACE(std::string(c.entry) + " " + letter);
            c.run(*editor, uint8_t(letter));
            EXPECT_EQ(fixtures::RecordBytes(editor->record), before);
            EXPECT_EQ(std::memcmp(console.memory, shown.memory, sizeof shown.memory), 0);
            // The cursor and the current colour are compared too, since an entry could move or
            // change them without touching a cell.
            EXPECT_EQ(console.column, shown.column);
            EXPECT_EQ(console.row, shown.row);
            EXPECT_EQ(console.attribute, shown.attribute);
        }
}

TEST_F(EditorTest, ResetRestoresTheDefaultsKeepingTheBytesBehindEachString) {
    // Keys from both calls queue up, and one RunCommand reads the command and its whole entry. The
    // three passes set a new path, the colour 12 for B and N for the flag in row 6.
    ScriptKeys("a");
    ScriptKeys("x:\\\r");
    RunCommand(*editor);
    ScriptKeys("b12\r");
    RunCommand(*editor);
    ScriptKeys("n");
    RunCommand(*editor);
    // Without a real change beforehand, the reset below would prove nothing.
    ASSERT_NE(fixtures::RecordBytes(editor->record), before);
    // The expected result is made by running SetDefaults on this copy, taken before T. Bytes that
    // SetDefaults leaves alone are thus expected just as they stood.
    std::vector<uint8_t> reset = fixtures::RecordBytes(editor->record);
    ScriptKeys("t");
    RunCommand(*editor);
    SetDefaults(*reinterpret_cast<ConfigRecord*>(reset.data()));
    EXPECT_EQ(fixtures::RecordBytes(editor->record), reset);
    // The whole menu again, from the defaults.
    EXPECT_EQ(Row(console, 1, 1, 33), "VANTORIQ Config v1.06 - 01/09/97 ");
    EXPECT_EQ(Row(console, 3, 30, 42), "C:\\TELEGARD\\ ");
    EXPECT_EQ(Row(console, 4, 30, 31), "09");
    EXPECT_EQ(CellChar(69, 6), 'Y');
    // The redraw leaves the command row empty; the prompt comes back with the next pass.
    EXPECT_EQ(Row(console, 15, 1, 10), Blanks(10));
}

TEST(EditorCreation, AMissingFileIsAnnouncedThenMadeAfterOneSecond) {
    char folder[] = "/tmp/vq-editor-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the name must be a writable array.
    ASSERT_NE(mkdtemp(folder), nullptr);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The configuration is looked for in the current directory, so the test moves into an empty
    // folder to make it missing, and keeps the old directory to return to.
    ASSERT_EQ(chdir(folder), 0);
    ResetTextScreen();
    ResetScriptedConsole();
    auto editor = std::make_unique<EditorState>();
    LoadOrCreateConfig(*editor);
    EXPECT_EQ(ScriptedConsole().pauses, 1u);
    EXPECT_EQ(ScriptedConsole().lastPauseMs, 1000u);
    EXPECT_EQ(Row(console, 2, 1, 21), "VANTORIQ Config v1.06");
    EXPECT_EQ(Row(console, 3, 1, 35), "VANTORIQ.CFG not found. Creating...");
    EXPECT_EQ(fixtures::RecordBytes(editor->record),
              fixtures::RecordBytes(fixtures::DefaultConfig()));
    FILE* file = std::fopen("vantoriq.cfg", "rb");
    ASSERT_NE(file, nullptr);
    // Two bytes larger than the record, so a file that is too long reads as more than 78 bytes
    // instead of passing.
    uint8_t written[80];
    EXPECT_EQ(std::fread(written, 1, sizeof written, file), 78u);
    std::fclose(file);
    EXPECT_EQ(std::vector<uint8_t>(written, written + 78),
              fixtures::RecordBytes(fixtures::DefaultConfig()));
    ASSERT_EQ(chdir(previous), 0);
    // The file goes first, because rmdir removes only an empty folder.
    std::remove((std::string(folder) + "/vantoriq.cfg").c_str());
    rmdir(folder);
}

} // namespace
