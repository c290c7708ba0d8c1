// The text and CSV writers at the edges of what the host's records hold:
// the longest handles, activities and speeds, user lists, events and time
// log still give lines of at most 80 columns with nothing lost, and a history cell a spreadsheet
// would run as a formula comes out as text.
#include "formats.h"
#include "reportboard.h"
#include "reportoptions.h"
#include "reporttext.h"
#include "snapshot.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

using namespace report;

namespace {

constexpr std::size_t HostTextMax = 36; // handle and status text are string[36]

ReportNode Online(int number, std::string handle, std::string activity, int32_t speed,
                  bool hidden) {
    ReportNode n;
    n.node = number;
    n.statusCode = 3;
    n.state = board::NodeState::Online;
    n.handle = std::move(handle);
    n.activity = std::move(activity);
    n.speed = speed;
    n.since = 1798015980; // 08:53 on the board's clock
    n.hidden = hidden;
    return n;
}

ReportNode Unknown(int number, uint8_t code, bool hidden) {
    ReportNode n;
    n.node = number;
    n.statusCode = code;
    n.state = board::NodeState::Unknown;
    n.hidden = hidden;
    return n;
}

BoardSnapshot Board(std::vector<ReportNode> nodes) {
    BoardSnapshot s;
    s.generatedText = "2026-12-23T15:26:40+00:00";
    s.boardName = std::string(80, 'B'); // string[80], the widest line the host allows
    ReportDay day;
    day.date = day.storedDate = "2026-12-23";
    day.dateParsed = true;
    day.calls = 65535;
    day.uploadKb = INT32_MIN;
    day.downloadKb = INT32_MAX;
    s.today = day;
    s.history = {day};
    s.todayCurrent = true;
    s.nodesPresent = true;
    s.nodes = std::move(nodes);
    ReportCaller caller;
    caller.caller = INT32_MAX;
    Assign(caller.handle, std::string(HostTextMax, 'C'));
    caller.node = 255;
    caller.newUser = true;
    caller.hidden = true;
    s.callers = {caller};
    return s;
}

std::string Text(const BoardSnapshot& s, bool utf8, bool colored) {
    ReportOptions options;
    options.utf8 = utf8;
    options.colored = colored;
    std::string out;
    WriteText(s, options, out);
    return out;
}

// The lines as a terminal shows them: colour escapes take no column.
std::vector<std::string> ShownLines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b') {
            i = text.find('m', i);
            if (i == std::string::npos) break;
        } else if (text[i] == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

// Display columns of a UTF-8 line: one a code point (every CP437 glyph is
// one column wide).
std::size_t Columns(const std::string& line) {
    std::size_t columns = 0;
    for (const char ch : line)
        columns += (uint8_t(ch) & 0xC0) != 0x80 ? 1 : 0;
    return columns;
}

std::string WithoutBlanks(std::string text) {
    std::erase(text, ' ');
    return text;
}

const std::string longWords = "Keeper of the Old Harbour Light No 7"; // 36, blanks between
const std::string oneWord = std::string(HostTextMax, 'W');
const std::string highBytes = std::string(HostTextMax, '\xB2'); // ▓, three bytes in UTF-8
const std::string trailingBlank = std::string(HostTextMax - 1, 'T') + " ";

// The widest users, events and time log the host's fields can hold.
void WidestUsers(BoardSnapshot& s) {
    s.usersPresent = true;
    s.users.count = UINT32_MAX;
    s.users.newLast7Days = UINT32_MAX;
    s.users.newLast30Days = UINT32_MAX;
    for (auto& list : s.users.top) {
        for (int rank = 0; rank < 100; ++rank)
            list.push_back(ReportTopUser{rank % 2 ? highBytes : longWords, INT64_MAX, 65535});
    }
}

void WidestEvents(BoardSnapshot& s) {
    s.eventsPresent = true;
    ReportEvent e;
    e.record = UINT32_MAX;
    e.description = std::string(30, '\xB2');
    e.type = "unknown";
    e.startMinute = 65535;
    e.days = "Sun Mon Tue Wed Thu Fri";
    e.duration = 65535;
    e.busyDuring = e.forced = true;
    e.node = 65535;
    e.lastRun = INT32_MIN;
    e.hasNext = true;
    e.nextStart = 4102444800;
    e.sysopOnlyExecData = std::string(40, '\xB2');
    s.events = {e, e};
    s.events[1].days = "monthly on day 255";
    s.hasNextEvent = true;
    s.nextEvent = 1;
    s.nextEventSecondsLeft = INT64_MAX;
}

void FullTimeLog(BoardSnapshot& s) {
    s.timeLogPresent = true;
    s.timeLog.startDate = INT32_MIN;
    for (int hour = 0; hour < 24; ++hour) {
        s.timeLog.hours[hour] = 65535u * uint32_t(hour % 5);
        for (int day = 0; day < 7; ++day)
            s.timeLog.weekdays[day][hour] = 3u * 65535u * uint32_t((day + hour) % 5);
    }
}

void EverySection(BoardSnapshot& s) {
    WidestUsers(s);
    WidestEvents(s);
    FullTimeLog(s);
}

TEST(TextReport, EveryLineFitsEightyColumnsWhateverTheTexts) {
    struct Case {
        const char* name;
        std::vector<ReportNode> nodes;
        void (*sections)(BoardSnapshot&) = nullptr; // the optional files' sections
    };
    const std::vector<Case> cases = {
        {"a hidden node", {Online(3, "Secret Sam", "Sysop menu", 2400, true)}},
        {"longest texts with blanks",
         {Online(1, longWords, "Reading messages in the Sysop's area", 115200, false)}},
        {"longest texts without blanks", {Online(2, oneWord, oneWord, 33600, false)}},
        {"longest texts and speed, hidden", {Online(255, oneWord, longWords, INT32_MIN, true)}},
        {"the highest speed", {Online(9, "Night Owl", "Files", INT32_MAX, false)}},
        {"glyphs above ASCII", {Online(4, highBytes, highBytes, -1, true)}},
        {"a blank at the end", {Online(5, trailingBlank, trailingBlank, 0, false)}},
        {"every kind at once",
         {Online(1, longWords, oneWord, INT32_MIN, true), Online(2, highBytes, "Chat", 0, false),
          Unknown(200, 255, true)}},
        {"the longest handles and counts in 100-long lists", {}, WidestUsers},
        {"the longest event texts and figures", {}, WidestEvents},
        {"a time log of the highest counts", {}, FullTimeLog},
        {"every section at once", {Online(1, longWords, oneWord, INT32_MIN, true)}, EverySection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardSnapshot s = Board(c.nodes);
        if (c.sections != nullptr) c.sections(s);
        for (const bool utf8 : {true, false}) {
            for (const bool colored : {false, true}) {
                const std::string text = Text(s, utf8, colored);
                for (const std::string& line : ShownLines(text)) {
                    EXPECT_LE(Columns(line), 80u) << "utf8 " << utf8 << ": " << line;
                }
            }
        }
        if (c.nodes.empty()) continue;
        // Nothing of a handle or an activity is lost: read down its column
        // (ASCII output, so a column is a byte), the pieces make the whole.
        const std::vector<std::string> lines = ShownLines(Text(s, false, false));
        std::size_t header = 0;
        while (header < lines.size() && lines[header].rfind("  Node  ", 0) != 0)
            ++header;
        ASSERT_LT(header, lines.size());
        const std::size_t handleAt = lines[header].find("Handle");
        const std::size_t activityAt = lines[header].find("Activity");
        std::size_t row = header + 1;
        for (const ReportNode& n : c.nodes) {
            if (n.state != board::NodeState::Online) {
                ++row;
                continue;
            }
            // The first line's activity ends where its speed begins.
            const std::string first = lines[row];
            const std::size_t speedAt = first.find(std::to_string(n.speed) + "  08:53", activityAt);
            ASSERT_NE(speedAt, std::string::npos) << first;
            std::string handle = first.substr(handleAt, activityAt - handleAt);
            std::string activity = first.substr(activityAt, speedAt - activityAt);
            for (++row; row < lines.size() && lines[row].rfind("        ", 0) == 0; ++row) {
                handle += lines[row].substr(handleAt, activityAt - handleAt);
                if (lines[row].size() > activityAt) activity += lines[row].substr(activityAt);
            }
            EXPECT_EQ(WithoutBlanks(handle), WithoutBlanks(HostText(n.handle, false)));
            EXPECT_EQ(WithoutBlanks(activity), WithoutBlanks(HostText(n.activity, false)));
        }
    }
}

// The layout itself: a hidden node keeps the columns of the others, a long
// handle breaks at a blank and goes on in its own column.
TEST(TextReport, LongTextsGoOnInTheirColumns) {
    const BoardSnapshot s =
        Board({Online(1, "Night Owl", "Reading mail", 33600, false),
               Online(3, "Secret Sam", "Sysop menu", 2400, true),
               Online(7, longWords, "Reading messages in the Sysop's area", 115200, false)});
    const std::string text = Text(s, true, false);
    const char* expected =
        "  Node  Status    Handle               Activity              Speed  Since\n"
        "     1  online    Night Owl            Reading mail          33600  08:53\n"
        "     3  online    Secret Sam           Sysop menu             2400  08:53 hidden\n"
        "     7  online    Keeper of the Old    Reading messages in  115200  08:53\n"
        "                  Harbour Light No 7   the Sysop's area\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
}

// A caller's line whole, in each form: the times of day, the node
// right-aligned in four columns (a damaged one pushes on), the handle's
// glyphs or their ASCII stand-ins, and the marks, the new user's in colour.
TEST(TextReport, ACallersLineInEachForm) {
    struct Case {
        const char* name;
        int node;
        const char* handle;
        bool newUser, hidden, utf8, colored;
        const char* line;
    };
    const Case cases[] = {
        {"plain", 1, "Night Owl", false, false, true, false, "  00:10  23:59     1  Night Owl\n"},
        {"marks", 255, "Owl", true, true, true, false,
         "  00:10  23:59   255  Owl  new user  hidden\n"},
        {"marks in colour", 12, "Owl", true, true, false, true,
         "  00:10  23:59    12  Owl\x1b[1;35m  new user\x1b[0m  hidden\n"},
        {"a node past four digits", 123456, "Owl", false, false, true, false,
         "  00:10  23:59  123456  Owl\n"},
        {"glyphs", 0, "\x01\x82\xdb", false, false, true, false,
         "  00:10  23:59     0  \xe2\x98\xba\xc3\xa9\xe2\x96\x88\n"},
        {"stand-ins", 0, "\x01\x82\xdb", false, false, false, false, "  00:10  23:59     0  oe#\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardSnapshot s = Board({});
        ReportCaller& caller = s.callers.front();
        caller.node = c.node;
        Assign(caller.handle, c.handle);
        caller.logon = 1797984000 + 600;    // 2026-12-23 00:10
        caller.logoff = 1797984000 + 86399; // 23:59:59
        caller.newUser = c.newUser;
        caller.hidden = c.hidden;
        const std::string text = Text(s, c.utf8, c.colored);
        EXPECT_NE(text.find(std::string("  Logon  Logoff  Node  Handle\n") + c.line),
                  std::string::npos)
            << text;
    }
}

// The formula rule, cell by cell: a text that begins with = + - @, a tab or
// a carriage return gets an apostrophe, and quoting still follows.
TEST(CsvCell, ATextASpreadsheetWouldRunBecomesText) {
    struct Case {
        std::string text;
        std::string cell;
    };
    const Case cases[] = {
        {"=1+2", "'=1+2"},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(1)", "'@SUM(1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"=1,2", "\"'=1,2\""},
        {"=\"x\"", "\"'=\"\"x\"\"\""},
        {"2026-12-23", "2026-12-23"},
        {"12/23/26", "12/23/26"},
        {"a=1+2", "a=1+2"},
        {" =1", " =1"},
        {"'=1", "'=1"},
        {"a,\"b\"", "\"a,\"\"b\"\"\""},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string out;
        AppendCsvTextCell(out, c.text);
        EXPECT_EQ(out, c.cell) << c.text;
    }
}

// In the history: the stored dates as text, the figures as numbers, a
// negative one too, read back as a spreadsheet reads the file.
TEST(CsvCell, TheHistoryKeepsNumbersAsTheyAre) {
    BoardSnapshot s;
    for (const char* date : {"=1+2", "-1", "@SUM(1)", "2026-12-23"}) {
        ReportDay day;
        day.date = day.storedDate = date;
        day.uploadKb = -3;
        day.downloadKb = INT32_MIN;
        day.calls = 7;
        s.history.push_back(day);
    }
    std::string csv;
    WriteCsv(s, ReportOptions{}, csv);
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(ReadCsv(csv, rows)) << csv;
    ASSERT_EQ(rows.size(), 5u);
    const char* dates[] = {"'=1+2", "'-1", "'@SUM(1)", "2026-12-23"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i + 1][0], dates[i]);
        EXPECT_EQ(rows[i + 1][3], "7");
        EXPECT_EQ(rows[i + 1][10], "-3");
        EXPECT_EQ(rows[i + 1][12], "-2147483648");
    }
}

} // namespace
