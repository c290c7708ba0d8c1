// What the node monitor's and the caller log's end-to-end tests share: a
// board of 2026 with NODES.DAT and LASTON.DAT written from fixture records,
// its configuration changed field by field, and the expected rows and
// colours built as the terminal shows them (code page 437 as UTF-8).
#pragma once

#include "viewerrun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// "Today" on every board of these tests.
constexpr int TodayYear = 2026, TodayMonth = 12, TodayDay = 22;
int32_t TodayStart();
fixtures::HistoryDay Today(uint16_t calls);

// The separator character 196 as the terminal shows it, count times.
std::string SeparatorLine(int count);
// Row 8 with the node line from column 5: four separators, the line, and
// separators behind it to column 80 (line is ASCII).
std::string Row8(std::string_view line);
// One colour digit for every character of text (UTF-8), a blank for a
// blank: what Foregrounds reads over that text.
std::string ColourDigits(std::string_view text, char digit);

using fixtures::NodeInState;
using fixtures::WriteCalls;
using fixtures::WriteNodes;

// A board with today's history, the node monitor switched as asked, and
// the interval long enough that only "U" refreshes.
class ViewerBoardTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // vantoriq.cfg with one byte changed (a flag at its offset).
    void SetConfigByte(std::size_t offset, char value);
    // On the fake clock every pause waits for Press, so a test that steps
    // often never waits out a real second.
    bool Start(const std::vector<std::string>& arguments = {"600"}, bool fakeClock = false);
    // Sends keys; on the fake clock also ends the pause they arrive in, so
    // the viewer takes them at once.
    void Press(std::string_view keys);
    // Waits until row shows exactly text (trailing blanks aside).
    bool WaitForRow(int row, std::string_view text);
    // Presses "U", then waits until row shows text: the refresh has read the files.
    bool RefreshUntil(int row, std::string_view text);
    // Any other key ends the viewer; its exit.
    ExitStatus Quit();

    fixtures::Board board;
    std::string config;
    Session session;
    bool onFakeClock = false;
};
