// --format text: the board at a glance in 80 columns, for a terminal or a
// morning mail: the day and its figures, the nodes a line each (a long text
// goes on below in its column), today's callers, the history as a bar
// chart of calls per day, the users and their top lists, the events, and
// when callers come as a weekday by hour heat map. Host texts are glyphs in a UTF-8 locale and
// ASCII stand-ins otherwise; colour escapes only when asked for, so the bytes of a file or a pipe
// are plain text.
#include "formats.h"
#include "gather.h"
#include "reportoptions.h"
#include "snapshot.h"

#include "reporttext.h"
#include "rowtext.h"

#include "boardtext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace board;

namespace report {

namespace {

constexpr int BarColumns = 50;
constexpr std::size_t TextColumns = 80; // every line fits a terminal of 80

struct Writer {
    const ReportOptions& options;
    ReportStream& stream;
    std::string& out; // the stream's block
};

void Colored(Writer& w, const char* sgr, const std::string& text) {
    if (w.options.colored) {
        w.out += "\x1b[";
        w.out += sgr;
        w.out += 'm';
        w.out += text;
        w.out += "\x1b[0m";
    } else {
        w.out += text;
    }
}

void Heading(Writer& w, const std::string& text) {
    Colored(w, "1", text);
    w.out += '\n';
}

// A host text in exactly width columns: cut or padded. Every byte is one
// glyph, so the cut is made on the host's bytes.
std::string Column(const std::string& cp437, std::size_t width, bool utf8) {
    const std::string cut = cp437.substr(0, width);
    return HostText(cut, utf8) + std::string(width - cut.size(), ' ');
}

std::string RightAligned(const std::string& text, std::size_t width) {
    return std::string(width - std::min(width, text.size()), ' ') + text;
}

std::string Format(const char* format, long long a, long long b = 0, long long c = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

void WriteDay(Writer& w, const BoardSnapshot& s) {
    const ReportDay& d = s.today;
    const bool utf8 = w.options.utf8;
    Heading(w, "Day " + HostText(d.date, utf8));
    if (!s.todayCurrent) {
        w.out += "  ";
        Colored(w, "1;33",
                "This is not today: the local date is " +
                    LocalTimeText(s.generated, LocalTimeForm::Date) + ".");
        w.out += '\n';
    }
    w.out += "  Minutes active " + Format("%6lld", d.minutesActive) + "   Usage " +
             UsageText(d.usageHundredths) + " %\n";
    w.out += Format("  Calls %15lld   New users %lld", d.calls, d.newUsers) +
             Format("   Errors %lld\n", d.errors);
    w.out += Format("  Posts                 public %lld, private %lld, netmail %lld\n",
                    d.publicPosts, d.privatePosts, d.netmailPosts);
    w.out += Format("  Uploads %13lld files, %lld KB\n", d.uploads, d.uploadKb);
    w.out += Format("  Downloads %11lld files, %lld KB\n", d.downloads, d.downloadKb);
    w.out += "  Total calls " + Format("%9lld", s.hasCalls ? s.totalCalls : 0) + "\n";
}

// A host text in pieces of at most width glyphs, each broken after a blank
// where the piece holds one, so a long handle goes on in its column on the
// next line instead of being cut or pushing the line past 80 columns.
std::vector<std::string> Wrap(const std::string& cp437, std::size_t width) {
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at < cp437.size()) {
        std::size_t length = std::min(width, cp437.size() - at);
        if (at + length < cp437.size() && cp437[at + length] != ' ') {
            const std::size_t blank = cp437.rfind(' ', at + length - 1);
            if (blank != std::string::npos && blank > at) length = blank - at;
        }
        pieces.push_back(cp437.substr(at, length));
        at += length;
        while (at < cp437.size() && cp437[at] == ' ')
            ++at;
    }
    if (pieces.empty()) pieces.emplace_back();
    return pieces;
}

void TrimLine(std::string& out) {
    // No padding left hanging at the end of a line.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    out += '\n';
}

// The node table's columns. The handle and the activity get what the
// other columns leave of 80; the speed column grows for a speed longer
// than six digits and the hidden mark takes room only when a line has it.
struct NodeColumns {
    std::size_t handle = 20;
    std::size_t activity = 22;
    std::size_t speed = 6;
    bool hiddenMark = false;
};

constexpr std::size_t NodeLead = 18; // "  Node  Status    "

NodeColumns NodeTableColumns(const BoardSnapshot& s, const ReportOptions& options) {
    NodeColumns c;
    for (const ReportNode& n : s.nodes) {
        if (!NodeListed(n, options) || n.state != NodeState::Online) continue;
        c.speed = std::max(c.speed, std::to_string(n.speed).size());
        c.hiddenMark = c.hiddenMark || n.hidden;
    }
    // " speed  hh:mm" and " hidden" after the texts, one blank between them.
    const std::size_t tail = 1 + c.speed + 2 + 5 + (c.hiddenMark ? 7 : 0);
    const std::size_t texts = TextColumns - NodeLead - tail - 1;
    c.handle = std::min<std::size_t>(c.handle, (texts + 1) / 2);
    c.activity = std::min<std::size_t>(c.activity, texts - c.handle);
    return c;
}

void WriteNodes(Writer& w, const BoardSnapshot& s) {
    const bool utf8 = w.options.utf8;
    Heading(w, "Nodes");
    if (!s.nodesPresent) {
        w.out += "  No NODES.DAT.\n";
        return;
    }
    const NodeColumns c = NodeTableColumns(s, w.options);
    bool any = false;
    for (const ReportNode& n : s.nodes) {
        if (!NodeListed(n, w.options)) continue;
        if (!any) {
            w.out += "  Node  Status    " + Column("Handle", c.handle, utf8) + " " +
                     Column("Activity", c.activity, utf8) + " " + RightAligned("Speed", c.speed) +
                     "  Since";
            TrimLine(w.out);
        }
        any = true;
        w.out += Format("  %4lld  ", n.node);
        std::string status = NodeStateName(n.state);
        if (n.state == NodeState::Unknown) status += Format(" %lld", n.statusCode);
        status.resize(std::max<std::size_t>(status.size(), 8), ' ');
        Colored(w, n.state == NodeState::Online ? "32" : "0", status);
        if (n.state != NodeState::Online) {
            if (n.hidden) w.out += "  hidden";
            TrimLine(w.out);
            continue;
        }
        const std::vector<std::string> handle = Wrap(n.handle, c.handle);
        const std::vector<std::string> activity = Wrap(n.activity, c.activity);
        w.out += "  " + Column(handle[0], c.handle, utf8) + " " +
                 Column(activity[0], c.activity, utf8) + " " +
                 RightAligned(std::to_string(n.speed), c.speed) + "  " + BoardClockText(n.since);
        if (n.hidden) w.out += " hidden";
        TrimLine(w.out);
        for (std::size_t i = 1; i < std::max(handle.size(), activity.size()); ++i) {
            w.out += std::string(NodeLead, ' ');
            w.out += Column(i < handle.size() ? handle[i] : "", c.handle, utf8) + " ";
            w.out += Column(i < activity.size() ? activity[i] : "", c.activity, utf8);
            TrimLine(w.out);
        }
    }
    if (!any) w.out += "  No node to show.\n";
}

// A number right-aligned in width columns ("%*lld"), without a format for
// each of the day's rows.
void AppendRightAligned(std::string& out, long long value, std::size_t width) {
    const std::size_t at = out.size();
    AppendInteger(out, value);
    const std::size_t digits = out.size() - at;
    if (digits < width) out.insert(at, width - digits, ' ');
}

GlyphTable MakeHostGlyphs(bool utf8) {
    GlyphTable table{};
    for (int byte = 0; byte < 256; ++byte) {
        const char ch = char(byte);
        SetGlyph(table, uint8_t(byte), HostText(std::string(1, ch), utf8));
    }
    return table;
}

// HostText's bytes of each CP437 byte, for the rows of today's callers.
const GlyphTable& HostGlyphs(bool utf8) {
    static const GlyphTable tables[2] = {MakeHostGlyphs(false), MakeHostGlyphs(true)};
    return tables[utf8 ? 1 : 0];
}

// The longest caller's line: its columns, the marks in colour and the
// handle, each byte at its longest.
constexpr std::size_t CallerLineBytes = 80 + 36 * GlyphBytesMost + GlyphSlack;

char* PutCallerLine(char* at, const ReportCaller& c, const GlyphTable& glyphs, bool colored) {
    at = PutLiteral(at, "  ");
    at = PutBoardClock(at, c.logon);
    at = PutLiteral(at, "  ");
    at = PutBoardClock(at, c.logoff);
    at = PutLiteral(at, "  ");
    // The node right-aligned in four columns.
    char digits[IntegerBytesMost];
    const std::size_t length = std::size_t(PutInteger(digits, c.node) - digits);
    for (std::size_t i = length; i < 4; ++i)
        *at++ = ' ';
    std::memcpy(at, digits, length);
    at = PutLiteral(at + length, "  ");
    at = PutGlyphs(at, glyphs, c.handle);
    if (c.newUser)
        at = colored ? PutLiteral(at, "\x1b[1;35m  new user\x1b[0m") : PutLiteral(at, "  new user");
    if (c.hidden) at = PutLiteral(at, "  hidden");
    *at++ = '\n';
    return at;
}

void WriteCallers(Writer& w, const BoardSnapshot& s) {
    std::size_t listed = 0;
    for (const ReportCaller& c : s.callers)
        listed += CallerListed(c, w.options) ? 1 : 0;
    Heading(w, "Callers today: " + std::to_string(listed));
    if (listed == 0) {
        w.out += "  No calls today.\n";
        return;
    }
    w.out += "  Logon  Logoff  Node  Handle\n";
    const GlyphTable& glyphs = HostGlyphs(w.options.utf8);
    char line[CallerLineBytes];
    for (const ReportCaller& c : s.callers) {
        if (!CallerListed(c, w.options)) continue;
        w.out.append(line, PutCallerLine(line, c, glyphs, w.options.colored));
        OfferBlock(w.stream);
    }
}

// A bar of calls scaled to the busiest day: eighth blocks in UTF-8, '#'
// a column otherwise.
std::string Bar(uint32_t calls, uint32_t busiest, bool utf8) {
    if (busiest == 0 || calls == 0) return std::string(BarColumns, ' ');
    if (!utf8) {
        const int columns = int((uint64_t(calls) * BarColumns + busiest / 2) / busiest);
        const int shown = std::max(columns, 1);
        return std::string(std::size_t(shown), '#') +
               std::string(std::size_t(BarColumns - shown), ' ');
    }
    static const char* const eighths[8] = {"\u258F", "\u258E", "\u258D", "\u258C",
                                           "\u258B", "\u258A", "\u2589", "\u2588"};
    uint64_t parts = (uint64_t(calls) * BarColumns * 8 + busiest / 2) / busiest;
    if (parts == 0) parts = 1;
    std::string bar;
    int columns = 0;
    for (; parts >= 8; parts -= 8, ++columns)
        bar += eighths[7];
    if (parts > 0) {
        bar += eighths[parts - 1];
        ++columns;
    }
    return bar + std::string(std::size_t(BarColumns - columns), ' ');
}

void WriteHistory(Writer& w, const BoardSnapshot& s) {
    uint32_t busiest = 0;
    for (const ReportDay& d : s.history)
        busiest = std::max<uint32_t>(busiest, d.calls);
    Heading(w, "History: calls per day, " + std::to_string(s.history.size()) +
                   (s.history.size() == 1 ? " day" : " days") + ", busiest " +
                   std::to_string(busiest));
    for (const ReportDay& d : s.history) {
        w.out += "  " + Column(d.date, 10, w.options.utf8) + "  ";
        Colored(w, "36", Bar(d.calls, busiest, w.options.utf8));
        w.out += ' ';
        AppendRightAligned(w.out, d.calls, 5);
        w.out += '\n';
        OfferBlock(w.stream);
    }
}

// "2026-12-23 14:05" of board seconds.
std::string BoardMinuteText(int32_t seconds) {
    std::string text = BoardTimeText(seconds).substr(0, 16);
    text[10] = ' ';
    return text;
}

void WriteUsers(Writer& w, const BoardSnapshot& s) {
    const ReportUsers& u = s.users;
    Heading(w, "Users: " + std::to_string(u.count));
    w.out += Format("  New users %lld in the last 7 days, %lld in the last 30\n", u.newLast7Days,
                    u.newLast30Days);
    static const char* const titles[ReportTopListCount] = {
        "Top callers (calls)", "Top uploaders (KB)", "Top downloaders (KB)",
        "Top posters (public, private and netmail posts)"};
    for (int l = 0; l < ReportTopListCount; ++l) {
        w.out += "  ";
        Colored(w, "1", titles[l]);
        w.out += '\n';
        if (u.top[l].empty()) {
            w.out += "    None.\n";
            continue;
        }
        int rank = 0;
        for (const ReportTopUser& entry : u.top[l]) {
            w.out += Format("  %3lld. ", ++rank) + Column(entry.handle, 36, w.options.utf8) +
                     Format(" %11lld", entry.count);
            if (l == TopListUploaders || l == TopListDownloaders)
                w.out += Format(" in %lld file", entry.files) + (entry.files == 1 ? "" : "s");
            TrimLine(w.out);
        }
    }
}

void WriteEvents(Writer& w, const BoardSnapshot& s) {
    const bool utf8 = w.options.utf8;
    Heading(w, "Events: " + std::to_string(s.events.size()) + " active");
    if (s.events.empty()) {
        w.out += "  No active event.\n";
        return;
    }
    for (const ReportEvent& e : s.events) {
        w.out += Format("  #%-3lld ", e.record) + HostText(e.description, utf8) + '\n';
        w.out += "       " + e.type + " at " + EventTimeText(e.startMinute) + ", " + e.days + "\n";
        w.out += "       lasts " + std::to_string(e.duration) + " min";
        if (e.busyDuring) w.out += ", phone off the hook";
        w.out += e.node == 0 ? std::string(", every node") : ", node " + std::to_string(e.node);
        if (e.forced) w.out += ", forced";
        w.out += '\n';
        w.out += "       last ran " + (e.lastRun != 0 ? BoardMinuteText(e.lastRun) : "never");
        w.out += '\n';
        // The command or errorlevel is the sysop's to see, never the public's.
        if (!w.options.publicOnly && !e.sysopOnlyExecData.empty()) {
            // An exit event hands the batch file an errorlevel, not a command.
            const char* what = e.type == "exit" ? "errorlevel " : "runs ";
            w.out += "       " + std::string(what) + HostText(e.sysopOnlyExecData, utf8) + '\n';
        }
    }
    if (!s.hasNextEvent) {
        w.out += "  Next event: none has a day to run on.\n";
        return;
    }
    const ReportEvent& next = s.events[s.nextEvent];
    w.out += Format("  Next event: #%lld ", next.record) + HostText(next.description, utf8) + '\n';
    w.out += "    at " + LocalTimeText(next.nextStart, LocalTimeForm::Minute) + ", in " +
             TimeLeftText(s.nextEventSecondsLeft) + '\n';
}

// Two glyphs an hour: the shades from none to the busiest.
std::string Shade(int level, bool utf8) {
    static const char* const blocks[HeatLevels] = {" ", "\u2591", "\u2592", "\u2593", "\u2588"};
    static const char ascii[HeatLevels + 1] = ".:-=#";
    const std::string glyph = utf8 ? std::string(blocks[level]) : std::string(1, ascii[level]);
    return glyph + glyph;
}

std::string ShareText(uint64_t part, uint64_t whole) {
    if (whole == 0) return "  - %";
    return Format("%3lld %%", (long long)((part * 100 + whole / 2) / whole));
}

void WriteTimeLog(Writer& w, const BoardSnapshot& s) {
    const ReportTimeLog& log = s.timeLog;
    const bool utf8 = w.options.utf8;
    Heading(w,
            "When callers come: relative use since " + BoardTimeText(log.startDate).substr(0, 10));
    const BusiestHour busiest = BusiestHourOf(log.weekdays);
    uint64_t total = 0;
    for (const auto& day : log.weekdays)
        for (const uint32_t count : day)
            total += count;
    // Every third hour named above its two columns.
    std::string hours(6 + 48, ' ');
    for (int hour = 0; hour < 24; hour += 3) {
        const std::string name = std::to_string(hour);
        hours.replace(std::size_t(6 + 2 * hour), name.size(), name);
    }
    w.out += hours + "  share\n";
    for (int day = 0; day < 7; ++day) {
        uint64_t dayTotal = 0;
        w.out += "  " + std::string(WeekdayShortName(day)) + ' ';
        for (int hour = 0; hour < 24; ++hour) {
            w.out += Shade(HeatLevel(log.weekdays[day][hour], busiest.count), utf8);
            dayTotal += log.weekdays[day][hour];
        }
        w.out += "  " + ShareText(dayTotal, total) + '\n';
    }
    uint32_t busiestHour = 0;
    for (const uint32_t count : log.hours)
        busiestHour = std::max(busiestHour, count);
    w.out += "  Hrs ";
    for (const uint32_t count : log.hours)
        w.out += Shade(HeatLevel(count, busiestHour), utf8);
    w.out += "  (the hour counters)\n";
    w.out += "  " + Shade(0, utf8) + " none  " + Shade(1, utf8) + " to 1/4  " + Shade(2, utf8) +
             " to 1/2  " + Shade(3, utf8) + " to 3/4  " + Shade(4, utf8) + " to the busiest hour\n";
    if (busiest.count == 0) {
        w.out += "  Nothing counted yet.\n";
    } else {
        w.out += "  Busiest: " + std::string(WeekdayName(busiest.weekday)) + "s " +
                 MinuteOfDayText(uint16_t(busiest.hour * 60)) + "-" +
                 MinuteOfDayText(uint16_t((busiest.hour + 1) * 60)) + '\n';
    }
}

// "12 messages" and "1 message".
std::string Counted(long long count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// An area's lead line: "  #3  " and its name, cut to what 80 columns leave.
void AreaLead(Writer& w, uint32_t number, const std::string& name) {
    const std::string lead = Format("  #%-3lld ", number);
    w.out += lead;
    Colored(w, "1", HostText(name.substr(0, TextColumns - lead.size()), w.options.utf8));
    w.out += '\n';
}

// Each area's figures and its newest post: who to whom (no names in an
// area of real names) and the subject on a line of its own.
void WriteMessageAreas(Writer& w, const BoardSnapshot& s) {
    const bool utf8 = w.options.utf8;
    Heading(w, "Message areas: " + std::to_string(s.messageAreas.size()));
    if (s.messageAreas.empty()) w.out += "  No public message area.\n";
    for (const ReportMessageArea& a : s.messageAreas) {
        AreaLead(w, a.number, a.name);
        if (a.damaged) {
            w.out += "       its base could not be read\n";
            continue;
        }
        w.out += "       " + Counted(a.messages, "message") + ", " + Counted(a.postsToday, "post") +
                 " today\n";
        if (a.newest.empty()) continue;
        const ReportPost& p = a.newest.front();
        w.out += "       newest " + BoardMinuteText(p.written);
        if (!a.realNames) {
            // "       newest YYYY-MM-DD hh:mm  " leaves 48 columns.
            const std::vector<std::string> names = Wrap(p.from + " to " + p.to, 48);
            w.out += "  " + HostText(names[0], utf8);
            for (std::size_t i = 1; i < names.size(); ++i)
                w.out += "\n" + std::string(32, ' ') + HostText(names[i], utf8);
        }
        w.out += '\n';
        for (const std::string& piece : Wrap(p.subject, 71))
            w.out += "         " + HostText(piece, utf8) + '\n';
    }
}

// A listed file on one line: when, name, size, downloads and the
// uploader where the area shows it; its description below.
void WriteUpload(Writer& w, const ReportUpload& u, bool uploader) {
    const bool utf8 = w.options.utf8;
    w.out += "         " + BoardMinuteText(u.uploaded) + "  " + Column(u.fileName, 12, utf8) +
             Format(" %10lld bytes %5lld dl", u.size, u.downloads);
    TrimLine(w.out);
    std::string below = "           " + HostText(u.description, utf8);
    if (uploader && !u.uploader.empty()) {
        // After the description where it fits, else on a line of its own.
        const std::size_t used = 11 + u.description.size() + (u.description.empty() ? 0 : 2);
        if (used + 3 + u.uploader.size() > TextColumns) {
            w.out += below + '\n';
            below = "           by " + HostText(u.uploader, utf8);
        } else {
            below +=
                std::string(u.description.empty() ? "" : "  ") + "by " + HostText(u.uploader, utf8);
        }
    }
    if (below.size() > 11) w.out += below + '\n';
}

void WriteFileAreas(Writer& w, const BoardSnapshot& s) {
    Heading(w, "File areas: " + std::to_string(s.fileAreas.size()));
    if (s.fileAreas.empty()) w.out += "  No visible file area.\n";
    for (const ReportFileArea& a : s.fileAreas) {
        AreaLead(w, a.number, a.name);
        if (a.damaged) {
            w.out += "       its listing could not be read\n";
            continue;
        }
        w.out += "       " + Counted(a.files, "file") + ", " + Counted((long long)a.bytes, "byte") +
                 ", " + Counted(a.uploadsToday, "upload") + " today\n";
        w.out += "       New files (" + Counted(w.options.days, "day") + "):";
        if (a.newUploads.empty()) w.out += " none";
        w.out += '\n';
        for (const ReportUpload& u : a.newUploads)
            WriteUpload(w, u, a.uploadersShown);
        if (a.mostDownloaded.empty()) continue;
        w.out += "       Most downloaded:\n";
        for (const ReportUpload& u : a.mostDownloaded)
            WriteUpload(w, u, a.uploadersShown);
    }
}

} // namespace

void WriteText(const BoardSnapshot& snapshot, const ReportOptions& options, ReportStream& stream) {
    std::string& out = stream.block;
    Writer w{options, stream, out};
    Colored(w, "1", HostText(snapshot.boardName, options.utf8));
    out += "\nReport of " + snapshot.generatedText + "\n\n";
    WriteDay(w, snapshot);
    out += '\n';
    WriteNodes(w, snapshot);
    out += '\n';
    WriteCallers(w, snapshot);
    out += '\n';
    WriteHistory(w, snapshot);
    // A file the board lacks leaves its section out.
    if (snapshot.usersPresent) {
        out += '\n';
        WriteUsers(w, snapshot);
    }
    if (snapshot.eventsPresent) {
        out += '\n';
        WriteEvents(w, snapshot);
    }
    if (snapshot.timeLogPresent) {
        out += '\n';
        WriteTimeLog(w, snapshot);
    }
    if (snapshot.messageAreasPresent) {
        out += '\n';
        WriteMessageAreas(w, snapshot);
    }
    if (snapshot.fileAreasPresent) {
        out += '\n';
        WriteFileAreas(w, snapshot);
    }
}

void WriteText(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out) {
    WriteWhole(WriteText, snapshot, options, out);
}

} // namespace report
