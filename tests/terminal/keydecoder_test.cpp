// The key decoder against one table of byte sequences: what each terminal
// sends for a key, and the PC codes that must come out of it.
#include "casename.h"
#include "keydecoder.h"

#include <cctype>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::PrintTo; // cases print by their names

// One row of the table. Decode feeds bytes, then the pause if settle is set, then after, and codes
// must equal everything the decoder queued over the whole run, in order.
struct KeyCase {
    const char* name;
    std::string bytes;
    std::vector<int> codes;
    bool settle;       // then no byte for a while
    std::string after; // bytes after that pause
    bool utf8;
};

// A literal converted to std::string ends at its first NUL, so a row with a NUL byte inside must
// build its string with a length, as "NUL dropped" does with 3.
KeyCase Key(const char* name, std::string bytes, std::vector<int> codes) {
    return {name, std::move(bytes), std::move(codes), false, "", true};
}
// The bytes, then no byte for the Escape wait, then after.
KeyCase Settled(const char* name, std::string bytes, std::vector<int> codes,
                std::string after = "") {
    return {name, std::move(bytes), std::move(codes), true, std::move(after), true};
}
// Under a locale that is not UTF-8.
KeyCase EightBit(const char* name, std::string bytes, std::vector<int> codes) {
    return {name, std::move(bytes), std::move(codes), false, "", false};
}

// Each case gets a decoder of its own, so an unfinished sequence in one row cannot leak into the
// next. The queue is drained once, after all input, so codes from before and after the pause stand
// in one list.
std::vector<int> Decode(const KeyCase& c) {
    KeyDecoder d = NewKeyDecoder(c.utf8);
    // As the terminal module does for a terminal whose F1 is ESC [ M.
    AddKeySequence(d, "\x1b[M", ScanF1);
    for (char ch : c.bytes)
        DecodeKeyByte(d, uint8_t(ch));
    // The timeout has to come between the two byte runs: it turns a lone ESC into 27, and it drops
    // the unfinished ESC [1; so that the a sent later arrives as a key of its own.
    if (c.settle) DecodeKeyTimeout(d);
    for (char ch : c.after)
        DecodeKeyByte(d, uint8_t(ch));
    std::vector<int> codes;
    while (KeyCodeReady(d))
        codes.push_back(TakeKeyCode(d));
    return codes;
}

// Keys without a character give two codes, 0 and then a scan code, so the up arrow is {0, 72}.
// Rows that end in x check that a sequence was swallowed to its last byte: stopping early would
// let its tail through as typed keys. Some literals are split before an a because a hex escape
// takes in the hex digits that follow it, and the a would become part of the byte.
const KeyCase cases[] = {
    Key("printable", "aZ9~ ", {'a', 'Z', '9', '~', ' '}),
    Key("Enter", "\r", {13}),
    Key("Backspace 127 and 8", "\x7f\x08", {8, 8}),
    Key("Tab", "\t", {9}),
    Key("control keys", "\x01\x03\x1a\x1f", {1, 3, 26, 31}),
    Key("NUL dropped", std::string("a\0b", 3), {'a', 'b'}),
    Settled("lone Escape after the wait", "\x1b", {27}),
    Key("Escape undecided before the wait", "\x1b", {}),
    Key("Escape and a printable key", "\x1bx", {27, 'x'}),
    Settled("Escape twice", "\x1b\x1b", {27, 27}),
    Key("Escape, Escape and an arrow", "\x1b\x1b[A", {27, 0, 72}),
    Settled("Escape and [ typed", "\x1b[", {27, '['}),
    Settled("Escape and O typed", "\x1bO", {27, 'O'}),
    Settled("a broken-off sequence is dropped", "\x1b[1;", {'a'}, "a"),
    // The arrows, in the normal and the keypad-transmit forms.
    Key("arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}),
    Key("arrows SS3", "\x1bOA\x1bOB\x1bOC\x1bOD", {0, 72, 0, 80, 0, 77, 0, 75}),
    Key("arrows with modifiers", "\x1b[1;5A\x1b[1;2D", {0, 72, 0, 75}),
    Key("rxvt shifted and ctrl arrows", "\x1b[a\x1bOd", {0, 72, 0, 75}),
    Key("Home and End, xterm", "\x1b[H\x1b[F\x1bOH\x1bOF", {0, 71, 0, 79, 0, 71, 0, 79}),
    Key("Home and End, VT220 and linux", "\x1b[1~\x1b[4~", {0, 71, 0, 79}),
    Key("Home and End, rxvt", "\x1b[7~\x1b[8~", {0, 71, 0, 79}),
    Key("Insert Delete PageUp PageDown", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
        {0, 82, 0, 83, 0, 73, 0, 81}),
    Key("rxvt modified editing keys", "\x1b[3$\x1b[5^\x1b[2@", {0, 83, 0, 73, 0, 82}),
    Key("Delete with modifiers", "\x1b[3;5~", {0, 83}),
    Key("F1-F4 xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}),
    Key("F1-F4 with modifiers", "\x1b[1;2P\x1b[1;5S", {0, 59, 0, 62}),
    Key("F1-F5 linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
        {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}),
    Key("F1-F5 VT220 and rxvt", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
        {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}),
    Key("F6-F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {0, 64, 0, 65, 0, 66, 0, 67, 0, 68}),
    Key("F11 F12", "\x1b[23~\x1b[24~", {0, 133, 0, 134}),
    Key("a terminfo string the grammar has no key for", "\x1b[M", {0, 59}),
    // Sequences that are not keys vanish whole, and what follows is a key.
    Key("focus reports", "\x1b[I\x1b[Ox", {'x'}),
    Key("unknown tilde key", "\x1b[99~x", {'x'}),
    Key("bracketed paste marks", "\x1b[200~ab\x1b[201~", {'a', 'b'}),
    Key("SGR mouse", "\x1b[<0;10;5Mx", {'x'}),
    Key("cursor position report", "\x1b[12;40Rx", {'x'}),
    Key("private reply", "\x1b[?1;2cx", {'x'}),
    Key("over-long sequence", "\x1b[" + std::string(40, '1') + "~x", {'x'}),
    Key("control inside a sequence", "\x1b[1\x01", {1}),
    // UTF-8: its code page 437 byte from 128 up, else nothing.
    Key("UTF-8 accented letters", "\xc3\xa9\xc3\x84", {130, 142}),
    Key("UTF-8 box drawing and block", "\xe2\x94\x80\xe2\x96\x88", {196, 219}),
    Key("UTF-8 smiley is no control", "\xe2\x98\xba", {}),
    Key("UTF-8 house is no DEL", "\xe2\x8c\x82", {}),
    Key("UTF-8 outside the code page", "\xe2\x82\xac\xf0\x9f\x98\x80", {}),
    Key("UTF-8 broken off",
        "\xc3"
        "a",
        {'a'}),
    Key("UTF-8 stray continuation",
        "\x80"
        "a",
        {'a'}),
    EightBit("other locale: bytes as they are", "\x82\xc4\xff", {130, 196, 255}),
};

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, GivesPcCodes) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(Decode(c), c.codes) << c.name;
}

// GoogleTest allows letters, digits and underscores in these names and wants them unique, so
// "F1-F4 xterm" becomes F1_F4_xterm. Two case names that differ in punctuation alone would
// collide.
INSTANTIATE_TEST_SUITE_P(Sequences, KeyTable, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p)
        name += std::isalnum(uint8_t(*p)) ? *p : '_';
    return name;
});

