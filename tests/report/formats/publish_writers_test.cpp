// The web page and metrics writers on snapshots built by hand, and the
// atomic output file: what each format must carry, what it must never
// carry (names, markup from the host, half a file).
#include "formats.h"
#include "metricstext.h"
#include "outputfile.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "publishrun.h"

using namespace report;

namespace {

// The HTML tests look for the escaped form of this handle and for no raw script tag. The metrics
// test searches for the bare word script, so one string shows both a missing escape and a handle
// that got into the figures.
constexpr const char* hostileHandle = "<script>alert(1)</script>";

// Both date fields get the same text and dateParsed is set whatever that text is. A test that
// wants an unreadable date has to clear the flag itself, as EmptyBoardEdges does after passing
// 13/45/97.
ReportDay Day(const std::string& date, uint16_t calls) {
    ReportDay day;
    day.storedDate = date;
    day.date = date;
    day.dateParsed = true;
    day.calls = calls;
    return day;
}

// The state is derived from the code, so the two cannot disagree in a test. Codes 0, 3, 4 and 9
// are the ones used here, and they show as waiting, online, reset and unknown. Speed, since,
// handle and activity keep their defaults.
ReportNode Node(int number, uint8_t code) {
    ReportNode node;
    node.node = number;
    node.statusCode = code;
    node.state = board::NodeStateOf(code);
    return node;
}

// A call of 15 minutes: logon is 41400 seconds after the sample day's start, which is 11:30, and
// 900 seconds more gives the 11:45 the page tests expect. Tests that need another node, time or
// speed overwrite the fields afterwards.
ReportCaller Caller(int32_t number, const std::string& handle, bool hidden) {
    ReportCaller caller;
    caller.caller = number;
    Assign(caller.handle, handle);
    caller.node = 1;
    caller.logon = 1798025400; // 2026-12-23 11:30 on the board's clock
    caller.logoff = caller.logon + 900;
    caller.speed = 28800;
    caller.hidden = hidden;
    return caller;
}

// A board with a bit of everything: a name with characters that need
// escaping in both formats, hostile and hidden records, fourteen days.
BoardSnapshot Sample() {
    // Many tests compare exact text made from these numbers, so changing one value here means
    // changing the expected rows and metric lines below.
    BoardSnapshot s;
    s.generated = 1798030000;
    s.generatedText = "2026-12-23T15:26:40+00:00";
    // The quotes and the backslash need escaping in the metrics, the quotes and the tag on the
    // page. The last two bytes are host characters that both formats must turn into UTF-8.
    s.boardName = "The \"Rusty\" \\ Anchor <b>\x82\x01";
    // Dates run from 2026-12-10 to 2026-12-23 with 1 to 14 calls, so the first bar has the
    // singular title of 1 call and the second the plural.
    for (int i = 0; i < 14; ++i) {
        char date[16];
        std::snprintf(date, sizeof date, "2026-12-%02d", 10 + i);
        s.history.push_back(Day(date, uint16_t(i + 1)));
    }
    // Raised from 14 to 25, so that the newest day is clearly the busiest and its count is the top
    // of the chart's axis.
    s.history.back().calls = 25;
    // The day is copied out, filled in and copied back below. Without the copy back, the newest
    // day in the history would differ from today in everything set in between.
    s.today = s.history.back();
    s.today.dayStart = 1797984000; // 2026-12-23 00:00
    // 300 of 1440 minutes is 20.83 percent, which agrees with the hundredths on the next line. The
    // page shows the hundredths, while the metrics work the ratio out from the minutes.
    s.today.minutesActive = 300;
    s.today.usageHundredths = 2083;
    s.today.newUsers = 4;
    s.today.publicPosts = 11;
    s.today.privatePosts = 3;
    s.today.netmailPosts = 2;
    s.today.errors = 1;
    s.today.uploads = 5;
    s.today.downloads = 7;
    s.today.uploadKb = 1234;
    s.today.downloadKb = 5678;
    s.history.back() = s.today;
    s.todayCurrent = true;
    s.todayLocalMidnight = 1797984000;
    s.totalCalls = 15145;
    s.hasCalls = true;
    s.nodesPresent = true;
    // The one visible node that is online, so its handle, activity and speed are what the page
    // tests find in the node table.
    ReportNode online = Node(1, 3);
    online.handle = hostileHandle;
    online.activity = "Reading \x01 mail & more";
    online.speed = 33600;
    online.since = 1798023600;
    s.nodes.push_back(online);
    s.nodes.push_back(Node(2, 0));
    // Online but hidden. The page must leave the whole row out, while the metrics still count the
    // node, its status and its speed, since those carry no name.
    ReportNode hidden = Node(3, 3);
    hidden.handle = "Secret Sam";
    hidden.activity = "Sysop menu";
    hidden.hidden = true;
    hidden.speed = 2400;
    s.nodes.push_back(hidden);
    s.nodes.push_back(Node(4, 4));
    // A code with no meaning of its own, to reach the unknown state. The page must print the
    // number 9 beside it.
    s.nodes.push_back(Node(5, 9));
    s.callers.push_back(Caller(15140, "Night Owl", false));
    s.callers.back().newUser = true;
    s.callers.push_back(Caller(15141, "Hidden Harry", true));
    s.callers.push_back(Caller(15142, "</td><script>x", false));
    // The order matters to two tests: index 2 is the NODES.DAT that one of them marks as absent,
    // and the times go up by one per file, so LASTON.DAT must show 1798000003.
    const char* names[] = {"CONFIG.TG", "HISTORY.DAT", "NODES.DAT", "LASTON.DAT"};
    for (int i = 0; i < 4; ++i) {
        ReportFile file;
        file.name = names[i];
        file.hostPath = std::string("/board/") + names[i];
        file.present = true;
        file.modified = 1798000000 + i;
        s.files.push_back(file);
    }
    return s;
}

// The options are taken by value, so forcing the format does not touch the caller's copy. The
// format is set before SettleFormat, so that the options are settled for a page and not for the
// format they came with.
std::string Html(const BoardSnapshot& s, ReportOptions options = {}) {
    options.format = ReportFormat::Html;
    SettleFormat(options);
    std::string out;
    WriteHtml(s, options, out);
    return out;
}

// The board label is taken off each sample so that the expected lines below can be written without
// it. The label has its own test, which calls WritePrometheus directly.
std::string Metrics(const BoardSnapshot& s) {
    std::string out;
    WritePrometheus(s, ReportOptions{}, out);
    return WithoutBoardLabel(out);
}

// The search goes on one character after each hit, so overlapping hits count too: aa is found
// twice in aaa. The strings counted here cannot overlap themselves, so for them it is the plain
// number of occurrences.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The newline that ends the last line yields no extra empty entry, so a missing final newline does
// not show in the result and needs its own check. An empty line in the middle does come back as an
// empty string.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(HtmlWriter, HostTextsAreEscapedAndNoControlByteGetsOut) {
    const std::string page = Html(Sample());
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("&lt;/td&gt;&lt;script&gt;x"), std::string::npos);
    // Stronger than a check of the handle alone: the page may hold no script element of its own
    // either.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    // The name: quotes and markup escaped, 0x82 as é, 0x01 as ☺.
    EXPECT_NE(page.find("<h1>The &quot;Rusty&quot; \\ Anchor &lt;b&gt;\xC3\xA9\xE2\x98\xBA</h1>"),
              std::string::npos);
    EXPECT_NE(page.find("Reading \xE2\x98\xBA mail &amp; more"), std::string::npos);
    // The cast to unsigned matters where char is signed: the UTF-8 bytes from 0x80 up would be
    // negative and fail the comparison. Newline is the one control character let through, so a tab
    // or carriage return fails as well.
    for (const char ch : page) {
        EXPECT_TRUE(uint8_t(ch) >= 0x20 || ch == '\n') << "control byte " << int(ch);
    }
}

