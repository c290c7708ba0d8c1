// The text-to-number conversion as one table: the good forms, the bad ones
// and the position of the first offending character, and upper-casing.
#include "vqscreen.h"

#include <gtest/gtest.h>

namespace {

// Texts go through TextToNumber, and both the returned position and the number stored through the
// reference are checked; a second table does the same for UpCase byte by byte. Positions count
// from 1, and a text that ends too early reports one past its end, so "-" gives 2.
TEST(TextToNumber, Table) {
    const struct {
        const char* text;
        int32_t value;
        int position; // 0: a number
    } cases[] = {
        {"0", 0, 0},
        {"60", 60, 0},
        {"+30", 30, 0},
        {"$1E", 30, 0},
        {"$1e", 30, 0},
        {"  42", 42, 0},
        {"-7", -7, 0},
        {"2147483647", INT32_MAX, 0},
        {"-2147483648", INT32_MIN, 0},
        {"$7FFFFFFF", INT32_MAX, 0},
        {"$FFFFFFFF", -1, 0},
        {"$ffffffff", -1, 0},
        {"-$10", -16, 0},
        {"007", 7, 0},
        {"", 0, 1},
        {"   ", 0, 4},
        {"abc", 0, 1},
        {"10s", 0, 3},
        {"1.5", 0, 2},
        {"-", 0, 2},
        {"+", 0, 2},
        {"$", 0, 2},
        {"$G", 0, 2},
        {"$123456789", 0, 10},
        {"2147483648", 0, 10},
        {"-2147483649", 0, 11},
        {"99999999999", 0, 10},
        {"12 ", 0, 3},
        {" 1 2", 0, 3},
        {"+-1", 0, 2},
        {"0x10", 0, 2},
    };
    for (const auto& c : cases) {
        // A start value found in no case proves that a failed conversion stores 0 instead of
        // leaving the variable alone.
        int32_t value = 12345;
        EXPECT_EQ(TextToNumber(c.text, value), c.position) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

TEST(UpCase, OnlyLatinLowerCaseLettersChange) {
    // The backquote and '{' are the direct neighbours of 'a' and 'z', so a range off by one at
    // either end fails here.
    const uint8_t cases[][2] = {{'a', 'A'}, {'z', 'Z'}, {'m', 'M'},   {'A', 'A'},   {'`', '`'},
                                {'{', '{'}, {'1', '1'}, {0x84, 0x84}, {0xE1, 0xE1}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(UpCase(c[0]), c[1]) << int(c[0]);
}

} // namespace
