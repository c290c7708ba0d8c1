// --format html: one self-contained page for the board's web site: inline
// style, no script and nothing fetched from elsewhere. It is always the public
// view, and every host text goes through one escaping routine, so a handle
// can show any character and never become markup.
#include "formats.h"
#include "gather.h"
#include "reportoptions.h"
#include "snapshot.h"

#include "boardfiles.h"
#include "boardtext.h"
#include "cp437.h"
#include "programinfo.h"
#include "reporttext.h"
#include "rowtext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace board;

namespace report {

// A CP437 text as UTF-8 with the five markup characters escaped; control
// bytes come out as the glyphs the PC shows for them.
void AppendHtmlText(std::string& out, std::string_view cp437) {
    for (const char ch : cp437) {
        // The cast to unsigned comes first because plain char may be signed: byte 0xE1 would
        // otherwise be negative and compare as below 0x20 whatever it was, and could not be used
        // as a code from 0 to 255.
        const uint8_t byte = uint8_t(ch);
        // A glyph's UTF-8 bytes are none of the five.
        if (byte < 0x20 || byte >= 0x7F) {
            // Four bytes is the longest UTF-8 sequence there is. The text is not null-terminated
            // here, so the length EncodeUtf8 returns decides how much is appended.
            char glyph[4];
            out.append(glyph, std::size_t(EncodeUtf8(Cp437ToUnicode(byte), glyph)));
            continue;
        }
        // Only 0x20 to 0x7E get this far, where CP437, ASCII and UTF-8 agree, so a byte can be
        // copied as it is. Both quotes are escaped as well as the angle brackets, which makes the
        // result fit for a quoted attribute as well as for element text.
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += ch;
        }
    }
}

