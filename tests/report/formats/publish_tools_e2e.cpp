// vqreport's page and metrics read by the programs that will read them: a
// headless Chromium loads the page and gives back its DOM, and measures a
// copy of it laid out on a phone and a wide screen; promtool judges the
// metrics and the shipped alerts, a live node_exporter serves the series,
// and systemd-analyze checks the shipped units.
#include "areasboard.h"
#include "metricstext.h"
#include "publishboard.h"
#include "publishrun.h"

#include "areafiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

const std::string vqreport = VQREPORT_PATH;
const std::string sourceFolder = SOURCE_FOLDER;
constexpr const char* chromium = chromiumPath;
constexpr const char* promtool = "/usr/bin/promtool";
constexpr const char* nodeExporter = "/usr/bin/prometheus-node-exporter";
constexpr const char* systemdAnalyze = "/usr/bin/systemd-analyze";
constexpr const char* debianPython = "/usr/bin/python3"; // Debian's, with python3-feedparser
constexpr const char* xmllint = "/usr/bin/xmllint";

// A board and an output folder, removed after each test.
class Published : public ::testing::Test {
  protected:
    void SetUp() override {
        board = MakePublishBoard();
        out = MakeTempFolder();
        ASSERT_FALSE(out.empty());
    }
    void TearDown() override {
        fixtures::RemoveBoard(board.board);
        RemoveFolder(out);
    }
    // vqreport --board ROOT --format FORMAT --output OUT/NAME, which must succeed.
    std::string Report(const std::string& format, const std::string& name,
                       std::vector<std::string> more = {}) {
        std::vector<std::string> argv{vqreport, "--board",  board.board.root, "--format",
                                      format,   "--output", out + "/" + name};
        argv.insert(argv.end(), more.begin(), more.end());
        const ProcessResult run = RunCommand(argv, board.board.root);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "");
        return out + "/" + name;
    }
    PublishBoard board;
    std::string out;
};