TEST(HtmlWriter, ThePageIsPublicWhateverWasAsked) {
    // Both settings must give the same public page. The helper runs SettleFormat and then
    // WriteHtml, so this holds for the two together and does not tell which of them does the
    // hiding.
    for (const bool publicOnly : {false, true}) {
        ReportOptions options;
        options.publicOnly = publicOnly;
        const std::string page = Html(Sample(), options);
        EXPECT_EQ(page.find("Secret Sam"), std::string::npos);
        EXPECT_EQ(page.find("Hidden Harry"), std::string::npos);
        EXPECT_NE(page.find("Night Owl"), std::string::npos);
        EXPECT_NE(page.find("<span class=\"new\">new</span>"), std::string::npos);
        // Nodes 1, 2, 4 and 5 show, in words where no one is on.
        EXPECT_NE(page.find("waiting for a caller"), std::string::npos);
        EXPECT_NE(page.find("needs reset"), std::string::npos);
        EXPECT_NE(page.find("status unknown (code 9)"), std::string::npos);
        // Tied to the start of a row, because a bare 3 occurs elsewhere. Caller rows start the
        // same way but with numbers such as 15140, so only a row for node 3 could match.
        EXPECT_EQ(page.find("<tr><td class=\"n\">3</td>"), std::string::npos);
    }
}

TEST(HtmlWriter, TheDaysFiguresTotalAndTimes) {
    const std::string page = Html(Sample());
    // The values come from today's fields, the board's total and Night Owl's call. 2083 hundredths
    // must come out as 20.83 with a narrow no-break space before the percent sign, and 1234 stays
    // in kB here though the metrics turn it into bytes.
    for (const char* row :
         {"<dt>Calls</dt><dd>25</dd>", "<dt>New users</dt><dd>4</dd>",
          "<dt>Minutes active</dt><dd>300</dd>", "<dt>Usage</dt><dd>20.83&#8239;%</dd>",
          "<dt>Netmail posts</dt><dd>2</dd>", "<dt>Uploads</dt><dd>5 <small>(1234 kB)</small></dd>",
          "<dt>Total calls</dt><dd>15145</dd>",
          "<time datetime=\"2026-12-23T11:30:00\">11:30</time>",
          "<time datetime=\"2026-12-23T11:45:00\">11:45</time>", "33600 bps"}) {
        EXPECT_NE(page.find(row), std::string::npos) << row;
    }
    EXPECT_EQ(page.find("not today"), std::string::npos);
}

TEST(HtmlWriter, AStaleDayIsSaidInWords) {
    BoardSnapshot s = Sample();
    // The flag alone decides. The date is left at the newest day, and the sentence must name that
    // day.
    s.todayCurrent = false;
    const std::string page = Html(s);
    EXPECT_NE(page.find("The newest day the board wrote is 2026-12-23, not today"),
              std::string::npos);
}

TEST(HtmlWriter, RefreshAndPhoneLines) {
    ReportOptions options;
    // With the default options the page must not reload itself. This is checked first, before the
    // same options object gets its 90 seconds.
    EXPECT_EQ(Html(Sample(), options).find("http-equiv"), std::string::npos);
    options.refreshSeconds = 90;
    const std::string page = Html(Sample(), options);
    EXPECT_NE(page.find("<meta http-equiv=\"refresh\" content=\"90\">"), std::string::npos);
    EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
              std::string::npos);
    // Searching backwards from position 0 can only match at position 0, so this means that the
    // page starts with the doctype, with nothing before it.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
}

TEST(HtmlWriter, NothingIsFetchedFromElsewhere) {
    std::string page = Html(Sample());
    // The SVG namespace is a name, not a fetch.
    const std::string ns = "xmlns=\"http://www.w3.org/2000/svg\"";
    // The assertion must stop the test here if the namespace is missing, because the erase on the
    // next lines would then get npos and throw. One occurrence exactly also means that nothing is
    // left for the http: search to trip over.
    ASSERT_EQ(Count(page, ns), 1u);
    page.erase(page.find(ns), ns.size());
    // Any of these would make a browser load something or leave the page. The double slash also
    // catches addresses written without a scheme.
    for (const char* fetch : {"http:", "https:", "//", "src=", "href=", "url(", "@import", "<link",
                              "<script", "<img", "<iframe", "<object", "on"}) {
        // The bare letters occur in ordinary words such as content, so they cannot be searched for
        // as they are. This entry stands for a load handler attribute instead.
        if (std::string(fetch) == "on") {
            EXPECT_EQ(page.find(" onload"), std::string::npos);
            continue;
        }
        EXPECT_EQ(page.find(fetch), std::string::npos) << fetch;
    }
}

