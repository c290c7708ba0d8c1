// The one rule for texts in messages: which bytes pass and which become
// '?', for a text of any length and appended into a fixed buffer that it
// must never overrun.
#include "printable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

using namespace std::string_view_literals;

namespace {

struct Case {
    std::string_view text;
    std::string_view shown;
};

const Case cases[] = {
    {""sv, ""sv},
    {"/srv/bbs/My Board ~"sv, "/srv/bbs/My Board ~"sv},
    {"\x1f\x20\x7e\x7f"sv, "? ~?"sv},      // the edges of printable ASCII
    {"a\tb\r\nc\a"sv, "a?b??c?"sv},        // controls
    {"bad\x1b[2Jname"sv, "bad?[2Jname"sv}, // an escape sequence cut open
    {"B\xc3\xbcro"sv, "B??ro"sv},          // UTF-8: each byte on its own
    {"\x80\x9b\xff"sv, "???"sv},           // C1 controls (0x9B is CSI) and up
    {"a\0b"sv, "a?b"sv},                   // a NUL inside the text
};

TEST(Printable, EachByteOutsidePrintableAsciiIsAQuestionMark) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shown));
        EXPECT_EQ(PrintableAscii(c.text), c.shown);
        char buffer[64] = "x: ";
        AppendPrintable(buffer, sizeof buffer, c.text);
        EXPECT_EQ(std::string(buffer), "x: " + std::string(c.shown));
    }
}

TEST(Printable, AppendingStopsWhereTheBufferEnds) {
    struct Fit {
        const char* before;
        std::size_t room;
        std::string_view more;
        const char* after;
    };
    const Fit fits[] = {
        {"abc", 8, "defghij"sv, "abcdefg"}, // seven and the NUL
        {"abc", 8, "de\x1b"sv, "abcde?"},
        {"abcdefg", 8, "h"sv, "abcdefg"}, // already full
        {"", 1, "a"sv, ""},
        {"", 2, "\x80"sv, "?"},
    };
    for (const Fit& f : fits) {
        SCOPED_TRACE(f.after);
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, f.before);
        char before[sizeof buffer];
        std::memcpy(before, buffer, sizeof buffer);
        AppendPrintable(buffer, f.room, f.more);
        EXPECT_STREQ(buffer, f.after);
        // Nothing past the room is touched.
        EXPECT_EQ(std::memcmp(buffer + f.room, before + f.room, sizeof buffer - f.room), 0);
    }
}

TEST(Printable, AnUnterminatedBufferIsEndedInsideItsRoom) {
    char buffer[8];
    std::memset(buffer, 'a', sizeof buffer);
    AppendPrintable(buffer, sizeof buffer, "b"sv);
    EXPECT_EQ(std::string(buffer, 7), "aaaaaaa");
    EXPECT_EQ(buffer[7], '\0');
    char untouched = '#';
    AppendPrintable(&untouched, 0, "b"sv);
    EXPECT_EQ(untouched, '#');
}

} // namespace