// The DOM as Chromium built it from the file, with nothing run and nothing
// fetched: a profile of its own, no network services.
std::string DumpDom(const std::string& file, const std::string& scratch,
                    const std::vector<std::string>& more = {}) {
    std::vector<std::string> argv = HeadlessChromium(scratch);
    argv.insert(argv.end(), more.begin(), more.end());
    argv.push_back("--dump-dom");
    argv.push_back("file://" + file);
    const ProcessResult run = RunCommand(argv, scratch, 120);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

TEST_F(Published, ThePageInAHeadlessBrowser) {
    REQUIRE_TOOL(chromium);
    const std::string page = Report("html", "index.html", {"--refresh", "60"});
    const std::string scratch = MakeTempFolder();
    const std::string dom = DumpDom(page, scratch);
    RemoveFolder(scratch);
    ASSERT_NE(dom.find("</html>"), std::string::npos) << dom;

    char today[16];
    std::snprintf(today, sizeof today, "%04d-%02d-%02d", board.today.year, board.today.month,
                  board.today.day);
    for (const std::string& text : std::vector<std::string>{
             std::string("<h1>") + publishBoardName + "</h1>", std::string("Who's online"),
             std::string("Today's callers"), std::string("Night Owl"), std::string("Reading mail"),
             std::string("needs reset"), std::string("<dd>15003</dd>"),
             "<title>" + std::string(today) + ": 25 calls</title>", std::string(today),
             std::string("<meta http-equiv=\"refresh\" content=\"60\">")}) {
        EXPECT_NE(dom.find(text), std::string::npos) << text;
    }
    // The hostile handle is text on the node line and in the callers list;
    // the browser made no element of it, and there is no script at all.
    EXPECT_EQ(std::regex_search(dom, std::regex("<script", std::regex::icase)), false);
    std::size_t asText = 0;
    for (std::size_t at = dom.find("&lt;script&gt;alert(1)&lt;/script&gt;");
         at != std::string::npos; at = dom.find("&lt;script&gt;alert(1)&lt;/script&gt;", at + 1))
        ++asText;
    EXPECT_EQ(asText, 2u);
    // Always public: the hidden caller and the hidden node's caller are out,
    // and no real name is anywhere.
    for (const char* secret : {"Secret Sam", "Hidden Harry", "Real Name", "Mallory"}) {
        EXPECT_EQ(dom.find(secret), std::string::npos) << secret;
    }
    // A bar per day of the default fourteen.
    std::size_t bars = 0;
    for (std::size_t at = dom.find("<rect"); at != std::string::npos;
         at = dom.find("<rect", at + 1))
        ++bars;
    EXPECT_EQ(bars, 14u);
}

// The test's own measuring script, added to a copy of the page: it reads
// the laid-out page and writes the figures, as lines of words, into the
// document of the frame that holds the copy, for --dump-dom to bring back.
// The shipped page itself has no script.
const char* const measuringScript = R"(<script>
(function () {
  var lines = [];
  // Folded parts are measured open, as a reader who opens them sees them.
  document.querySelectorAll('details').forEach(function (d) { d.open = true; });
  lines.push('viewport ' + document.documentElement.clientWidth + ' ' +
             document.documentElement.scrollWidth);
  lines.push('main ' + document.querySelector('main').getBoundingClientRect().width.toFixed(1));
  var chart = document.querySelector('#history svg').getBoundingClientRect();
  lines.push('chart ' + chart.left.toFixed(1) + ' ' + chart.right.toFixed(1));
  // A label's size as drawn: its font size through the chart's scaling.
  document.querySelectorAll('#history svg text').forEach(function (t) {
    if (getComputedStyle(t).display == 'none') return;
    var m = t.getScreenCTM();
    var px = parseFloat(getComputedStyle(t).fontSize) * Math.hypot(m.a, m.b);
    var r = t.getBoundingClientRect();
    lines.push('label ' + px.toFixed(2) + ' ' + r.left.toFixed(1) + ' ' + r.right.toFixed(1) +
               ' ' + (t.getAttribute('class') || '-') + ' ' + t.textContent);
  });
  // The lines a text takes: the distinct tops of its boxes.
  function LinesOf(element) {
    var range = document.createRange();
    range.selectNodeContents(element);
    var tops = {};
    Array.prototype.forEach.call(range.getClientRects(), function (r) {
      if (r.width > 0) tops[Math.round(r.top)] = true;
    });
    return Object.keys(tops).length;
  }
  document.querySelectorAll('time').forEach(function (t) {
    lines.push('text ' + LinesOf(t) + ' time ' + t.textContent);
  });
  document.querySelectorAll('td').forEach(function (td) {
    if (/^(\d+ bps|local)$/.test(td.textContent))
      lines.push('text ' + LinesOf(td) + ' speed ' + td.textContent);
  });
  document.querySelectorAll('#history details td:first-child').forEach(function (td) {
    lines.push('text ' + LinesOf(td) + ' date ' + td.textContent);
  });
  // A figure's parts differ in size, so their boxes' tops differ on one
  // line: a new line is a box wholly below the one before.
  document.querySelectorAll('.figure').forEach(function (f) {
    var range = document.createRange();
    range.selectNodeContents(f);
    var count = 0, bottom = -1e9;
    Array.prototype.forEach.call(range.getClientRects(), function (r) {
      if (r.width <= 0) return;
      if (r.top >= bottom - 1) ++count;
      bottom = Math.max(bottom, r.bottom);
    });
    lines.push('text ' + count + ' figure ' + f.textContent);
  });
  // A line break inside a word: two letters side by side in the text,
  // each on a line of its own.
  document.querySelectorAll('.handle').forEach(function (h) {
    var text = h.firstChild, breaks = 0, top = null;
    if (!text || text.nodeType != 3) return;
    for (var i = 0; i < text.length; ++i) {
      var range = document.createRange();
      range.setStart(text, i);
      range.setEnd(text, i + 1);
      var rect = range.getClientRects()[0];
      if (!rect || /\s/.test(text.data[i])) { top = null; continue; }
      if (top !== null && Math.round(rect.top) > top) ++breaks;
      top = Math.round(rect.top);
    }
    lines.push('handle ' + breaks + ' ' + text.data);
  });
  var events = document.querySelector('#events .scroll');
  if (events) lines.push('events ' + events.scrollWidth + ' ' + events.clientWidth);
  document.querySelectorAll('#timelog svg text').forEach(function (t) {
    var m = t.getScreenCTM();
    lines.push('heat ' + (parseFloat(getComputedStyle(t).fontSize) * Math.hypot(m.a, m.b)).toFixed(2) +
               ' ' + t.textContent);
  });
  var key = document.querySelector('#history .legend .key.today');
  var bar = document.querySelector('#history rect.today');
  if (key && bar) {
    // The key and the bar in one notation: the bar's fill drawn as a background.
    var probe = document.createElement('span');
    probe.style.background = getComputedStyle(bar).fill;
    document.body.appendChild(probe);
    lines.push('legend ' + getComputedStyle(key).backgroundColor.replace(/ /g, '') + ' ' +
               getComputedStyle(probe).backgroundColor.replace(/ /g, '') + ' ' +
               document.querySelector('#history .legend').textContent);
  }
  var pre = parent.document.createElement('pre');
  pre.id = 'measured';
  pre.textContent = lines.join('\n');
  parent.document.body.appendChild(pre);
})();
</script>
)";

struct Measured {
    int viewport = 0, pageWidth = 0;
    double mainWidth = 0;
    int eventsWidth = 0, eventsBox = 0; // the events table's scroll box: content and view
    struct Handle {
        int breaks; // line breaks inside a word
        std::string text;
    };
    std::vector<Handle> handles;
    std::vector<std::pair<double, std::string>> heatLabels; // drawn px, text
    std::string legendKey, todayBar, legendText;
    double chartLeft = 0, chartRight = 0;
    struct Label {
        double px, left, right;
        std::string kind, text;
    };
    std::vector<Label> labels;
    struct Text {
        int lines;
        std::string kind, text;
    };
    std::vector<Text> texts;
};