namespace {

// The arguments go straight to snprintf, so each must have exactly the type its conversion names.
// That is why callers cast to long, int or unsigned first and pass c_str() rather than a
// std::string. Host texts are appended by AppendHtmlText between two calls, never through a %s
// here.
template <typename... Args> void AppendFormat(std::string& out, const char* format, Args... args) {
    char buffer[512]; // longer than any of the page's formats can make
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    // snprintf returns the length the whole text would have had, which can exceed what it stored.
    // The min keeps the append inside the buffer, at 511 bytes without the terminator, and a
    // negative result, an encoding error, appends nothing.
    if (n > 0) out.append(buffer, std::size_t(std::min(n, int(sizeof buffer) - 1)));
}

// <time datetime="2026-12-23T14:05:00">14:05</time>, the date shown too
// when the time is not on window, the day the page is about (any time when
// that day's date did not parse). date remembers the last day's text for
// the next time.
char* PutTime(char* at, int32_t seconds, const ReportDay& day, const DayWindow& window,
              BoardDateText& date) {
    at = PutLiteral(at, "<time datetime=\"");
    // Marks where the attribute's time begins, so that the visible clock can be copied out of it
    // further down instead of being worked out again.
    char* time = at;
    at = PutBoardTime(at, seconds, date);
    at = PutLiteral(at, "\">");
    // The date is copied from what PutBoardTime left in date, so that call has to come before
    // this. Ten bytes are the yyyy-mm-dd, and the eleventh is the space before the clock.
    if (!day.dateParsed || !InDayWindow(window, seconds)) {
        std::memcpy(at, date.text, 10);
        at[10] = ' ';
        at += 11;
    }
    // hh:mm, as the time above has it.
    std::memcpy(at, time + 11, BoardClockBytes);
    // The copied clock starts 11 bytes into the attribute's text: in 2026-12-23T14:05:00 the date
    // and the T take 11, and 14:05 follows.
    return PutLiteral(at + BoardClockBytes, "</time>");
}

// The three literals of PutTime take 16 + 2 + 7 = 25 bytes, which the 40 covers. One
// BoardTimeBytes is for the attribute's time, the other for the visible text, at most a date, a
// space and a clock. PutTime checks no bounds, so longer markup there needs a larger figure here.
constexpr std::size_t TimeBytesMost = 40 + 2 * BoardTimeBytes;

// For a single time outside the callers' table. It works out the day's window afresh on each call,
// where WriteCallers does that once for all its rows. PutTime returns the end of what it wrote,
// and that pointer closes the range to append.
void AppendTime(std::string& out, int32_t seconds, const ReportDay& day, BoardDateText& date) {
    char text[TimeBytesMost];
    out.append(text, PutTime(text, seconds, day, DayWindowFrom(day.dayStart), date));
}

// Writes at the given place and returns the end of the text, like the other Put functions, so
// calls can be chained or nested. A speed of 0 is shown as a word instead of a number.
char* PutSpeed(char* at, int32_t speed) {
    if (speed == 0) return PutLiteral(at, "local");
    return PutLiteral(PutInteger(at, speed), " bps");
}

void AppendSpeed(std::string& out, int32_t speed) {
    // The 4 is for the text after the number, a space and three letters. There is no terminator to
    // make room for, since the end is known from the returned pointer.
    char text[IntegerBytesMost + 4];
    out.append(text, PutSpeed(text, speed));
}

// One figure of the day: <div><dt>label</dt><dd>value</dd></div>.
void AppendFigure(std::string& out, const char* label, long value) {
    // The label is appended as markup without escaping, so it has to be a literal from this
    // source. Text from the board belongs in AppendHtmlText.
    out += "<div><dt>";
    out += label;
    AppendFormat(out, "</dt><dd>%ld</dd></div>\n", value);
}

// Like AppendFigure, with the kilobytes in smaller type inside the same <dd>, so that the count
// and its size stay one figure in the grid.
void AppendFileFigure(std::string& out, const char* label, long files, long kb) {
    out += "<div><dt>";
    out += label;
    AppendFormat(out, "</dt><dd>%ld <small>(%ld kB)</small></dd></div>\n", files, kb);
}

// Several rules are tied to the code below. The padding of svg.chart gives plotHeight and the room
// for the axis labels, .wide hides every other date label on a narrow screen, heat0 to heat4 are
// the classes WriteHeatMap asks for, and the data-label rule prints the names WriteEvents puts on
// its cells. Change each pair together.
const char* const style = R"(
body{margin:0;padding:0 .75rem 1.5rem;font:1rem/1.4 system-ui,sans-serif;color:#1d2330;background:#f5f3ee}
main{max-width:72rem;margin:0 auto}
p{max-width:46rem}
h1{font-size:1.6rem;margin:1rem 0 .25rem}
h2{font-size:1.15rem;margin:1.5rem 0 .5rem;border-bottom:2px solid #2b5f8a}
p.lead{margin:0;color:#4a5363}
p.stale{background:#fde8c8;border-left:4px solid #c77700;padding:.5rem .75rem}
.scroll{overflow-x:auto}
table{border-collapse:collapse;width:100%;font-variant-numeric:tabular-nums}
th,td{text-align:left;padding:.3rem .5rem;border-bottom:1px solid #d8d4ca;vertical-align:top}
td.n,th.n{text-align:right}
dl.figures{display:grid;grid-template-columns:repeat(auto-fill,minmax(8.5rem,1fr));gap:.5rem;margin:0}
dl.figures div{background:#fff;border:1px solid #d8d4ca;border-radius:4px;padding:.4rem .6rem}
dl.figures dt{font-size:.85rem;color:#4a5363}
dl.figures dd{margin:0;font-size:1.35rem;font-weight:600;font-variant-numeric:tabular-nums}
dl.figures small{font-size:.8rem;font-weight:400;color:#4a5363}
.handle{font-weight:600;overflow-wrap:anywhere}
td.handle{min-width:9em}
.figure{white-space:nowrap}
.quiet{color:#6b7280}
.new{color:#1b7a3a;font-weight:600}
time,td.speed{white-space:nowrap}
svg.chart{width:100%;height:240px;box-sizing:border-box;padding:12px 36px 36px 44px;overflow:visible;display:block}
svg .bar{fill:#2b5f8a}
svg .today{fill:#c77700}
svg .axis{stroke:#4a5363;stroke-width:1}
svg text{font:12px system-ui,sans-serif;fill:#4a5363}
svg.heat{width:100%;max-width:46rem;height:auto;display:block}
svg.heat text{font:12px system-ui,sans-serif}
.heat0{fill:#ebe8e0}.heat1{fill:#c6d7e6}.heat2{fill:#8fb3d1}.heat3{fill:#4f86b3}.heat4{fill:#1f4e79}
ol.top{margin:0;padding-left:1.6rem}
.lists{display:grid;grid-template-columns:repeat(auto-fill,minmax(13rem,1fr));gap:.5rem 1.5rem}
.lists h3{font-size:1rem;margin:.5rem 0 .25rem}
footer{margin-top:2rem;font-size:.85rem;color:#6b7280}
#history td:first-child{white-space:nowrap}
p.legend{font-size:.85rem;color:#4a5363;margin:.25rem 0}
.key{display:inline-block;width:.8em;height:.8em;margin:0 .3em 0 .8em;background:#2b5f8a}
.key.today{background:#c77700}
@media (max-width:30rem){th,td{padding:.25rem .3rem;font-size:.9rem}}
@media (max-width:40rem){svg .wide{display:none}
#events table,#events tbody,#events tr{display:block}
#events thead{display:none}
#events tr{padding:.3rem 0;border-bottom:1px solid #d8d4ca}
#events td{display:inline-block;border:0;padding:0 .75rem 0 0}
#events td:first-child{display:block;font-weight:600}
#events td[data-label]::before{content:attr(data-label) " ";color:#4a5363}}
)";

// Returns null for the two states without fixed words. WriteNodes deals with Online before it
// asks, so a null there means the state is unknown and the raw status code is shown instead. With
// no default case, a compiler can warn when a new state is not handled.
const char* NodeStateWords(const ReportNode& node) {
    switch (node.state) {
    case NodeState::Waiting:
        return "waiting for a caller";
    case NodeState::Offline:
        return "offline";
    case NodeState::Event:
        return "running an event";
    case NodeState::Reset:
        return "needs reset";
    case NodeState::Online:
    case NodeState::Unknown:
        break;
    }
    return nullptr;
}

void WriteDay(std::string& out, const BoardSnapshot& snapshot) {
    const ReportDay& day = snapshot.today;
    out += "<section id=\"day\">\n<h2>The day</h2>\n";
    out += "<dl class=\"figures\">\n";
    AppendFigure(out, "Calls", day.calls);
    AppendFigure(out, "New users", day.newUsers);
    // A board without calls gets words in place of the number, in the same <div> form, so that the
    // grid keeps its place for the figure.
    if (snapshot.hasCalls) {
        AppendFigure(out, "Total calls", long(snapshot.totalCalls));
    } else {
        out += "<div><dt>Total calls</dt><dd>none yet</dd></div>\n";
    }
    AppendFigure(out, "Minutes active", day.minutesActive);
    // The entity is a narrow no-break space, which keeps the number and its per cent sign on one
    // line.
    out += "<div><dt>Usage</dt><dd>" + UsageText(day.usageHundredths) + "&#8239;%</dd></div>\n";
    AppendFigure(out, "Public posts", day.publicPosts);
    AppendFigure(out, "Private posts", day.privatePosts);
    AppendFigure(out, "Netmail posts", day.netmailPosts);
    AppendFigure(out, "Errors", day.errors);
    AppendFileFigure(out, "Uploads", day.uploads, long(day.uploadKb));
    AppendFileFigure(out, "Downloads", day.downloads, long(day.downloadKb));
    out += "</dl>\n</section>\n";
}

void WriteNodes(std::string& out, const BoardSnapshot& snapshot, const ReportOptions& options) {
    out += "<section id=\"online\">\n<h2>Who&#39;s online</h2>\n";
    // Pointers into snapshot.nodes, not copies. They stay good because the snapshot is const here
    // and outlives the call. Collecting them first tells whether there is a row to show before the
    // table is opened.
    std::vector<const ReportNode*> shown;
    for (const ReportNode& node : snapshot.nodes) {
        if (NodeListed(node, options)) shown.push_back(&node);
    }
    if (!snapshot.nodesPresent || shown.empty()) {
        out += "<p class=\"quiet\">The board shows no nodes.</p>\n</section>\n";
        return;
    }
    out += "<div class=\"scroll\"><table>\n<thead><tr><th class=\"n\">Node</th><th>Caller</th>"
           "<th>Doing</th><th>Speed</th><th>Since</th></tr></thead>\n<tbody>\n";
    for (const ReportNode* node : shown) {
        AppendFormat(out, "<tr><td class=\"n\">%d</td>", node->node);
        // The table has five columns. An online node fills the four after its number, and any
        // other state takes them as one cell with colspan 4, so a new column has to change the
        // head, this branch and the colspan.
        if (node->state == NodeState::Online) {
            out += "<td class=\"handle\">";
            AppendHtmlText(out, node->handle);
            out += "</td><td>";
            AppendHtmlText(out, node->activity);
            out += "</td><td class=\"speed\">";
            AppendSpeed(out, node->speed);
            out += "</td><td>";
            // A node record with no logon time says nothing of since when.
            if (node->since > 0) {
                // Each row starts with an empty memory of the last date, which costs little for a
                // handful of nodes. The callers' table keeps one for all its rows.
                BoardDateText date;
                AppendTime(out, node->since, snapshot.today, date);
            } else {
                out += "&#8212;";
            }
            out += "</td></tr>\n";
        } else {
            out += "<td colspan=\"4\" class=\"quiet\">";
            if (const char* words = NodeStateWords(*node)) {
                out += words;
            } else {
                AppendFormat(out, "status unknown (code %d)", int(node->statusCode));
            }
            out += "</td></tr>\n";
        }
    }
    out += "</tbody>\n</table></div>\n</section>\n";
}

// Builds the table by running AppendHtmlText on each of the 256 byte values, so the fast path of
// the callers' rows cannot come to differ from the plain one. The entry for '<', for example, is
// the four bytes of &lt;.
GlyphTable MakeMarkupGlyphs() {
    GlyphTable table{};
    for (int byte = 0; byte < 256; ++byte) {
        std::string bytes;
        const char ch = char(byte);
        // The view is given its length of 1 because byte 0 has a glyph entry too; taken as a C
        // string it would be empty.
        AppendHtmlText(bytes, std::string_view(&ch, 1));
        SetGlyph(table, uint8_t(byte), bytes);
    }
    return table;
}

// AppendText's bytes of each CP437 byte, for the rows of today's callers.
const GlyphTable& MarkupGlyphs() {
    // A function's static is built on the first call and only once, even with several threads, so
    // a run that writes no callers' row does not pay for the table.
    static const GlyphTable table = MakeMarkupGlyphs();
    return table;
}

// The longest caller's row: its markup, three numbers, two times with
// their dates and the handle, each byte at its longest escape.
constexpr std::size_t CallerRowBytes =
    300 + 2 * IntegerBytesMost + 2 * TimeBytesMost + 36 * GlyphBytesMost + GlyphSlack;

// Writes one row without checking bounds, so at must have CallerRowBytes of room. The fixed
// markup, with the mark for a new user, comes to less than 150 of the 300 bytes allowed there, and
// the handle is counted as 36 bytes. Count again when adding a column.
char* PutCallerRow(char* at, const ReportCaller& caller, const ReportDay& day,
                   const DayWindow& window, BoardDateText& date) {
    at = PutLiteral(at, "<tr><td class=\"n\">");
    at = PutInteger(at, caller.caller);
    at = PutLiteral(at, "</td><td class=\"handle\">");
    at = PutGlyphs(at, MarkupGlyphs(), caller.handle);
    if (caller.newUser) at = PutLiteral(at, " <span class=\"new\">new</span>");
    at = PutLiteral(at, "</td><td class=\"n\">");
    at = PutInteger(at, caller.node);
    at = PutLiteral(at, "</td><td>");
    at = PutTime(at, caller.logon, day, window, date);
    at = PutLiteral(at, "</td><td>");
    // A logoff earlier than the logon cannot belong to this call, and 0 stands for none, so both
    // show a dash. The test for 0 matters by itself when the logon is 0 too, as 0 >= 0 would pass
    // the first half.
    if (caller.logoff >= caller.logon && caller.logoff != 0)
        at = PutTime(at, caller.logoff, day, window, date);
    else
        at = PutLiteral(at, "&#8212;");
    at = PutLiteral(at, "</td><td class=\"speed\">");
    return PutLiteral(PutSpeed(at, caller.speed), "</td></tr>\n");
}

void WriteCallers(ReportStream& stream, const BoardSnapshot& snapshot,
                  const ReportOptions& options) {
    std::string& out = stream.block;
    out += "<section id=\"callers\">\n<h2>Today&#39;s callers</h2>\n";
    bool any = false;
    // A first pass only to learn whether there is any row, so that an empty table is never opened.
    // It has to use the same CallerListed test as the loop that writes the rows, or the page could
    // show a head with nothing under it.
    for (const ReportCaller& caller : snapshot.callers)
        any = any || CallerListed(caller, options);
    if (!any) {
        out += "<p class=\"quiet\">No calls on this day yet.</p>\n</section>\n";
        return;
    }
    out += "<div class=\"scroll\"><table>\n<thead><tr><th class=\"n\">Call</th><th>Caller</th>"
           "<th class=\"n\">Node</th><th>On</th><th>Off</th><th>Speed</th></tr></thead>\n"
           "<tbody>\n";
    // The date memory, the window and the row buffer are made once and serve every row. Most of
    // the cost of a row would otherwise be working out the same day again.
    BoardDateText date;
    const DayWindow window = DayWindowFrom(snapshot.today.dayStart);
    char row[CallerRowBytes];
    for (const ReportCaller& caller : snapshot.callers) {
        if (!CallerListed(caller, options)) continue;
        // The row is built in the fixed buffer and appended in one go, which spares the string a
        // growth check for each small piece.
        out.append(row, PutCallerRow(row, caller, snapshot.today, window, date));
        // Offered after a complete row. The loop keeps no pointer or length into out across this
        // call and only appends afterwards, so it does not matter how much text is still in the
        // block.
        OfferBlock(stream);
    }
    out += "</tbody>\n</table></div>\n</section>\n";
}

// The svg.chart rule sets 240 px with the padding inside it, 12 above and 36 below: 240 - 12 - 36
// = 192. The axes, the labels and the bars' box all use this number, so it must follow any change
// of that rule.
constexpr int plotHeight = 192;   // the chart's 240 px less its padding
constexpr double barScale = 1000; // the bars' box is N days × 1000

// The count axis: nought, the middle and the busiest day.
void AppendCountAxis(std::string& out, long busiest, long scale) {
    AppendFormat(out,
                 "<line class=\"axis\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"%d\"/>\n"
                 "<line class=\"axis\" x1=\"0\" y1=\"%d\" x2=\"100%%\" y2=\"%d\"/>\n",
                 plotHeight, plotHeight, plotHeight);
    // The two conditions keep labels from repeating. With no calls there is only 0, with a busiest
    // day of 1 there are 0 and 1, and with 7 there are 0, 3 and 7, the middle rounded down.
    std::vector<long> ticks{0};
    if (busiest >= 2) ticks.push_back(busiest / 2);
    if (busiest >= 1) ticks.push_back(busiest);
    for (const long tick : ticks) {
        // SVG counts y downwards, so the height is taken from the plot's bottom. With a busiest
        // day of 8 the tick 4 lands at 192 - 96 = 96. The scale is at least 1, which WriteChart
        // sees to, so this never divides by zero.
        const double y = plotHeight - plotHeight * double(tick) / double(scale);
        AppendFormat(out,
                     "<text class=\"count\" x=\"-6\" y=\"%.1f\" text-anchor=\"end\" "
                     "dominant-baseline=\"middle\">%ld</text>\n",
                     y, tick);
    }
}

// Labels run back from the newest day, so the newest always has one;
// a narrow screen shows every other one, so dates never run together.
void AppendDateLabels(std::string& out, const std::vector<ReportDay>& days) {
    const double count = double(days.size());
    // A sixth of the days, rounded up, so there are at most six labels. For 30 days it is 35 / 6 =
    // 5 and the labels stand 0, 5, 10, 15, 20 and 25 days back. With one day or more it is at
    // least 1, so the remainder below is defined.
    const std::size_t labelEvery = (days.size() + 5) / 6;
    for (std::size_t i = 0; i < days.size(); ++i) {
        const std::size_t back = days.size() - 1 - i;
        if (back % labelEvery != 0) continue;
        // The half day puts the label under the middle of its bar: the first of 30 days stands at
        // 100 * 0.5 / 30 = 1.67 per cent. The labels with an odd step back get the class the
        // narrow screen hides; the newest is step 0 and so stays.
        AppendFormat(out, "<text class=\"%s\" x=\"%.2f%%\" y=\"%d\" text-anchor=\"middle\">",
                     back / labelEvery % 2 ? "date wide" : "date", 100 * (double(i) + 0.5) / count,
                     plotHeight + 18);
        AppendHtmlText(out, days[i].date);
        out += "</text>\n";
    }
}

// The bars in a box of their own, stretched to the plot; each says its day.
void AppendBars(ReportStream& stream, const std::vector<ReportDay>& days, long scale) {
    std::string& out = stream.block;
    // One unit across is one day and 1000 units down are the whole plot. Without
    // preserveAspectRatio none, the box would keep its proportions and not fill the plot.
    AppendFormat(out,
                 "<svg width=\"100%%\" height=\"%d\" viewBox=\"0 0 %zu %.0f\" "
                 "preserveAspectRatio=\"none\">\n",
                 plotHeight, days.size(), barScale);
    for (std::size_t i = 0; i < days.size(); ++i) {
        const ReportDay& day = days[i];
        // With a scale of 8, a day of 3 calls is 1000 * 3 / 8 = 375 high and starts at y 625,
        // since y runs down from the top.
        const double barHeight = barScale * double(day.calls) / double(scale);
        const bool newest = i + 1 == days.size();
        // Each bar is 0.8 of its day wide and starts 0.1 in, which leaves a gap of 0.2 between
        // neighbours and puts its middle at the half day the date labels use.
        AppendFormat(out,
                     "<rect class=\"%s\" x=\"%.1f\" y=\"%.2f\" width=\"0.8\" height=\"%.2f\">"
                     "<title>",
                     newest ? "bar today" : "bar", double(i) + 0.1, barScale - barHeight,
                     barHeight);
        AppendHtmlText(out, day.date);
        AppendFormat(out, ": %ld call%s</title></rect>\n", long(day.calls),
                     day.calls == 1 ? "" : "s");
        // A block may be offered in the middle of the <svg>, because nothing written earlier is
        // looked at or changed again.
        OfferBlock(stream);
    }
    out += "</svg>\n";
}

// The same figures as a table, for reading and for screen readers.
void AppendDayTable(ReportStream& stream, const std::vector<ReportDay>& days) {
    std::string& out = stream.block;
    out += "<details><summary>Every day&#39;s figures</summary>\n<div class=\"scroll\"><table>\n"
           "<thead><tr><th>Date</th><th class=\"n\">Calls</th><th class=\"n\">New</th>"
           "<th class=\"n\">Minutes</th><th class=\"n\">Posts</th><th class=\"n\">Up</th>"
           "<th class=\"n\">Down</th></tr></thead>\n<tbody>\n";
    // Runs backwards so the newest day is the first row, while the chart has the oldest day at its
    // left.
    for (auto day = days.rbegin(); day != days.rend(); ++day) {
        out += "<tr><td>";
        AppendHtmlText(out, day->date);
        // The order has to match the head cells above: calls, new users, minutes, posts, uploads,
        // downloads. The posts are the public, private and netmail ones together, with the first
        // cast to long so that the sum is made in that type.
        const long figures[] = {long(day->calls),
                                long(day->newUsers),
                                long(day->minutesActive),
                                long(day->publicPosts) + day->privatePosts + day->netmailPosts,
                                long(day->uploads),
                                long(day->downloads)};
        out += "</td>";
        for (const long figure : figures) {
            out += "<td class=\"n\">";
            AppendInteger(out, figure);
            out += "</td>";
        }
        out += "</tr>\n";
        OfferBlock(stream);
    }
    out += "</tbody>\n</table></div>\n</details>\n";
}

// Calls per day as bars scaled to the busiest day, each bar with its date and
// count as a <title>, the axes labelled in text. Only the bars are drawn to
// a scale (a box stretched to the plot's width); the labels are placed in
// CSS pixels and per cents of the plot, so on a phone they keep their size
// instead of shrinking with the chart. The stylesheet's padding of the
// chart is the room around the plot: the labels stand in it.
void WriteChart(ReportStream& stream, const BoardSnapshot& snapshot) {
    std::string& out = stream.block;
    const std::vector<ReportDay>& days = snapshot.history;
    out += "<section id=\"history\">\n<h2>Calls per day</h2>\n";
    if (days.empty()) {
        out += "<p class=\"quiet\">No days to show.</p>\n</section>\n";
        return;
    }
    long busiest = 0;
    for (const ReportDay& day : days)
        busiest = std::max(busiest, long(day.calls));
    // The scale is kept apart from the busiest count. When no day had a call it is 1, so the
    // divisions hold and the bars have no height, while the axis still gets the true 0 and labels
    // nothing but nought.
    const long scale = std::max(busiest, 1L);

    out += "<svg class=\"chart\" role=\"img\" aria-labelledby=\"chart-title\" "
           "xmlns=\"http://www.w3.org/2000/svg\">\n<title id=\"chart-title\">Calls per day, ";
    AppendHtmlText(out, days.front().date);
    out += " to ";
    AppendHtmlText(out, days.back().date);
    out += "</title>\n";
    AppendCountAxis(out, busiest, scale);
    AppendDateLabels(out, days);
    // The bars and the table take the stream because they offer the block as they go. The axis and
    // the labels are few and only append. AppendBars closes its own inner <svg>; the line after it
    // closes the chart.
    AppendBars(stream, days, scale);
    out += "</svg>\n<p class=\"legend\"><span class=\"key\"></span>a day"
           "<span class=\"key today\"></span>the board&#39;s day, ";
    // The marked bar is the last entry of the history, chosen by its place and not by comparing
    // dates, so the legend takes its date from that same entry.
    AppendHtmlText(out, days.back().date);
    out += "</p>\n";
    AppendDayTable(stream, days);
    out += "</section>\n";
}

void WriteUsers(std::string& out, const BoardSnapshot& snapshot) {
    const ReportUsers& users = snapshot.users;
    out += "<section id=\"users\">\n<h2>Users</h2>\n<dl class=\"figures\">\n";
    AppendFigure(out, "Users", long(users.count));
    AppendFigure(out, "New, 7 days", long(users.newLast7Days));
    AppendFigure(out, "New, 30 days", long(users.newLast30Days));
    out += "</dl>\n<div class=\"lists\">\n";
    // Titles and units are looked up by the same index as users.top, so the three must keep one
    // order. A new list needs an entry in both arrays, or it would hand a null pointer to the
    // appends below.
    static const char* const titles[ReportTopListCount] = {"Top callers", "Top uploaders",
                                                           "Top downloaders", "Top posters"};
    static const char* const units[ReportTopListCount] = {"calls", "kB", "kB", "posts"};
    for (int l = 0; l < ReportTopListCount; ++l) {
        out += "<div><h3>";
        out += titles[l];
        out += "</h3>\n";
        // An empty list closes its own <div> before going on, since the continue skips the closing
        // tags at the end of the loop.
        if (users.top[l].empty()) {
            out += "<p class=\"quiet\">None yet.</p></div>\n";
            continue;
        }
        AppendFormat(out, "<ol class=\"top\" id=\"top-%s\">\n", ReportTopListName(l));
        for (const ReportTopUser& entry : users.top[l]) {
            out += "<li><span class=\"handle\">";
            AppendHtmlText(out, entry.handle);
            AppendFormat(out, "</span> <span class=\"figure\">%lld %s", (long long)entry.count,
                         units[l]);
            // The two transfer lists are ranked in kB, so the number of files is added beside it.
            // For calls and posts the count already says everything.
            if (l == TopListUploaders || l == TopListDownloaders)
                AppendFormat(out, " <small>(%d file%s)</small>", int(entry.files),
                             entry.files == 1 ? "" : "s");
            out += "</span></li>\n";
        }
        out += "</ol></div>\n";
    }
    out += "</div>\n</section>\n";
}

// The public's view of the events: when they run and what they keep
// from callers, never what they run.
void WriteEvents(std::string& out, const BoardSnapshot& snapshot) {
    out += "<section id=\"events\">\n<h2>Events</h2>\n";
    if (snapshot.events.empty()) {
        out += "<p class=\"quiet\">No events are set up.</p>\n</section>\n";
        return;
    }
    if (snapshot.hasNextEvent) {
        // nextEvent is an index into events and is read only under hasNextEvent, after the empty
        // list has been turned away above.
        const ReportEvent& next = snapshot.events[snapshot.nextEvent];
        out += "<p>Next: <strong>";
        AppendHtmlText(out, next.description);
        // The attribute has the full time for programs and the visible text stops at the minute.
        // The seconds left come from the snapshot and are not counted from the clock here, so the
        // page agrees with the moment the snapshot describes.
        out += "</strong> at <time datetime=\"" + LocalTimeText(next.nextStart) + "\">" +
               LocalTimeText(next.nextStart, LocalTimeForm::Minute) + "</time>, in " +
               TimeLeftText(snapshot.nextEventSecondsLeft) + ".</p>\n";
    }
    out += "<div class=\"scroll\"><table>\n<thead><tr><th>Event</th><th>Type</th><th>Time</th>"
           "<th>Days</th><th class=\"n\">Minutes</th><th>Phone</th><th>Node</th>"
           "<th>Last ran</th></tr></thead>\n<tbody>\n";
    for (const ReportEvent& event : snapshot.events) {
        out += "<tr><td>";
        AppendHtmlText(out, event.description);
        // The labels name the cells where a narrow screen shows no head row.
        out += "</td><td data-label=\"Type\">" + event.type + "</td><td data-label=\"At\">" +
               EventTimeText(event.startMinute) + "</td><td data-label=\"Days\">" + event.days +
               "</td>";
        AppendFormat(out,
                     "<td class=\"n\" data-label=\"Minutes\">%d</td><td data-label=\"Phone\">"
                     "%s</td><td data-label=\"Node\">",
                     int(event.duration), event.busyDuring ? "off the hook" : "answered");
        // Node 0 means the event belongs to every node, so it is put in words instead of as a
        // number.
        if (event.node == 0)
            out += "all";
        else
            AppendFormat(out, "%d", int(event.node));
        out += "</td><td data-label=\"Last ran\">";
        if (event.lastRun != 0) {
            // The first ten characters of the board's time are its date, so 2026-12-23T14:05:00
            // shows as 2026-12-23 14:05 while the attribute keeps the whole text.
            const std::string when = BoardTimeText(event.lastRun);
            out += "<time datetime=\"" + when + "\">" + when.substr(0, 10) + " " +
                   BoardClockText(event.lastRun) + "</time>";
        } else {
            out += "never";
        }
        out += "</td></tr>\n";
    }
    out += "</tbody>\n</table></div>\n</section>\n";
}

// The weekday by hour heat map: one cell a <rect> in one of five shades,
// each with a <title> saying its share of the busiest hour, and the
// busiest hour named in words above it.
void WriteHeatMap(std::string& out, const BoardSnapshot& snapshot) {
    const ReportTimeLog& log = snapshot.timeLog;
    out += "<section id=\"timelog\">\n<h2>When callers come</h2>\n";
    const BusiestHour busiest = BusiestHourOf(log.weekdays);
    // Leaving here when nothing was counted also protects the shares below, which are divided by
    // this count.
    if (busiest.count == 0) {
        out += "<p class=\"quiet\">Nothing counted yet.</p>\n</section>\n";
        return;
    }
    // The remainder turns the hour after 23 into 0, so the last hour of a day reads 23:00 to
    // 00:00.
    AppendFormat(out,
                 "<p id=\"busiest\">The busiest hour is %s from %02d:00 to %02d:00. "
                 "Counted since %s; shades show use relative to that hour.</p>\n",
                 WeekdayName(busiest.weekday), busiest.hour, (busiest.hour + 1) % 24,
                 BoardTimeText(log.startDate).substr(0, 10).c_str());
    // Sizes in viewBox units: left holds the weekday names and top the hour numbers. The whole map
    // is 30 + 24 * 14 = 366 wide and 14 + 7 * 14 = 112 high, and the stylesheet scales it to the
    // page.
    constexpr int cell = 14, left = 30, top = 14;
    AppendFormat(out,
                 "<svg class=\"heat\" role=\"img\" aria-labelledby=\"heat-title\" "
                 "viewBox=\"0 0 %d %d\" xmlns=\"http://www.w3.org/2000/svg\">\n"
                 "<title id=\"heat-title\">When callers come, by weekday and hour</title>\n",
                 left + 24 * cell, top + 7 * cell);
    for (int hour = 0; hour < 24; hour += 3)
        AppendFormat(out, "<text x=\"%d\" y=\"%d\">%d</text>\n", left + hour * cell, top - 4, hour);
    for (int day = 0; day < 7; ++day) {
        // The y of an SVG text is its baseline, so 10 units into the 14 of a row sets the name
        // level with its cells: 24 for the first row, whose cells begin at 14.
        AppendFormat(out, "<text x=\"0\" y=\"%d\">%s</text>\n", top + day * cell + 10,
                     WeekdayShortName(day));
        for (int hour = 0; hour < 24; ++hour) {
            const uint32_t count = log.weekdays[day][hour];
            // Adding half the divisor rounds to the nearest per cent: 2 of 3 gives (200 + 1) / 3 =
            // 67. The product is made in 64 bits because a count above 42,949,672 times 100 no
            // longer fits in 32.
            const uint64_t share = (uint64_t(count) * 100 + busiest.count / 2) / busiest.count;
            // The cells are one unit smaller than their pitch, which leaves the thin gap between
            // them. HeatLevel picks the shade, and its number completes the class name from the
            // stylesheet.
            AppendFormat(out,
                         "<rect class=\"heat%d\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\">"
                         "<title>%s %02d:00&#8211;%02d:00: %d%% of the busiest hour</title>"
                         "</rect>\n",
                         HeatLevel(count, busiest.count), left + hour * cell, top + day * cell,
                         cell - 1, cell - 1, WeekdayName(day), hour, (hour + 1) % 24, int(share));
        }
    }
    out += "</svg>\n</section>\n";
}

// <time> of a post or an upload, its date always shown: the areas reach
// back past the day the page is about.
void AppendAreaTime(std::string& out, int32_t seconds) {
    // Unlike AppendTime it needs no day or window, because it has no choice to make about the
    // date. The ten characters taken from the full text are that date.
    const std::string when = BoardTimeText(seconds);
    out += "<time datetime=\"" + when + "\">" + when.substr(0, 10) + " " + BoardClockText(seconds) +
           "</time>";
}

// One row an area: its figures and its newest post, the names left out
// where the area is of real names.
void WriteMessageAreas(std::string& out, const BoardSnapshot& snapshot) {
    out += "<section id=\"message-areas\">\n<h2>Message areas</h2>\n";
    if (snapshot.messageAreas.empty()) {
        out += "<p class=\"quiet\">No public message area.</p>\n</section>\n";
        return;
    }
    out += "<div class=\"scroll\"><table>\n<thead><tr><th>Area</th><th class=\"n\">Messages</th>"
           "<th class=\"n\">Today</th><th>Newest post</th></tr></thead>\n<tbody>\n";
    for (const ReportMessageArea& area : snapshot.messageAreas) {
        AppendFormat(out, "<tr id=\"message-area-%u\"><td>", unsigned(area.number));
        AppendHtmlText(out, area.name);
        out += "</td>";
        // An area that cannot be read still gets its row and its name. One cell spans the other
        // three columns, and the row is closed here because the continue skips the rest.
        if (area.damaged) {
            out += "<td colspan=\"3\" class=\"quiet\">Its messages cannot be read.</td></tr>\n";
            continue;
        }
        AppendFormat(out, "<td class=\"n\">%u</td><td class=\"n\">%u</td><td>",
                     unsigned(area.messages), unsigned(area.postsToday));
        // The front of the list is read just below, so an area without a post has to leave first,
        // with its row closed.
        if (area.newest.empty()) {
            out += "<span class=\"quiet\">none</span></td></tr>\n";
            continue;
        }
        const ReportPost& post = area.newest.front();
        out += "<strong class=\"subject\">";
        AppendHtmlText(out, post.subject);
        out += "</strong><br>";
        // Only the names depend on this flag; the subject and the time are shown for every area
        // with a post.
        if (!area.realNames) {
            out += "<span class=\"handle\">";
            AppendHtmlText(out, post.from);
            out += "</span> to <span class=\"handle\">";
            AppendHtmlText(out, post.to);
            out += "</span>, ";
        }
        AppendAreaTime(out, post.written);
        out += "</td></tr>\n";
    }
    out += "</tbody>\n</table></div>\n</section>\n";
}

// Writes the table for both the new files and the most downloaded ones. uploadersShown is tested
// for the head and again in each row, and the two must agree or the Downloads figures would stand
// under the wrong heading.
void AppendUploadRows(std::string& out, const std::vector<ReportUpload>& uploads,
                      bool uploadersShown) {
    out += "<div class=\"scroll\"><table>\n<thead><tr><th>File</th><th class=\"n\">Bytes</th>"
           "<th>Description</th><th>Uploaded</th>";
    if (uploadersShown) out += "<th>By</th>";
    out += "<th class=\"n\">Downloads</th></tr></thead>\n<tbody>\n";
    for (const ReportUpload& upload : uploads) {
        out += "<tr><td class=\"file\">";
        AppendHtmlText(out, upload.fileName);
        // The size is cast to long long because its conversion expects exactly that, and long is
        // only 32 bits wide on some platforms.
        AppendFormat(out, "</td><td class=\"n\">%lld</td><td>", (long long)upload.size);
        AppendHtmlText(out, upload.description);
        out += "</td><td>";
        AppendAreaTime(out, upload.uploaded);
        out += "</td>";
        if (uploadersShown) {
            out += "<td class=\"handle\">";
            AppendHtmlText(out, upload.uploader);
            out += "</td>";
        }
        AppendFormat(out, "<td class=\"n\">%u</td></tr>\n", unsigned(upload.downloads));
    }
    out += "</tbody>\n</table></div>\n";
}

// Each area's figures, its new files of the last --days days and its most
// downloaded files; the uploader's column only where the area shows it.
void WriteFileAreas(std::string& out, const BoardSnapshot& snapshot, const ReportOptions& options) {
    out += "<section id=\"file-areas\">\n<h2>File areas</h2>\n";
    if (snapshot.fileAreas.empty()) {
        out += "<p class=\"quiet\">No visible file area.</p>\n</section>\n";
        return;
    }
    for (const ReportFileArea& area : snapshot.fileAreas) {
        AppendFormat(out, "<div class=\"file-area\" id=\"file-area-%u\"><h3>",
                     unsigned(area.number));
        AppendHtmlText(out, area.name);
        out += "</h3>\n";
        // A damaged area keeps its heading and closes its <div> here, so the areas after it are
        // still written at the right level.
        if (area.damaged) {
            out += "<p class=\"quiet\">Its listing cannot be read.</p></div>\n";
            continue;
        }
        out += "<dl class=\"figures\">\n";
        AppendFigure(out, "Files", long(area.files));
        // Written out instead of using AppendFigure, whose value is a long: where that has 32
        // bits, an area of more than 2 GB would not fit.
        AppendFormat(out, "<div><dt>Bytes</dt><dd>%llu</dd></div>\n",
                     (unsigned long long)area.bytes);
        AppendFigure(out, "Uploads today", long(area.uploadsToday));
        out += "</dl>\n";
        AppendFormat(out, "<h4>New files, %d day%s</h4>\n", options.days,
                     options.days == 1 ? "" : "s");
        // An empty list of new files is said in words, as its heading with the number of days is
        // already out. The most downloaded files lose their heading too when there are none.
        if (area.newUploads.empty())
            out += "<p class=\"quiet\">None.</p>\n";
        else
            AppendUploadRows(out, area.newUploads, area.uploadersShown);
        if (!area.mostDownloaded.empty()) {
            out += "<h4>Most downloaded</h4>\n";
            AppendUploadRows(out, area.mostDownloaded, area.uploadersShown);
        }
        out += "</div>\n";
    }
    out += "</section>\n";
}

} // namespace

void WriteHtml(const BoardSnapshot& snapshot, const ReportOptions& options, ReportStream& stream) {
    std::string& out = stream.block;
    // The page is for the public, whatever was asked.
    ReportOptions shown = options;
    // The change is made on a copy, so the caller's options stay as they were. The sections that
    // filter by options must be given this copy and not options, or they would follow what was
    // asked on the command line.
    shown.publicOnly = true;

    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    // Without a positive number of seconds the tag is left out and the page stays as loaded.
    if (options.refreshSeconds > 0) {
        AppendFormat(out, "<meta http-equiv=\"refresh\" content=\"%d\">\n", options.refreshSeconds);
    }
    out += "<title>";
    AppendHtmlText(out, snapshot.boardName);
    out += "</title>\n<style>";
    // Goes in unescaped: it is a literal of this source, and a browser does not decode entities
    // inside <style>, so escaping would spoil the rules.
    out += style;
    out += "</style>\n</head>\n<body>\n<main>\n<header>\n<h1>";
    AppendHtmlText(out, snapshot.boardName);
    out += "</h1>\n<p class=\"lead\">The board&#39;s day: <strong>";
    AppendHtmlText(out, snapshot.today.date);
    out += "</strong></p>\n</header>\n";
    // The notice comes before all figures, so a reader learns that they are of an earlier day
    // before seeing any of them.
    if (!snapshot.todayCurrent) {
        out += "<p class=\"stale\">The newest day the board wrote is ";
        AppendHtmlText(out, snapshot.today.date);
        out += ", not today: the board has not started a new day yet, so these figures are "
               "not today&#39;s.</p>\n";
    }
    // The order of these calls is the order of the sections on the page. Those given the stream
    // write to its block, which is the same string as out, so both kinds can follow one another
    // freely.
    WriteDay(out, snapshot);
    WriteNodes(out, snapshot, shown);
    WriteChart(stream, snapshot);
    WriteCallers(stream, snapshot, shown);
    // The board's users as the public may see them: the pass drew up the
    // lists under --public, which this format always is.
    if (snapshot.usersPresent) WriteUsers(out, snapshot);
    // A part that is not present leaves no trace on the page, while one that is present but empty
    // gets its heading and a line saying so, from the function itself.
    if (snapshot.eventsPresent) WriteEvents(out, snapshot);
    if (snapshot.timeLogPresent) WriteHeatMap(out, snapshot);
    if (snapshot.messageAreasPresent) WriteMessageAreas(out, snapshot);
    if (snapshot.fileAreasPresent) WriteFileAreas(out, snapshot, shown);
    out += "<footer>Made ";
    AppendHtmlText(out, snapshot.generatedText);
    out += " by vqreport ";
    out += ProjectVersion;
    out += ".</footer>\n</main>\n</body>\n</html>\n";
}

// Gives callers outside this namespace block the page's own escaping for a std::string, so there
// is still only one routine that decides what is escaped.
void AppendMarkupText(std::string& out, const std::string& cp437) {
    AppendHtmlText(out, cp437);
}

// The form that leaves the whole page in one string. WriteHtml is overloaded, so the parameter
// type of WriteWhole picks the one that takes a stream; both forms therefore run the same code.
void WriteHtml(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out) {
    WriteWhole(WriteHtml, snapshot, options, out);
}

} // namespace report
