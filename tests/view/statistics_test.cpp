// Today's statistics on the text screen model: the usage figure in exact
// integers, which record is today's and stays so, and the separator and
// panel as cells and attributes where the terminal cannot tell them apart.
#include "hostfiles.h"
#include "scriptedconsole.h"
#include "view.h"

#include "recordfile.h"
#include "textscreen.h"
#include "vqscreen.h"

#include "viewermodel.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

using namespace std::string_literals;

namespace {

TEST(StatisticsUsage, FigureIsTheShareOf1440MinutesHalfRoundedUp) {
    struct Case {
        uint16_t minutes;
        const char* shown;
    };
    const Case cases[] = {
        {0, "0.00"},      {1, "0.07"},        {9, "0.63"}, // 0.625: the half goes up
        {27, "1.88"},     {45, "3.13"},       {120, "8.33"},      {719, "49.93"},
        {720, "50.00"},   {1439, "99.93"},    {1440, "100.00"},   {1441, "100.07"},
        {2000, "138.89"}, {14400, "1000.00"}, {65535, "4551.04"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(View(UsageFigure(c.minutes)), c.shown) << c.minutes;
}

class Statistics : public ViewerModelTest {
  protected:
    void SetUp() override { EnterBoard("Statistics BBS", false, true); }
    // Days whose calls are their record numbers.
    std::string Days(int count) {
        std::string bytes;
        for (int i = 0; i < count; ++i) {
            fixtures::HistoryDay day;
            day.calls = uint16_t(i);
            bytes += fixtures::HistoryRecord(day);
        }
        return bytes;
    }
    void SetConfig(std::size_t offset, std::string_view bytes) {
        std::string config = fixtures::ReadFile(board.Path("vantoriq.cfg"));
        config.replace(offset, bytes.size(), bytes);
        fixtures::WriteFile(board.Path("vantoriq.cfg"), config);
        LoadViewerConfig();
    }
};

TEST_F(Statistics, TodayIsTheLastRecordAtStartUpAndStaysSo) {
    struct Case {
        int records;
        int32_t todayIndex;
    };
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{400, 399}, Case{1500, 1499}}) {
        fixtures::WriteFile(board.Data("HISTORY.DAT"), Days(c.records));
        CountHistoryRecords();
        EXPECT_EQ(viewer.todayIndex, c.todayIndex) << c.records;
        // Days added behind it are not today.
        fixtures::AppendFile(board.Data("HISTORY.DAT"), Days(3));
        ReadTodayHistory();
        EXPECT_EQ(Get(viewer.today.calls), c.todayIndex) << c.records;
    }
}

TEST_F(Statistics, SeparatorFillsTheRowInItsColourAndWrapsTheCursor) {
    struct Case {
        const char* colour;
        uint8_t character;
        uint8_t attribute;
    };
    // "23" is a background code: the foreground stays as it was (7).
    for (const Case c : {Case{"09", 196, 0x09}, Case{"12", 205, 0x0C}, Case{"23", '=', 0x77}}) {
        SetConfig(fixtures::config::SeparatorColor, std::string("\x02") + c.colour);
        SetConfig(fixtures::config::SeparatorChar, std::string(1, char(c.character)));
        ClearScreen();
        SetForeground(7);
        SetBackground(0);
        GotoXY(1, 4);
        DrawSeparator();
        for (int column = 1; column <= 80; ++column) {
            EXPECT_EQ(CellChar(column, 4), c.character) << column;
            EXPECT_EQ(CellAttribute(column, 4), c.attribute) << column;
        }
        EXPECT_EQ(CellChar(1, 5), ' ');
        EXPECT_EQ(WhereX(), 1);
        EXPECT_EQ(WhereY(), 5);
    }
}

// The date as far as its length byte says, on into the fields behind it
// and never past the record's 103 bytes (102 behind the length byte).
TEST_F(Statistics, DateShowsAsFarAsItsLengthByteUpToTheRecordsEnd) {
    std::string tail; // bytes 9 to 102
    for (int i = 9; i < 103; ++i)
        tail += char('A' + i % 26);
    const struct {
        uint8_t length;
        std::string shown;
    } cases[] = {
        {0, ""},
        {5, "12345"},
        {8, "12345678"},
        {9, "12345678" + tail.substr(0, 1)},
        {102, "12345678" + tail},
        {200, "12345678" + tail},
        {255, "12345678" + tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.length));
        std::string record = fixtures::HistoryRecord(fixtures::HistoryDay{});
        record[0] = char(c.length);
        for (int i = 1; i <= 8; ++i)
            record[std::size_t(i)] = char('0' + i);
        record.replace(9, tail.size(), tail);
        fixtures::WriteFile(board.Data("HISTORY.DAT"), record);
        CountHistoryRecords();
        ReadTodayHistory();
        ClearScreen();
        DrawStatistics();
        std::string rows;
        for (int row = 5; row <= 6; ++row)
            for (int column = 1; column <= 80; ++column)
                rows += char(CellChar(column, row));
        const std::string expected = "Date: " + c.shown + "  Mins Active: ";
        EXPECT_EQ(rows.substr(0, expected.size()), expected);
    }
}

TEST_F(Statistics, PanelEndsAtRow9) {
    std::string record = fixtures::HistoryRecord(fixtures::HistoryDay{});
    for (int i = 1; i <= 8; ++i)
        record[std::size_t(i)] = char('0' + i);
    fixtures::WriteFile(board.Data("HISTORY.DAT"), record);
    CountHistoryRecords();
    ReadTodayHistory();
    ClearScreen();
    DrawStatistics();
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 9);
    std::string row5;
    for (int column = 1; column <= 30; ++column)
        row5 += char(CellChar(column, 5));
    EXPECT_EQ(row5, "Date: 12345678  Mins Active: 0");
    // The usage figure is written plainly, in the figures' colour that the
    // label's text left in force; the "%" in the labels' colour.
    std::string row7;
    for (int column = 1; column <= 80; ++column)
        row7 += char(CellChar(column, 7));
    const int percent = int(row7.find('%')) + 1;
    ASSERT_EQ(row7.substr(std::size_t(percent) - 6, 6), ": 0.00%"s.substr(1));
    for (int column = percent - 4; column < percent; ++column)
        EXPECT_EQ(CellAttribute(column, 7), 0x0B) << column;
    EXPECT_EQ(CellAttribute(percent, 7), 0x03);
}

} // namespace