// The page in Chromium, laid out at width × height CSS px, with the
// measuring script added. Chromium keeps its window at least 500 px wide,
// so the copy goes into a frame of that size (srcdoc: the frame shares the
// wrapper's origin, so its script may write there); scrollbars take no
// room, as on a phone.
Measured MeasurePage(const std::string& page, int width, int height) {
    Measured m;
    std::string copy = ReadWholeFile(page);
    const std::size_t end = copy.rfind("</body>");
    EXPECT_NE(end, std::string::npos);
    if (end == std::string::npos) return m;
    copy.insert(end, measuringScript);
    std::string attribute;
    for (const char ch : copy) {
        if (ch == '&')
            attribute += "&amp;";
        else if (ch == '"')
            attribute += "&quot;";
        else
            attribute += ch;
    }
    const std::string scratch = MakeTempFolder();
    std::ofstream(scratch + "/measured.html")
        << "<!DOCTYPE html>\n<html><body style=\"margin:0\"><iframe style=\"border:0;width:"
        << width << "px;height:" << height << "px\" srcdoc=\"" << attribute
        << "\"></iframe></body></html>\n";
    const std::string dom = DumpDom(scratch + "/measured.html", scratch,
                                    {"--window-size=1400,1100", "--hide-scrollbars"});
    RemoveFolder(scratch);
    const std::string open = "<pre id=\"measured\">";
    const std::size_t from = dom.find(open);
    EXPECT_NE(from, std::string::npos) << dom;
    if (from == std::string::npos) return m;
    std::istringstream in(
        dom.substr(from + open.size(), dom.find("</pre>", from) - from - open.size()));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string what;
        words >> what;
        if (what == "viewport") {
            words >> m.viewport >> m.pageWidth;
        } else if (what == "main") {
            words >> m.mainWidth;
        } else if (what == "handle") {
            Measured::Handle handle{};
            words >> handle.breaks;
            std::getline(words >> std::ws, handle.text);
            m.handles.push_back(handle);
        } else if (what == "events") {
            words >> m.eventsWidth >> m.eventsBox;
        } else if (what == "heat") {
            double px = 0;
            std::string text;
            words >> px >> text;
            m.heatLabels.emplace_back(px, text);
        } else if (what == "legend") {
            words >> m.legendKey >> m.todayBar;
            std::getline(words >> std::ws, m.legendText);
        } else if (what == "chart") {
            words >> m.chartLeft >> m.chartRight;
        } else if (what == "label") {
            Measured::Label label{};
            words >> label.px >> label.left >> label.right >> label.kind;
            std::getline(words >> std::ws, label.text);
            m.labels.push_back(label);
        } else if (what == "text") {
            Measured::Text text{};
            words >> text.lines >> text.kind;
            std::getline(words >> std::ws, text.text);
            m.texts.push_back(text);
        }
    }
    return m;
}

// On a phone (390 CSS px) and a wide screen, with the longest handle and
// activity the host holds and times that carry their date: the chart's
// and the heat map's labels are drawn at 11 px or more, the chart's side
// by side and inside it; no time, speed, date or figure is broken over two
// lines, a handle breaks inside a word only when the word alone is too
// long for the room, the events fit the phone, the page uses a wide
// screen's width, and today's bar has its key.
TEST_F(Published, ThePageReadsOnAPhoneAndAWideScreen) {
    REQUIRE_TOOL(chromium);
    const std::string longHandle = "TheLongestHandleTheHostCanHoldIs36Ch";
    ASSERT_EQ(longHandle.size(), 36u);
    fixtures::Node one;
    one.status = 3;
    one.handle = longHandle;
    one.activity = "Reading messages in the Sysop's area";
    one.bpsRate = 115200;
    one.logonTime = board.today.start - 600; // yesterday, so the date shows
    fixtures::Node two;
    two.status = 3;
    two.handle = "Night Owl";
    two.activity = "Files";
    two.bpsRate = 0;
    two.logonTime = board.today.start + 3600;
    fixtures::WriteNodes(board.board, {one, two});
    fixtures::Call late = fixtures::CallAt(15001, longHandle, board.today.start + 86000);
    late.logonSpeed = 2147483647;
    late.minutesOn = 45; // off tomorrow
    fixtures::Call local = fixtures::CallAt(15002, "Sysop", board.today.start + 60);
    local.logonSpeed = 0;
    fixtures::WriteCalls(board.board,
                         {fixtures::CallAt(15000, "Early Bird", board.today.start + 30), late,
                          local, fixtures::CallAt(15003, "Zmodem Zack", board.today.start + 90)});
    std::vector<fixtures::User> users(3);
    users[1].handle = "Zmodem Zack";
    users[1].calls = 40;
    users[1].uploads = 96;
    users[1].uploadKb = 48210;
    users[1].downloads = 1;
    users[1].downloadKb = 123456789;
    users[2].handle = longHandle;
    users[2].uploads = 9999;
    users[2].uploadKb = 2000000000;
    fixtures::WriteUsers(board.board, users);
    fixtures::Event nightly;
    nightly.description = "Nightly maintenance and backup";
    nightly.startMinute = 3 * 60;
    nightly.flags = 0x03; // busy during it
    nightly.lastRun = board.today.start + 3 * 3600;
    nightly.node = 12;
    fixtures::WriteEvents(board.board, {nightly});
    fixtures::TimeLog log;
    log.slots[5][60] = 30;
    fixtures::WriteTimeLog(board.board, log);
    const std::string page = Report("html", "index.html");
    EXPECT_EQ(ReadWholeFile(page).find("<script"), std::string::npos);

    for (const auto& [width, height] : {std::pair{390, 844}, std::pair{1280, 900}}) {
        SCOPED_TRACE(width);
        const Measured m = MeasurePage(page, width, height);
        EXPECT_EQ(m.viewport, width);
        EXPECT_LE(m.pageWidth, m.viewport); // the page itself never scrolls sideways
        std::size_t dates = 0;
        double lastRight = -1e9;
        for (const Measured::Label& label : m.labels) {
            EXPECT_GE(label.px, 11.0) << label.text;
            EXPECT_GE(label.left, m.chartLeft - 0.5) << label.text;
            EXPECT_LE(label.right, m.chartRight + 0.5) << label.text;
            if (label.kind != "date") continue;
            ++dates;
            EXPECT_GT(label.left, lastRight) << label.text << " overlaps the date before it";
            lastRight = label.right;
        }
        EXPECT_GE(dates, 2u);
        EXPECT_GE(m.labels.size(), dates + 2); // the count axis has its figures
        // Two times on the nodes, eight in the callers and two of the
        // events, six speeds, the days' dates and the top lists' figures.
        std::map<std::string, std::size_t> kinds;
        for (const Measured::Text& text : m.texts) {
            ++kinds[text.kind];
            EXPECT_EQ(text.lines, 1) << text.kind << " " << text.text;
        }
        EXPECT_EQ(kinds["time"], 12u);
        EXPECT_EQ(kinds["speed"], 6u);
        EXPECT_EQ(kinds["date"], 14u);
        EXPECT_EQ(kinds["figure"], 4u);
        // The two-word handle never breaks inside a word; the longest breaks
        // only where it must.
        std::size_t zack = 0;
        for (const Measured::Handle& handle : m.handles) {
            if (handle.text != "Zmodem Zack") continue;
            ++zack;
            EXPECT_EQ(handle.breaks, 0) << "broken inside a word";
        }
        EXPECT_GE(zack, 3u); // the callers, and the top lists
        EXPECT_GT(m.eventsBox, 0);
        EXPECT_LE(m.eventsWidth, m.eventsBox) << "the events table is cut";
        ASSERT_EQ(m.heatLabels.size(), 8u + 7u); // the hours every three, the weekdays
        for (const auto& [px, text] : m.heatLabels)
            EXPECT_GE(px, 11.0) << text;
        if (width >= 1280) {
            EXPECT_GE(m.mainWidth, 1000.0) << "the page keeps to a narrow column";
        }
        EXPECT_LE(m.mainWidth, double(m.viewport));
        EXPECT_FALSE(m.legendKey.empty()) << "today's bar has no key";
        EXPECT_EQ(m.legendKey, m.todayBar);
        EXPECT_NE(m.legendText.find("the board's day"), std::string::npos) << m.legendText;
    }
}

