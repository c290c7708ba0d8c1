// Writing to the screen allocates nothing: a refresh writes thousands of
// characters, and the PC program it mirrors had no heap to spare for them.
#include "vqscreen.h"

#include "allocationcount.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Allocation, WritingColouredTextNumbersAndFieldsAllocatesNothing) {
    ResetTextScreen();
    ClearScreen();
    const Text line = Join("|03Date: |1101/09/97|03  Mins Active: |11", NumberToText(120),
                           "|16|23 plain text running on past the end of the row and wrapping");
    const std::size_t before = AllocationCount();
    for (int i = 0; i < 200; ++i) {
        WriteColored(line, true);
        WriteColored(Join("|", NumberToText(i), "|14", NumberToText(-i)), false);
        BlankField(5);
        SaveScreen();
        RestoreScreen();
    }
    EXPECT_EQ(AllocationCount(), before);
}

} // namespace