TEST(HtmlWriter, TheChartHasABarAndTitlePerDayAndALabelledAxis) {
    const std::string page = Html(Sample());
    // One rect for each of the fourteen days, which also means that the chart draws no other rect,
    // such as a background.
    EXPECT_EQ(Count(page, "<rect "), 14u);
    EXPECT_NE(page.find("<title>2026-12-10: 1 call</title>"), std::string::npos);
    EXPECT_NE(page.find("<title>2026-12-11: 2 calls</title>"), std::string::npos);
    EXPECT_NE(page.find("<title>2026-12-23: 25 calls</title>"), std::string::npos);
    // The busiest day is the axis's top; the newest day always has its date.
    EXPECT_NE(page.find("dominant-baseline=\"middle\">25</text>"), std::string::npos);
    EXPECT_NE(page.find("dominant-baseline=\"middle\">0</text>"), std::string::npos);
    EXPECT_NE(page.find("text-anchor=\"middle\">2026-12-23</text>"), std::string::npos);
    // The missing closing quote is deliberate: it counts the date labels of both classes, those
    // for every width and those marked wide.
    EXPECT_LE(Count(page, "<text class=\"date"), 7u);
    // Every other label, never the newest, is left out on a narrow screen.
    EXPECT_EQ(Count(page, "<text class=\"date wide\""), 2u);
    // The middle of the last of fourteen equal columns: 13.5 / 14 is 96.43 percent. The class
    // without wide shows that the newest label stays on a narrow screen.
    EXPECT_NE(page.find("<text class=\"date\" x=\"96.43%\""), std::string::npos);
    EXPECT_NE(page.find("<rect class=\"bar today\""), std::string::npos);
}

// Two pages are made: one of a board with no nodes, no callers and a single day of zero calls, and
// one with a bare online node added. The checks below switch between them, so mind which string
// each one reads.
TEST(HtmlWriter, EmptyBoardEdges) {
    BoardSnapshot s = Sample();
    s.nodes.clear();
    s.nodesPresent = false;
    s.callers.clear();
    s.hasCalls = false;
    s.history = {Day("13/45/97", 0)};
    // The flag has to be cleared before the day is copied to today, or the two would disagree on
    // whether the date could be read.
    s.history.back().dateParsed = false;
    s.today = s.history.back();
    const std::string page = Html(s);
    EXPECT_NE(page.find("The board shows no nodes."), std::string::npos);
    // An online node whose record has no logon time.
    s.nodesPresent = true;
    // Node leaves speed and since at their defaults. The speed must read as local, and the missing
    // time must be a dash and not the start of the epoch, hence the search for 1970.
    s.nodes.push_back(Node(1, 3));
    const std::string noSince = Html(s);
    EXPECT_NE(noSince.find("<td class=\"speed\">local</td><td>&#8212;</td>"), std::string::npos);
    EXPECT_EQ(noSince.find("1970"), std::string::npos);
    EXPECT_NE(page.find("No calls on this day yet."), std::string::npos);
    EXPECT_NE(page.find("<dd>none yet</dd>"), std::string::npos);
    // A date that could not be read is still shown, as the text it was stored with.
    EXPECT_NE(page.find("<title>13/45/97: 0 calls</title>"), std::string::npos);
    // No scale of nought: every coordinate a number.
    for (const char* bad : {"nan\"", "inf\""})
        EXPECT_EQ(page.find(bad), std::string::npos);
    EXPECT_EQ(Count(page, "<rect "), 1u);
}

