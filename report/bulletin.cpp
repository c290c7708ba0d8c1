// The bulletins for the board's callers, drawn once on the console's text
// screen model with the colour-code writer in the sysop's palette, as the
// viewer draws its screen. Texts from callers go in cell by cell, clipped to
// their field and never read for codes; every drawing stays in 79 x 23.
#include "report.h"
#include "reporttext.h"

#include "textscreen.h"
#include "vqscreen.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace report {

namespace {

// Draws one of four bulletins on the global console and hands the caller a copy of it.
// DrawBulletin resets the console and picks a Draw function, which places its pieces with Row or
// GotoXY and writes them through PutData, where clipping and the replacement of control bytes
// happen. The pieces share the console's cursor and current attribute, so a colour holds until the
// next Colour call and text continues where the last piece ended. After the copy, RowsUsed finds
// the height and GuardCells rewrites cells that could be read as colour codes.
void Colour(const ColorField& field) {
    WriteColored(Join("|", field), false);
}

// Cells left on the cursor's row before column 80.
int Room() {
    // At column 1 this gives 79, at column 79 it gives 1, at column 80 it gives 0. A full row
    // therefore leaves the cursor on column 80 with nothing written there, and ScreenPutChar never
    // gets to wrap or scroll.
    const int room = BulletinColumns + 1 - WhereX();
    return room > 0 ? room : 0;
}

// Bytes from 128 up are not controls, so the block glyphs of the bars and the heat map pass
// through PutData unchanged.
bool IsControl(uint8_t ch) {
    return ch < 32 || ch == 127;
}

// A text of the board's or of a caller's: at most width cells and never
// past column 79; a control byte is a '?', so nothing in it moves the cursor.
void PutData(std::string_view text, int width) {
    // The room is measured once, before the first byte, and counted down in step with the cursor.
    // A width of zero or less writes nothing.
    int left = width < Room() ? width : Room();
    for (const char ch : text) {
        if (left-- <= 0) break;
        const uint8_t byte = uint8_t(ch);
        ScreenPutChar(IsControl(byte) ? uint8_t('?') : byte);
    }
}

// The bulletin's own words, clipped the same way.
void Put(std::string_view text) {
    PutData(text, BulletinColumns);
}

void PutPadded(std::string_view text, int width, bool right) {
    // A text longer than width gets no gap and loses its end, also when it is set to the right:
    // "12345" in 4 cells becomes "1234", while "7" becomes three blanks and "7".
    const int gap = width > int(text.size()) ? width - int(text.size()) : 0;
    if (right) PutData(std::string(std::size_t(gap), ' '), gap);
    PutData(text, width);
    if (!right) PutData(std::string(std::size_t(gap), ' '), gap);
}

void Label(const ColorField& colour, std::string_view text) {
    Colour(colour);
    Put(text);
}

void Figure(const BoardSnapshot& s, std::string_view label, long long value) {
    Label(s.palette.categoryColor, label);
    Label(s.palette.informationColor, std::to_string(value));
}

void Row(int row) {
    // GotoXY ignores a row outside 1 to 25 and leaves the cursor where it was, so a wrong row
    // would write over the previous piece. Callers have to work out rows that fit.
    GotoXY(1, row);
}

void Separator(const BoardSnapshot& s, int row) {
    Row(row);
    Colour(s.palette.separatorColor);
    const char glyph = char(s.palette.separatorChar);
    PutData(std::string(BulletinColumns, glyph), BulletinColumns);
}

// The board's name and the bulletin's title: rows 1 to 3.
void Heading(const BoardSnapshot& s, const std::string& title) {
    Row(1);
    Colour(s.palette.bbsNameColor);
    PutData(s.boardName, BulletinColumns);
    Row(2);
    Label(s.palette.programInfoColor, title);
    Separator(s, 3);
}

std::string MoreText(std::size_t more, const char* what) {
    // The caller's word brings its own leading blank: 3 and " online" give "...and 3 more online",
    // an empty word gives "...and 3 more".
    return "...and " + std::to_string(more) + " more" + what;
}

// "Sat 12/26" of board seconds (the board's wall clock, no zone step).
std::string BoardDayText(int32_t seconds) {
    const time_t t = time_t(seconds);
    std::tm fields{};
    gmtime_r(&t, &fields);
    static const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    char text[16];
    // tm_mon counts from 0, so December is 11 and prints as 12. The result has 9 cells, the width
    // CallerColumns gives the day.
    std::snprintf(text, sizeof text, "%s %02d/%02d", weekdays[fields.tm_wday % 7],
                  fields.tm_mon + 1, fields.tm_mday);
    return text;
}

std::string SpeedText(int32_t speed) {
    return speed == 0 ? std::string("Local") : std::to_string(speed);
}

void NewUserMark(const BoardSnapshot& s, bool newUser) {
    Colour(s.palette.newUserFlagColor);
    // A caller who is not new still gets a blank, so the handles after the mark start in the same
    // column. The view points at a local, which is fine because PutData has copied the byte before
    // this returns.
    const char mark = newUser ? char(s.palette.newUserFlagChar) : ' ';
    PutData(std::string_view(&mark, 1), 1);
}

// ---- today: the day's figures, who is online, the day's callers.

int NodesOnline(const BoardSnapshot& s, const ReportOptions& options, int row) {
    // Caps the node lines so that the list cannot push today's callers off the screen. The
    // function returns the first row below what it drew: started on row 8, that is row 10 with
    // nobody or one node online and row 13 at most.
    constexpr int MostNodeRows = 4;
    std::vector<const ReportNode*> online;
    for (const ReportNode& node : s.nodes) {
        if (node.state == board::NodeState::Online && NodeListed(node, options))
            online.push_back(&node);
    }
    Row(row);
    Label(s.palette.callerLogHeaderColor, "Online now:");
    if (online.empty()) {
        Row(++row);
        Label(s.palette.nodeMonitorColor1, "Nobody is online.");
        return row + 1;
    }
    // Four nodes fill the four lines. With six, three are shown and the fourth line says "...and 3
    // more online".
    const std::size_t shown = online.size() <= MostNodeRows ? online.size() : MostNodeRows - 1;
    for (std::size_t i = 0; i < shown; ++i) {
        const ReportNode& node = *online[i];
        Row(++row);
        Colour(s.palette.nodeMonitorColor1);
        PutPadded("Node " + std::to_string(node.node), 10, false);
        Colour(s.palette.nodeMonitorColor2);
        PutData(node.handle, 36);
        Put("  ");
        Colour(s.palette.informationColor);
        // A handle of 36 cells leaves the cursor at column 49, so Room clips the activity to 31
        // cells. The handle is not padded, so a shorter one leaves the activity more.
        PutData(node.activity, 36);
    }
    if (shown < online.size()) {
        Row(++row);
        Label(s.palette.nodeMonitorColor1, MoreText(online.size() - shown, " online"));
    }
    return row + 1;
}

void TodaysCallers(const BoardSnapshot& s, const ReportOptions& options, int row) {
    std::vector<const ReportCaller*> listed;
    // Walks the callers from the back because the newest stand last. The vector holds pointers
    // into the snapshot, which must stay unchanged while this draws.
    for (auto it = s.callers.rbegin(); it != s.callers.rend(); ++it) {
        if (CallerListed(*it, options)) listed.push_back(&*it);
    }
    Row(row);
    Label(s.palette.callerLogHeaderColor,
          "Today's callers (" + std::to_string(listed.size()) + "), newest first:");
    if (listed.empty()) {
        Row(row + 1);
        Label(s.palette.callerLogNameColor, "No calls today!");
        return;
    }
    // Two columns of 39 cells, down the left one first.
    constexpr int ColumnWidth = 39;
    const int firstRow = row + 1;
    const int rows = BulletinRows - firstRow + 1;
    // Two callers fit on a row. When not all fit, the last row is given up in both columns:
    // starting on row 12 there are 12 rows and room for 24, so of 30 callers 22 are shown, 11 per
    // column, and row 23 says "...and 8 more".
    std::size_t room = std::size_t(rows > 0 ? rows : 0) * 2;
    std::size_t shown = listed.size();
    if (shown > room) shown = room >= 2 ? room - 2 : 0; // the last row says how many more
    // The comparison counts as 1 when callers are left out, which takes the row of the "more" line
    // off each column. It can come to 0, but then shown is 0 as well and the loop that divides by
    // it does not run.
    const std::size_t perColumn = std::size_t(rows > 0 ? rows : 0) - (shown < listed.size());
    for (std::size_t i = 0; i < shown; ++i) {
        const ReportCaller& caller = *listed[i];
        // The quotient picks the column and the remainder the row: with 11 per column, caller 10
        // ends the left column and caller 11 starts the right one at column 41.
        GotoXY(1 + int(i / perColumn) * (ColumnWidth + 1), firstRow + int(i % perColumn));
        Label(s.palette.informationColor, BoardClockText(caller.logon) + " ");
        NewUserMark(s, caller.newUser);
        Colour(s.palette.callerLogNameColor);
        // The 7 cells taken off are a five-cell clock, the blank after it and the new user mark,
        // which leaves 32 for the handle.
        PutData(caller.handle, ColumnWidth - 7);
    }
    if (shown < listed.size()) {
        Row(BulletinRows);
        Label(s.palette.callerLogHeaderColor, MoreText(listed.size() - shown, ""));
    }
}

void DrawToday(const BoardSnapshot& s, const ReportOptions& options) {
    const ReportDay& d = s.today;
    Heading(s, "Today on the board: " + d.date);
    Row(4);
    Figure(s, "Calls: ", d.calls);
    Figure(s, "  New users: ", d.newUsers);
    Figure(s, "  Minutes active: ", d.minutesActive);
    Label(s.palette.categoryColor, "  Usage: ");
    Label(s.palette.informationColor, UsageText(d.usageHundredths));
    Label(s.palette.categoryColor, "%");
    Row(5);
    Figure(s, "Posts: ", d.publicPosts);
    Figure(s, " public, ", d.privatePosts);
    Figure(s, " private, ", d.netmailPosts);
    Label(s.palette.categoryColor, " netmail");
    if (s.hasCalls) Figure(s, "  Total calls: ", s.totalCalls);
    Row(6);
    Figure(s, "Uploads: ", d.uploads);
    Figure(s, "/", d.uploadKb);
    Label(s.palette.categoryColor, "K");
    Figure(s, "  Downloads: ", d.downloads);
    Figure(s, "/", d.downloadKb);
    Label(s.palette.categoryColor, "K");
    Separator(s, 7);
    // The rows above are fixed, but the node list varies in height, so the separator and the
    // callers below it are placed from the row it returns.
    const int next = NodesOnline(s, options, 8);
    Separator(s, next);
    TodaysCallers(s, options, next + 1);
}

// ---- callers: the last callers over the days LASTON.DAT keeps.

// The columns: mark and handle 1-37, node to 43, day 46, time 56, speed to 68.
void CallerColumns(const BoardSnapshot& s, const ReportCaller* caller) {
    if (caller == nullptr) {
        Colour(s.palette.categoryColor);
        // The heading must use up the same cells as a caller's row: 39 here are the mark and 38 of
        // handle below, and the 20 cells of the "Day" and "Time" text equal 2 + 9 + 2 + 5 + 2. A
        // width changed in one half has to change in the other.
        PutPadded(" Handle", 39, false);
        PutPadded("Node", 4, true);
        Put("  Day        Time   ");
        PutPadded("Speed", 7, true);
        return;
    }
    NewUserMark(s, caller->newUser);
    Colour(s.palette.callerLogNameColor);
    PutPadded(caller->handle, 38, false);
    Colour(s.palette.informationColor);
    PutPadded(std::to_string(caller->node), 4, true);
    Put("  ");
    PutPadded(BoardDayText(caller->logon), 9, false);
    Put("  ");
    PutPadded(BoardClockText(caller->logon), 5, false);
    Put("  ");
    PutPadded(SpeedText(caller->speed), 7, true);
}

void DrawCallers(const BoardSnapshot& s, const ReportOptions& options) {
    std::string title = "Last callers";
    if (s.callerDaysKept > 0)
        title += " of the last " + std::to_string(s.callerDaysKept) +
                 (s.callerDaysKept == 1 ? " day" : " days");
    Heading(s, title + ", newest first");
    Row(4);
    CallerColumns(s, nullptr);
    Separator(s, 5);
    std::vector<const ReportCaller*> listed;
    for (auto it = s.recentCallers.rbegin(); it != s.recentCallers.rend(); ++it) {
        if (CallerListed(*it, options)) listed.push_back(&*it);
    }
    constexpr int FirstRow = 6;
    const std::size_t room = BulletinRows - FirstRow + 1;
    // Beyond the newest MostRecentCalls the file is not read: "more" then
    // counts the records behind them too.
    const std::size_t unread = s.callRecords > s.recentCallers.size()
                                   ? std::size_t(s.callRecords - s.recentCallers.size())
                                   : 0;
    const std::size_t total = listed.size() + unread;
    // Rows 6 to 23 hold 18 callers. When there are more, the last row is kept for the "more" line:
    // with 25 listed and none unread, 17 are shown and row 23 says "...and 8 more".
    const std::size_t shown = total <= room ? listed.size() : room - 1;
    // Unread records count towards the total but have no entry to draw, so shown can be larger
    // than the list; the second test keeps the index inside it.
    for (std::size_t i = 0; i < shown && i < listed.size(); ++i) {
        Row(FirstRow + int(i));
        CallerColumns(s, listed[i]);
    }
    if (listed.empty()) {
        Row(FirstRow);
        Label(s.palette.callerLogNameColor, "No calls yet!");
    } else if (shown < total) {
        Row(BulletinRows);
        Label(s.palette.callerLogHeaderColor, MoreText(total - shown, ""));
    }
}

bool IsHexDigit(uint8_t ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
}

// The last word on the cells: no control byte, no colour code formed by
// neighbours (a caller's "`1" or "|2", or a text ending in a backquote
// beside a figure), and column 80 blank.
void GuardCells(TextScreen& screen, int rows) {
    for (int row = 1; row <= rows; ++row) {
        uint8_t* line = screen.memory + (row - 1) * ScreenColumns * 2;
        for (int column = 0; column < ScreenColumns; ++column) {
            uint8_t& ch = line[column * 2];
            if (column == ScreenColumns - 1) {
                ch = ' ';
                line[column * 2 + 1] = NormalAttribute;
            } else if (IsControl(ch)) {
                ch = '?';
            }
        }
        // Needs the loop above to be done: with column 80 blank, a mark in column 79 has nothing
        // to join with, so the pairs can stop there. Only the first byte of a pair changes, so
        // "|12" keeps its digits and "|x" stays whole.
        for (int column = 0; column + 1 < BulletinColumns; ++column) {
            uint8_t& ch = line[column * 2];
            const uint8_t next = line[(column + 1) * 2];
            if (ch == '`' && IsHexDigit(next)) ch = '\'';
            if (ch == '|' && next >= '0' && next <= '9') ch = 0xB3;
        }
    }
}

int RowsUsed(const TextScreen& screen) {
    // Searches upwards and stops at the first row with a character other than a blank. Attributes
    // are not looked at, so a row of coloured blanks counts as empty, and an empty screen still
    // gives 1.
    for (int row = BulletinRows; row >= 1; --row) {
        for (int column = 1; column <= BulletinColumns; ++column) {
            if (screen.memory[((row - 1) * ScreenColumns + column - 1) * 2] != ' ') return row;
        }
    }
    return 1;
}

} // namespace

const char* BulletinName(Bulletin bulletin) {
    switch (bulletin) {
    case Bulletin::Callers:
        return "callers";
    case Bulletin::Today:
        break;
    }
    return "today";
}

int DrawBulletin(const BoardSnapshot& snapshot, const ReportOptions& options, TextScreen& screen) {
    ResetTextScreen();
    ClearScreen();
    switch (options.bulletin) {
    case Bulletin::Today:
        DrawToday(snapshot, options);
        break;
    case Bulletin::Callers:
        DrawCallers(snapshot, options);
        break;
    }
    screen = console;
    const int rows = RowsUsed(screen);
    GuardCells(screen, ScreenRows);
    return rows;
}

} // namespace report