// Follows one up arrow byte by byte: ESC opens the wait, [ keeps it open, and A completes the key
// and ends it.
TEST(KeyDecoder, WaitsOnlyInsideAnEscapeSequence) {
    KeyDecoder d = NewKeyDecoder(true);
    EXPECT_FALSE(KeyDecoderWaiting(d));
    DecodeKeyByte(d, 0x1b);
    EXPECT_TRUE(KeyDecoderWaiting(d));
    DecodeKeyByte(d, '[');
    EXPECT_TRUE(KeyDecoderWaiting(d));
    DecodeKeyByte(d, 'A');
    EXPECT_FALSE(KeyDecoderWaiting(d));
    DecodeKeyByte(d, 0xc3); // half a UTF-8 character needs no timeout
    EXPECT_FALSE(KeyDecoderWaiting(d));
}

TEST(KeyDecoder, AFullQueueLosesNewKeysNotOldOnes) {
    KeyDecoder d = NewKeyDecoder(true);
    // Ten keys more than fit. The letters run in a cycle of 26, so each code tells its place: had
    // the new keys pushed out the oldest ten, the first one read would be k, not a.
    for (int i = 0; i < KeyQueueCapacity + 10; ++i)
        DecodeKeyByte(d, uint8_t('a' + i % 26));
    int count = 0;
    while (KeyCodeReady(d)) {
        EXPECT_EQ(TakeKeyCode(d), 'a' + count % 26);
        ++count;
    }
    EXPECT_EQ(count, KeyQueueCapacity);
}

// With one place left, the arrow's two codes 0 and 72 do not fit. Were the 0 stored alone, a
// reader would take the next key for its scan code, so the count must stay at KeyQueueCapacity -
// 1.
TEST(KeyDecoder, AnExtendedKeyThatDoesNotFitIsLostWhole) {
    KeyDecoder d = NewKeyDecoder(true);
    for (int i = 0; i < KeyQueueCapacity - 1; ++i)
        DecodeKeyByte(d, 'a');
    for (uint8_t byte : {uint8_t(0x1b), uint8_t('['), uint8_t('A')})
        DecodeKeyByte(d, byte);
    int count = 0;
    while (KeyCodeReady(d)) {
        EXPECT_EQ(TakeKeyCode(d), 'a') << "no lone 0 at the end of the queue";
        ++count;
    }
    EXPECT_EQ(count, KeyQueueCapacity - 1);
}

} // namespace