// Each caller's row whole: the dates shown beside a time off the page's
// day, the dash of a call with no logoff, a local call, a new user, and a
// handle of every escaped character and glyph.
TEST(HtmlWriter, ACallersRowInEachOfItsShapes) {
    struct Case {
        const char* name;
        // Seconds on the board's clock. A logoff of 0, or one earlier than the logon, must show as
        // a dash, and a speed of 0 as local.
        int32_t logon, logoff, speed;
        const char* handle;
        bool newUser, dateParsed;
        // The expected row from its opening tag to the newline after it, so a cell that is
        // missing, added or out of order fails the case.
        const char* row;
    };
    // The page's day starts at 1797984000. 1798070340 is 86340 seconds later, so 23:59 on that day
    // without a date, and the logoff 120 seconds after it is 00:01 on the 24th, so with one. A
    // logon 60 seconds before the start gets the date of the 22nd.
    const Case cases[] = {
        {"on the day", 1798025400, 1798026300, 28800, "Night Owl", false, true,
         "<tr><td class=\"n\">7</td><td class=\"handle\">Night Owl</td><td class=\"n\">2</td>"
         "<td><time datetime=\"2026-12-23T11:30:00\">11:30</time></td>"
         "<td><time datetime=\"2026-12-23T11:45:00\">11:45</time></td>"
         "<td class=\"speed\">28800 bps</td></tr>\n"},
        {"off past midnight, local, new", 1798070340, 1798070460, 0, "Owl", true, true,
         "<tr><td class=\"n\">7</td><td class=\"handle\">Owl <span class=\"new\">new</span></td>"
         "<td class=\"n\">2</td><td><time datetime=\"2026-12-23T23:59:00\">23:59</time></td>"
         "<td><time datetime=\"2026-12-24T00:01:00\">2026-12-24 00:01</time></td>"
         "<td class=\"speed\">local</td></tr>\n"},
        {"no logoff, before the day", 1797984000 - 60, 0, 300, "a", false, true,
         "<tr><td class=\"n\">7</td><td class=\"handle\">a</td><td class=\"n\">2</td>"
         "<td><time datetime=\"2026-12-22T23:59:00\">2026-12-22 23:59</time></td>"
         "<td>&#8212;</td><td class=\"speed\">300 bps</td></tr>\n"},
        {"logoff before logon", 1798025400, 1798025399, 300, "a", false, true,
         "<tr><td class=\"n\">7</td><td class=\"handle\">a</td><td class=\"n\">2</td>"
         "<td><time datetime=\"2026-12-23T11:30:00\">11:30</time></td>"
         "<td>&#8212;</td><td class=\"speed\">300 bps</td></tr>\n"},
        {"a day whose date did not parse", 1798025400, 1798026300, 300, "a", false, false,
         "<tr><td class=\"n\">7</td><td class=\"handle\">a</td><td class=\"n\">2</td>"
         "<td><time datetime=\"2026-12-23T11:30:00\">2026-12-23 11:30</time></td>"
         "<td><time datetime=\"2026-12-23T11:45:00\">2026-12-23 11:45</time></td>"
         "<td class=\"speed\">300 bps</td></tr>\n"},
        {"escapes and glyphs", 1798025400, 1798026300, 300, "&<>\"'\x01\x7f\x82\xdb\xff", false,
         true,
         "<tr><td class=\"n\">7</td><td class=\"handle\">&amp;&lt;&gt;&quot;&#39;"
         "\xe2\x98\xba\xe2\x8c\x82\xc3\xa9\xe2\x96\x88\xc2\xa0</td><td class=\"n\">2</td>"
         "<td><time datetime=\"2026-12-23T11:30:00\">11:30</time></td>"
         "<td><time datetime=\"2026-12-23T11:45:00\">11:45</time></td>"
         "<td class=\"speed\">300 bps</td></tr>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardSnapshot s = Sample();
        // Without a readable date there is no page's day to compare with, so each time must carry
        // its own date, even though dayStart is still set and the times fall within it.
        s.today.dateParsed = c.dateParsed;
        ReportCaller caller = Caller(7, c.handle, false);
        caller.node = 2;
        caller.logon = c.logon;
        caller.logoff = c.logoff;
        caller.speed = c.speed;
        caller.newUser = c.newUser;
        // Replaces the sample's callers, so the row under test is the only one in the table.
        s.callers = {caller};
        EXPECT_NE(Html(s).find(c.row), std::string::npos);
    }
}

TEST(PrometheusWriter, TheMetricContract) {
    // Split into lines so that whole lines are compared. A substring search for a value of 25
    // would also accept 251.
    const std::vector<std::string> lines = Lines(Metrics(Sample()));
    // Values are converted to base units: 300 minutes become 18000 seconds, 1234 kB times 1024
    // become 1263616 bytes, and 33600 and 2400 bits per second divided by 8 become 4200 and 300
    // bytes. In the info label the quotes and backslash are escaped but the angle brackets are
    // not, as this text format does not need it.
    const char* expected[] = {
        "telegard_up 1",
        "telegard_report_timestamp_seconds 1798030000",
        "telegard_last_success_timestamp_seconds 1798030000",
        "telegard_info{name=\"The \\\"Rusty\\\" \\\\ Anchor <b>\xC3\xA9\xE2\x98\xBA\"} 1",
        "telegard_calls_total 15145",
        "telegard_today_calls 25",
        "telegard_today_new_users 4",
        "telegard_today_errors 1",
        "telegard_today_uploads 5",
        "telegard_today_downloads 7",
        "telegard_today_active_seconds 18000",
        "telegard_today_posts{kind=\"public\"} 11",
        "telegard_today_posts{kind=\"private\"} 3",
        "telegard_today_posts{kind=\"netmail\"} 2",
        "telegard_today_upload_bytes 1263616",
        "telegard_today_download_bytes 5814272",
        "telegard_today_usage_ratio 0.20833333333333334",
        "telegard_today_current 1",
        "telegard_today_date_timestamp_seconds 1797984000",
        "telegard_nodes 5",
        "telegard_node_status{node=\"1\",status=\"online\"} 1",
        "telegard_node_status{node=\"1\",status=\"waiting\"} 0",
        "telegard_node_status{node=\"2\",status=\"waiting\"} 1",
        "telegard_node_status{node=\"2\",status=\"online\"} 0",
        "telegard_node_status{node=\"3\",status=\"online\"} 1",
        "telegard_node_status{node=\"4\",status=\"reset\"} 1",
        "telegard_node_status{node=\"4\",status=\"unknown\"} 0",
        "telegard_node_status{node=\"5\",status=\"unknown\"} 1",
        "telegard_node_status{node=\"5\",status=\"reset\"} 0",
        "telegard_node_connect_speed_bytes_per_second{node=\"1\"} 4200",
        "telegard_node_connect_speed_bytes_per_second{node=\"3\"} 300",
        "telegard_file_modified_timestamp_seconds{file=\"CONFIG.TG\"} 1798000000",
        "telegard_file_modified_timestamp_seconds{file=\"LASTON.DAT\"} 1798000003",
    };
    for (const char* line : expected) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    // Each node has one status of six; offline nodes carry no speed.
    std::size_t ones = 0;
    for (const std::string& line : lines) {
        // The value is the last character of the line, so this counts the statuses that are set.
        // The node number is inside the braces and cannot be mistaken for it.
        if (line.rfind("telegard_node_status{", 0) == 0 && line.back() == '1') ++ones;
    }
    // Five nodes with one set status each. The next line checks that the other statuses are
    // written out as 0 and not left out: 5 nodes times 6 is 30 lines.
    EXPECT_EQ(ones, 5u);
    EXPECT_EQ(Count(Metrics(Sample()), "telegard_node_status{"), 30u);
    // Only nodes 1 and 3 are online.
    EXPECT_EQ(Count(Metrics(Sample()), "telegard_node_connect_speed_bytes_per_second{"), 2u);
}

// The file a failed pass leaves: whether the board was read, the two
// times, and no figure of the board that would go on saying an old day.
TEST(PrometheusWriter, AFailedPassSaysDownAndNothingStale) {
    std::string out;
    // The first time is that of the failed pass, the second that of the last good one, 600 seconds
    // earlier. The output is read as written, so the board label stays in the expected lines.
    WritePrometheusFailure(1798030600, 1798030000, "anchor", out);
    std::vector<std::string> samples;
    for (const std::string& line : Lines(out)) {
        // HELP and TYPE lines are dropped, and the rest is compared as a whole list, so any
        // further sample fails the test as surely as a missing one.
        if (line.rfind("# ", 0) != 0) samples.push_back(line);
    }
    EXPECT_EQ(samples,
              (std::vector<std::string>{
                  "telegard_up{board=\"anchor\"} 0",
                  "telegard_report_timestamp_seconds{board=\"anchor\"} 1798030600",
                  "telegard_last_success_timestamp_seconds{board=\"anchor\"} 1798030000"}));
}

TEST(PrometheusWriter, EveryFamilyHasHelpAndTypeFirstAndNoNameGetsIn) {
    std::string failed;
    WritePrometheusFailure(1798030600, 1798030000, "anchor", failed);
    // The full output and the failure output go through the same checks. The first has had its
    // board label removed and the second has not, so the name parsing has to cope with both.
    for (const std::string& text : {Metrics(Sample()), failed}) {
        std::vector<std::string> helped, typed;
        for (const std::string& line : Lines(text)) {
            ASSERT_FALSE(line.empty());
            if (line.rfind("# HELP ", 0) == 0) {
                // The prefix is 7 characters long, so the name runs from there to the next space.
                helped.push_back(line.substr(7, line.find(' ', 7) - 7));
            } else if (line.rfind("# TYPE ", 0) == 0) {
                const std::string name = line.substr(7, line.find(' ', 7) - 7);
                // Calling back on an empty vector is undefined, so the test must stop here if a
                // TYPE comes before any HELP.
                ASSERT_FALSE(helped.empty());
                EXPECT_EQ(helped.back(), name);
                const std::string type = line.substr(line.rfind(' ') + 1);
                // A name that ends in _total must be a counter, and every other family a gauge.
                EXPECT_EQ(type, name.ends_with("_total") ? "counter" : "gauge") << name;
                typed.push_back(name);
            } else {
                // A sample's name ends at its labels, or at the space before the value where it
                // has none.
                const std::string name = line.substr(0, line.find_first_of("{ "));
                ASSERT_FALSE(typed.empty()) << line;
                // Comparing with the last TYPE seen also catches a sample that sits under another
                // family's header.
                EXPECT_EQ(typed.back(), name) << line;
            }
        }
        // Each TYPE was matched to the HELP just before it, so equal counts mean that no HELP was
        // left without its TYPE.
        EXPECT_EQ(helped.size(), typed.size());
        EXPECT_EQ(text.back(), '\n');
        // Two of these are hidden people, one is a public caller, and Reading is the start of an
        // activity: the metrics may hold none of them, hidden or not.
        for (const char* name : {"script", "Secret Sam", "Night Owl", "Hidden Harry", "Reading"}) {
            EXPECT_EQ(text.find(name), std::string::npos) << name;
        }
    }
}

TEST(PrometheusWriter, UsageAsTheHostCountsAndAnUnparsedDate) {
    BoardSnapshot s = Sample();
    // The expected ratio is 2000 / 1440, about 1.39, not capped at 1. The hundredths are left at
    // 2083, so a writer that used them would give 0.2083 and fail.
    s.today.minutesActive = 2000; // the host counts past a day's 1440
    s.today.dateParsed = false;
    s.today.date = "13/45/97";
    // A negative figure goes through the same conversion and keeps its sign: -3 times 1024 is
    // -3072.
    s.today.uploadKb = -3;
    s.todayCurrent = false;
    s.nodes.clear();
    s.files[2].present = false;
    const std::string text = Metrics(s);
    // The newlines on both sides pin the whole line, so neither a longer name nor a longer value
    // can match.
    EXPECT_NE(text.find("\ntelegard_today_usage_ratio 1.3888888888888888\n"), std::string::npos);
    EXPECT_NE(text.find("\ntelegard_today_upload_bytes -3072\n"), std::string::npos);
    EXPECT_NE(text.find("\ntelegard_today_current 0\n"), std::string::npos);
    EXPECT_NE(text.find("\ntelegard_nodes 0\n"), std::string::npos);
    // dayStart still holds a time, but with an unparsed date it must not be published. The name
    // may not occur at all, so the family's HELP and TYPE have to be gone too.
    EXPECT_EQ(text.find("telegard_today_date_timestamp_seconds"), std::string::npos);
    // With no nodes the count is still given, as 0, but the family for each node's status
    // disappears with its headers.
    EXPECT_EQ(text.find("telegard_node_status"), std::string::npos);
    EXPECT_EQ(text.find("NODES.DAT"), std::string::npos);
}

// A failed assertion returns from this helper only, not from the test that called it. GoogleTest's
// fatal assertions also need the function to return void.
void WriteText(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// The output file's folder, fresh for each case.
class OutputFile : public ::testing::Test {
  protected:
    // The path is only a name at this point. Nothing is created under it, so a test's first write
    // makes a new file and its second replaces one.
    void SetUp() override {
        folder = MakeTempFolder();
        ASSERT_FALSE(folder.empty());
        path = folder + "/page.html";
    }
    void TearDown() override { RemoveFolder(folder); }
    std::string folder, path;
};

TEST_F(OutputFile, WrittenWholeWithMode0644WhateverTheUmask) {
    // This mask would cut a mode of 0644 down to 0600 at creation, so the writer has to set the
    // mode in a way that the mask does not affect.
    const mode_t old = ::umask(077);
    ReportError error;
    // The mask belongs to the whole process, so the checks made while it is changed do not stop
    // the test. It is put back before the first assertion that does.
    EXPECT_EQ(WriteOutputFile(path, "first", {}, error), ReportOk);
    // The second write goes over an existing file, so the replacing path is tested for its mode
    // and content as well.
    EXPECT_EQ(WriteOutputFile(path, "second, longer", {}, error), ReportOk) << error.message;
    ::umask(old);
    EXPECT_EQ(ReadWholeFile(path), "second, longer");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The wide mask takes in the set-id and sticky bits, which must be clear too.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // The page is the only name in the folder, so neither write left its temporary behind.
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"page.html"});
}

