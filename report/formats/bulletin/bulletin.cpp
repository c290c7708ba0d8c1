// The bulletins for the board's callers (today, last callers, top lists,
// usage, the newest posts, the new files), drawn once on a text screen model of their own with the
// colour-code writer in the sysop's palette, as the viewer draws its screen.
// Texts from callers go in cell by cell, clipped to their field and never
// read for codes; every drawing stays in 79 x 23.
#include "bulletin.h"
#include "gather.h"
#include "reportoptions.h"
#include "reporttext.h"
#include "snapshot.h"

#include "textscreen.h"
#include "vqscreen.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace report {

namespace {

void Colour(TextScreen& screen, const ColorField& field) {
    WriteColored(screen, Join("|", field), false);
}

// Cells left on the cursor's row before column 80.
int Room(const TextScreen& screen) {
    const int room = BulletinColumns + 1 - WhereX(screen);
    return room > 0 ? room : 0;
}

bool IsControl(uint8_t ch) {
    return ch < 32 || ch == 127;
}

// A text of the board's or of a caller's: at most width cells and never
// past column 79; a control byte is a '?', so nothing in it moves the cursor.
void PutData(TextScreen& screen, std::string_view text, int width) {
    const int room = Room(screen);
    int left = width < room ? width : room;
    for (const char ch : text) {
        if (left-- <= 0) break;
        const uint8_t byte = uint8_t(ch);
        ScreenPutChar(screen, IsControl(byte) ? uint8_t('?') : byte);
    }
}

// The bulletin's own words, clipped the same way.
void Put(TextScreen& screen, std::string_view text) {
    PutData(screen, text, BulletinColumns);
}

void PutPadded(TextScreen& screen, std::string_view text, int width, bool right) {
    const int gap = width > int(text.size()) ? width - int(text.size()) : 0;
    if (right) PutData(screen, std::string(std::size_t(gap), ' '), gap);
    PutData(screen, text, width);
    if (!right) PutData(screen, std::string(std::size_t(gap), ' '), gap);
}

void Label(TextScreen& screen, const ColorField& colour, std::string_view text) {
    Colour(screen, colour);
    Put(screen, text);
}

void Figure(TextScreen& screen, const BoardSnapshot& s, std::string_view label, long long value) {
    Label(screen, s.palette.categoryColor, label);
    Label(screen, s.palette.informationColor, std::to_string(value));
}

void Row(TextScreen& screen, int row) {
    GotoXY(screen, 1, row);
}

void Separator(TextScreen& screen, const BoardSnapshot& s, int row) {
    Row(screen, row);
    Colour(screen, s.palette.separatorColor);
    const char glyph = char(s.palette.separatorChar);
    PutData(screen, std::string(BulletinColumns, glyph), BulletinColumns);
}

// The board's name and the bulletin's title: rows 1 to 3.
void Heading(TextScreen& screen, const BoardSnapshot& s, const std::string& title) {
    Row(screen, 1);
    Colour(screen, s.palette.bbsNameColor);
    PutData(screen, s.boardName, BulletinColumns);
    Row(screen, 2);
    Label(screen, s.palette.programInfoColor, title);
    Separator(screen, s, 3);
}

std::string MoreText(std::size_t more, const char* what) {
    return "...and " + std::to_string(more) + " more" + what;
}

// "Sat 12/26" of board seconds (the board's wall clock, no zone step).
std::string BoardDayText(int32_t seconds) {
    const time_t t = time_t(seconds);
    std::tm fields{};
    gmtime_r(&t, &fields);
    static const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    char text[16];
    std::snprintf(text, sizeof text, "%s %02d/%02d", weekdays[fields.tm_wday % 7],
                  fields.tm_mon + 1, fields.tm_mday);
    return text;
}

std::string SpeedText(int32_t speed) {
    return speed == 0 ? std::string("Local") : std::to_string(speed);
}

void NewUserMark(TextScreen& screen, const BoardSnapshot& s, bool newUser) {
    Colour(screen, s.palette.newUserFlagColor);
    const char mark = newUser ? char(s.palette.newUserFlagChar) : ' ';
    PutData(screen, std::string_view(&mark, 1), 1);
}

// ---- today: the day's figures, who is online, the day's callers.

int NodesOnline(TextScreen& screen, const BoardSnapshot& s, const ReportOptions& options, int row) {
    constexpr int MostNodeRows = 4;
    std::vector<const ReportNode*> online;
    for (const ReportNode& node : s.nodes) {
        if (node.state == board::NodeState::Online && NodeListed(node, options))
            online.push_back(&node);
    }
    Row(screen, row);
    Label(screen, s.palette.callerLogHeaderColor, "Online now:");
    if (online.empty()) {
        Row(screen, ++row);
        Label(screen, s.palette.nodeMonitorColor1, "Nobody is online.");
        return row + 1;
    }
    const std::size_t shown = online.size() <= MostNodeRows ? online.size() : MostNodeRows - 1;
    for (std::size_t i = 0; i < shown; ++i) {
        const ReportNode& node = *online[i];
        Row(screen, ++row);
        Colour(screen, s.palette.nodeMonitorColor1);
        PutPadded(screen, "Node " + std::to_string(node.node), 10, false);
        Colour(screen, s.palette.nodeMonitorColor2);
        PutData(screen, node.handle, 36);
        Put(screen, "  ");
        Colour(screen, s.palette.informationColor);
        PutData(screen, node.activity, 36);
    }
    if (shown < online.size()) {
        Row(screen, ++row);
        Label(screen, s.palette.nodeMonitorColor1, MoreText(online.size() - shown, " online"));
    }
    return row + 1;
}

void TodaysCallers(TextScreen& screen, const BoardSnapshot& s, const ReportOptions& options,
                   int row) {
    std::vector<const ReportCaller*> listed;
    for (auto it = s.callers.rbegin(); it != s.callers.rend(); ++it) {
        if (CallerListed(*it, options)) listed.push_back(&*it);
    }
    // The pass may have kept only the newest; the count is the day's.
    const std::size_t total = listed.size() + s.olderCallersLeftOut;
    Row(screen, row);
    Label(screen, s.palette.callerLogHeaderColor,
          "Today's callers (" + std::to_string(total) + "), newest first:");
    if (total == 0) {
        Row(screen, row + 1);
        Label(screen, s.palette.callerLogNameColor, "No calls today!");
        return;
    }
    // Two columns of 39 cells, down the left one first.
    constexpr int ColumnWidth = 39;
    const int firstRow = row + 1;
    const int rows = BulletinRows - firstRow + 1;
    std::size_t room = std::size_t(rows > 0 ? rows : 0) * 2;
    std::size_t shown = total;
    if (shown > room) shown = room >= 2 ? room - 2 : 0; // the last row says how many more
    shown = std::min(shown, listed.size());             // never more than were kept
    const std::size_t perColumn = std::size_t(rows > 0 ? rows : 0) - (shown < total);
    for (std::size_t i = 0; i < shown; ++i) {
        const ReportCaller& caller = *listed[i];
        GotoXY(screen, 1 + int(i / perColumn) * (ColumnWidth + 1), firstRow + int(i % perColumn));
        Label(screen, s.palette.informationColor, BoardClockText(caller.logon) + " ");
        NewUserMark(screen, s, caller.newUser);
        Colour(screen, s.palette.callerLogNameColor);
        PutData(screen, View(caller.handle), ColumnWidth - 7);
    }
    if (shown < total) {
        Row(screen, BulletinRows);
        Label(screen, s.palette.callerLogHeaderColor, MoreText(total - shown, ""));
    }
}

void DrawToday(TextScreen& screen, const BoardSnapshot& s, const ReportOptions& options) {
    const ReportDay& d = s.today;
    Heading(screen, s, "Today on the board: " + d.date);
    Row(screen, 4);
    Figure(screen, s, "Calls: ", d.calls);
    Figure(screen, s, "  New users: ", d.newUsers);
    Figure(screen, s, "  Minutes active: ", d.minutesActive);
    Label(screen, s.palette.categoryColor, "  Usage: ");
    Label(screen, s.palette.informationColor, UsageText(d.usageHundredths));
    Label(screen, s.palette.categoryColor, "%");
    Row(screen, 5);
    Figure(screen, s, "Posts: ", d.publicPosts);
    Figure(screen, s, " public, ", d.privatePosts);
    Figure(screen, s, " private, ", d.netmailPosts);
    Label(screen, s.palette.categoryColor, " netmail");
    if (s.hasCalls) Figure(screen, s, "  Total calls: ", s.totalCalls);
    Row(screen, 6);
    Figure(screen, s, "Uploads: ", d.uploads);
    Figure(screen, s, "/", d.uploadKb);
    Label(screen, s.palette.categoryColor, "K");
    Figure(screen, s, "  Downloads: ", d.downloads);
    Figure(screen, s, "/", d.downloadKb);
    Label(screen, s.palette.categoryColor, "K");
    Separator(screen, s, 7);
    const int next = NodesOnline(screen, s, options, 8);
    Separator(screen, s, next);
    TodaysCallers(screen, s, options, next + 1);
}

// ---- callers: the last callers over the days LASTON.DAT keeps.

// The columns: mark and handle 1-37, node to 43, day 46, time 56, speed to 68.
void CallerColumns(TextScreen& screen, const BoardSnapshot& s, const ReportCaller* caller) {
    if (caller == nullptr) {
        Colour(screen, s.palette.categoryColor);
        PutPadded(screen, " Handle", 39, false);
        PutPadded(screen, "Node", 4, true);
        Put(screen, "  Day        Time   ");
        PutPadded(screen, "Speed", 7, true);
        return;
    }
    NewUserMark(screen, s, caller->newUser);
    Colour(screen, s.palette.callerLogNameColor);
    PutPadded(screen, View(caller->handle), 38, false);
    Colour(screen, s.palette.informationColor);
    PutPadded(screen, std::to_string(caller->node), 4, true);
    Put(screen, "  ");
    PutPadded(screen, BoardDayText(caller->logon), 9, false);
    Put(screen, "  ");
    PutPadded(screen, BoardClockText(caller->logon), 5, false);
    Put(screen, "  ");
    PutPadded(screen, SpeedText(caller->speed), 7, true);
}

void DrawCallers(TextScreen& screen, const BoardSnapshot& s, const ReportOptions& options) {
    std::string title = "Last callers";
    if (s.callerDaysKept > 0)
        title += " of the last " + std::to_string(s.callerDaysKept) +
                 (s.callerDaysKept == 1 ? " day" : " days");
    Heading(screen, s, title + ", newest first");
    Row(screen, 4);
    CallerColumns(screen, s, nullptr);
    Separator(screen, s, 5);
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
    const std::size_t shown = total <= room ? listed.size() : room - 1;
    for (std::size_t i = 0; i < shown && i < listed.size(); ++i) {
        Row(screen, FirstRow + int(i));
        CallerColumns(screen, s, listed[i]);
    }
    if (listed.empty()) {
        Row(screen, FirstRow);
        Label(screen, s.palette.callerLogNameColor, "No calls yet!");
    } else if (shown < total) {
        Row(screen, BulletinRows);
        Label(screen, s.palette.callerLogHeaderColor, MoreText(total - shown, ""));
    }
}

// ---- top: the four top lists of USERS.DAT side by side.

// A figure in at most six cells: "123456", "12345K", "12345M".
std::string CompactCount(int64_t count) {
    if (count < 1000000) return std::to_string(count);
    if (count < 100000000) return std::to_string(count / 1000) + "K";
    return std::to_string(count / 1000000) + "M";
}

// The top lists' columns, each as wide as its widest handle, a space and
// its widest figure (or its title, or "Nobody yet"), two blanks between
// them; where the four do not fit in 79 cells the widest handles give way.
struct TopColumn {
    int handle = 0; // cells for the handle
    int figure = 0; // cells for the figure, right-aligned
    int width = 0;  // the whole column
};

constexpr const char* TopTitles[ReportTopListCount] = {"Callers (calls)", "Uploads (KB)",
                                                       "Downloads (KB)", "Posts"};
constexpr const char* TopNobody = "Nobody yet";
constexpr int TopGap = 2;

std::array<TopColumn, ReportTopListCount> TopColumns(const BoardSnapshot& s) {
    constexpr int Least = 8; // handle cells no column goes below
    std::array<TopColumn, ReportTopListCount> columns{};
    std::array<int, ReportTopListCount> title{};
    for (int list = 0; list < ReportTopListCount; ++list) {
        TopColumn& c = columns[std::size_t(list)];
        const std::vector<ReportTopUser>& top = s.users.top[list];
        for (const ReportTopUser& user : top) {
            c.handle = std::max(c.handle, int(user.handle.size()));
            c.figure = std::max(c.figure, int(CompactCount(user.count).size()));
        }
        title[std::size_t(list)] = std::max<int>(int(std::strlen(TopTitles[list])),
                                                 top.empty() ? int(std::strlen(TopNobody)) : 0);
    }
    const auto widthOf = [&](std::size_t list) {
        const TopColumn& c = columns[list];
        const int entry = c.handle + (c.figure > 0 ? 1 + c.figure : 0);
        return std::max(entry, title[list]);
    };
    const auto total = [&] {
        int sum = TopGap * (ReportTopListCount - 1);
        for (std::size_t list = 0; list < columns.size(); ++list)
            sum += widthOf(list);
        return sum;
    };
    // Titles give way too once no handle can: they are cut to the column.
    while (total() > BulletinColumns) {
        std::size_t widest = 0;
        for (std::size_t list = 1; list < columns.size(); ++list)
            if (widthOf(list) > widthOf(widest)) widest = list;
        TopColumn& c = columns[widest];
        const int entry = c.handle + (c.figure > 0 ? 1 + c.figure : 0);
        if (entry >= title[widest] && c.handle > Least) {
            --c.handle;
        } else if (title[widest] > entry) {
            --title[widest];
        } else if (c.handle > 1) {
            --c.handle;
        } else {
            break;
        }
    }
    for (std::size_t list = 0; list < columns.size(); ++list)
        columns[list].width = widthOf(list);
    return columns;
}

void DrawTop(TextScreen& screen, const BoardSnapshot& s, const ReportOptions& options) {
    Heading(screen, s, "Top " + std::to_string(options.top) + " of the board's users");
    if (!s.usersPresent) {
        Row(screen, 4);
        Label(screen, s.palette.callerLogNameColor, "No user list (USERS.DAT) on this board.");
        return;
    }
    const std::array<TopColumn, ReportTopListCount> columns = TopColumns(s);
    constexpr int FirstRow = 6;
    int column = 1;
    for (int list = 0; list < ReportTopListCount; ++list) {
        const TopColumn& c = columns[std::size_t(list)];
        GotoXY(screen, column, 4);
        Colour(screen, s.palette.callerLogHeaderColor);
        PutData(screen, TopTitles[list], c.width);
        const std::vector<ReportTopUser>& top = s.users.top[list];
        for (std::size_t i = 0; i < top.size() && FirstRow + int(i) <= BulletinRows; ++i) {
            GotoXY(screen, column, FirstRow + int(i));
            Colour(screen, s.palette.callerLogNameColor);
            PutPadded(screen, top[i].handle, c.width - c.figure - 1, false);
            Put(screen, " ");
            Colour(screen, s.palette.informationColor);
            PutPadded(screen, CompactCount(top[i].count), c.figure, true);
        }
        if (top.empty()) {
            GotoXY(screen, column, FirstRow);
            Colour(screen, s.palette.callerLogNameColor);
            PutData(screen, TopNobody, c.width);
        }
        column += c.width + TopGap;
    }
    Separator(screen, s, 5);
}

// ---- usage: calls per day as bars, and when callers come.

void DrawCallsPerDay(TextScreen& screen, const BoardSnapshot& s, int top, int height) {
    const std::vector<ReportDay>& days = s.history;
    // Three cells a day (a bar of two and a gap) while they fit, then two, then one.
    const std::size_t count = days.size();
    const int step = count * 3 <= BulletinColumns ? 3 : count * 2 <= BulletinColumns ? 2 : 1;
    const std::size_t shown = std::min<std::size_t>(count, std::size_t(BulletinColumns / step));
    const std::size_t first = count - shown;
    int most = 0;
    for (std::size_t i = first; i < count; ++i)
        most = std::max<int>(most, days[i].calls);
    Row(screen, top);
    Label(screen, s.palette.categoryColor, "Calls per day");
    if (shown > 0) {
        Label(screen, s.palette.categoryColor,
              ", " + days[first].date + " to " + days[count - 1].date);
        Label(screen, s.palette.categoryColor, " (most: ");
        Label(screen, s.palette.informationColor, std::to_string(most));
        Label(screen, s.palette.categoryColor, ")");
    }
    // Each row is half-cell steps: a full block or a lower half block.
    const int steps = height * 2;
    for (std::size_t i = 0; i < shown; ++i) {
        const int calls = days[first + i].calls;
        const int level = most == 0 ? 0 : (calls * steps + most - 1) / most;
        for (int r = 0; r < height; ++r) {
            const int fromBottom = height - 1 - r;
            const int inRow = level - fromBottom * 2;
            if (inRow <= 0) continue;
            GotoXY(screen, 1 + int(i) * step, top + 1 + r);
            Colour(screen, s.palette.informationColor);
            const char glyph = char(inRow >= 2 ? 0xDB : 0xDC);
            PutData(screen, std::string(std::size_t(step > 1 ? step - 1 : 1), glyph), step);
        }
        // The day of the month under each bar where there is room.
        if (step == 3 && days[first + i].dateParsed) {
            GotoXY(screen, 1 + int(i) * step, top + 1 + height);
            Label(screen, s.palette.categoryColor, days[first + i].date.substr(8, 2));
        }
    }
}

void DrawHeatMap(TextScreen& screen, const BoardSnapshot& s, int top) {
    Row(screen, top);
    Label(screen, s.palette.categoryColor,
          "When callers come (weekday by hour, shares of the busiest)");
    if (!s.timeLogPresent) {
        Row(screen, top + 1);
        Label(screen, s.palette.callerLogNameColor, "No time log (TIMELOG.DAT) on this board.");
        return;
    }
    const BusiestHour busiest = BusiestHourOf(s.timeLog.weekdays);
    if (busiest.count == 0) {
        Row(screen, top + 1);
        Label(screen, s.palette.callerLogNameColor, "Nothing counted yet.");
        return;
    }
    // Three cells an hour after the weekday's name: 4 + 72 = 76 columns.
    for (int hour = 0; hour < 24; hour += 3) {
        GotoXY(screen, 5 + hour * 3, top + 1);
        Label(screen, s.palette.categoryColor, std::to_string(hour));
    }
    static const uint8_t shades[HeatLevels] = {0xFA, 0xB0, 0xB1, 0xB2, 0xDB};
    for (int day = 0; day < 7; ++day) {
        Row(screen, top + 2 + day);
        Label(screen, s.palette.categoryColor, WeekdayShortName(day));
        Put(screen, " ");
        Colour(screen, s.palette.informationColor);
        for (int hour = 0; hour < 24; ++hour) {
            const char shade =
                char(shades[HeatLevel(s.timeLog.weekdays[day][hour], busiest.count)]);
            PutData(screen, std::string(3, shade), 3);
        }
    }
    Row(screen, top + 9);
    Colour(screen, s.palette.categoryColor);
    Put(screen, "Busiest: ");
    Label(screen, s.palette.informationColor,
          std::string(WeekdayName(busiest.weekday)) + " " +
              MinuteOfDayText(uint16_t(busiest.hour * 60)));
    Label(screen, s.palette.categoryColor, "   ");
    for (int level = 1; level < HeatLevels; ++level) {
        const char shade = char(shades[level]);
        Label(screen, s.palette.informationColor, std::string(1, shade));
        Label(screen, s.palette.categoryColor,
              level == 1   ? " a little  "
              : level == 2 ? " some  "
              : level == 3 ? " much  "
                           : " most");
    }
}

void DrawUsage(TextScreen& screen, const BoardSnapshot& s) {
    // One column a day at most: a longer --days shows its newest 79.
    const std::size_t shown = std::min<std::size_t>(s.history.size(), BulletinColumns);
    Heading(screen, s,
            "Usage: the last " + std::to_string(shown) + (shown == 1 ? " day" : " days"));
    DrawCallsPerDay(screen, s, 4, 6);
    Separator(screen, s, 12);
    DrawHeatMap(screen, s, 13);
}

// ---- newposts: the newest public posts of every message area.

// "12/26 14:05" of board seconds.
std::string BoardStampText(int32_t seconds) {
    const time_t t = time_t(seconds);
    std::tm fields{};
    gmtime_r(&t, &fields);
    char text[24];
    std::snprintf(text, sizeof text, "%02d/%02d %02d:%02d", fields.tm_mon + 1, fields.tm_mday,
                  fields.tm_hour, fields.tm_min);
    return text;
}

// A column as wide as its widest text or its title, at most cap cells.
int FittedWidth(std::size_t title, std::size_t widest, int cap) {
    return std::min<int>(cap, int(std::max(title, widest)));
}

// Two blanks between columns: with one, a field cut to its width reads
// on into the next.
constexpr int ColumnGap = 2;

// A field of a row: its text cut or padded to width, then the gap.
void Field(TextScreen& screen, const ColorField& colour, std::string_view text, int width,
           bool right = false) {
    Colour(screen, colour);
    PutPadded(screen, text, width, right);
    Put(screen, std::string(ColumnGap, ' '));
}

struct ShownPost {
    const ReportMessageArea* area = nullptr;
    const ReportPost* post = nullptr;
};

// Every area's newest posts merged, newest first; at equal times the
// areas' order and each area's own order stand.
std::vector<ShownPost> NewestPosts(const BoardSnapshot& s) {
    std::vector<ShownPost> posts;
    for (const ReportMessageArea& area : s.messageAreas) {
        if (area.damaged) continue;
        for (const ReportPost& post : area.newest)
            posts.push_back({&area, &post});
    }
    std::stable_sort(posts.begin(), posts.end(), [](const ShownPost& a, const ShownPost& b) {
        return a.post->written > b.post->written;
    });
    return posts;
}

// The figures line of the newposts and newfiles bulletins: how many public
// areas, what they hold, and what came today, summed over the areas.
template <typename Area>
void AreaFigures(TextScreen& screen, const BoardSnapshot& s, const std::vector<Area>& areas,
                 std::string_view heldLabel, uint32_t Area::*held, std::string_view todayLabel,
                 uint32_t Area::*today) {
    long long heldSum = 0;
    long long todaySum = 0;
    for (const Area& area : areas) {
        heldSum += area.*held;
        todaySum += area.*today;
    }
    Figure(screen, s, "Public areas: ", (long long)areas.size());
    Figure(screen, s, heldLabel, heldSum);
    Figure(screen, s, todayLabel, todaySum);
}

void DrawNewPosts(TextScreen& screen, const BoardSnapshot& s) {
    Heading(screen, s, "The newest posts in the message areas, newest first");
    Row(screen, 4);
    if (s.messageAreas.empty()) {
        Label(screen, s.palette.callerLogNameColor,
              "Nothing new: this board has no public message areas.");
        return;
    }
    const std::vector<ShownPost> posts = NewestPosts(s);
    if (posts.empty()) {
        Label(screen, s.palette.callerLogNameColor,
              "Nothing new: no posts yet in the public message areas.");
        return;
    }
    AreaFigures(screen, s, s.messageAreas, "  Messages: ", &ReportMessageArea::messages,
                "  Posts today: ", &ReportMessageArea::postsToday);

    constexpr int FirstRow = 7;
    const std::size_t shown = std::min<std::size_t>(posts.size(), BulletinRows - FirstRow + 1);
    // The columns as wide as what the shown posts hold, the subject the rest.
    constexpr int WhenWidth = 11;
    std::size_t areaWidest = 0;
    std::size_t fromWidest = 0;
    std::size_t toWidest = 0;
    for (std::size_t i = 0; i < shown; ++i) {
        areaWidest = std::max(areaWidest, posts[i].area->name.size());
        fromWidest = std::max(fromWidest, posts[i].post->from.size());
        toWidest = std::max(toWidest, posts[i].post->to.size());
    }
    // The caps leave the subject 18 cells at the least.
    const int areaWidth = FittedWidth(4, areaWidest, 15);
    const int fromWidth = FittedWidth(4, fromWidest, 14);
    const int toWidth = FittedWidth(2, toWidest, 13);
    const int subjectWidth =
        BulletinColumns - (WhenWidth + areaWidth + fromWidth + toWidth + 4 * ColumnGap);

    Row(screen, 5);
    Field(screen, s.palette.categoryColor, "When", WhenWidth);
    Field(screen, s.palette.categoryColor, "Area", areaWidth);
    Field(screen, s.palette.categoryColor, "From", fromWidth);
    Field(screen, s.palette.categoryColor, "To", toWidth);
    Put(screen, "Subject");
    Separator(screen, s, 6);
    for (std::size_t i = 0; i < shown; ++i) {
        const ReportPost& post = *posts[i].post;
        Row(screen, FirstRow + int(i));
        Field(screen, s.palette.informationColor, BoardStampText(post.written), WhenWidth);
        Field(screen, s.palette.categoryColor, posts[i].area->name, areaWidth);
        // An area of real names gives no names: its columns stay blank.
        Field(screen, s.palette.callerLogNameColor, post.from, fromWidth);
        Field(screen, s.palette.callerLogNameColor, post.to, toWidth);
        Colour(screen, s.palette.informationColor);
        PutData(screen, post.subject, subjectWidth);
    }
}

// ---- newfiles: the new uploads of every file area over --days.

// A file's size in at most five cells: "999B", "1023K", "9.5M", "312M", "3.9G".
std::string SizeText(int64_t bytes) {
    constexpr int64_t Kilo = 1024;
    char text[16];
    if (bytes < Kilo) {
        std::snprintf(text, sizeof text, "%lldB", (long long)std::max<int64_t>(bytes, 0));
    } else if (bytes < Kilo * Kilo) {
        std::snprintf(text, sizeof text, "%lldK", (long long)((bytes + Kilo - 1) / Kilo));
    } else if (bytes < 10 * Kilo * Kilo) {
        std::snprintf(text, sizeof text, "%.1fM", double(bytes) / double(Kilo * Kilo));
    } else if (bytes < Kilo * Kilo * Kilo) {
        std::snprintf(text, sizeof text, "%lldM", (long long)(bytes / (Kilo * Kilo)));
    } else {
        std::snprintf(text, sizeof text, "%.1fG", double(bytes) / double(Kilo * Kilo * Kilo));
    }
    return text;
}

// "12/26" of board seconds.
std::string BoardDateText(int32_t seconds) {
    return BoardStampText(seconds).substr(0, 5);
}

std::string DaysText(int days) {
    return days == 1 ? std::string("today") : "the last " + std::to_string(days) + " days";
}

void DrawNewFiles(TextScreen& screen, const BoardSnapshot& s, const ReportOptions& options) {
    Heading(screen, s, "New files of " + DaysText(options.days) + ", newest first");
    Row(screen, 4);
    if (s.fileAreas.empty()) {
        Label(screen, s.palette.callerLogNameColor,
              "Nothing new: this board has no public file areas.");
        return;
    }
    const std::vector<ReportUpload>& uploads = s.newFiles;
    if (uploads.empty()) {
        Label(screen, s.palette.callerLogNameColor,
              options.days == 1 ? std::string("Nothing new: no uploads today.")
                                : "Nothing new: no uploads in " + DaysText(options.days) + ".");
        return;
    }
    AreaFigures(screen, s, s.fileAreas, "  Files: ", &ReportFileArea::files,
                "  Uploads today: ", &ReportFileArea::uploadsToday);

    constexpr int FirstRow = 7;
    static_assert(BulletinRows - FirstRow + 1 <= int(NewFilesKept), "the pass keeps enough");
    const std::size_t shown = std::min<std::size_t>(uploads.size(), BulletinRows - FirstRow + 1);
    // Date, name, size and downloads take 35 cells with their gaps; the
    // description and the uploader (where an area shows one) share the rest.
    constexpr int DateWidth = 5;
    constexpr int NameWidth = 12;
    constexpr int SizeWidth = 5;
    constexpr int DownloadsWidth = 5;
    constexpr int Rest =
        BulletinColumns - (DateWidth + NameWidth + SizeWidth + DownloadsWidth + 4 * ColumnGap);
    std::size_t uploaderWidest = 0;
    // The reader gives no uploader where the area keeps it to its sysops.
    for (std::size_t i = 0; i < shown; ++i)
        uploaderWidest = std::max(uploaderWidest, uploads[i].uploader.size());
    const int uploaderWidth = uploaderWidest == 0 ? 0 : FittedWidth(8, uploaderWidest, 16);
    const int descriptionWidth = uploaderWidth == 0 ? Rest : Rest - uploaderWidth - ColumnGap;

    Row(screen, 5);
    Field(screen, s.palette.categoryColor, "Date", DateWidth);
    Field(screen, s.palette.categoryColor, "Name", NameWidth);
    Field(screen, s.palette.categoryColor, "Size", SizeWidth, true);
    Field(screen, s.palette.categoryColor, "DLs", DownloadsWidth, true);
    if (uploaderWidth > 0) {
        Field(screen, s.palette.categoryColor, "Description", descriptionWidth);
        Put(screen, "Uploader");
    } else {
        Put(screen, "Description");
    }
    Separator(screen, s, 6);
    for (std::size_t i = 0; i < shown; ++i) {
        const ReportUpload& upload = uploads[i];
        Row(screen, FirstRow + int(i));
        Field(screen, s.palette.informationColor, BoardDateText(upload.uploaded), DateWidth);
        Field(screen, s.palette.callerLogHeaderColor, upload.fileName, NameWidth);
        Field(screen, s.palette.informationColor, SizeText(upload.size), SizeWidth, true);
        Field(screen, s.palette.informationColor, std::to_string(upload.downloads), DownloadsWidth,
              true);
        Colour(screen, s.palette.categoryColor);
        PutPadded(screen, upload.description, descriptionWidth, false);
        if (uploaderWidth > 0 && !upload.uploader.empty()) {
            Put(screen, std::string(ColumnGap, ' '));
            Colour(screen, s.palette.callerLogNameColor);
            PutData(screen, upload.uploader, uploaderWidth);
        }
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
        for (int column = 0; column + 1 < BulletinColumns; ++column) {
            uint8_t& ch = line[column * 2];
            const uint8_t next = line[(column + 1) * 2];
            if (ch == '`' && IsHexDigit(next)) ch = '\'';
            if (ch == '|' && next >= '0' && next <= '9') ch = 0xB3;
        }
    }
}

int RowsUsed(const TextScreen& screen) {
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
    case Bulletin::Top:
        return "top";
    case Bulletin::Usage:
        return "usage";
    case Bulletin::NewPosts:
        return "newposts";
    case Bulletin::NewFiles:
        return "newfiles";
    case Bulletin::Today:
        break;
    }
    return "today";
}

int DrawBulletin(const BoardSnapshot& snapshot, const ReportOptions& options, TextScreen& screen) {
    ResetTextScreen(screen);
    ClearScreen(screen);
    switch (options.bulletin) {
    case Bulletin::Today:
        DrawToday(screen, snapshot, options);
        break;
    case Bulletin::Callers:
        DrawCallers(screen, snapshot, options);
        break;
    case Bulletin::Top:
        DrawTop(screen, snapshot, options);
        break;
    case Bulletin::Usage:
        DrawUsage(screen, snapshot);
        break;
    case Bulletin::NewPosts:
        DrawNewPosts(screen, snapshot);
        break;
    case Bulletin::NewFiles:
        DrawNewFiles(screen, snapshot, options);
        break;
    }
    const int rows = RowsUsed(screen);
    GuardCells(screen, ScreenRows);
    return rows;
}

} // namespace report
