// The menu and input routines on scripted keys: which key is taken, what the
// line holds, what is echoed where and in which colour, and that no routine
// reads a key more than it needs.
#include "casename.h"
#include "scriptedconsole.h"
#include "vqscreen.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::PrintTo; // cases print by their names

using namespace std::string_literals; // keys hold NUL bytes

constexpr uint8_t Echo = 0x0F; // white on black, the attribute answers come in

// Both the console and the scripted keys outlive a test, so both are reset: a key left unread
// would otherwise be the next test's first.
class MenuInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetTextScreen();
        ResetScriptedConsole();
        GotoXY(1, 1);
    }
};

// Both end columns are included. The bytes are kept as they are, so characters from 128 up compare
// equal to the same bytes in an expected string.
std::string RowText(int row, int from, int to) {
    std::string text;
    for (int column = from; column <= to; ++column)
        text += char(CellChar(column, row));
    return text;
}

// ---- ChooseKey

struct ChooseCase {
    const char* name;
    // A string and not a char pointer, because an extended key is a NUL followed by its scan code,
    // and a pointer would end at the NUL.
    std::string keys;
    const char* allowed;
    uint8_t key;       // the key taken
    std::string shown; // the echo at (1, 1)
    std::size_t left;  // keys behind the accepted one stay unread
};
class ChooseKeyTest : public MenuInputTest, public ::testing::WithParamInterface<ChooseCase> {};

TEST_P(ChooseKeyTest, TakesTheFirstAllowedKeyEchoesItAndEndsTheLine) {
    const ChooseCase& c = GetParam();
    ScriptKeys(c.keys);
    console.attribute = Echo;
    // No case expects 0, so a call that never stored a key fails the check.
    uint8_t key = 0;
    ChooseKey(key, Join(std::string_view(c.allowed)));
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(ScriptedKeysLeft(), c.left);
    // Three columns are compared, padded with blanks, so the echo of a refused key would show. The
    // expected echo must not be longer than three, or the padding length wraps.
    EXPECT_EQ(RowText(1, 1, 3), c.shown + std::string(3 - c.shown.size(), ' '));
    for (std::size_t i = 0; i < c.shown.size(); ++i)
        EXPECT_EQ(CellAttribute(int(i) + 1, 1), Echo);
    // The line ends even when the accepted key showed nothing, as with Enter.
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 2);
}

// S is left out, so a typed s and the scan code 0x53 of Delete are both refused.
constexpr const char* EditorLetters = "ABCDEFGHIJKLMNOPQRT";