TEST_F(OutputFile, FailuresLeaveTheOldFileAndNoTemporary) {
    ReportError error;
    ASSERT_EQ(WriteOutputFile(path, "old", {}, error), ReportOk);
    ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0755), 0);
    struct Case {
        std::string path;
        int code;
    };
    // In turn: a folder that does not exist, a name that is a folder, the same with a trailing
    // slash, and a regular file used as a folder.
    const Case cases[] = {
        {folder + "/missing/page.html", ReportCantCreate},
        {folder + "/sub", ReportCantCreate},
        {folder + "/sub/", ReportCantCreate},
        {folder + "/page.html/x", ReportCantCreate},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WriteOutputFile(c.path, "new", {}, error), c.code) << c.path;
        EXPECT_EQ(error.exitCode, c.code);
        // The message must name the file as it was asked for, and stay on a single line.
        EXPECT_NE(error.message.find(c.path), std::string::npos) << error.message;
        EXPECT_EQ(error.message.find('\n'), std::string::npos);
    }
    EXPECT_EQ(ReadWholeFile(path), "old");
    // Two cases aim at this folder, and neither may have put a temporary into it.
    EXPECT_TRUE(FolderNames(folder + "/sub").empty());

    // A disk that fills up: the file-size limit makes the writes fail.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays as it was, so the process can raise the
    // soft limit again afterwards without privileges.
    small.rlim_cur = 4096;
    // Going over the limit sends this signal, which ends the process by default. Once it is
    // ignored, the write returns an error instead, so it must be ignored before the limit takes
    // effect.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    // 100000 bytes are far above the 4096 allowed, so the temporary can be created but not filled.
    // The code is only stored here, and the limit and handler are restored before any check can
    // print or stop the test.
    const int code = WriteOutputFile(path, std::string(100000, 'x'), {}, error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    // Another code than in the cases above: there the file could not be made, here the writing
    // failed.
    EXPECT_EQ(code, ReportIoError);
    EXPECT_NE(error.message.find("cannot write"), std::string::npos) << error.message;
    EXPECT_EQ(ReadWholeFile(path), "old");
    auto names = FolderNames(folder);
    // Folder entries come in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"page.html", "sub"}));
}