// The users, events and time log on the page: the heat map a cell an hour
// with its title, the busiest hour in words, the public's lists only.
TEST_F(Published, TheHeatMapAndUsersInAHeadlessBrowser) {
    REQUIRE_TOOL(chromium);
    fixtures::User shown;
    shown.handle = hostileHandle;
    shown.calls = 40;
    fixtures::User locked;
    locked.handle = "Lock Locked";
    locked.calls = 50;
    locked.status = 0x01;
    fixtures::User unlisted;
    unlisted.handle = "Un Listed";
    unlisted.calls = 60;
    unlisted.flags = 0x80;
    fixtures::WriteUsers(board.board, {shown, locked, unlisted});
    fixtures::Event event;
    event.description = "Nightly maintenance";
    event.execData = "C:\\TG\\SECRET.BAT";
    fixtures::WriteEvents(board.board, {event});
    fixtures::TimeLog log;
    log.slots[5][60] = 30; // Friday 20:00, the busiest hour
    log.slots[5][61] = 30;
    log.slots[2][30] = 15; // Tuesday 10:00, a quarter of it
    fixtures::WriteTimeLog(board.board, log);

    const std::string page = Report("html", "index.html");
    const std::string scratch = MakeTempFolder();
    const std::string dom = DumpDom(page, scratch);
    RemoveFolder(scratch);
    ASSERT_NE(dom.find("</html>"), std::string::npos) << dom;
    const std::size_t heat = dom.find("<svg class=\"heat\"");
    ASSERT_NE(heat, std::string::npos) << dom;
    const std::string map = dom.substr(heat, dom.find("</svg>", heat) - heat);
    std::size_t cells = 0;
    for (std::size_t at = map.find("<rect"); at != std::string::npos;
         at = map.find("<rect", at + 1))
        ++cells;
    EXPECT_EQ(cells, 7u * 24u);
    for (const std::string& text : std::vector<std::string>{
             "<title>Friday 20:00\u201321:00: 100% of the busiest hour</title>",
             "<title>Tuesday 10:00\u201311:00: 25% of the busiest hour</title>",
             "<title>Sunday 00:00\u201301:00: 0% of the busiest hour</title>",
             "The busiest hour is Friday from 20:00 to 21:00.", "Nightly maintenance",
             "&lt;script&gt;alert(1)&lt;/script&gt;</span> <span class=\"figure\">40 "
             "calls</span>"}) {
        EXPECT_NE(dom.find(text), std::string::npos) << text;
    }
    EXPECT_NE(map.find("class=\"heat4\""), std::string::npos);
    EXPECT_NE(map.find("class=\"heat1\""), std::string::npos);
    for (const char* absent : {"Lock Locked", "Un Listed", "SECRET.BAT", "swordfish"}) {
        EXPECT_EQ(dom.find(absent), std::string::npos) << absent;
    }
    EXPECT_EQ(std::regex_search(dom, std::regex("<script", std::regex::icase)), false);
}

