// --format text: the board at a glance in 80 columns, for a terminal or a
// morning mail: the day and its figures, the nodes one line each, today's
// callers, and the history as a bar chart of calls per day. Host texts are
// glyphs in a UTF-8 locale and ASCII stand-ins otherwise; colour escapes
// only when asked for, so the bytes of a file or a pipe are plain text.
#include "report.h"

#include "reporttext.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// Appends the whole report to one string that every section shares through Writer, so the order of
// the calls in WriteText is the order on the page. Each section takes its figures from the
// finished snapshot and reads no board file itself. The nodes and callers sections first put each
// row to NodeListed or CallerListed, which decide with the options what is shown. The history
// needs two passes, since Bar scales a day against the busiest one.
constexpr int BarColumns = 50;

struct Writer {
    const ReportOptions& options;
    std::string& out;
};

// The reset after the text ends all attributes, so coloured pieces can't be nested: an inner one
// would end the outer one's colour too.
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
    // The padding is counted on the host's bytes before conversion, since one glyph may take
    // several bytes in UTF-8. A handle of 5 bytes in a column of 20 gets 15 spaces.
    const std::string cut = cp437.substr(0, width);
    return HostText(cut, utf8) + std::string(width - cut.size(), ' ');
}

// Every conversion in the format must be %lld, at most three of them, because the values are
// passed on as long long. Text beyond 127 characters is cut.
std::string Format(const char* format, long long a, long long b = 0, long long c = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// The date is that of the moment passed in, not of the clock when the text is written.
std::string LocalDateToday(int64_t generated) {
    const time_t t = time_t(generated);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

void WriteDay(Writer& w, const BoardSnapshot& s) {
    const ReportDay& d = s.today;
    const bool utf8 = w.options.utf8;
    Heading(w, "Day " + HostText(d.date, utf8));
    if (!s.todayCurrent) {
        w.out += "  ";
        Colored(w, "1;33",
                "This is not today: the local date is " + LocalDateToday(s.generated) + ".");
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

void WriteNodes(Writer& w, const BoardSnapshot& s) {
    const bool utf8 = w.options.utf8;
    Heading(w, "Nodes");
    if (!s.nodesPresent) {
        w.out += "  No NODES.DAT.\n";
        return;
    }
    bool any = false;
    for (const ReportNode& n : s.nodes) {
        if (!NodeListed(n, w.options)) continue;
        // The column titles wait for the first listed node, so a list with every node left out
        // shows only the closing message.
        if (!any)
            w.out +=
                "  Node  Status    Handle               Activity                Speed  Since\n";
        any = true;
        w.out += Format("  %4lld  ", n.node);
        std::string status = n.status;
        if (n.status == "unknown") status += Format(" %lld", n.statusCode);
        // Pads to 8 columns but never cuts: "online" gains two spaces, while "unknown 12" keeps
        // its 10 characters and pushes the row right.
        status.resize(std::max<std::size_t>(status.size(), 8), ' ');
        Colored(w, n.status == "online" ? "32" : "0", status);
        if (n.status == "online") {
            w.out += "  " + Column(n.handle, 20, utf8) + " " + Column(n.activity, 22, utf8) +
                     Format(" %6lld", n.speed) + "  " + BoardClockText(n.since);
        }
        if (n.hidden) w.out += n.status == "online" ? " hidden" : "  hidden";
        // No padding left hanging at the end of a line.
        while (!w.out.empty() && w.out.back() == ' ')
            w.out.pop_back();
        w.out += '\n';
    }
    if (!any) w.out += "  No node to show.\n";
}

void WriteCallers(Writer& w, const BoardSnapshot& s) {
    const bool utf8 = w.options.utf8;
    std::size_t listed = 0;
    // Counted ahead because the heading gives the number before the rows. The test must stay the
    // same as in the loop below, or the two disagree.
    for (const ReportCaller& c : s.callers)
        listed += CallerListed(c, w.options) ? 1 : 0;
    Heading(w, "Callers today: " + std::to_string(listed));
    if (listed == 0) {
        w.out += "  No calls today.\n";
        return;
    }
    w.out += "  Logon  Logoff  Node  Handle\n";
    for (const ReportCaller& c : s.callers) {
        if (!CallerListed(c, w.options)) continue;
        w.out += "  " + BoardClockText(c.logon) + "  " + BoardClockText(c.logoff) +
                 Format("  %4lld  ", c.node) + HostText(c.handle, utf8);
        if (c.newUser) Colored(w, "1;35", "  new user");
        if (c.hidden) w.out += "  hidden";
        w.out += '\n';
    }
}

// A bar of calls scaled to the busiest day: eighth blocks in UTF-8, '#'
// a column otherwise.
std::string Bar(uint32_t calls, uint32_t busiest, bool utf8) {
    // A day without calls stays blank, and the division below never meets a zero.
    if (busiest == 0 || calls == 0) return std::string(BarColumns, ' ');
    if (!utf8) {
        // Rounded to the nearest column, in 64 bits so the product can't overflow. With 7 calls
        // against 20, (350 + 10) / 20 gives 18. A result of 0 still shows one mark.
        const int columns = int((uint64_t(calls) * BarColumns + busiest / 2) / busiest);
        const int shown = std::max(columns, 1);
        return std::string(std::size_t(shown), '#') +
               std::string(std::size_t(BarColumns - shown), ' ');
    }
    // Entry i fills i + 1 eighths of a column, the last one all of it.
    static const char* const eighths[8] = {"\u258F", "\u258E", "\u258D", "\u258C",
                                           "\u258B", "\u258A", "\u2589", "\u2588"};
    // With 7 calls against 20 this is 140 eighths: 17 full blocks, then 4 left over for the half
    // block, 18 columns in all.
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
    // Padded by columns, not by bar.size(), as each block takes three bytes. Calls must not exceed
    // busiest, or the count of spaces would go negative.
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
        w.out += Format(" %5lld\n", d.calls);
    }
}

} // namespace

void WriteText(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out) {
    Writer w{options, out};
    Colored(w, "1", HostText(snapshot.boardName, options.utf8));
    out += "\nReport of " + snapshot.generatedText + "\n\n";
    WriteDay(w, snapshot);
    out += '\n';
    WriteNodes(w, snapshot);
    out += '\n';
    WriteCallers(w, snapshot);
    out += '\n';
    WriteHistory(w, snapshot);
}