// What a name stands for, to see that a refusal left it as it was.
struct NameState {
    mode_t mode = 0;
    // The device numbers, so that a device node exchanged for another device would be noticed.
    dev_t rdev = 0;
    // A rename over the name would bring in another file, so this shows a replacement even when
    // type and mode are the same.
    ino_t inode = 0;
    std::string link; // a link's target
    bool operator==(const NameState&) const = default;
};

// Looks at the name itself and does not follow a link. A name that does not exist gives the
// default state, with a mode of 0 that no existing file has.
NameState StateOf(const std::string& path) {
    NameState state;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return state;
    state = {st.st_mode, st.st_rdev, st.st_ino, ""};
    char target[4096];
    // Fails on anything that is no link, which leaves the target empty. The result has no
    // terminating zero, so the text is taken by its length.
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n > 0) state.link.assign(target, std::size_t(n));
    return state;
}

// FILE that exists and is no regular file is refused with 73 and left as
// it is, also behind a link; the device is a node of /dev/null's numbers
// the test makes, never a real device file.
TEST_F(OutputFile, AnExistingNameThatIsNoRegularFileIsRefusedAndLeftAlone) {
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    const std::string device = folder + "/device", fifo = folder + "/fifo",
                      socket = folder + "/socket", sub = folder + "/sub";
    // On Linux, making a character device needs privileges. Without them the test fails at this
    // line and none of the cases run.
    ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, null.st_rdev), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    // Binding is what creates the socket's name in the folder. Closing the descriptor later does
    // not remove that name, so it is still in the listing at the end.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    struct Case {
        const char* name;
        std::string target; // what FILE is, or what the link FILE points to
        // For these cases the output is the name link in the test's folder, made anew each time.
        // Otherwise it is the target itself.
        bool throughLink;
        const char* said;
    };
    const Case cases[] = {
        {"device", device, false, "a device, not a regular file"},
        {"fifo", fifo, false, "a FIFO, not a regular file"},
        {"socket", socket, false, "a socket, not a regular file"},
        {"folder", sub, false, "a folder, not a regular file"},
        {"link to a device", device, true, "a link to a device, not a regular file"},
        {"link to a fifo", fifo, true, "a link to a FIFO, not a regular file"},
        // As /dev/stdout is: a link to the descriptor, here a pipe.
        {"link to standard output", "/proc/self/fd/1", true, "a link to a FIFO"},
        {"link to a folder", sub, true, "a link to a folder"},
    };
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // Standard output is the test's own, so it is kept aside while a pipe takes its place for the
    // case that goes through descriptor 1.
    const int savedOut = ::dup(1);
    ::dup2(pipeFds[1], 1);
    // Results are collected as text and checked only after standard output is back. A failure
    // reported earlier would be printed into the pipe, which nothing reads.
    std::vector<std::pair<std::string, std::string>> results;
    for (const Case& c : cases) {
        const std::string file = c.throughLink ? folder + "/link" : c.target;
        if (c.throughLink && ::symlink(c.target.c_str(), file.c_str()) != 0) {
            results.emplace_back(c.name, "no link made");
            continue;
        }
        // Both names are recorded, since a write through a link could replace the link or change
        // what it points to.
        const NameState before = StateOf(file), targetBefore = StateOf(c.target);
        ReportError error;
        const int code = WriteOutputFile(file, "report", {}, error);
        const bool kept = StateOf(file) == before && StateOf(c.target) == targetBefore;
        // Code, state and message are folded into one string, so a good case reads 73 kept said.
        // If the wording is wrong, the message itself takes the last place and shows in the
        // failure.
        results.emplace_back(
            c.name, std::to_string(code) + (kept ? " kept " : " changed ") +
                        (error.message.find(c.said) != std::string::npos ? "said" : error.message));
        // Frees the name for the next case's link and keeps it out of the listing checked at the
        // end.
        if (c.throughLink) ::unlink(file.c_str());
    }
    ::dup2(savedOut, 1);
    ::close(savedOut);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::close(listener);
    for (const auto& [name, result] : results)
        EXPECT_EQ(result, "73 kept said") << name;
    auto names = FolderNames(folder);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"device", "fifo", "socket", "sub"}));
    EXPECT_TRUE(FolderNames(sub).empty());
}