TEST_F(Published, TheMetricsPassPromtool) {
    REQUIRE_TOOL(promtool);
    // With the users, events and time log of the sample board.
    fixtures::WriteSampleUsersEventsTimeLog(board.board.dataFolder, board.today);
    const std::string metrics = Report("prometheus", "telegard.prom");
    const ProcessResult check = RunCommand({promtool, "check", "metrics"}, out, 60, metrics);
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_EQ(check.out + check.err, "");
    const std::string text = WithoutBoardLabel(ReadWholeFile(metrics));
    EXPECT_NE(text.find("\ntelegard_today_calls 25\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ntelegard_calls_total 15003\n"), std::string::npos) << text;
    for (const char* family : {"\ntelegard_users ", "\ntelegard_users_new{days=\"7\"} ",
                               "\ntelegard_users_new{days=\"30\"} ", "\ntelegard_events_active 2\n",
                               "\ntelegard_event_info{event=\"0\",",
                               "\ntelegard_event_next_timestamp_seconds{event=\"0\"} ",
                               "\ntelegard_event_last_run_timestamp_seconds{event=\"0\"} "}) {
        EXPECT_NE(text.find(family), std::string::npos) << family;
    }
    // No handle in any label ("description" holds the letters "script").
    EXPECT_EQ(text.find("<script>"), std::string::npos);
}

TEST_F(Published, TheAreasInAHeadlessBrowserAndThroughPromtool) {
    REQUIRE_TOOL(chromium);
    REQUIRE_TOOL(promtool);
    const MarkedAreas marked = WriteMarkedAreas(board.board, board.today);
    const std::string page = Report("html", "index.html");
    const std::string scratch = MakeTempFolder();
    const std::string dom = DumpDom(page, scratch);
    RemoveFolder(scratch);
    ASSERT_NE(dom.find("</html>"), std::string::npos) << dom;
    const std::size_t messages = dom.find("<section id=\"message-areas\">");
    const std::size_t files = dom.find("<section id=\"file-areas\">");
    ASSERT_NE(messages, std::string::npos) << dom;
    ASSERT_NE(files, std::string::npos) << dom;
    const std::string messageSection = dom.substr(messages, files - messages);
    const std::string fileSection = dom.substr(files, dom.find("</section>", files) - files);
    // Each shown area a row of its own, the real names' row without names.
    for (const std::string& row :
         std::vector<std::string>{"<tr id=\"message-area-1\">", "<tr id=\"message-area-4\">",
                                  "<tr id=\"message-area-5\">"})
        EXPECT_NE(messageSection.find(row), std::string::npos) << row;
    const std::size_t lounge = messageSection.find("<tr id=\"message-area-4\">");
    const std::string loungeRow =
        messageSection.substr(lounge, messageSection.find("</tr>", lounge) - lounge);
    EXPECT_NE(loungeRow.find("Lunch on Sunday"), std::string::npos) << loungeRow;
    EXPECT_EQ(loungeRow.find("class=\"handle\""), std::string::npos) << loungeRow;
    EXPECT_NE(messageSection.find("<span class=\"handle\">Deck Hand</span> to <span "
                                  "class=\"handle\">Old Timer</span>"),
              std::string::npos)
        << messageSection;
    EXPECT_NE(fileSection.find("id=\"file-area-1\""), std::string::npos);
    EXPECT_NE(fileSection.find("<td class=\"handle\">Open Uploader</td>"), std::string::npos);
    // The area behind a nameacs has no uploader's column at all.
    const std::size_t quiet = fileSection.find("id=\"file-area-2\"");
    ASSERT_NE(quiet, std::string::npos) << fileSection;
    EXPECT_NE(fileSection.find("SAILS.ZIP", quiet), std::string::npos);
    EXPECT_EQ(fileSection.find("<th>By</th>", quiet), std::string::npos);
    for (const std::string& secret : marked.secrets)
        EXPECT_EQ(dom.find(secret), std::string::npos) << secret;
    EXPECT_EQ(std::regex_search(dom, std::regex("<script", std::regex::icase)), false);

    const std::string metrics = Report("prometheus", "telegard.prom");
    const ProcessResult check = RunCommand({promtool, "check", "metrics"}, out, 60, metrics);
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_EQ(check.out + check.err, "");
    const std::string text = WithoutBoardLabel(ReadWholeFile(metrics));
    for (const char* sample : {"\ntelegard_area_messages{area=\"5\"} 3\n",
                               "\ntelegard_file_area_uploads_today{area=\"1\"} 1\n"})
        EXPECT_NE(text.find(sample), std::string::npos) << sample;
    for (const std::string& secret : marked.secrets)
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

// The feed as feedparser reads it: whether it was well formed, its version
// and each entry's id, title, updated and author, as one JSON object.
const char* const feedReader = R"(
import feedparser, json, sys
feed = feedparser.parse(open(sys.argv[1], "rb").read())
print(json.dumps({"bozo": bool(feed.bozo), "version": feed.version,
                  "title": feed.feed.get("title"),
                  "entries": [{"id": e.get("id"), "title": e.get("title"),
                               "updated": e.get("updated"), "author": e.get("author"),
                               "content": e.get("content", [{}])[0].get("value")}
                              for e in feed.entries]}))
)";

