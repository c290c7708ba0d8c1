// --format html: one self-contained page for the board's web site: inline
// style, no script and nothing fetched from elsewhere. It is always the public
// view, and every host text goes through one escaping routine, so a handle
// can show any character and never become markup.
#include "report.h"

#include "boardfiles.h"
#include "boardtext.h"
#include "programinfo.h"
#include "reporttext.h"

#include <algorithm>
#include <cstdio>

using namespace board;

namespace report {

namespace {

// A CP437 text as UTF-8 with the five markup characters escaped; control
// bytes come out as the glyphs the PC shows for them.
void AppendText(std::string& out, const std::string& cp437) {
    // Going byte by byte is sound because the text is already UTF-8: the five markup characters
    // are ASCII, and bytes of a multi-byte character are all 0x80 or above, so none can match a
    // case. Converting after escaping would mix the two steps.
    for (const char ch : Cp437ToUtf8(cp437)) {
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

// Arguments land in the page as they are, without escaping, so callers pass numbers and fixed
// words here and send host text through AppendText between two calls. The types must match the
// format exactly, hence the casts to long beside %ld.
template <typename... Args> void AppendFormat(std::string& out, const char* format, Args... args) {
    char buffer[512]; // longer than any of the page's formats can make
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    // snprintf returns the length it wanted to write, not the length it wrote. A result of 600 is
    // therefore cut to 511, the characters really in the buffer, and a negative result, an error,
    // appends nothing.
    if (n > 0) out.append(buffer, std::size_t(std::min(n, int(sizeof buffer) - 1)));
}

// <time datetime="2026-12-23T14:05:00">14:05</time>, the date shown too
// when the time is not on the day the page is about.
void AppendTime(std::string& out, int32_t seconds, const ReportDay& day) {
    // The full text serves twice: whole as the machine-readable datetime, and its first ten
    // characters, such as 2026-12-23, as the visible date.
    const std::string when = BoardTimeText(seconds);
    out += "<time datetime=\"" + when + "\">";
    // A day whose date could not be parsed has no window to test against, so the date is then
    // shown with the time. The order matters: dayStart is used only once dateParsed is known to be
    // true.
    if (!day.dateParsed || !InDayWindow(DayWindowFrom(day.dayStart), seconds))
        out += when.substr(0, 10) + " ";
    out += BoardClockText(seconds) + "</time>";
}

void AppendSpeed(std::string& out, int32_t speed) {
    // A speed of zero stands for a local logon, so it gets a word instead of "0 bps".
    if (speed == 0) {
        out += "local";
    } else {
        AppendFormat(out, "%ld bps", long(speed));
    }
}

// One figure of the day: <div><dt>label</dt><dd>value</dd></div>.
void AppendFigure(std::string& out, const char* label, long value) {
    // The label goes in unescaped, so it has to be a literal that is already valid HTML.
    out += "<div><dt>";
    out += label;
    AppendFormat(out, "</dt><dd>%ld</dd></div>\n", value);
}

void AppendFileFigure(std::string& out, const char* label, long files, long kb) {
    out += "<div><dt>";
    out += label;
    AppendFormat(out, "</dt><dd>%ld <small>(%ld kB)</small></dd></div>\n", files, kb);
}

// Some rules are tied to the code below. The chart's 240px height less 12px and 36px of padding
// gives the 192 of plotHeight, as border-box counts the padding in. The .today rule must follow
// .bar, since both match the newest bar with equal weight and the later one wins. The .wide rule
// hides every second date label on narrow screens.
const char* const style = R"(
body{margin:0;padding:0 .75rem 1.5rem;font:1rem/1.4 system-ui,sans-serif;color:#1d2330;background:#f5f3ee}
main{max-width:46rem;margin:0 auto}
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
.quiet{color:#6b7280}
.new{color:#1b7a3a;font-weight:600}
time,td.speed{white-space:nowrap}
svg.chart{width:100%;height:240px;box-sizing:border-box;padding:12px 36px 36px 44px;overflow:visible;display:block}
svg .bar{fill:#2b5f8a}
svg .today{fill:#c77700}
svg .axis{stroke:#4a5363;stroke-width:1}
svg text{font:12px system-ui,sans-serif;fill:#4a5363}
footer{margin-top:2rem;font-size:.85rem;color:#6b7280}
@media (max-width:30rem){th,td{padding:.25rem .3rem;font-size:.9rem}}
@media (max-width:40rem){svg .wide{display:none}}
)";

// Gives fixed words for the states that need no data from the record. Null means the caller has to
// word it: WriteNodes handles Online before asking, so there null leads to the numeric status
// code.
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
    // Without any calls the total is worded, not shown as a number, so this figure is written by
    // hand in the same markup that AppendFigure makes.
    if (snapshot.hasCalls) {
        AppendFigure(out, "Total calls", long(snapshot.totalCalls));
    } else {
        out += "<div><dt>Total calls</dt><dd>none yet</dd></div>\n";
    }
    AppendFigure(out, "Minutes active", day.minutesActive);
    // This is joined as a string and not passed through AppendFormat, so the per cent sign stands
    // single. The reference before it is a narrow no-break space, which keeps number and sign on
    // one line.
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
    // Filtering comes before any table markup, so a list with nothing to show becomes a sentence
    // instead of a table with only a heading. The pointers refer into the snapshot, which must
    // stay unchanged while they are used.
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
        if (node->state == NodeState::Online) {
            out += "<td class=\"handle\">";
            AppendText(out, node->handle);
            out += "</td><td>";
            AppendText(out, node->activity);
            out += "</td><td class=\"speed\">";
            AppendSpeed(out, node->speed);
            out += "</td><td>";
            // A node record with no logon time says nothing of since when.
            if (node->since > 0) {
                AppendTime(out, node->since, snapshot.today);
            } else {
                out += "&#8212;";
            }
            out += "</td></tr>\n";
        } else {
            // One cell spans the four columns after the node number, so the row still fills the
            // five columns of the heading.
            out += "<td colspan=\"4\" class=\"quiet\">";
            if (const char* words = NodeStateWords(*node)) {
                out += words;
            } else {
                // A state without words shows the raw code from the record, so the reader can
                // still look it up.
                AppendFormat(out, "status unknown (code %d)", int(node->statusCode));
            }
            out += "</td></tr>\n";
        }
    }
    out += "</tbody>\n</table></div>\n</section>\n";
}

void WriteCallers(std::string& out, const BoardSnapshot& snapshot, const ReportOptions& options) {
    out += "<section id=\"callers\">\n<h2>Today&#39;s callers</h2>\n";
    std::vector<const ReportCaller*> shown;
    for (const ReportCaller& caller : snapshot.callers) {
        if (CallerListed(caller, options)) shown.push_back(&caller);
    }
    if (shown.empty()) {
        out += "<p class=\"quiet\">No calls on this day yet.</p>\n</section>\n";
        return;
    }
    out += "<div class=\"scroll\"><table>\n<thead><tr><th class=\"n\">Call</th><th>Caller</th>"
           "<th class=\"n\">Node</th><th>On</th><th>Off</th><th>Speed</th></tr></thead>\n"
           "<tbody>\n";
    for (const ReportCaller* caller : shown) {
        AppendFormat(out, "<tr><td class=\"n\">%ld</td><td class=\"handle\">",
                     long(caller->caller));
        AppendText(out, caller->handle);
        if (caller->newUser) out += " <span class=\"new\">new</span>";
        AppendFormat(out, "</td><td class=\"n\">%d</td><td>", caller->node);
        AppendTime(out, caller->logon, snapshot.today);
        out += "</td><td>";
        // A logoff of zero or one before the logon is no usable end time and gets a dash. With a
        // logon at 5000, a logoff of 0 or 4000 gives the dash, while 5000 itself is shown as a
        // call that ended at once.
        if (caller->logoff >= caller->logon && caller->logoff != 0) {
            AppendTime(out, caller->logoff, snapshot.today);
        } else {
            out += "&#8212;";
        }
        out += "</td><td class=\"speed\">";
        AppendSpeed(out, caller->speed);
        out += "</td></tr>\n";
    }
    out += "</tbody>\n</table></div>\n</section>\n";
}

// Calls per day as bars scaled to the busiest day, each bar with its date and
// count as a <title>, the axes labelled in text. Only the bars are drawn to
// a scale (a box stretched to the plot's width); the labels are placed in
// CSS pixels and per cents of the plot, so on a phone they keep their size
// instead of shrinking with the chart. The stylesheet's padding of the
// chart is the room around the plot: the labels stand in it.
void WriteChart(std::string& out, const BoardSnapshot& snapshot) {
    const std::vector<ReportDay>& days = snapshot.history;
    out += "<section id=\"history\">\n<h2>Calls per day</h2>\n";
    // Returning here also protects the rest: front() and back() need at least one day, and the
    // label positions divide by the number of days.
    if (days.empty()) {
        out += "<p class=\"quiet\">No days to show.</p>\n</section>\n";
        return;
    }
    constexpr int plotHeight = 192;   // the chart's 240 px less its padding
    constexpr double barScale = 1000; // the bars' box is N days × 1000
    long busiest = 0;
    for (const ReportDay& day : days)
        busiest = std::max(busiest, long(day.calls));
    // At least 1, so that a history without a single call divides by one and draws bars of no
    // height instead of dividing by zero.
    const long scale = std::max(busiest, 1L);
    const double count = double(days.size());

    // The aria-labelledby value has to equal the id of the title that follows, because that is how
    // a screen reader finds the chart's name.
    out += "<svg class=\"chart\" role=\"img\" aria-labelledby=\"chart-title\" "
           "xmlns=\"http://www.w3.org/2000/svg\">\n<title id=\"chart-title\">Calls per day, ";
    AppendText(out, days.front().date);
    out += " to ";
    AppendText(out, days.back().date);
    out += "</title>\n";

    // The count axis: nought, the middle and the busiest day.
    AppendFormat(out,
                 "<line class=\"axis\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"%d\"/>\n"
                 "<line class=\"axis\" x1=\"0\" y1=\"%d\" x2=\"100%%\" y2=\"%d\"/>\n",
                 plotHeight, plotHeight, plotHeight);
    std::vector<long> ticks{0};
    // The two tests keep ticks from doubling. A busiest day of 0 gives just 0, a busiest of 1
    // gives 0 and 1, and a busiest of 7 gives 0, 3 and 7.
    if (busiest >= 2) ticks.push_back(busiest / 2);
    if (busiest >= 1) ticks.push_back(busiest);
    for (const long tick : ticks) {
        // SVG counts y downwards, so the height is taken from the bottom of the plot. With a
        // busiest day of 7 the tick 3 lands at 192 - 192 * 3 / 7 = 109.7, its true place and not
        // the exact middle.
        const double y = plotHeight - plotHeight * double(tick) / double(scale);
        AppendFormat(out,
                     "<text class=\"count\" x=\"-6\" y=\"%.1f\" text-anchor=\"end\" "
                     "dominant-baseline=\"middle\">%ld</text>\n",
                     y, tick);
    }

    // Labels run back from the newest day, so the newest always has one;
    // a narrow screen shows every other one, so dates never run together.
    const std::size_t labelEvery = (days.size() + 5) / 6;
    // The interval is the number of days divided by six, rounded up, so at most six labels appear.
    // For 30 days it is 5, which labels the days 0, 5, 10, 15, 20 and 25 back from the newest.
    for (std::size_t i = 0; i < days.size(); ++i) {
        const std::size_t back = days.size() - 1 - i;
        if (back % labelEvery != 0) continue;
        // The half puts the label at the centre of its day's slot, where the bar is centred too:
        // with 7 days the last label is at 100 * 6.5 / 7 = 92.86%. Labels an odd number of steps
        // back are marked wide, so the newest, at step 0, stays on a narrow screen.
        AppendFormat(out, "<text class=\"%s\" x=\"%.2f%%\" y=\"%d\" text-anchor=\"middle\">",
                     back / labelEvery % 2 ? "date wide" : "date", 100 * (double(i) + 0.5) / count,
                     plotHeight + 18);
        AppendText(out, days[i].date);
        out += "</text>\n";
    }
    // An inner box one unit wide per day and 1000 high, stretched separately in each direction to
    // fill the plot. Text drawn inside it would be distorted, which is why labels stay outside; a
    // title is not drawn, so it may be here.
    AppendFormat(out,
                 "<svg width=\"100%%\" height=\"%d\" viewBox=\"0 0 %zu %.0f\" "
                 "preserveAspectRatio=\"none\">\n",
                 plotHeight, days.size(), barScale);
    for (std::size_t i = 0; i < days.size(); ++i) {
        const ReportDay& day = days[i];
        // With a busiest day of 8, a day of 6 calls gets a height of 750 and starts at y 250, so
        // its foot rests on the axis at 1000.
        const double barHeight = barScale * double(day.calls) / double(scale);
        const bool newest = i + 1 == days.size();
        // Each bar begins 0.1 into its slot and is 0.8 wide, which leaves a gap of 0.2 between
        // neighbours and keeps the centre at i + 0.5, in line with the date label.
        AppendFormat(out,
                     "<rect class=\"%s\" x=\"%.1f\" y=\"%.2f\" width=\"0.8\" height=\"%.2f\">"
                     "<title>",
                     newest ? "bar today" : "bar", double(i) + 0.1, barScale - barHeight,
                     barHeight);
        AppendText(out, day.date);
        AppendFormat(out, ": %ld call%s</title></rect>\n", long(day.calls),
                     day.calls == 1 ? "" : "s");
    }
    out += "</svg>\n</svg>\n";

    // The same figures as a table, for reading and for screen readers.
    out += "<details><summary>Every day&#39;s figures</summary>\n<div class=\"scroll\"><table>\n"
           "<thead><tr><th>Date</th><th class=\"n\">Calls</th><th class=\"n\">New</th>"
           "<th class=\"n\">Minutes</th><th class=\"n\">Posts</th><th class=\"n\">Up</th>"
           "<th class=\"n\">Down</th></tr></thead>\n<tbody>\n";
    // The history runs from oldest to newest, as the chart draws it; the table is walked backwards
    // to put the newest day on top.
    for (auto day = days.rbegin(); day != days.rend(); ++day) {
        out += "<tr><td>";
        AppendText(out, day->date);
        // The order of the six values has to follow the heading above. Posts is the sum of public,
        // private and netmail posts, so 3, 2 and 1 show as 6.
        AppendFormat(out,
                     "</td><td class=\"n\">%ld</td><td class=\"n\">%ld</td><td class=\"n\">%ld</td>"
                     "<td class=\"n\">%ld</td><td class=\"n\">%ld</td><td class=\"n\">%ld</td>"
                     "</tr>\n",
                     long(day->calls), long(day->newUsers), long(day->minutesActive),
                     long(day->publicPosts) + day->privatePosts + day->netmailPosts,
                     long(day->uploads), long(day->downloads));
    }
    out += "</tbody>\n</table></div>\n</details>\n</section>\n";
}

} // namespace

// The page is appended to out, which is not cleared first, so a caller wanting the page alone
// passes an empty string.
void WriteHtml(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out) {
    // The page is for the public, whatever was asked.
    ReportOptions shown = options;
    // Set on a copy, as the caller's options are const. The node and caller sections must be given
    // this copy, since their filters read the options; passing the original would let the caller's
    // own setting decide what is listed.
    shown.publicOnly = true;

    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    // Zero or less leaves the tag out, and the page then does not reload by itself.
    if (options.refreshSeconds > 0) {
        AppendFormat(out, "<meta http-equiv=\"refresh\" content=\"%d\">\n", options.refreshSeconds);
    }
    out += "<title>";
    AppendText(out, snapshot.boardName);
    out += "</title>\n<style>";
    // The stylesheet goes in unescaped because browsers do not decode character references inside
    // a style element.
    out += style;
    out += "</style>\n</head>\n<body>\n<main>\n<header>\n<h1>";
    AppendText(out, snapshot.boardName);
    out += "</h1>\n<p class=\"lead\">The board&#39;s day: <strong>";
    AppendText(out, snapshot.today.date);
    out += "</strong></p>\n</header>\n";
    // The warning comes before the figures, so a reader learns that they belong to an earlier day
    // before reading them; the sections below are written the same way in either case.
    if (!snapshot.todayCurrent) {
        out += "<p class=\"stale\">The newest day the board wrote is ";
        AppendText(out, snapshot.today.date);
        out += ", not today: the board has not started a new day yet, so these figures are "
               "not today&#39;s.</p>\n";
    }
    WriteDay(out, snapshot);
    WriteNodes(out, snapshot, shown);
    WriteChart(out, snapshot);
    WriteCallers(out, snapshot, shown);
    out += "<footer>Made ";
    AppendText(out, snapshot.generatedText);
    out += " by vqreport ";
    out += ProjectVersion;
    out += ".</footer>\n</main>\n</body>\n</html>\n";
}

} // namespace report