// A link to a regular file, or to nothing, is a name like any other: the
// rename replaces the link, and what it pointed to is not written.
TEST_F(OutputFile, ALinkToARegularFileOrToNothingIsReplacedNotFollowed) {
    // The second name is never created by the test, so a link to it leads nowhere.
    const std::string target = folder + "/target.html", dangling = folder + "/nowhere.html";
    WriteText(target, "the target");
    for (const std::string& to : {target, dangling}) {
        SCOPED_TRACE(to);
        ASSERT_EQ(::symlink(to.c_str(), path.c_str()), 0);
        ReportError error;
        ASSERT_EQ(WriteOutputFile(path, "report", {}, error), ReportOk) << error.message;
        struct stat st {};
        // lstat looks at the name itself. A plain stat would follow a link that was left in place
        // and report the regular file behind it.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(ReadWholeFile(path), "report");
        ::unlink(path.c_str());
    }
    EXPECT_EQ(ReadWholeFile(target), "the target");
    // Opening through the dangling link for writing would have created this file, so its absence
    // shows that the link was not followed.
    EXPECT_NE(::access(dangling.c_str(), F_OK), 0);
}

// FILE that is a board file by its own name, a hard link or a symbolic
// link is refused before anything is written: the board file keeps its
// bytes, and even FILE's stale temporaries stay until a write may go on.
TEST_F(OutputFile, ABoardFileIsNeverTheOutput) {
    const std::string config = folder + "/CONFIG.TG", nodes = folder + "/NODES.DAT";
    WriteText(config, "board configuration");
    WriteText(nodes, "nodes");
    // The list of board files is what the writer compares the output with. The other tests pass an
    // empty list and so have no file to protect.
    std::vector<ReportFile> board(2);
    board[0].name = "CONFIG.TG";
    board[0].hostPath = config;
    board[1].name = "NODES.DAT";
    board[1].hostPath = nodes;
    const std::string hard = folder + "/hard.txt", soft = folder + "/soft.txt";
    // A hard link has a name of its own and nothing to follow. Only the identity of the file shows
    // that it is the board's, so comparing paths would miss it.
    ASSERT_EQ(::link(config.c_str(), hard.c_str()), 0);
    // The target is relative, so it is resolved from the link's folder and not from the one the
    // test runs in.
    ASSERT_EQ(::symlink("NODES.DAT", soft.c_str()), 0);
    // Has the form of a temporary of CONFIG.TG, the first case's output. If old temporaries were
    // cleared before the refusal, this one would be gone.
    const std::string stale = folder + "/.CONFIG.TG.tmp.Ab12Cd";
    WriteText(stale, "left by a kill");
    struct Case {
        std::string file;
        const char* said;
    };
    for (const Case& c :
         {Case{config, "the board's CONFIG.TG"}, Case{hard, "the board's CONFIG.TG"},
          Case{soft, "the board's NODES.DAT"}}) {
        ReportError error;
        EXPECT_EQ(WriteOutputFile(c.file, "report", board, error), ReportCantCreate) << c.file;
        // Both names must be in the message: the output as it was asked for, and the board file it
        // turned out to be.
        EXPECT_NE(error.message.find(c.file), std::string::npos) << error.message;
        EXPECT_NE(error.message.find(c.said), std::string::npos) << error.message;
    }
    EXPECT_EQ(ReadWholeFile(config), "board configuration");
    EXPECT_EQ(ReadWholeFile(nodes), "nodes");
    EXPECT_EQ(ReadWholeFile(stale), "left by a kill");
    // Beside them, any other name is written.
    ReportError error;
    EXPECT_EQ(WriteOutputFile(path, "report", board, error), ReportOk) << error.message;
}

// Temporaries of FILE that killed runs left are removed at the next write;
// names that only look alike (another file's, another length, a folder)
// stay.
TEST_F(OutputFile, StaleTemporariesOfTheFileAreRemovedAndNothingElse) {
    // The form is a dot, the file's name, .tmp. and six letters or digits.
    const std::vector<std::string> stale = {".page.html.tmp.Ab12Cd", ".page.html.tmp.zzzzzz"};
    // Each misses the form in one point: another file's name, five characters, seven characters, a
    // dash among the six, and no dot in front.
    const std::vector<std::string> kept = {".other.html.tmp.Ab12Cd", ".page.html.tmp.Ab12C",
                                           ".page.html.tmp.Ab12Cde", ".page.html.tmp.Ab-2Cd",
                                           "page.html.tmp.Ab12Cd"};
    for (const std::string& name : stale)
        WriteText(folder + "/" + name, "half a report");
    for (const std::string& name : kept)
        WriteText(folder + "/" + name, "someone else's");
    // The name fits the form, as Folder has six letters, so only its being a folder keeps it.
    ASSERT_EQ(::mkdir((folder + "/.page.html.tmp.Folder").c_str(), 0755), 0);
    ReportError error;
    ASSERT_EQ(WriteOutputFile(path, "report", {}, error), ReportOk) << error.message;
    std::vector<std::string> expected = kept;
    expected.push_back(".page.html.tmp.Folder");
    expected.push_back("page.html");
    std::sort(expected.begin(), expected.end());
    auto names = FolderNames(folder);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
}

// A reader that opens and reads FILE over and over while it is rewritten
// with two contents of different lengths sees one or the other, whole.
TEST_F(OutputFile, AReaderNeverSeesAShortOrMixedFile) {
    // The lengths differ and each content is a single repeated letter, so an empty, cut or mixed
    // read equals neither of them.
    const std::string a(150000, 'a');
    const std::string b(60000, 'b');
    ReportError error;
    // The file must exist before the reader starts, or its first reads could find nothing and
    // count as bad.
    ASSERT_EQ(WriteOutputFile(path, a, {}, error), ReportOk);
    std::atomic<bool> done{false};
    // The reader's thread counts while the test's thread waits on reads, so both are atomic.
    std::atomic<long> reads{0}, bad{0};
    std::thread reader([&] {
        while (!done) {
            const std::string seen = ReadWholeFile(path);
            if (seen != a && seen != b) ++bad;
            ++reads;
        }
    });
    for (int i = 0; i < 400; ++i) {
        // Round 0 writes b over the a written above, and the two alternate from there, so each of
        // the 400 writes changes the content.
        ASSERT_EQ(WriteOutputFile(path, i % 2 ? a : b, {}, error), ReportOk) << error.message;
    }
    // The reader gets some reads in even on a loaded machine.
    while (reads < 50)
        std::this_thread::yield();
    // The reader stops only once this is set, so it must come before the join. The bad count is
    // read after the join, when it can no longer change.
    done = true;
    reader.join();
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"page.html"});
}

} // namespace