// A letter is raised to upper case before it is looked up, so 'a' in the set "aQ" can never match.
// The scan code of an extended key counts as the character of the same value: Up is 0x48, 'H'.
// Delete is 0x53, 'S', which is not allowed, so the next key's 0x52 gives 'R'. Control keys such
// as Tab can be chosen but are not echoed, while bytes from 128 are.
INSTANTIATE_TEST_SUITE_P(
    Keys, ChooseKeyTest,
    ::testing::Values(ChooseCase{"RefusedKeysThenLowerCase", "xs\rq", EditorLetters, 'Q', "Q", 0},
                      ChooseCase{"KeysBehindTheChoiceStayUnread", "aB", EditorLetters, 'A', "A", 1},
                      ChooseCase{"UpArrowIsH", "\0\x48"s, EditorLetters, 'H', "H", 0},
                      ChooseCase{"PageDownIsQ", "\0\x51"s, EditorLetters, 'Q', "Q", 0},
                      ChooseCase{"HomeIsG", "\0\x47"s, EditorLetters, 'G', "G", 0},
                      ChooseCase{"F7IsA", "\0\x41"s, EditorLetters, 'A', "A", 0},
                      ChooseCase{"DeleteIsNoLetter", "\0\x53\0\x52"s, EditorLetters, 'R', "R", 0},
                      ChooseCase{"LowerCaseInTheSetNeverMatches", "aq", "aQ", 'Q', "Q", 0},
                      ChooseCase{"EnterIsTakenButShowsNothing", "x\r", "\r", 13, "", 0},
                      ChooseCase{"ControlKeyIsTakenButNotEchoed", "\t", "\t", 9, "", 0},
                      ChooseCase{"HighByteIsEchoed", "\xe4", "\xe4", 0xE4, "\xe4", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- ReadLine

struct ReadCase {
    const char* name;
    uint8_t maxLength;
    std::string keys;
    std::string text;  // the line returned
    // Differs from the text only after Escape, which empties the line but leaves the echo on the
    // screen.
    std::string shown; // what stands behind the prompt afterwards
};
class ReadLineTest : public MenuInputTest, public ::testing::WithParamInterface<ReadCase> {};

// A prompt stands in columns 1-10, so a step back too far shows on it.
constexpr const char* PromptText = "PROMPT--> ";
// The first column behind the ten characters of the prompt; moving one means moving the other.
constexpr int Start = 11;

TEST_P(ReadLineTest, KeepsAndEchoesWhatWasTyped) {
    const ReadCase& c = GetParam();
    ScreenWrite(PromptText);
    ScriptKeys(c.keys);
    console.attribute = Echo;
    // Filled beforehand, so the cases with an empty result prove that the old content is cleared.
    Text text = Join("whatever was there");
    ReadLine(c.maxLength, text);
    EXPECT_EQ(std::string(View(text)), c.text);
    // Keys dropped from a full line are still read, as is the closing Enter or Escape.
    EXPECT_EQ(ScriptedKeysLeft(), 0u);
    EXPECT_EQ(RowText(1, 1, Start - 1), PromptText);
    // 45 columns, while the longest line is 40: an echo of the dropped 41st key would show in the
    // five behind.
    EXPECT_EQ(RowText(1, Start, Start + 44), c.shown + std::string(45 - c.shown.size(), ' '));
    for (std::size_t i = 0; i < c.shown.size(); ++i)
        EXPECT_EQ(CellAttribute(Start + int(i), 1), Echo) << "column " << Start + i;
    // Neither Enter nor Escape is written: the cursor stands behind the echo.
    EXPECT_EQ(WhereX(), Start + int(c.shown.size()));
    EXPECT_EQ(WhereY(), 1);
}

// The 41st character is an X, found nowhere else in it, so a line that kept it is easy to tell.
const std::string FortyOne = "0123456789abcdefghijABCDEFGHIJ0123456789X";

// With a maximum of one, "ab\bc" keeps a, drops b, takes a back and keeps c. On the full line the
// X was never stored, so the backspace removes the 40th character and "!" takes its place. Control
// characters below 32 are ignored, but 0x7F is typed like a letter. The literals are split before
// b because a hex escape would take the b as another digit.
INSTANTIATE_TEST_SUITE_P(
    Keys, ReadLineTest,
    ::testing::Values(
        ReadCase{"OneKeepsTheFirstUntilBackspace", 1, "ab\bc\r", "c", "c"},
        ReadCase{"OneDropsFurtherKeys", 1, "xyz\r", "x", "x"},
        ReadCase{"FortyEditsWithBackspace", 40, "abc\bd\r", "abd", "abd"},
        ReadCase{"FortyDropsTheFortyFirst", 40, FortyOne + "\r", FortyOne.substr(0, 40),
                 FortyOne.substr(0, 40)},
        ReadCase{"BackspaceAtTheEndOfAFullLine", 40, FortyOne + "\b!\r",
                 FortyOne.substr(0, 39) + "!", FortyOne.substr(0, 39) + "!"},
        ReadCase{"BackspaceFirstWritesNothing", 40, "\b\bx\r", "x", "x"},
        ReadCase{"BackspaceBelowNothingStops", 40, "ab\b\b\b\bc\r", "c", "c"},
        ReadCase{"EnterAtOnceIsEmpty", 40, "\r", "", ""},
        ReadCase{"EscapeAfterTypingIsEmptyAndLeavesTheEcho", 40, "abc\x1b", "", "abc"},
        ReadCase{"EscapeAtMaxOne", 1, "q\x1b", "", "q"},
        ReadCase{"ControlCharactersAreIgnored", 40,
                 "\ta\x01\n\x1a\x7f"
                 "b\r",
                 "a\x7f"
                 "b",
                 "a\x7f"
                 "b"},
        ReadCase{"BytesFrom128AreTyped", 40, "\x80\xc4\xff\r", "\x80\xc4\xff", "\x80\xc4\xff"},
        ReadCase{"ExtendedKeysTypeTheirScanCode", 40, "\0\x48\0\x50\r"s, "HP", "HP"},
        ReadCase{"BlankIsTyped", 1, " \r", " ", " "}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- WriteMenuLine and WritePrompt

struct MenuLineCase {
    const char* name;
    // A length byte and two characters; the last case fills it directly to give a length that does
    // not fit.
    ShortString<2> brackets;
    const char* label;
    const char* shown;
    std::vector<uint8_t> attributes;
};
class WriteMenuLineTest : public MenuInputTest,
                          public ::testing::WithParamInterface<MenuLineCase> {};

TEST_P(WriteMenuLineTest, HotKeyInBracketsThenTheLabel) {
    const MenuLineCase& c = GetParam();
    // Colour 1 is for the brackets, 9 for the hot key, which is the label's first character, and 7
    // for the rest, including the blank the routine puts in between.
    WriteMenuLine(1, 9, 7, c.brackets, Join(std::string_view(c.label)), false);
    const std::string shown = c.shown;
    ASSERT_EQ(c.attributes.size(), shown.size());
    EXPECT_EQ(RowText(1, 1, int(shown.size()) + 1), shown + " ");
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(CellAttribute(int(i) + 1, 1), c.attributes[i]) << "column " << i + 1;
    EXPECT_EQ(WhereX(), shown.size() + 1);
    EXPECT_EQ(WhereY(), 1);
    EXPECT_EQ(console.attribute, 7);
}

// "APath :" becomes "<A> Path :". The blank comes even without a hot key or brackets, so an empty
// label gives "<> ". Colour codes in a label are shown, not obeyed. A single bracket stands before
// the key with none behind it, and a length of 200 is cut to 2.
INSTANTIATE_TEST_SUITE_P(
    Lines, WriteMenuLineTest,
    ::testing::Values(
        MenuLineCase{"MenuEntry",
                     MakeShort<2>("<>"),
                     "APath :",
                     "<A> Path :",
                     {1, 9, 1, 7, 7, 7, 7, 7, 7, 7}},
        MenuLineCase{
            "CodesAreShown", MakeShort<2>("<>"), "X|15y", "<X> |15y", {1, 9, 1, 7, 7, 7, 7, 7}},
        MenuLineCase{"HotKeyOnly", MakeShort<2>("<>"), "Q", "<Q> ", {1, 9, 1, 7}},
        MenuLineCase{"OneBracket", MakeShort<2>("["), "AB", "[A B", {1, 9, 7, 7}},
        MenuLineCase{"NoBrackets", MakeShort<2>(""), "AB", "A B", {9, 7, 7}},
        MenuLineCase{"EmptyLabel", MakeShort<2>("<>"), "", "<> ", {1, 1, 7}},
        // A damaged length byte is read as the capacity, never past the field.
        MenuLineCase{"LengthBeyondCapacity",
                     ShortString<2>{200, {'(', ')'}},
                     "Zz",
                     "(Z) z",
                     {1, 9, 1, 7, 7}}),
    [](const auto& info) { return std::string(info.param.name); });

// The entry starts in column 40, but the line end goes to column 1, so a caller drawing an
// indented menu must place the cursor for each entry.
TEST_F(MenuInputTest, WriteMenuLineWithLineEndGoesToTheNextRow) {
    GotoXY(40, 11);
    WriteMenuLine(1, 9, 7, MakeShort<2>("<>"), Join("TReset"), true);
    EXPECT_EQ(RowText(11, 40, 48), "<T> Reset");
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 12);
}

TEST_F(MenuInputTest, WritePromptShowsItsTextAsItIsAndLeavesTheAnswerColour) {
    // Only the background is set here. It survives both colour changes: the text comes in 0x49,
    // and 0x4F is left for the answer.
    console.attribute = 0x40;
    WritePrompt(9, 15, Join("Cmd|15: "));
    EXPECT_EQ(RowText(1, 1, 8), "Cmd|15: ");
    for (int column = 1; column <= 8; ++column)
        EXPECT_EQ(CellAttribute(column, 1), 0x49);
    EXPECT_EQ(console.attribute, 0x4F);
    EXPECT_EQ(WhereX(), 9);
}

} // namespace