TEST_F(Published, TheFeedPassesFeedparserAndXmllint) {
    REQUIRE_TOOL(xmllint);
    REQUIRE_TOOL(debianPython);
    const MarkedAreas marked = WriteMarkedAreas(board.board, board.today);
    // A hostile subject in the area of real names: markup and control bytes.
    fixtures::Message hostile;
    hostile.written = board.today.start + 8 * 3600;
    hostile.from = "REALFROMMARK";
    hostile.subject = std::string(hostileHandle) + " & \x01\x1b[2J";
    const fixtures::JamFiles lounge = fixtures::JamBase({hostile});
    fixtures::WriteFile(board.board.Path("MSGS/LOUNGE.JHR"), lounge.jhr);
    fixtures::WriteFile(board.board.Path("MSGS/LOUNGE.JDX"), lounge.jdx);
    // A zone three hours east, with no summer time: board 12:00 is 09:00 UTC.
    auto feedOf = [&](const std::string& name) {
        ProcessRun run;
        run.argv = {vqreport, "--board",  board.board.root, "--format",
                    "atom",   "--output", out + "/" + name};
        run.environment = {"TZ=Etc/GMT-3"};
        const ProcessResult made = RunProcess(run);
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return out + "/" + name;
    };
    const std::string feed = feedOf("board.atom");
    const ProcessResult lint = RunCommand({xmllint, "--noout", feed});
    EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err;
    EXPECT_EQ(lint.out + lint.err, "");
    const ProcessResult read = RunCommand({debianPython, "-c", feedReader, feed});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    const nlohmann::json parsed = nlohmann::json::parse(read.out);
    EXPECT_EQ(parsed["bozo"], false) << read.out;
    EXPECT_EQ(parsed["version"], "atom10");
    EXPECT_EQ(parsed["title"], std::string(publishBoardName) + ": new posts and files");

    const std::string tag = "tag:the-rusty-anchor-bbs,2026:";
    std::map<std::string, nlohmann::json> byId;
    for (const nlohmann::json& entry : parsed["entries"]) {
        EXPECT_TRUE(byId.emplace(entry["id"].get<std::string>(), entry).second)
            << "one id, one entry: " << entry;
        EXPECT_EQ(entry["updated"].get<std::string>().back(), 'Z') << entry;
    }
    // "...T09:00:00Z" of board seconds, three hours ahead of UTC.
    auto utc = [](int32_t boardSeconds) {
        const time_t at = time_t(boardSeconds - 3 * 3600);
        std::tm t{};
        gmtime_r(&at, &t);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &t);
        return std::string(text);
    };
    const int32_t start = board.today.start;
    const struct {
        std::string id, title, author;
        int32_t written;
    } expected[] = {
        {tag + "post/1/5", "Re: Weather at sea", "Deck Hand", start + 12 * 3600},
        {tag + "post/4/1", std::string(hostileHandle) + " & \u263A\u2190[2J", "Lunch Lounge",
         start + 8 * 3600},
        {tag + "upload/1/ROPES.ZIP/" + std::to_string(start + 3600), "ROPES.ZIP: Ropes and lines",
         "Open Uploader", start + 3600},
        {tag + "upload/2/SAILS.ZIP/" + std::to_string(start + 2 * 3600), "SAILS.ZIP: Sail plans",
         "Quiet Uploads", start + 2 * 3600},
    };
    for (const auto& e : expected) {
        ASSERT_EQ(byId.count(e.id), 1u) << e.id << "\n" << read.out;
        const nlohmann::json& entry = byId[e.id];
        EXPECT_EQ(entry["title"], e.title) << e.id;
        EXPECT_EQ(entry["author"], e.author) << e.id;
        EXPECT_EQ(entry["updated"], utc(e.written)) << e.id;
    }
    // The same board gives the same ids again.
    const std::string again = feedOf("again.atom");
    const ProcessResult reread = RunCommand({debianPython, "-c", feedReader, again});
    ASSERT_EQ(reread.exitCode, 0) << reread.err;
    std::vector<std::string> first, second;
    for (const nlohmann::json& entry : parsed["entries"])
        first.push_back(entry["id"]);
    const nlohmann::json reparsed = nlohmann::json::parse(reread.out);
    for (const nlohmann::json& entry : reparsed["entries"])
        second.push_back(entry["id"]);
    EXPECT_EQ(first, second);
    const std::string text = ReadWholeFile(feed);
    for (const std::string& secret : marked.secrets)
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

// The posts' ids of a feed file, read by feedparser after xmllint: the
// feed must be well formed for both.
std::vector<std::string> PostIdsOf(const std::string& feed, const std::string& tag) {
    std::vector<std::string> ids;
    const ProcessResult lint = RunCommand({xmllint, "--noout", feed});
    EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err;
    EXPECT_EQ(lint.out + lint.err, "");
    const ProcessResult read = RunCommand({debianPython, "-c", feedReader, feed});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    if (read.exitCode != 0) return ids;
    const nlohmann::json parsed = nlohmann::json::parse(read.out);
    EXPECT_EQ(parsed["bozo"], false) << read.out;
    EXPECT_EQ(parsed["version"], "atom10");
    for (const nlohmann::json& entry : parsed["entries"]) {
        const std::string id = entry["id"];
        if (id.rfind(tag + "post/", 0) == 0) ids.push_back(id);
    }
    return ids;
}