// Every sample carries the board's id as its first label, so several boards
// share one textfile folder: made from the name, or given by --board-id.
TEST(PrometheusWriter, EverySampleCarriesTheBoardsIdFirst) {
    // An id given in the options wins over the name. Otherwise the name is lowercased and each
    // other character becomes an underscore: in the second one the accented byte, the space and
    // the bracket give three in a row before 42. An empty name gives board.
    const struct {
        const char* name;
        const char* given;
        const char* id;
    } ids[] = {
        {"The Rusty Anchor BBS", "", "the_rusty_anchor_bbs"},
        {"Caf\x82 <42>", "", "caf___42_"},
        {"", "", "board"},
        {"The Rusty Anchor BBS", "rusty-1", "rusty-1"},
    };
    for (const auto& c : ids) {
        SCOPED_TRACE(c.name);
        ReportOptions options;
        options.boardId = c.given;
        EXPECT_EQ(BoardIdOf(c.name, options), c.id);
    }
    // An id made from a long name is cut to 64 characters. That is also the limit for a given id,
    // as the 65 below must be refused.
    EXPECT_EQ(BoardIdOf(std::string(80, 'A'), ReportOptions{}), std::string(64, 'a'));
    for (const char* bad : {"", "with space", "quote\"", "caf\xC3\xA9"})
        EXPECT_FALSE(BoardIdValid(bad)) << bad;
    // Capitals, an underscore and a dash are allowed in a given id. Only ids made from a name are
    // lowercased.
    EXPECT_TRUE(BoardIdValid("Board_2-b"));
    EXPECT_FALSE(BoardIdValid(std::string(65, 'a')));

    BoardSnapshot s = Sample();
    ReportOptions options;
    options.boardId = "anchor";
    std::string out;
    WritePrometheus(s, options, out);
    std::size_t samples = 0;
    for (const std::string& line : Lines(out)) {
        if (line.empty() || line[0] == '#') continue;
        ++samples;
        const std::size_t brace = line.find('{');
        ASSERT_NE(brace, std::string::npos) << line;
        // The compared text is 15 characters long from the brace on, so the character right after
        // it, at brace + 15, must be the comma before the next label or the closing brace.
        EXPECT_EQ(line.compare(brace, 15, "{board=\"anchor\""), 0) << line;
        EXPECT_TRUE(line[brace + 15] == ',' || line[brace + 15] == '}') << line;
    }
    // The loop would also pass if there were no samples at all, so a least number of them is asked
    // for.
    EXPECT_GT(samples, 20u);
}

// The server's /metrics holds every board: one HELP and TYPE per family
// with every board's samples under them (a second TYPE of a name is a
// scrape error), nothing lost or doubled, and the boards in their order.
TEST(PrometheusWriter, SeveralBoardsMergeUnderOneHelpAndTypeEachFamily) {
    // Two full boards with a failed one between them. The failed one has only three families, so
    // the merge has to cope with families that some boards lack.
    std::vector<std::string> boards(3);
    ReportOptions options;
    options.boardId = "alpha";
    WritePrometheus(Sample(), options, boards[0]);
    WritePrometheusFailure(1798030600, 1798030000, "beta", boards[1]);
    options.boardId = "gamma";
    WritePrometheus(Sample(), options, boards[2]);

    std::string one;
    MergePrometheus({boards[0]}, one);
    // A single board must come through byte for byte.
    EXPECT_EQ(one, boards[0]);

    std::string merged;
    MergePrometheus(boards, merged);
    std::vector<std::string> families, samples, given;
    std::string typed;
    for (const std::string& line : Lines(merged)) {
        if (line.rfind("# HELP ", 0) == 0) {
            const std::string name = line.substr(7, line.find(' ', 7) - 7);
            // A name seen before would mean that a family was split in two instead of gathered
            // under one header.
            EXPECT_EQ(std::find(families.begin(), families.end(), name), families.end()) << name;
            families.push_back(name);
            // Cleared at each HELP, so the next TYPE must find it empty. A second TYPE under the
            // same HELP finds it filled and fails.
            typed.clear();
        } else if (line.rfind("# TYPE ", 0) == 0) {
            ASSERT_FALSE(families.empty());
            EXPECT_TRUE(typed.empty()) << "a second TYPE: " << line;
            typed = line.substr(7, line.find(' ', 7) - 7);
            EXPECT_EQ(typed, families.back());
        } else {
            // Each sample here carries a board label, so its name always ends at the brace. It
            // must belong to the family whose TYPE came last.
            EXPECT_EQ(line.substr(0, line.find('{')), typed) << line;
            samples.push_back(line);
        }
    }
    for (const std::string& text : boards) {
        for (const std::string& line : Lines(text)) {
            if (line[0] != '#') given.push_back(line);
        }
    }
    // The merge regroups the samples, so they are compared sorted. Duplicates stay in both lists,
    // so a lost sample and a doubled one both show. The unsorted list is kept for the order check
    // below.
    std::vector<std::string> sortedSamples = samples;
    std::sort(sortedSamples.begin(), sortedSamples.end());
    std::sort(given.begin(), given.end());
    EXPECT_EQ(sortedSamples, given);
    std::vector<std::string> up;
    for (const std::string& line : samples) {
        if (line.rfind("telegard_up{", 0) == 0) up.push_back(line);
    }
    // Taken from the merged order: the boards must follow each other as they were passed in, with
    // the failed one in its place in the middle.
    EXPECT_EQ(up, (std::vector<std::string>{"telegard_up{board=\"alpha\"} 1",
                                            "telegard_up{board=\"beta\"} 0",
                                            "telegard_up{board=\"gamma\"} 1"}));
}
