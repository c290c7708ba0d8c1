// Today's caller log on the text screen model: the three cases by today's
// calls, the day window's edges, the sixty entry positions and what lies
// beyond them, the entry texts, the total on row 3, the exits of a
// LASTON.DAT that cannot be opened or read whole, and refreshes that go on
// from what the last one read. Dates are of 2026.
#include "hostfiles.h"
#include "scriptedconsole.h"
#include "view.h"

#include "recordfile.h"
#include "textscreen.h"

#include "viewermodel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Default colours: header 05, names 13, flag 12, category 03, information 11.
constexpr uint8_t HeaderAttr = 0x05, NameAttr = 0x0D, FlagAttr = 0x0C, CategoryAttr = 0x03,
                  InformationAttr = 0x0B;

const int32_t dayStart = fixtures::DayStart(2026, 12, 22);

std::string RowChars(int row, int column, int count) {
    std::string text;
    for (int c = column; c < column + count; ++c)
        text += char(CellChar(c, row));
    return text;
}

// The row from column on, trailing blanks removed.
std::string RowFrom(int row, int column) {
    std::string text = RowChars(row, column, 81 - column);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

class CallerLogTest : public ViewerModelTest {
  protected:
    void SetUp() override {
        EnterBoard("Caller Test BBS", false, true);
        viewer.config.spaceBeforeNames = 'N';
        Today(2);
    }
    void Today(uint16_t calls, const std::string& date = fixtures::DateText(2026, 12, 22)) {
        fixtures::HistoryDay day;
        day.date = date;
        day.calls = calls;
        std::memcpy(&viewer.today, fixtures::HistoryRecord(day).data(), sizeof viewer.today);
    }
    void WriteCalls(const std::vector<fixtures::Call>& calls) {
        fixtures::WriteCalls(board, calls);
    }
    // The log and the total as a refresh draws them after row 8.
    void Draw() {
        ClearScreen();
        GotoXY(1, 9);
        DrawCallerLog();
        DrawTotalCalls();
    }
    // The names listed from row 10 in the first column, in order.
    std::vector<std::string> FirstColumn() {
        std::vector<std::string> names;
        for (int row = 10; row <= 24 && CellChar(1, row) != ' '; ++row)
            names.push_back(RowFrom(row, 1));
        return names;
    }
    void ExpectHeader() {
        EXPECT_EQ(RowFrom(9, 1), "Log of callers for today:");
        for (int c = 1; c <= 25; ++c)
            EXPECT_EQ(CellAttribute(c, 9), HeaderAttr) << c;
    }
};

using Names = std::vector<std::string>;

// Today's calls pick the case: none, one (the last record, whatever its
// day), or more (from the first record inside the window).
TEST_F(CallerLogTest, ThreeCasesByTodaysCalls) {
    const int32_t yesterday = dayStart - 40000;
    const std::vector<fixtures::Call> twoDays = {fixtures::CallAt(5, "Today Tom", dayStart + 10),
                                                 fixtures::CallAt(6, "Old Olga", yesterday)};
    const struct {
        uint16_t calls;
        std::vector<fixtures::Call> records;
        Names listed;
        int32_t total; // the total before is 42
    } cases[] = {
        {0, twoDays, {"No calls today!"}, 6},
        {0, {}, {"No calls today!"}, 42},
        {1, twoDays, {"Old Olga"}, 6},
        {1, {fixtures::CallAt(9, "Only Otto", yesterday)}, {"Only Otto"}, 9},
        {1, {}, {}, 42},
        {2, twoDays, {"Today Tom", "Old Olga"}, 6},
        {5,
         {fixtures::CallAt(7, "Past Pat", yesterday), fixtures::CallAt(8, "Past Pia", yesterday)},
         {},
         8},
        {5, {}, {}, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "calls " << c.calls << ", " << c.records.size() << " records");
        Today(c.calls);
        WriteCalls(c.records);
        viewer.totalCalls = 42;
        Draw();
        ExpectHeader();
        EXPECT_EQ(FirstColumn(), c.listed);
        for (std::size_t i = 0; i < c.listed.size(); ++i)
            EXPECT_EQ(CellAttribute(1, 10 + int(i)), NameAttr);
        EXPECT_EQ(viewer.totalCalls, c.total);
        EXPECT_EQ(RowFrom(3, 55), "Total System Calls: " + std::to_string(c.total));
    }
}

// The window is [dayStart, dayStart + 86400); records behind the first one
// inside it are listed untested, those before it never.
TEST_F(CallerLogTest, DayWindowEdges) {
    const int32_t end = dayStart + 86400;
    const struct {
        std::vector<fixtures::Call> records;
        Names listed;
    } cases[] = {
        {{fixtures::CallAt(1, "Before", dayStart - 1), fixtures::CallAt(2, "AtStart", dayStart),
          fixtures::CallAt(3, "AtEnd", end - 1), fixtures::CallAt(4, "Tomorrow", end),
          fixtures::CallAt(5, "Old", dayStart - 9)},
         {"AtStart", "AtEnd", "Tomorrow", "Old"}},
        {{fixtures::CallAt(1, "Before", dayStart - 1), fixtures::CallAt(2, "AtEnd", end - 1)},
         {"AtEnd"}},
        {{fixtures::CallAt(1, "Tomorrow", end), fixtures::CallAt(2, "Before", dayStart - 1)}, {}},
        {{fixtures::CallAt(1, "Early", dayStart - 86400), fixtures::CallAt(2, "Late", end + 1),
          fixtures::CallAt(3, "Inside", dayStart + 43200)},
         {"Inside"}},
        {{fixtures::CallAt(1, "Minimum", INT32_MIN), fixtures::CallAt(2, "Maximum", INT32_MAX)},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records.front().handle + " ...");
        WriteCalls(c.records);
        Draw();
        EXPECT_EQ(FirstColumn(), c.listed);
        EXPECT_EQ(viewer.totalCalls, c.records.back().number);
    }
}

// Dates are counted with the century mended: a board of 2026 finds its
// callers. A day whose end passes the signed 32-bit range wraps, as the
// host's own times do, and its window holds nothing.
TEST_F(CallerLogTest, DatesOfThisCenturyAndTheWrappedEnd) {
    Today(3, "06/15/26");
    // Read as 1926, the year would add nothing and the day would start
    // 165 days after 1970-01-01.
    const int32_t as1926 = 165 * 86400;
    const int32_t june = fixtures::DayStart(2026, 6, 15);
    WriteCalls(
        {fixtures::CallAt(1, "Old Rule", as1926 + 60), fixtures::CallAt(2, "June", june + 60)});
    Draw();
    EXPECT_EQ(FirstColumn(), Names{"June"});

    Today(3, "01/19/38");
    const int32_t last = fixtures::DayStart(2038, 1, 19);
    WriteCalls(
        {fixtures::CallAt(1, "Last Day", last + 60), fixtures::CallAt(2, "Later", INT32_MAX)});
    Draw();
    EXPECT_EQ(FirstColumn(), Names{});
    EXPECT_EQ(viewer.totalCalls, 2);
}

// Entries fill four columns of fifteen rows; past the sixtieth nothing is
// drawn, the screen does not scroll, and the total is still the last record's.
TEST_F(CallerLogTest, SixtyEntryPositionsAndNoMore) {
    std::vector<fixtures::Call> records;
    for (int i = 1; i <= 80; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Caller%02d", i);
        records.push_back(fixtures::CallAt(1000 + i, name, dayStart + i));
    }
    WriteCalls(records);
    ClearScreen();
    ScreenWrite("Row one stays");
    GotoXY(1, 9);
    DrawCallerLog();
    for (int entry = 1; entry <= 60; ++entry) {
        const int column = 1 + (entry - 1) / 15 * 20;
        const int row = 10 + (entry - 1) % 15;
        char name[16];
        std::snprintf(name, sizeof name, "Caller%02d", entry);
        EXPECT_EQ(RowChars(row, column, 20), std::string(name) + std::string(12, ' '))
            << "entry " << entry;
        EXPECT_EQ(CellAttribute(column, row), NameAttr);
    }
    // The named positions, as a reader checks them.
    EXPECT_EQ(RowChars(24, 1, 8), "Caller15");
    EXPECT_EQ(RowChars(10, 21, 8), "Caller16");
    EXPECT_EQ(RowChars(24, 21, 8), "Caller30");
    EXPECT_EQ(RowChars(10, 41, 8), "Caller31");
    EXPECT_EQ(RowChars(10, 61, 8), "Caller46");
    EXPECT_EQ(RowChars(24, 61, 8), "Caller60");
    EXPECT_EQ(RowFrom(1, 1), "Row one stays");
    ExpectHeader();
    EXPECT_EQ(RowFrom(25, 1), "");
    EXPECT_EQ(viewer.totalCalls, 1080);
}

// The entry text by spaceBeforeNames, the name's length and the new-user flag.
TEST_F(CallerLogTest, EntryTexts) {
    const std::string name20 = "Twenty Char Handle20";
    const std::string name25 = "Twenty-Five Char Handle25";
    const struct {
        uint8_t spaceBeforeNames;
        std::string name;
        bool newUser;
        std::string shown; // from column 1; "*" in the flag colour
    } cases[] = {
        {'N', name25, false, name25.substr(0, 20)},
        {'Y', name25, false, " " + name25.substr(0, 19)},
        {'N', name20, false, name20},
        {'Y', name20, false, " " + name20.substr(0, 19)},
        {'Y', name20, true, "*" + name20},
        {'N', name25, true, "*" + name25.substr(0, 20)},
        {'Y', "Al", false, " Al"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spaceBeforeNames << " " << c.name << " " << c.newUser);
        viewer.config.spaceBeforeNames = c.spaceBeforeNames;
        WriteCalls({fixtures::CallAt(1, c.name, dayStart, c.newUser),
                    fixtures::CallAt(2, "Next", dayStart)});
        Draw();
        EXPECT_EQ(RowChars(10, 1, int(c.shown.size()) + 1), c.shown + " ");
        EXPECT_EQ(CellAttribute(1, 10), c.newUser ? FlagAttr : NameAttr);
        for (std::size_t i = 1; i < c.shown.size(); ++i)
            EXPECT_EQ(CellAttribute(1 + int(i), 10), NameAttr) << i;
    }
}

// A new user's entry takes 21 columns: the next column's entry covers the
// last, and in the fourth column the 21st character wraps to the next row.
TEST_F(CallerLogTest, NewUsersRunIntoTheNextColumn) {
    const std::string name20 = "ABCDEFGHIJKLMNOPQRST";
    std::vector<fixtures::Call> records;
    for (int i = 1; i <= 46; ++i) {
        const bool wide = i == 1 || i == 46;
        records.push_back(
            fixtures::CallAt(i, wide ? name20 : "N" + std::to_string(i), dayStart, wide));
    }
    WriteCalls(records);
    viewer.config.spaceBeforeNames = 'Y';
    Draw();
    EXPECT_EQ(RowChars(10, 1, 20), "*ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(RowChars(10, 21, 4), " N16");
    EXPECT_EQ(RowChars(10, 61, 20), "*ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(RowChars(11, 1, 3), "TN2");
    EXPECT_EQ(CellAttribute(61, 10), FlagAttr);
    EXPECT_EQ(CellAttribute(1, 11), NameAttr);
}

// Colour codes in a name act; control bytes act as the console's controls;
// a length byte past the field reads as the field, of which 20 show.
TEST_F(CallerLogTest, HostileNames) {
    fixtures::Call coded = fixtures::CallAt(1, "Jo|14hn", dayStart);
    fixtures::Call controls = fixtures::CallAt(2, "ab\bX\x07\x1b[2J\rZ", dayStart);
    std::string longName = fixtures::LastOnRecord(fixtures::CallAt(3, "", dayStart));
    longName[41] = char(250);
    for (int i = 0; i < 71; ++i)
        longName[42 + i] = char('a' + i % 26);
    std::string bytes = fixtures::LastOnRecord(coded) + fixtures::LastOnRecord(controls) + longName;
    fixtures::WriteFile(board.Data("LASTON.DAT"), bytes);
    Draw();
    EXPECT_EQ(RowFrom(10, 1), "John");
    EXPECT_EQ(CellAttribute(2, 10), NameAttr);
    EXPECT_EQ(CellAttribute(3, 10), 0x0E);
    // "ab", BS, "X": aX; ESC and the rest stored as they are; CR, then Z at column 1.
    EXPECT_EQ(RowFrom(11, 1), "ZX\x1b[2J");
    EXPECT_EQ(console.bellCount, 1u);
    EXPECT_EQ(RowFrom(12, 1), "abcdefghijklmnopqrst");
}

// From (55, 3): the label in the category colour, the number from column
// 75 in the information colour; a seventh digit runs onto row 4.
TEST_F(CallerLogTest, TotalSystemCalls) {
    const struct {
        int32_t number;
        std::string row3;
        std::string row4;
    } cases[] = {
        {0, "0", ""},
        {987654, "987654", ""},
        {1234567, "123456", "7"},
        {-5, "-5", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        Today(0);
        WriteCalls({fixtures::CallAt(c.number, "Anyone", dayStart)});
        Draw();
        EXPECT_EQ(RowChars(3, 55, 20), "Total System Calls: ");
        for (int col = 55; col <= 74; ++col)
            EXPECT_EQ(CellAttribute(col, 3), CategoryAttr);
        EXPECT_EQ(RowFrom(3, 75), c.row3);
        EXPECT_EQ(CellAttribute(75, 3), InformationAttr);
        EXPECT_EQ(RowChars(4, 1, int(c.row4.size())), c.row4);
        if (!c.row4.empty()) {
            EXPECT_EQ(CellAttribute(1, 4), InformationAttr);
        }
        EXPECT_EQ(RowFrom(1, 1) + RowFrom(2, 1), "");
    }
}

// LASTON.DAT is opened anew in every refresh, from the dataPath of the
// CONFIG.TG last loaded.
TEST_F(CallerLogTest, ReadFromTheCurrentDataPath) {
    WriteCalls({fixtures::CallAt(1, "Old Folder", dayStart)});
    Draw();
    EXPECT_EQ(FirstColumn(), Names{"Old Folder"});
    const std::string other = board.root + "/OTHER";
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    fixtures::WriteFile(other + "/LASTON.DAT",
                        fixtures::LastOnRecord(fixtures::CallAt(2, "New Folder", dayStart)));
    fixtures::WriteFile(board.Path("CONFIG.TG"),
                        fixtures::TgConfigRecord(other + "/", "Caller Test BBS"));
    LoadTgConfig();
    Draw();
    EXPECT_EQ(FirstColumn(), Names{"New Folder"});
}

TEST_F(CallerLogTest, FileThatCannotBeReadEndsTheViewer) {
    for (uint16_t calls : {0, 1, 3}) {
        SCOPED_TRACE(calls);
        Today(calls);
        std::remove(board.Data("LASTON.DAT").c_str());
        EXPECT_EXIT(Draw(), testing::ExitedWithCode(6), "Error accessing LASTON.DAT");
        WriteCalls(
            {fixtures::CallAt(1, "Whole", dayStart), fixtures::CallAt(2, "Whole too", dayStart)});
        fixtures::AppendFile(board.Data("LASTON.DAT"), std::string(144, 'x'));
        EXPECT_EXIT(Draw(), testing::ExitedWithCode(100), "Runtime error 100 at ");
    }
}

// The stop's line about a cut file names the folder as the board gave it:
// an escape sequence and a byte past ASCII in the name go out as "?".
TEST_F(CallerLogTest, CutFileLineShowsNoByteOfItsPathRaw) {
    const std::string other = board.root + "/DA\x1b[31mTA\xe9";
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    fixtures::WriteFile(other + "/LASTON.DAT",
                        fixtures::LastOnRecord(fixtures::CallAt(1, "Whole", dayStart)) +
                            std::string(145 / 2, 'x'));
    fixtures::WriteFile(board.Path("CONFIG.TG"),
                        fixtures::TgConfigRecord(other + "/", "Caller Test BBS"));
    LoadTgConfig();
    Today(3);
    EXPECT_EXIT(Draw(), testing::ExitedWithCode(100),
                "^Runtime error 100 at DrawCallerLog\\.\n"
                "/.*/DA\\?\\[31mTA\\?/laston\\.dat \\(looked for as "
                "/.*/DA\\?\\[31mTA\\?/LASTON\\.DAT\\): 217 bytes, not a whole number of "
                "145-byte records\n$");
}

// The bytes this process had read when it asked /proc/self/io (false where
// the kernel keeps no such count), and the bytes the asking read itself.
bool BytesReadSoFar(uint64_t& bytes, uint64_t& asking) {
    char text[512];
    const int fd = open("/proc/self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return false;
    text[got] = '\0';
    const char* rchar = std::strstr(text, "rchar: ");
    if (rchar == nullptr) return false;
    bytes = std::strtoull(rchar + 7, nullptr, 10);
    asking = uint64_t(got);
    return true;
}

// How a change reaches the log: appended to the file, a copy renamed over
// it, written over it in place (the same file), or in another data folder
// that "C" then loads (a copy of the log, changed), or back in the first.
enum class Put : uint8_t { Append, Copy, InPlace, OtherFolder, FirstFolder };
// What the refresh after it may read: all of the file, no more than what
// was appended (with the newest record, the one before today's first and
// the entries drawn again), or the last record alone.
enum class Reads : uint8_t { Whole, Appended, LastAlone };

struct LogChange {
    const char* name;
    Put put;
    uint16_t calls;                       // today's calls in the history record
    bool nextDay;                         // that record is of the day after dayStart's
    std::size_t keep;                     // records kept from the front
    int retime;                           // a record given a time at midday of that day; -1 none
    std::vector<fixtures::Call> appended; // numbered on from the last
    Reads reads;
    int untime = -1; // a record given a time of the day before; -1 none
};

constexpr std::size_t All = SIZE_MAX;

std::vector<fixtures::Call> Named(const std::string& name, int count, int32_t first,
                                  int32_t step = 60) {
    std::vector<fixtures::Call> calls;
    for (int i = 0; i < count; ++i)
        calls.push_back(
            fixtures::CallAt(0, name + " " + std::to_string(i + 1), first + i * step, i % 4 == 3));
    return calls;
}

std::vector<fixtures::Call> operator+(std::vector<fixtures::Call> a,
                                      const std::vector<fixtures::Call>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string RecordsOf(const std::vector<fixtures::Call>& calls, std::size_t from = 0) {
    std::string bytes;
    for (std::size_t i = from; i < calls.size(); ++i)
        bytes += fixtures::LastOnRecord(calls[i]);
    return bytes;
}

// The first cell where two screens differ, or empty when none does.
std::string FirstDifference(const TextScreen& a, const TextScreen& b) {
    for (int i = 0; i < ScreenBytes; ++i) {
        if (a.memory[i] == b.memory[i]) continue;
        const int cell = i / 2;
        return testing::PrintToString(i % 2 == 0 ? "character" : "attribute") + " at column " +
               std::to_string(cell % 80 + 1) + ", row " + std::to_string(cell / 80 + 1);
    }
    return "";
}

class RememberedLogTest : public CallerLogTest {
  protected:
    std::string Folder(int folder) const {
        return folder == 0 ? board.dataFolder : board.root + "/OTHER";
    }
    std::string LogPath() const { return Folder(at) + "/LASTON.DAT"; }

    void Apply(const LogChange& change) {
        int folder = at;
        if (change.put == Put::OtherFolder) {
            logs[1] = logs[at];
            folder = 1;
        }
        if (change.put == Put::FirstFolder) folder = 0;
        std::vector<fixtures::Call>& log = logs[folder];
        const std::size_t before = log.size();
        if (change.keep < log.size()) log.resize(change.keep);
        const int32_t day = change.nextDay ? dayStart + 86400 : dayStart;
        if (change.retime >= 0) log.at(std::size_t(change.retime)).logonTime = day + 43200;
        if (change.untime >= 0) log.at(std::size_t(change.untime)).logonTime = day - 43200;
        for (fixtures::Call call : change.appended) {
            call.number = log.empty() ? 1 : log.back().number + 1;
            log.push_back(call);
        }
        const std::string path = Folder(folder) + "/LASTON.DAT";
        switch (change.put) {
        case Put::Append:
        case Put::FirstFolder:
            ASSERT_LE(before, log.size());
            fixtures::AppendFile(path, RecordsOf(log, before));
            break;
        case Put::Copy:
        case Put::OtherFolder:
            fixtures::WriteFile(path, RecordsOf(log));
            break;
        case Put::InPlace: {
            const std::string bytes = RecordsOf(log);
            const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
            EXPECT_EQ(ftruncate(fd, off_t(bytes.size())), 0);
            close(fd);
            break;
        }
        }
        if (folder != at) {
            fixtures::WriteFile(board.Path("CONFIG.TG"),
                                fixtures::TgConfigRecord(Folder(folder) + "/", "Caller Test BBS"));
            HandleKey('C');
            at = folder;
        }
        Today(change.calls,
              change.nextDay ? fixtures::DateText(2026, 12, 23) : fixtures::DateText(2026, 12, 22));
    }

    std::vector<fixtures::Call> logs[2];
    int at = 0;
};

// After each change of the log, the refresh of a viewer that remembers
// draws, cell by cell, what a fresh viewer's scan from the first record
// draws; it reads only what was appended while the file only grew, and
// the whole file after any other change.
TEST_F(RememberedLogTest, DrawsWhatAFullScanDraws) {
    ASSERT_EQ(mkdir(Folder(1).c_str(), 0755), 0);
    WriteCalls({});
    const int32_t midday = dayStart + 43200, end = dayStart + 86400;
    const LogChange changes[] = {
        {"first refresh", Put::Append, 5, false, All, -1, Named("Old", 1000, dayStart - 90000, 60),
         Reads::Whole},
        {"nothing changed", Put::Append, 5, false, All, -1, {}, Reads::Appended},
        {"grown, none of today yet", Put::Append, 5, false, All, -1,
         Named("Late", 2, dayStart - 2, 1), Reads::Appended},
        {"grown across midnight into today", Put::Append, 5, false, All, -1,
         Named("Night Owl", 1, dayStart - 1) + Named("Midnight", 2, dayStart), Reads::Appended},
        {"grown", Put::Append, 5, false, All, -1, Named("Today", 3, midday), Reads::Appended},
        {"grown across midnight into tomorrow", Put::Append, 5, false, All, -1,
         Named("Last Minute", 1, end - 1) + Named("Tomorrow", 2, end), Reads::Appended},
        {"grown past sixty entries", Put::Append, 5, false, All, -1,
         Named("Crowd", 70, end + 3600, 30), Reads::Appended},
        {"grown behind sixty entries", Put::Append, 5, false, All, -1,
         Named("Later", 3, end + 7200), Reads::Appended},
        {"replaced by a copy where today begins earlier",
         Put::Copy,
         5,
         false,
         All,
         500,
         {},
         Reads::Whole},
        {"grown after the copy", Put::Append, 5, false, All, -1, Named("Copied", 1, midday),
         Reads::Appended},
        {"shrunk", Put::InPlace, 5, false, 1010, -1, {}, Reads::Whole},
        {"rewritten in place with the same size", Put::InPlace, 5, false, 1009, 300,
         Named("Rewritten", 1, midday), Reads::Whole},
        {"rewritten in place, the newest kept, today begins later",
         Put::InPlace,
         5,
         false,
         All,
         -1,
         {},
         Reads::Whole,
         300},
        {"rewritten in place, the newest kept, today begins earlier",
         Put::InPlace,
         5,
         false,
         All,
         499,
         {},
         Reads::Whole},
        {"C to another data folder", Put::OtherFolder, 5, false, All, 100,
         Named("Elsewhere", 2, midday), Reads::Whole},
        {"grown in the other folder", Put::Append, 5, false, All, -1, Named("There", 1, midday),
         Reads::Appended},
        {"C back to the first folder", Put::FirstFolder, 5, false, All, -1,
         Named("Back", 1, midday), Reads::Whole},
        {"one call", Put::Append, 1, false, All, -1, Named("Only", 1, midday), Reads::LastAlone},
        {"no call", Put::Append, 0, false, All, -1, Named("Uncounted", 1, midday),
         Reads::LastAlone},
        {"more calls again, grown", Put::Append, 5, false, All, -1, Named("Again", 2, midday),
         Reads::Appended},
        {"a new day's window", Put::Append, 5, true, All, -1, Named("Next Day", 2, end + 36000),
         Reads::Whole},
        {"grown on the new day", Put::Append, 5, true, All, -1, Named("Next Too", 1, end + 40000),
         Reads::Appended},
        {"replaced by an empty log", Put::Copy, 5, true, 0, -1, {}, Reads::Whole},
        {"grown from empty", Put::Append, 5, true, All, -1, Named("First", 2, end + 50000),
         Reads::Whole},
    };
    uint64_t listedSize = 0; // the log's size at the last listing of more calls
    for (const LogChange& change : changes) {
        SCOPED_TRACE(change.name);
        Apply(change);
        if (HasFatalFailure()) return;
        struct stat info {};
        ASSERT_EQ(stat(LogPath().c_str(), &info), 0);
        const uint64_t size = uint64_t(info.st_size);
        const ViewerState before = viewer;
        const TextScreen screenBefore = console;

        uint64_t readBefore = 0, readAfter = 0, asking = 0, askingAfter = 0;
        const bool counted = BytesReadSoFar(readBefore, asking);
        Draw();
        const bool countedAfter = BytesReadSoFar(readAfter, askingAfter);
        const TextScreen remembered = console;
        const ViewerState after = viewer;

        viewer = before;
        viewer.logMemory = CallerLogMemory{};
        console = screenBefore;
        Draw();
        EXPECT_EQ(FirstDifference(remembered, console), "");
        EXPECT_EQ(after.totalCalls, viewer.totalCalls);

        if (counted && countedAfter) {
            const uint64_t read = readAfter - readBefore - asking;
            switch (change.reads) {
            case Reads::Whole:
                EXPECT_GE(read, size);
                break;
            case Reads::Appended:
                EXPECT_LE(read, size - listedSize + 62 * sizeof(LastOnRecord));
                break;
            case Reads::LastAlone:
                EXPECT_LE(read, sizeof(LastOnRecord));
                break;
            }
        }
        viewer = after;
        console = remembered;
        if (change.reads != Reads::LastAlone) listedSize = size;
    }
}

} // namespace