// feed_areas names a public area (5), a private one (2) and one past the
// board's (9): the configuration's atom output, written once or by the
// watch, and its [http] server's posts feed hold area 5's posts alone,
// every upload still, and nothing of area 2; the other outputs keep every
// area; the two numbers are warnings, never a refusal.
TEST_F(Published, TheFeedAreasKeepTheFeedsToTheAreasNamed) {
    REQUIRE_TOOL(xmllint);
    REQUIRE_TOOL(debianPython);
    const MarkedAreas marked = WriteMarkedAreas(board.board, board.today);
    const std::string config = out + "/vq.toml";
    std::ofstream(config) << "watch = false\n[[board]]\npath = '" << board.board.root
                          << "'\nfeed_areas = [5, 2, 9]\n[[board.output]]\nformat = "
                             "'atom'\nfile = 'feed.atom'\n[[board.output]]\nformat = "
                             "'json'\nfile = 'report.json'\n";
    const std::string told =
        "vqreport: MAREAS.DAT: host path " + board.board.Data("MAREAS.DAT") + ": no message area ";
    const auto warnings = [&told](const std::string& err) {
        std::vector<std::string> areas;
        for (std::size_t at = 0; (at = err.find(told, at)) != std::string::npos; ++at)
            areas.push_back(
                err.substr(at + told.size(), err.find(' ', at + told.size()) - at - told.size()));
        return areas;
    };
    const std::vector<std::string> unknown = {"2", "9"};

    const ProcessResult check = RunCommand({vqreport, "--config", config, "--check"}, out);
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.out.find(": good: 1 board, 2 outputs"), std::string::npos) << check.out;
    EXPECT_EQ(warnings(check.err), unknown) << check.err;
    EXPECT_EQ(FolderNames(out), std::vector<std::string>{"vq.toml"});

    const ProcessResult run = RunCommand({vqreport, "--config", config}, out);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(warnings(run.err), unknown) << run.err;
    const std::string tag = "tag:the-rusty-anchor-bbs,2026:";
    const std::vector<std::string> areaFive = {tag + "post/5/2", tag + "post/5/1"};
    EXPECT_EQ(PostIdsOf(out + "/feed.atom", tag), areaFive);
    const std::string feed = ReadWholeFile(out + "/feed.atom");
    for (const char* upload : {"ROPES.ZIP", "SAILS.ZIP", "KNOTS.ZIP"})
        EXPECT_NE(feed.find(upload), std::string::npos) << upload;
    for (const std::string& secret : marked.secrets)
        EXPECT_EQ(feed.find(secret), std::string::npos) << secret;
    const nlohmann::json report = nlohmann::json::parse(ReadWholeFile(out + "/report.json"));
    std::vector<int> shown;
    for (const nlohmann::json& area : report["message_areas"])
        shown.push_back(area["number"]);
    EXPECT_EQ(shown, (std::vector<int>{1, 4, 5}));

    // Under the watch, with the [http] server: the output written by the
    // watch and the server's posts feed hold the same posts.
    std::ofstream(config) << "[http]\nlisten = '0'\n[[board]]\npath = '" << board.board.root
                          << "'\nfeed_areas = [5, 2, 9]\n[[board.output]]\nformat = "
                             "'atom'\nfile = 'watched.atom'\n";
    const std::string logs = MakeTempFolder();
    RunningProcess server = StartCommand({vqreport, "--config", config}, out, logs);
    const std::string said = "serving http://127.0.0.1:";
    std::string served;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const std::string watched = out + "/watched.atom";
    while ((served.find("</feed>") == std::string::npos || ::access(watched.c_str(), F_OK) != 0) &&
           std::chrono::steady_clock::now() < deadline && ProcessRunning(server)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string err = ReadWholeFile(server.errorPath);
        if (const std::size_t at = err.find(said); at != std::string::npos)
            served = HttpGet(std::atoi(err.c_str() + at + said.size()),
                             "/the_rusty_anchor_bbs/posts.atom");
    }
    StopProcess(server, SIGTERM);
    const std::string err = ReadWholeFile(server.errorPath);
    RemoveFolder(logs);
    ASSERT_NE(served.find("</feed>"), std::string::npos) << err;
    std::ofstream(out + "/served.atom") << served;
    EXPECT_EQ(PostIdsOf(out + "/served.atom", tag), areaFive);
    EXPECT_EQ(served.find("upload/"), std::string::npos) << "posts alone";
    for (const std::string& secret : marked.secrets)
        EXPECT_EQ(served.find(secret), std::string::npos) << secret;
    EXPECT_EQ(PostIdsOf(watched, tag), areaFive);
    EXPECT_EQ(warnings(err), unknown) << err;
}

// The series as a live node_exporter serves them from the output folder,
// two boards' files side by side: one HELP and TYPE for both, no scrape
// error, each board's series under its own board label.
TEST_F(Published, ALiveNodeExporterServesTheSeriesOfTwoBoards) {
    REQUIRE_TOOL(nodeExporter);
    Report("prometheus", "telegard.prom");
    Report("prometheus", "second.prom", {"--board-id", "second-board"});
    const int port = FreeLocalPort();
    ASSERT_GT(port, 0);
    const std::string logs = MakeTempFolder();
    RunningProcess exporter =
        StartCommand({nodeExporter, "--web.listen-address=127.0.0.1:" + std::to_string(port),
                      "--collector.disable-defaults", "--collector.textfile",
                      "--collector.textfile.directory=" + out},
                     logs, logs);
    std::string metrics;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (metrics.find("telegard_up") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline && ProcessRunning(exporter)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        metrics = HttpGet(port, "/metrics");
    }
    StopProcess(exporter, SIGTERM);
    const std::string log = ReadWholeFile(exporter.errorPath);
    RemoveFolder(logs);
    ASSERT_NE(metrics.find("telegard_up"), std::string::npos) << log;
    for (const char* id : {"the_rusty_anchor_bbs", "second-board"}) {
        for (const std::string& series :
             {"\ntelegard_up{board=\"" + std::string(id) + "\"} 1\n",
              "\ntelegard_calls_total{board=\"" + std::string(id) + "\"} 15003\n",
              "\ntelegard_node_status{board=\"" + std::string(id) +
                  "\",node=\"1\",status=\"online\"} 1\n"})
            EXPECT_NE(metrics.find(series), std::string::npos) << series;
    }
    std::size_t types = 0;
    for (std::size_t at = 0;
         (at = metrics.find("\n# TYPE telegard_calls_total ", at)) != std::string::npos; ++at)
        ++types;
    EXPECT_EQ(types, 1u) << "one family for both boards";
    metrics = WithoutBoardLabel(metrics);
    for (const std::string& series : std::vector<std::string>{
             "\ntelegard_up 1\n",
             std::string("\ntelegard_info{name=\"") + publishBoardName + "\"} 1\n",
             "\ntelegard_calls_total 15003\n",
             "\ntelegard_today_calls 25\n",
             "\ntelegard_today_active_seconds 10500\n",
             "\ntelegard_today_upload_bytes 655360\n",
             "\ntelegard_today_current 1\n",
             "\ntelegard_nodes 3\n",
             "\ntelegard_node_status{node=\"1\",status=\"online\"} 1\n",
             "\ntelegard_node_status{node=\"3\",status=\"reset\"} 1\n",
             "\ntelegard_node_connect_speed_bytes_per_second{node=\"1\"} 4200\n",
             "\ntelegard_file_modified_timestamp_seconds{file=\"LASTON.DAT\"} ",
             "\nnode_textfile_scrape_error 0\n",
             "\n# TYPE telegard_calls_total counter\n",
         }) {
        EXPECT_NE(metrics.find(series), std::string::npos) << series;
    }
}

TEST(ShippedRules, PassPromtoolCheckAndTheirTests) {
    REQUIRE_TOOL(promtool);
    const std::string rules = sourceFolder + "/contrib/prometheus/vantoriq-rules.yml";
    const ProcessResult check = RunCommand({promtool, "check", "rules", rules});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("SUCCESS: 5 rules found"), std::string::npos) << check.out;

    // The alerts fire when they should and not before.
    const std::string folder = MakeTempFolder();
    std::ofstream(folder + "/vantoriq-rules.yml") << ReadWholeFile(rules);
    std::ofstream(folder + "/vantoriq-rules-test.yml")
        << ReadWholeFile(sourceFolder + "/tests/report/formats/vantoriq-rules-test.yml");
    const ProcessResult test =
        RunCommand({promtool, "test", "rules", folder + "/vantoriq-rules-test.yml"});
    RemoveFolder(folder);
    EXPECT_EQ(test.exitCode, 0) << test.out << test.err;
    EXPECT_NE(test.out.find("SUCCESS"), std::string::npos) << test.out;
}

// Each unit as shipped, its ExecStart pointed at the built program (verify
// wants the program to exist); --man=no since the page is not installed here.
// The bulletin template is verified as its instance 1-today.
TEST(ShippedUnits, PassSystemdAnalyzeVerify) {
    REQUIRE_TOOL(systemdAnalyze);
    const struct {
        const char* shipped;
        const char* verified;
    } units[] = {
        {"vqreport-html.service", "vqreport-html.service"},
        {"vqreport-metrics.service", "vqreport-metrics.service"},
        {"vqreport-bulletin@.service", "vqreport-bulletin@1-today.service"},
    };
    for (const auto& unit : units) {
        SCOPED_TRACE(unit.shipped);
        std::string text = ReadWholeFile(sourceFolder + "/contrib/systemd/" + unit.shipped);
        for (const char* line : {"NoNewPrivileges=yes\n", "ProtectSystem=strict\n",
                                 "ReadOnlyPaths=", "ReadWritePaths=", "User=", " --watch"}) {
            EXPECT_NE(text.find(line), std::string::npos) << line;
        }
        EXPECT_EQ(text.find("User=root"), std::string::npos);
        const std::string shipped = "/usr/bin/vqreport ";
        ASSERT_NE(text.find(shipped), std::string::npos);
        for (std::size_t at = text.find(shipped); at != std::string::npos;
             at = text.find(shipped, at + 1))
            text.replace(at, shipped.size(), vqreport + " ");
        const std::string folder = MakeTempFolder();
        std::ofstream(folder + "/" + unit.verified) << text;
        const ProcessResult verify =
            RunCommand({systemdAnalyze, "verify", "--man=no", folder + "/" + unit.verified});
        RemoveFolder(folder);
        EXPECT_EQ(verify.exitCode, 0) << verify.err;
        // Directives it does not understand are only warnings: none allowed.
        EXPECT_EQ(verify.out + verify.err, "");
    }
}

} // namespace
