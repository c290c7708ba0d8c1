// The report's pass and writers on fixture boards: every JSON key and CSV
// field read back by a real parser, the text's sections, a stale day, a
// board without NODES.DAT or calls, a busy day, hostile host texts in every
// format, --public and --exclude, every failure of the pass with its exit
// code and message, and a call still being appended.
#include "reportboard.h"

#include "boardfiles.h"
#include "changes.h"
#include "cli.h"
#include "formats.h"
#include "gather.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "reporttext.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace board;
using namespace report;

namespace {

// The command line "vqreport ARGS..." through the parser.
int Parse(const std::vector<std::string>& args, ReportOptions& options, ParsedCommand& command,
          ReportError& error) {
    std::vector<std::string> words = {"vqreport"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return ParseReportOptions(int(words.size()), argv.data(), options, command, error);
}

using Json = nlohmann::json;

// A full day of figures, every one different, so a field read from the
// wrong place shows.
fixtures::HistoryDay FullDay(const std::string& date, uint16_t calls) {
    fixtures::HistoryDay d;
    d.date = date;
    d.minutesActive = 237;
    d.calls = calls;
    d.newUsers = 4;
    d.publicPosts = 32;
    d.privatePosts = 5;
    d.netmailPosts = 2;
    d.errors = 1;
    d.uploads = 3;
    d.downloads = 11;
    d.uploadKb = 1204;
    d.downloadKb = 70000;
    return d;
}

fixtures::Node OnlineNode(std::string handle, std::string activity, int32_t bps, int32_t since) {
    fixtures::Node n;
    n.status = 3;
    n.handle = std::move(handle);
    n.activity = std::move(activity);
    n.bpsRate = bps;
    n.logonTime = since;
    n.realName = "Real Name";
    n.location = "Secret Town";
    return n;
}

void ExpectDay(const Json& j, const fixtures::HistoryDay& d, const std::string& date) {
    EXPECT_EQ(j.at("date"), date);
    EXPECT_EQ(j.at("minutes_active"), d.minutesActive);
    EXPECT_DOUBLE_EQ(j.at("usage_percent").get<double>(),
                     UsagePercent(UsageHundredths(d.minutesActive)));
    EXPECT_EQ(j.at("calls"), d.calls);
    EXPECT_EQ(j.at("new_users"), d.newUsers);
    EXPECT_EQ(j.at("errors"), d.errors);
    EXPECT_EQ(j.at("posts").at("public"), d.publicPosts);
    EXPECT_EQ(j.at("posts").at("private"), d.privatePosts);
    EXPECT_EQ(j.at("posts").at("netmail"), d.netmailPosts);
    EXPECT_EQ(j.at("uploads").at("files"), d.uploads);
    EXPECT_EQ(j.at("uploads").at("kb"), d.uploadKb);
    EXPECT_EQ(j.at("downloads").at("files"), d.downloads);
    EXPECT_EQ(j.at("downloads").at("kb"), d.downloadKb);
}

std::string IsoDate(const fixtures::Day& day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
    return text;
}

class Report : public ReportBoardTest {};

TEST_F(Report, JsonCarriesEveryKeyOfTheBoard) {
    const std::string yesterday = fixtures::DateDaysBefore(today, 1);
    const fixtures::HistoryDay older = FullDay(fixtures::DateDaysBefore(today, 2), 7);
    fixtures::HistoryDay previous = FullDay(yesterday, 9);
    previous.minutesActive = 1;
    const fixtures::HistoryDay now =
        FullDay(fixtures::DateText(today.year, today.month, today.day), 3);
    WriteDays({older, previous, now});
    fixtures::Node hiddenOnline =
        OnlineNode("Night Owl", "Reading mail", 33600, today.start + 3600);
    hiddenOnline.flags = 1;
    fixtures::Node unknown;
    unknown.status = 9;
    unknown.handle = "Stale Handle";
    fixtures::Node reset;
    reset.status = 4;
    fixtures::WriteNodes(board, {hiddenOnline, fixtures::Node{}, unknown, reset});
    fixtures::Call before = CallAt(100, "Yesterday", today.start - 1);
    fixtures::Call first = CallAt(101, "Midnight", today.start);
    first.node = 2;
    first.logonSpeed = 0;
    fixtures::Call newUser = CallAt(102, "Newcomer", today.start + 600, true);
    newUser.minutesOn = 42;
    fixtures::Call hidden = CallAt(103, "Ghost", today.start + 86399);
    hidden.hidden = true;
    fixtures::Call after = CallAt(104, "Tomorrow", today.start + 86400);
    WriteCalls({before, first, newUser, hidden, after});

    const Json j = Json::parse(Render(ReportFormat::Json));
    EXPECT_EQ(j.at("schema"), "vantoriq.report/1");
    const std::string generated = j.at("generated");
    EXPECT_EQ(generated.size(), 25u) << generated; // 2026-12-23T14:05:00+01:00
    EXPECT_EQ(generated[22], ':');
    EXPECT_EQ(j.at("board").at("name"), "Report Test BBS");
    ExpectDay(j.at("today"), now, IsoDate(today));
    EXPECT_EQ(j.at("today").at("current"), true);
    EXPECT_EQ(j.at("total_calls"), 104);

    const Json& nodes = j.at("nodes");
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0], Json::parse(R"({"node":1,"status":"online","status_code":3,
        "handle":"Night Owl","activity":"Reading mail","speed":33600,
        "since":")" + IsoDate(today) +
                                    R"(T01:00:00","hidden":true})"));
    EXPECT_EQ(nodes[1].at("status"), "waiting");
    EXPECT_EQ(nodes[1].at("handle"), nullptr);
    EXPECT_EQ(nodes[1].at("speed"), nullptr);
    EXPECT_EQ(nodes[2].at("status"), "unknown");
    EXPECT_EQ(nodes[2].at("status_code"), 9);
    EXPECT_EQ(nodes[2].at("handle"), nullptr); // only an online node has a caller
    EXPECT_EQ(nodes[3].at("status"), "reset");
    EXPECT_EQ(nodes[3].at("node"), 4);

    const Json& callers = j.at("callers_today");
    ASSERT_EQ(callers.size(), 3u);
    EXPECT_EQ(callers[0], Json::parse(R"({"caller":101,"handle":"Midnight","node":2,
        "logon":")" + IsoDate(today) + R"(T00:00:00","logoff":")" +
                                      IsoDate(today) +
                                      R"(T00:15:00","speed":0,"new_user":false,"hidden":false})"));
    EXPECT_EQ(callers[1].at("new_user"), true);
    EXPECT_EQ(callers[1].at("logoff"), IsoDate(today) + "T00:52:00");
    EXPECT_EQ(callers[2].at("handle"), "Ghost");
    EXPECT_EQ(callers[2].at("hidden"), true);
    EXPECT_EQ(callers[2].at("logon"), IsoDate(today) + "T23:59:59");

    const Json& history = j.at("history");
    ASSERT_EQ(history.size(), 3u);
    ExpectDay(history[0], older, j.at("history")[0].at("date"));
    ExpectDay(history[1], previous, j.at("history")[1].at("date"));
    EXPECT_DOUBLE_EQ(history[1].at("usage_percent").get<double>(), 0.07); // 1/1440, half up
    ExpectDay(history[2], now, IsoDate(today));
    // Real names and locations never appear.
    const std::string text = j.dump();
    EXPECT_EQ(text.find("Real Name"), std::string::npos);
    EXPECT_EQ(text.find("Secret Town"), std::string::npos);
    EXPECT_EQ(text.find("Anytown"), std::string::npos);
}

TEST_F(Report, CsvIsTheHistoryReadBackAsASpreadsheetWould) {
    std::vector<fixtures::HistoryDay> days;
    for (int back = 19; back >= 0; --back)
        days.push_back(FullDay(fixtures::DateDaysBefore(today, back), uint16_t(20 - back)));
    days[0].date = "a,\"b\"";
    days[1].date = "13/01/26";
    WriteDays(days);
    WriteCalls({});

    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(ReadCsv(Render(ReportFormat::Csv), rows));
    ASSERT_EQ(rows.size(), 21u); // every day without --days
    EXPECT_EQ(rows[0], (std::vector<std::string>{"date", "minutes_active", "usage_percent", "calls",
                                                 "new_users", "public_posts", "private_posts",
                                                 "netmail_posts", "errors", "uploads", "upload_kb",
                                                 "downloads", "download_kb"}));
    EXPECT_EQ(rows[1][0], "a,\"b\""); // a date that does not parse, as stored
    EXPECT_EQ(rows[2][0], "13/01/26");
    EXPECT_EQ(rows[20], (std::vector<std::string>{IsoDate(today), "237", "16.46", "20", "4", "32",
                                                  "5", "2", "1", "3", "1204", "11", "70000"}));

    ReportOptions two;
    two.days = 2;
    two.daysGiven = true;
    ASSERT_TRUE(ReadCsv(Render(ReportFormat::Csv, two), rows));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2][0], IsoDate(today));
    EXPECT_EQ(rows[1][3], "19");
    // The other formats keep 14 days unless told.
    EXPECT_EQ(Json::parse(Render(ReportFormat::Json)).at("history").size(), 14u);
}

TEST_F(Report, TextShowsTheDayTheNodesTheCallersAndTheHistory) {
    WriteDays({FullDay(fixtures::DateDaysBefore(today, 1), 8),
               FullDay(fixtures::DateText(today.year, today.month, today.day), 4)});
    fixtures::WriteNodes(board, {OnlineNode("Night Owl", "Reading mail", 33600, today.start + 3600),
                                 fixtures::Node{}});
    WriteCalls({CallAt(7, "Early Bird", today.start + 60, true),
                CallAt(8, "Late Owl", today.start + 7200)});
    ReportOptions options;
    options.utf8 = true;
    const std::string text = Render(ReportFormat::Text, options);
    for (const char* piece :
         {"Report Test BBS\n", "Day ", "Minutes active    237   Usage 16.46 %",
          "Calls               4   New users 4   Errors 1", "public 32, private 5, netmail 2",
          "Uploads             3 files, 1204 KB", "Downloads          11 files, 70000 KB",
          "Total calls         8", "     1  online    Night Owl            Reading mail",
          "33600  01:00", "     2  waiting\n", "Callers today: 2",
          "  00:01  00:16     1  Early Bird  new user\n", "  02:00  02:15     1  Late Owl\n",
          "History: calls per day, 2 days, busiest 8"}) {
        EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
    }
    EXPECT_EQ(text.find("not today"), std::string::npos);
    // The busiest day is a full bar of 50 blocks, the other half of it.
    std::string full, half;
    for (int i = 0; i < 50; ++i)
        full += "\u2588";
    for (int i = 0; i < 25; ++i)
        half += "\u2588";
    EXPECT_NE(text.find(full + "     8\n"), std::string::npos) << text;
    EXPECT_NE(text.find(half + std::string(25, ' ') + "     4\n"), std::string::npos) << text;
    EXPECT_TRUE(NoControlBytes(text, "\n"));
    EXPECT_EQ(text.find('\x1b'), std::string::npos);

    // Outside a UTF-8 locale: ASCII only, bars of '#'.
    options.utf8 = false;
    const std::string ascii = Render(ReportFormat::Text, options);
    for (char ch : ascii)
        EXPECT_LT(uint8_t(ch), 0x80);
    EXPECT_NE(ascii.find(std::string(50, '#') + "     8\n"), std::string::npos) << ascii;
    // Colour when asked for.
    options.colored = true;
    EXPECT_NE(Render(ReportFormat::Text, options).find("\x1b[1m"), std::string::npos);
}

TEST_F(Report, BarsInEighthsScaledToTheBusiestDay) {
    // 1 call of 80 is 5 eighths (0.625 columns of 50, half up).
    WriteDays({FullDay(fixtures::DateDaysBefore(today, 2), 80),
               FullDay(fixtures::DateDaysBefore(today, 1), 1),
               FullDay(fixtures::DateDaysBefore(today, 0), 0)});
    WriteCalls({});
    ReportOptions options;
    options.utf8 = true;
    const std::string text = Render(ReportFormat::Text, options);
    EXPECT_NE(text.find("  \u258B" + std::string(49, ' ') + "     1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  " + std::string(50, ' ') + "     0\n"), std::string::npos) << text;
}

TEST_F(Report, AStaleDayIsSaidToBeNotToday) {
    const fixtures::HistoryDay stale = FullDay("01/09/97", 3);
    WriteDays({stale});
    WriteCalls({CallAt(1, "Back Then", fixtures::DayStart(1997, 1, 9) + 60)});
    ReportOptions options;
    options.utf8 = true;
    const std::string text = Render(ReportFormat::Text, options);
    EXPECT_NE(text.find("Day 1997-01-09\n"), std::string::npos) << text;
    EXPECT_NE(text.find("This is not today: the local date is " + IsoDate(today)),
              std::string::npos)
        << text;
    // The day's window follows the record's date, not the clock.
    EXPECT_NE(text.find("Back Then"), std::string::npos);
    const Json j = Json::parse(Render(ReportFormat::Json));
    EXPECT_EQ(j.at("today").at("current"), false);
    EXPECT_EQ(j.at("today").at("date"), "1997-01-09");
    EXPECT_EQ(j.at("callers_today").size(), 1u);
}

TEST_F(Report, ADateThatDoesNotParseIsWrittenAsStored) {
    WriteDays({FullDay("13/45/26", 2)});
    WriteCalls({CallAt(5, "Anyone", today.start)});
    const Json j = Json::parse(Render(ReportFormat::Json));
    EXPECT_EQ(j.at("today").at("date"), "13/45/26");
    EXPECT_EQ(j.at("today").at("date_parsed"), false);
    EXPECT_EQ(j.at("today").at("current"), false);
    EXPECT_EQ(j.at("total_calls"), 5);
    ReportOptions options;
    options.utf8 = true;
    const std::string text = Render(ReportFormat::Text, options);
    EXPECT_NE(text.find("Day 13/45/26\n"), std::string::npos) << text;
    EXPECT_NE(text.find("not today"), std::string::npos);
}

// The host counts a day's calls in a word: a window holding more records
// than that lists the first 65535, and the total still comes from the last.
TEST_F(Report, ADayListsAtMostAWordOfCalls) {
    WriteDays({Today(65535)});
    std::string bytes;
    for (int32_t i = 1; i <= 65540; ++i)
        bytes += fixtures::LastOnRecord(CallAt(i, "Flood", today.start + i % 86400));
    fixtures::WriteFile(board.Data("LASTON.DAT"), bytes);
    ASSERT_EQ(Gather(), ReportOk) << error.message;
    EXPECT_EQ(snapshot.callers.size(), 65535u);
    EXPECT_EQ(snapshot.callers.back().caller, 65535);
    EXPECT_EQ(snapshot.totalCalls, 65540);
    // The day's first calls, in the order of the file.
    std::size_t outOfOrder = 0;
    for (std::size_t i = 0; i < snapshot.callers.size(); ++i)
        outOfOrder += snapshot.callers[i].caller != int32_t(i + 1) ? 1 : 0;
    EXPECT_EQ(outOfOrder, 0u);
}

TEST_F(Report, NoNodesFileAndNoCalls) {
    WriteDays({Today(0)});
    WriteCalls({});
    ReportOptions options;
    options.utf8 = true;
    const std::string text = Render(ReportFormat::Text, options);
    EXPECT_NE(text.find("Nodes\n  No NODES.DAT.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Callers today: 0\n  No calls today.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Total calls         0"), std::string::npos) << text;
    const Json j = Json::parse(Render(ReportFormat::Json));
    EXPECT_EQ(j.at("nodes_present"), false);
    EXPECT_EQ(j.at("nodes"), Json::array());
    EXPECT_EQ(j.at("callers_today"), Json::array());
    EXPECT_EQ(j.at("total_calls"), 0);
}

TEST_F(Report, FiveHundredCallsTodayAreAllListedInEightyColumns) {
    WriteDays({Today(500)});
    std::vector<fixtures::Call> calls;
    for (int i = 0; i < 600; ++i) {
        // A hundred of yesterday first, then five hundred of today.
        const int32_t at = i < 100 ? today.start - 8640 + i : today.start + (i - 100) * 170;
        calls.push_back(
            CallAt(1000 + i, "Caller With A Long Handle " + std::to_string(i), at, i % 7 == 0));
    }
    WriteCalls(calls);
    const Json j = Json::parse(Render(ReportFormat::Json));
    ASSERT_EQ(j.at("callers_today").size(), 500u);
    EXPECT_EQ(j.at("callers_today")[0].at("caller"), 1100);
    EXPECT_EQ(j.at("callers_today")[499].at("caller"), 1599);
    EXPECT_EQ(j.at("total_calls"), 1599);
    for (bool utf8 : {true, false}) {
        ReportOptions options;
        options.utf8 = utf8;
        const std::string text = Render(ReportFormat::Text, options);
        EXPECT_NE(text.find("Callers today: 500\n"), std::string::npos);
        EXPECT_NE(text.find("Caller With A Long Handle 599"), std::string::npos);
        // Every line fits 80 columns (one column a character).
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            ASSERT_NE(end, std::string::npos);
            std::size_t columns = 0;
            for (std::size_t i = start; i < end; ++i)
                columns += (uint8_t(text[i]) & 0xC0) != 0x80 ? 1 : 0;
            EXPECT_LE(columns, 80u) << text.substr(start, end - start);
            start = end + 1;
        }
    }
}

TEST_F(Report, HostileTextsNeverReachAnyOutputRaw) {
    fixtures::WriteFile(board.Path("CONFIG.TG"),
                        fixtures::TgConfigRecord(board.dataFolder + "/", "Evil\x1b[2J\x07 BBS"));
    WriteDays({Today(4)});
    const std::string control = "Ctl\x01\x1b[31m\x7f\x0d\x0a";
    const std::string quoted = "\"Quoted\", Comma";
    const std::string script = "</script><script>alert(1)</script>";
    const std::string high = "\x80\x82\xFE\xFF";
    fixtures::WriteNodes(
        board, {OnlineNode(control, std::string("\x07\x08\x09\x00 run", 8), 2400, today.start)});
    WriteCalls({CallAt(1, control, today.start + 1), CallAt(2, quoted, today.start + 2),
                CallAt(3, script, today.start + 3), CallAt(4, high, today.start + 4)});

    const Json j = Json::parse(Render(ReportFormat::Json));
    const Json& callers = j.at("callers_today");
    ASSERT_EQ(callers.size(), 4u);
    // Each byte its PC glyph: ☺ ← [31m ⌂ ♪ ◙.
    EXPECT_EQ(callers[0].at("handle"), "Ctl\u263A\u2190[31m\u2302\u266A\u25D9");
    EXPECT_EQ(callers[1].at("handle"), quoted);
    EXPECT_EQ(callers[2].at("handle"), script.substr(0, 36)); // the host's field holds 36
    EXPECT_EQ(callers[3].at("handle"), "\u00C7\u00E9\u25A0\u00A0");
    EXPECT_EQ(j.at("nodes")[0].at("activity"), "\u2022\u25D8\u25CB  run");
    EXPECT_EQ(j.at("board").at("name"), "Evil\u2190[2J\u2022 BBS");

    for (bool utf8 : {true, false}) {
        ReportOptions options;
        options.utf8 = utf8;
        const std::string text = Render(ReportFormat::Text, options);
        EXPECT_TRUE(NoControlBytes(text, "\n")) << text;
        EXPECT_NE(text.find("\"Quoted\", Comma"), std::string::npos);
        if (!utf8) {
            for (char ch : text)
                ASSERT_LT(uint8_t(ch), 0x80);
        }
    }
    const std::string json = Render(ReportFormat::Json);
    EXPECT_TRUE(NoControlBytes(json, "\n"));
    EXPECT_EQ(json.find("\\u00"), std::string::npos); // no control byte even escaped
    EXPECT_TRUE(NoControlBytes(Render(ReportFormat::Csv), "\r\n"));
}

TEST_F(Report, PublicLeavesHiddenOutAndExcludeLeavesTheSysopsCallsOut) {
    WriteDays({Today(4)});
    fixtures::Node hiddenNode = OnlineNode("Invisible", "Sysop work", 0, today.start);
    hiddenNode.flags = 1;
    fixtures::WriteNodes(board, {hiddenNode, OnlineNode("Visible", "Files", 9600, today.start)});
    fixtures::Call hidden = CallAt(1, "Lurker", today.start + 1);
    hidden.hidden = true;
    WriteCalls({hidden, CallAt(2, "The Sysop", today.start + 2),
                CallAt(3, "Guest", today.start + 3), CallAt(4, "the SYSOP", today.start + 4)});

    Json j = Json::parse(Render(ReportFormat::Json));
    ASSERT_EQ(j.at("nodes").size(), 2u);
    EXPECT_EQ(j.at("nodes")[0].at("hidden"), true);
    ASSERT_EQ(j.at("callers_today").size(), 4u);
    EXPECT_EQ(j.at("callers_today")[0].at("hidden"), true);
    ReportOptions text;
    text.utf8 = true;
    EXPECT_NE(Render(ReportFormat::Text, text).find("Lurker  hidden\n"), std::string::npos);

    ReportOptions options;
    options.publicOnly = true;
    options.excludes = {"tHe sYsOp"};
    j = Json::parse(Render(ReportFormat::Json, options));
    ASSERT_EQ(j.at("nodes").size(), 1u);
    EXPECT_EQ(j.at("nodes")[0].at("handle"), "Visible");
    ASSERT_EQ(j.at("callers_today").size(), 1u);
    EXPECT_EQ(j.at("callers_today")[0].at("handle"), "Guest");
    // The day's figures stay as the host counted them.
    EXPECT_EQ(j.at("today").at("calls"), 4);
    EXPECT_EQ(j.at("total_calls"), 4);
    options.utf8 = true;
    const std::string publicText = Render(ReportFormat::Text, options);
    EXPECT_EQ(publicText.find("Lurker"), std::string::npos);
    EXPECT_EQ(publicText.find("Invisible"), std::string::npos);
    EXPECT_NE(publicText.find("Callers today: 1\n"), std::string::npos);
}

TEST_F(Report, ACallBeingAppendedIsLeftOutWithoutError) {
    WriteDays({Today(3)});
    WriteCalls({CallAt(1, "One", today.start + 1), CallAt(2, "Two", today.start + 2)});
    fixtures::AppendFile(
        board.Data("LASTON.DAT"),
        fixtures::LastOnRecord(CallAt(3, "Three", today.start + 3)).substr(0, 100));
    ASSERT_EQ(Gather(), ReportOk) << error.message;
    ASSERT_EQ(snapshot.callers.size(), 2u);
    EXPECT_EQ(View(snapshot.callers[1].handle), "Two");
    EXPECT_EQ(snapshot.totalCalls, 2);
    // HISTORY.DAT likewise: a day being appended is not the day yet.
    fixtures::AppendFile(board.Data("HISTORY.DAT"), std::string(50, '\x01'));
    ASSERT_EQ(Gather(), ReportOk) << error.message;
    EXPECT_EQ(snapshot.history.size(), 1u);
    EXPECT_EQ(snapshot.today.calls, 3);
}

// Each failure of the pass: its exit code and one line naming the file,
// its DOS path, its host path and the reason.
TEST_F(Report, EveryFailureOfThePassNamesItsFile) {
    struct Case {
        const char* name;
        void (*breakIt)(const fixtures::Board&);
        int code;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"missing CONFIG.TG",
         [](const fixtures::Board& b) { std::remove(b.Path("CONFIG.TG").c_str()); },
         ReportNoInput,
         // --board named a host folder: no DOS path to speak of; the name
         // as it was looked for, since there is none on disk.
         {"CONFIG.TG: /", "/config.tg: No such file or directory"}},
        {"short CONFIG.TG",
         [](const fixtures::Board& b) { fixtures::WriteFile(b.Path("CONFIG.TG"), "x"); },
         ReportDataError,
         {"CONFIG.TG", "too short: 1 bytes, a record is 7076"}},
        {"missing HISTORY.DAT",
         [](const fixtures::Board& b) { std::remove(b.Data("HISTORY.DAT").c_str()); },
         ReportNoInput,
         {"HISTORY.DAT: DOS path ", "/DATA/history.dat", "No such file"}},
        {"empty HISTORY.DAT",
         [](const fixtures::Board& b) { fixtures::WriteFile(b.Data("HISTORY.DAT"), ""); },
         ReportDataError,
         {"HISTORY.DAT", "holds no whole record"}},
        {"HISTORY.DAT of a part record",
         [](const fixtures::Board& b) {
             fixtures::WriteFile(b.Data("HISTORY.DAT"), std::string(102, '\0'));
         },
         ReportDataError,
         {"HISTORY.DAT", "holds no whole record"}},
        {"missing LASTON.DAT",
         [](const fixtures::Board& b) { std::remove(b.Data("LASTON.DAT").c_str()); },
         ReportNoInput,
         {"LASTON.DAT: DOS path ", "/DATA/laston.dat", "host path ", "No such"}},
        {"LASTON.DAT a folder",
         [](const fixtures::Board& b) {
             std::remove(b.Data("LASTON.DAT").c_str());
             ::mkdir(b.Data("LASTON.DAT").c_str(), 0755);
         },
         ReportNoInput,
         {"LASTON.DAT", "Is a directory"}},
        {"NODES.DAT a FIFO",
         [](const fixtures::Board& b) { ::mkfifo(b.Data("NODES.DAT").c_str(), 0644); },
         ReportNoInput,
         {"NODES.DAT", "not a plain file"}},
        // A read that fails after the open is the pass's failure, never the
        // end of the process (this test's process would end with it).
        {"NODES.DAT that fails to read",
         [](const fixtures::Board& b) {
             EXPECT_EQ(::symlink("/proc/self/mem", b.Data("NODES.DAT").c_str()), 0);
         },
         ReportIoError,
         {"NODES.DAT", "/DATA/NODES.DAT", "read failed (Input/output error)"}},
        {"LASTON.DAT that fails to read",
         [](const fixtures::Board& b) {
             std::remove(b.Data("LASTON.DAT").c_str());
             EXPECT_EQ(::symlink("/proc/self/mem", b.Data("LASTON.DAT").c_str()), 0);
         },
         ReportIoError,
         {"LASTON.DAT", "read failed (Input/output error)"}},
        // A data path with a CSI (U+009B) and an escape: shown as '?' only.
        {"a data path with control bytes",
         [](const fixtures::Board& b) {
             fixtures::WriteFile(b.Path("CONFIG.TG"),
                                 fixtures::TgConfigRecord("C:\\\xC2\x9B\x1B[2J\\", "BBS"));
         },
         ReportNoInput,
         {"HISTORY.DAT: DOS path C:\\???[2J\\history.dat", "No such file"}},
        {"missing NODES.DAT", [](const fixtures::Board&) {}, ReportOk, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::RemoveBoard(board);
        board = fixtures::MakeBoard("Report Test BBS");
        WriteDays({Today(1)});
        WriteCalls({CallAt(1, "One", today.start)});
        c.breakIt(board);
        EXPECT_EQ(Gather(), c.code);
        EXPECT_EQ(error.exitCode, c.code);
        EXPECT_EQ(error.message.find('\n'), std::string::npos);
        if (c.code != ReportOk) {
            EXPECT_EQ(error.message.rfind("vqreport: ", 0), 0u) << error.message;
            EXPECT_NE(error.message.find(board.root), std::string::npos) << error.message;
            EXPECT_EQ(error.message.find(error.file + ": "), 10u) << error.message;
            EXPECT_EQ(error.message.find("DOS path ") != std::string::npos, !error.dosPath.empty())
                << error.message;
            EXPECT_NE(error.message.find(error.reason), std::string::npos) << error.message;
            EXPECT_EQ(error.hostPath.rfind(board.root, 0), 0u) << error.hostPath;
            for (const char ch : error.message)
                EXPECT_TRUE(ch >= 0x20 && ch <= 0x7E) << "byte " << int(uint8_t(ch));
        }
        for (const std::string& piece : c.said)
            EXPECT_NE(error.message.find(piece), std::string::npos) << error.message;
    }
    EXPECT_FALSE(snapshot.nodesPresent);
    EXPECT_EQ(snapshot.callers.size(), 1u);
}

// Without --board, ./vantoriq.cfg names CONFIG.TG, as for the viewer.
TEST_F(Report, VantoriqCfgInTheCurrentFolder) {
    WriteDays({Today(1)});
    WriteCalls({});
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(board.root.c_str()), 0);
    ReportOptions options;
    EXPECT_EQ(GatherSnapshot(options, snapshot, error), ReportOk) << error.message;
    EXPECT_EQ(snapshot.boardName, "Report Test BBS");
    // vantoriq.cfg is a host file: its message names no DOS path, and
    // says what helps where something does.
    const struct {
        int size; // -1: no file
        int code;
        std::string said;
    } cases[] = {
        {77, ReportDataError, "too short: 77 bytes, a record is 78"},
        {70, ReportDataError,
         "too short: 70 bytes, a record is 78; a 1.05 configuration: run vqconvert in this folder"},
        {-1, ReportNoInput,
         "No such file or directory; give --board PATH, or run vqconfig in this folder"},
    };
    for (const auto& c : cases) {
        std::remove(board.Path("vantoriq.cfg").c_str());
        if (c.size >= 0) fixtures::WriteFile(board.Path("vantoriq.cfg"), std::string(c.size, 'x'));
        EXPECT_EQ(GatherSnapshot(options, snapshot, error), c.code);
        EXPECT_EQ(error.message,
                  "vqreport: vantoriq.cfg: " + board.root + "/vantoriq.cfg: " + c.said);
    }
    EXPECT_EQ(chdir(previous), 0);
}

// What follows from a format is settled once from its entry: --format
// takes every entry by name, the usage and help name every one, and the
// policy comes out as each format needs it.
TEST(ReportOptionsTest, EachFormatIsOneEntrySettledOnce) {
    const struct {
        const char* name;
        bool daysGiven;
        bool publicOnly, everyDay, failureInFile, callersListed;
        Bulletin bulletin = Bulletin::Today;
    } cases[] = {
        {"text", false, false, false, false, true},
        {"json", false, false, false, false, true},
        {"csv", false, false, true, false, false},
        {"csv", true, false, false, false, false},
        {"html", false, true, false, false, true},
        {"prometheus", false, false, false, true, false},
        {"ans", false, true, false, false, true},
        {"msg", false, true, false, false, true},
        {"ans", false, true, false, false, false, Bulletin::Top},
        {"msg", false, true, false, false, false, Bulletin::Callers},
        {"ans", false, true, false, false, false, Bulletin::Usage},
        {"msg", false, true, false, false, false, Bulletin::NewPosts},
        {"ans", true, true, false, false, false, Bulletin::NewFiles},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.daysGiven ? " with --days" : "") + " bulletin " +
                     std::to_string(int(c.bulletin)));
        const FormatEntry* entry = FormatNamed(c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(FormatOf(entry->format).name, c.name);
        ReportOptions options;
        options.format = entry->format;
        options.daysGiven = c.daysGiven;
        options.bulletin = c.bulletin;
        SettleFormat(options);
        EXPECT_EQ(options.publicOnly, c.publicOnly);
        EXPECT_EQ(options.everyDay, c.everyDay);
        EXPECT_EQ(options.failureInFile, c.failureInFile);
        EXPECT_EQ(options.callersListed, c.callersListed);
    }
    EXPECT_EQ(FormatNamed("xml"), nullptr);
    const std::string usage = ReportUsageLine();
    const std::string help = ReportHelpText();
    EXPECT_EQ(help.rfind(usage, 0), 0u) << "the help begins with the one usage line";
    // The help's words with its line breaks and indents as single blanks.
    std::string flat;
    for (const char ch : help) {
        const bool blank = ch == ' ' || ch == '\n';
        if (!blank || (!flat.empty() && flat.back() != ' ')) flat += blank ? ' ' : ch;
    }
    std::string names;
    for (std::size_t i = 0; i < ReportFormatCount; ++i) {
        names += std::string(i ? "|" : "") + ReportFormats[i].name;
        EXPECT_NE(flat.find(ReportFormats[i].help), std::string::npos) << ReportFormats[i].name;
    }
    EXPECT_NE(usage.find("[--format " + names + "]"), std::string::npos) << usage;
    for (std::size_t at = 0, end; at < help.size(); at = end + 1) {
        end = help.find('\n', at);
        EXPECT_LE(end - at, 79u) << help.substr(at, end - at);
    }
}

// --mqtt's URL settled into its parts, or refused with the reason; a
// password in the URL is never echoed.
TEST(ReportOptionsTest, MqttUrls) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* host;
        int port;
        const char* prefix;
        bool tls;
        const char* said;
    };
    const Case cases[] = {
        {{"--mqtt", "mqtt://broker.lan/bbs"}, ReportOk, "broker.lan", 1883, "bbs", false, ""},
        {{"--mqtt", "mqtt://10.0.0.2:1884/home/bbs/"},
         ReportOk,
         "10.0.0.2",
         1884,
         "home/bbs",
         false,
         ""},
        {{"--mqtt", "mqtts://[::1]/bbs", "--mqtt-cafile", "ca.pem"},
         ReportOk,
         "::1",
         8883,
         "bbs",
         true,
         ""},
        {{"--mqtt", "mqtts://[::1]:9/bbs", "--follow", "--mqtt-auth", "a"},
         ReportOk,
         "::1",
         9,
         "bbs",
         true,
         ""},
        {{"--mqtt", "http://broker/bbs"}, ReportUsage, "", 0, "", false, "mqtt://HOST"},
        {{"--mqtt", "mqtt://broker"}, ReportUsage, "", 0, "", false, "needs a PREFIX"},
        {{"--mqtt", "mqtt://broker/"}, ReportUsage, "", 0, "", false, "needs a PREFIX"},
        {{"--mqtt", "mqtt:///bbs"}, ReportUsage, "", 0, "", false, "needs a HOST"},
        {{"--mqtt", "mqtt://broker:0/bbs"}, ReportUsage, "", 0, "", false, "1 to 65535"},
        {{"--mqtt", "mqtt://broker:65536/bbs"}, ReportUsage, "", 0, "", false, "1 to 65535"},
        {{"--mqtt", "mqtt://broker/bbs/#"}, ReportUsage, "", 0, "", false, "+, #"},
        {{"--mqtt", "mqtt://broker/a//b"}, ReportUsage, "", 0, "", false, "empty level"},
        {{"--mqtt", "mqtt://sysop:hunter2@broker/bbs"},
         ReportUsage,
         "",
         0,
         "",
         false,
         "--mqtt-auth FILE, not the URL"},
        {{"--mqtt", "mqtt://broker/bbs", "--mqtt-cafile", "ca.pem"},
         ReportUsage,
         "",
         0,
         "",
         false,
         "--mqtt-cafile needs mqtts://"},
        {{"--mqtt-auth", "a"}, ReportUsage, "", 0, "", false, "need --mqtt"},
        {{"--mqtt", "mqtt://broker/bbs", "--output", "x"},
         ReportUsage,
         "",
         0,
         "",
         false,
         "no --watch or --output"},
        {{"--mqtt", "mqtt://broker/bbs", "--format", "json"},
         ReportUsage,
         "",
         0,
         "",
         false,
         "no --format"},
    };
    for (const Case& c : cases) {
        ReportOptions options;
        ParsedCommand command = ParsedCommand::Run;
        ReportError error;
        SCOPED_TRACE(testing::PrintToString(c.args));
        ASSERT_EQ(Parse(c.args, options, command, error), c.code);
        EXPECT_NE(error.message.find(c.said), std::string::npos) << error.message;
        EXPECT_EQ(error.message.find("hunter2"), std::string::npos) << error.message;
        if (c.code != ReportOk) continue;
        EXPECT_EQ(options.mqttHost, c.host);
        EXPECT_EQ(options.mqttPort, c.port);
        EXPECT_EQ(options.mqttPrefix, c.prefix);
        EXPECT_EQ(options.mqttTls, c.tls);
        EXPECT_TRUE(ChangesWanted(options)) << "--mqtt watches the board";
    }
}

// A topic prefix every topic can be published under, or refused at the
// start with what is wrong with it, its bytes never in the message.
TEST(ReportOptionsTest, MqttTopicPrefixes) {
    struct Case {
        const char* what;
        std::string prefix;
        const char* said; // in the reason; nullptr: taken
    };
    // Room for "/BOARD/event/recovered" with the longest board id below it.
    const std::size_t most = 65535 - (1 + 64 + 1 + 15);
    const Case cases[] = {
        {"plain", "bbs", nullptr},
        {"UTF-8 letters", "caf\xc3\xa9/\xe2\x98\xba/\xf0\x9f\x93\x9e", nullptr},
        {"$ further in", "a$/b", nullptr},
        {"as long as it may be", std::string(most, 'a'), nullptr},
        {"one byte longer", std::string(most + 1, 'a'), "longer than 65454 bytes"},
        {"past what a topic holds", std::string(70000, 'a'), "longer than 65454 bytes"},
        {"a byte no UTF-8 has", "bbs\xff", "not UTF-8"},
        {"a sequence cut short", "bbs\xe2\x98", "not UTF-8"},
        {"a continuation alone",
         "\x80"
         "bbs",
         "not UTF-8"},
        {"an overlong /",
         "a\xc0\xaf"
         "b",
         "not UTF-8"},
        {"a surrogate", "a\xed\xa0\x80", "not UTF-8"},
        {"past U+10FFFF", "a\xf4\x90\x80\x80", "not UTF-8"},
        {"a control character", "a\x1b[2Jb", "control characters"},
        {"a C1 control as UTF-8",
         "a\xc2\x9b"
         "2J",
         "control characters"},
        {"a single-level wildcard", "a/+/b", "+, #"},
        {"a multi-level wildcard", "a/#", "+, #"},
        {"the broker's own", "$SYS/bbs", "begin with $"},
        {"the broker's own, alone", "$", "begin with $"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportOptions options;
        ParsedCommand command = ParsedCommand::Run;
        ReportError error;
        const int code = Parse({"--mqtt", "mqtt://broker/" + c.prefix}, options, command, error);
        if (c.said == nullptr) {
            EXPECT_EQ(code, ReportOk) << error.message;
            EXPECT_EQ(options.mqttPrefix, c.prefix);
            continue;
        }
        EXPECT_EQ(code, ReportUsage);
        EXPECT_NE(error.message.find(c.said), std::string::npos) << error.message;
        for (const char ch : error.message)
            ASSERT_TRUE(ch >= ' ' && ch <= '~') << error.message;
    }
}

// --listen's ADDRESS settled into a numeric host and a port: a bare port is
// the loopback's only, any other host must be given, and what is not an IP
// address and a port is refused before anything listens.
TEST(ReportOptionsTest, ListenAddresses) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* host; // settled, when taken
        int port;
        const char* said; // in the reason, for a refusal
    };
    const Case cases[] = {
        {{"--listen", "9100"}, ReportOk, "127.0.0.1", 9100, ""},
        {{"--listen", "0"}, ReportOk, "127.0.0.1", 0, ""},
        {{"--listen", "0.0.0.0:80"}, ReportOk, "0.0.0.0", 80, ""},
        {{"--listen", "[::1]:8080"}, ReportOk, "::1", 8080, ""},
        {{"--listen", "9100", "--follow"}, ReportOk, "127.0.0.1", 9100, ""},
        {{"--listen", "9100", "--output", "m.prom", "--watch"}, ReportOk, "127.0.0.1", 9100, ""},
        {{"--listen", "9100", "--poll", "5"}, ReportOk, "127.0.0.1", 9100, ""},
        {{"--listen", "localhost:9100"}, ReportUsage, "", 0, "is not an IP address"},
        {{"--listen", "::1:9100"}, ReportUsage, "", 0, "is not an IP address"},
        {{"--listen", "[::1]9100"}, ReportUsage, "", 0, "[IPv6]:PORT"},
        {{"--listen", "[::1"}, ReportUsage, "", 0, "[IPv6]:PORT"},
        {{"--listen", "65536"}, ReportUsage, "", 0, "0 to 65535"},
        {{"--listen", "127.0.0.1:"}, ReportUsage, "", 0, "0 to 65535"},
        {{"--listen", "-1"}, ReportUsage, "", 0, "0 to 65535"},
        {{"--listen", ""}, ReportUsage, "", 0, "--listen needs an address"},
        {{"--listen", "9100", "--output", "m.prom"}, ReportUsage, "", 0, "needs --watch"},
    };
    for (const Case& c : cases) {
        ReportOptions options;
        ParsedCommand command = ParsedCommand::Run;
        ReportError error;
        SCOPED_TRACE(testing::PrintToString(c.args));
        ASSERT_EQ(Parse(c.args, options, command, error), c.code) << error.message;
        EXPECT_NE(error.message.find(c.said), std::string::npos) << error.message;
        if (c.code != ReportOk) continue;
        EXPECT_EQ(options.listenHost, c.host);
        EXPECT_EQ(options.listenPort, c.port);
        EXPECT_TRUE(Watching(options));
    }
}

TEST(ReportOptionsTest, CommandLines) {
    struct Case {
        std::vector<std::string> args;
        int code;
        ParsedCommand command;
        const char* said; // in the reason, for a refusal
    };
    const Case cases[] = {
        {{}, ReportOk, ParsedCommand::Run, ""},
        {{"--help"}, ReportOk, ParsedCommand::Help, ""},
        {{"--days", "3", "--version"}, ReportOk, ParsedCommand::Version, ""},
        {{"--format", "xml"}, ReportUsage, ParsedCommand::Run, "unknown format: xml"},
        {{"--days", "0"}, ReportUsage, ParsedCommand::Run, "1 to 3660"},
        {{"--days", "3661"}, ReportUsage, ParsedCommand::Run, "1 to 3660"},
        {{"--days", "7x"}, ReportUsage, ParsedCommand::Run, "1 to 3660"},
        {{"--days"}, ReportUsage, ParsedCommand::Run, "--days needs a value"},
        {{"--color", "sometimes"}, ReportUsage, ParsedCommand::Run, "auto, always or never"},
        {{"--refresh", "0", "--format", "html"}, ReportUsage, ParsedCommand::Run, "--refresh"},
        {{"--watch"}, ReportUsage, ParsedCommand::Run, "--watch needs --output"},
        {{"--poll", "2", "--output", "m.prom"},
         ReportUsage,
         ParsedCommand::Run,
         "--poll needs --watch"},
        {{"--output", "m.prom", "--watch", "--poll", "3601"},
         ReportUsage,
         ParsedCommand::Run,
         "1 to 3600, or 0"},
        {{"--output", "m.prom", "--watch", "--poll", "-1"},
         ReportUsage,
         ParsedCommand::Run,
         "1 to 3600, or 0"},
        {{"--output", "m.prom", "--watch", "--poll", "0"}, ReportOk, ParsedCommand::Run, ""},
        {{"--bogus"}, ReportUsage, ParsedCommand::Run, "unknown option: --bogus"},
        {{"-x"}, ReportUsage, ParsedCommand::Run, "unknown option: -x"},
        {{"board"}, ReportUsage, ParsedCommand::Run, "unexpected argument: board"},
        {{"--board", ""}, ReportUsage, ParsedCommand::Run, "--board needs a path"},
        {{"--board-id", "a b"}, ReportUsage, ParsedCommand::Run, "--board-id takes letters"},
        {{"--board-id", "rusty-1"}, ReportOk, ParsedCommand::Run, ""},
        {{"--follow", "--poll", "2", "--since-start", "--exec", "/bin/true", "--exec-type", "call"},
         ReportOk,
         ParsedCommand::Run,
         ""},
        {{"--follow", "--exec", "true"}, ReportOk, ParsedCommand::Run, ""},
        {{"--follow", "--watch"}, ReportUsage, ParsedCommand::Run, "--follow and --watch"},
        {{"--follow", "--output", "x"}, ReportUsage, ParsedCommand::Run, "standard output"},
        {{"--follow", "--format", "json"}, ReportUsage, ParsedCommand::Run, "no --format"},
        {{"--since-start"}, ReportUsage, ParsedCommand::Run, "--since-start needs --follow"},
        {{"--exec", "/bin/true"}, ReportUsage, ParsedCommand::Run, "--exec needs --follow"},
        {{"--follow", "--exec-type", "call"}, ReportUsage, ParsedCommand::Run, "needs --exec"},
        {{"--follow", "--exec", "/bin/true", "--exec-type", "calls"},
         ReportUsage,
         ParsedCommand::Run,
         "--exec-type takes call, node"},
        {{"--follow", "--exec", "no-such-program-\x1b"},
         ReportUsage,
         ParsedCommand::Run,
         "--exec no-such-program-?: not found on PATH"},
        {{"--follow", "--exec", "/etc/passwd"},
         ReportUsage,
         ParsedCommand::Run,
         "not an executable"},
        {{"--follow", "--exec", ""}, ReportUsage, ParsedCommand::Run, "--exec needs a program"},
        {{"--format", "atom", "--feed-area", "2048"}, ReportOk, ParsedCommand::Run, ""},
        {{"--listen", "0", "--feed-area", "1"}, ReportOk, ParsedCommand::Run, ""},
        {{"--format", "atom", "--feed-area", "0"}, ReportUsage, ParsedCommand::Run, "1 to 2048"},
        {{"--format", "atom", "--feed-area", "2049"}, ReportUsage, ParsedCommand::Run, "1 to 2048"},
        {{"--format", "atom", "--feed-area", "1,3"}, ReportUsage, ParsedCommand::Run, "1 to 2048"},
        {{"--feed-area", "1"}, ReportUsage, ParsedCommand::Run, "needs --format atom or --listen"},
        {{"--format", "html", "--feed-area", "1"},
         ReportUsage,
         ParsedCommand::Run,
         "needs --format atom or --listen"},
    };
    for (const Case& c : cases) {
        ReportOptions options;
        ParsedCommand command = ParsedCommand::Run;
        ReportError error;
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(Parse(c.args, options, command, error), c.code);
        EXPECT_EQ(command, c.command);
        EXPECT_NE(error.message.find(c.said), std::string::npos) << error.message;
    }

    ReportOptions options;
    ParsedCommand command = ParsedCommand::Run;
    ReportError error;
    ASSERT_EQ(
        Parse({"--board",   "C:\\TG",   "--format",  "csv",      "--days",  "30",     "--public",
               "--exclude", "Sysop",    "--exclude", "Co-Sysop", "--color", "always", "--refresh",
               "60",        "--output", "out.csv",   "--watch",  "--poll",  "3600"},
              options, command, error),
        ReportOk)
        << error.message;
    EXPECT_EQ(options.board, "C:\\TG");
    EXPECT_EQ(options.format, ReportFormat::Csv);
    EXPECT_EQ(options.days, 30);
    EXPECT_TRUE(options.daysGiven);
    EXPECT_TRUE(options.publicOnly);
    EXPECT_EQ(options.excludes, (std::vector<std::string>{"Sysop", "Co-Sysop"}));
    EXPECT_EQ(options.color, ColorMode::Always);
    EXPECT_EQ(options.refreshSeconds, 60);
    EXPECT_EQ(options.output, "out.csv");
    EXPECT_TRUE(options.watch);
    EXPECT_EQ(options.pollSeconds, 3600);

    // Each area once, in the order first given.
    ASSERT_EQ(
        Parse({"--format", "atom", "--feed-area", "3", "--feed-area", "1", "--feed-area", "3"},
              options, command, error),
        ReportOk)
        << error.message;
    EXPECT_EQ(options.feedAreas, (std::vector<uint32_t>{3, 1}));

    // A program named without a slash is found on PATH once, at the start.
    const char* path = std::getenv("PATH");
    const std::string saved = path != nullptr ? path : "";
    ::setenv("PATH", "/nowhere:/bin", 1);
    ASSERT_EQ(Parse({"--follow", "--exec", "sh", "--exec-type", "node", "--exec-type", "error"},
                    options, command, error),
              ReportOk)
        << error.message;
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(options.execPath, "/bin/sh");
    EXPECT_EQ(options.execTypes,
              ChangeKindBit(ChangeKind::Node) | ChangeKindBit(ChangeKind::Error));
    EXPECT_EQ(options.days, 2);
}

TEST(ReportTextTest, TimesAndFigures) {
    EXPECT_EQ(BoardTimeText(fixtures::DayStart(2026, 12, 23) + 14 * 3600 + 5 * 60),
              "2026-12-23T14:05:00");
    EXPECT_EQ(BoardTimeText(-1), "1969-12-31T23:59:59");
    EXPECT_EQ(BoardClockText(fixtures::DayStart(2026, 12, 23) + 86399), "23:59");
    // The viewer's figure: 9 minutes are 0.625 %, half up to 0.63.
    EXPECT_EQ(UsageText(UsageHundredths(9)), "0.63");
    EXPECT_EQ(UsageText(UsageHundredths(1440)), "100.00");
    EXPECT_EQ(UsageText(UsageHundredths(65535)), "4551.04");
    EXPECT_FALSE(SameHandle("Caf\x82", "CAF\u00C9")); // only ASCII letters fold
    EXPECT_TRUE(SameHandle("Caf\x82", "caf\u00E9"));
    EXPECT_TRUE(SameHandle("Night Owl", "NIGHT OWL"));
    EXPECT_FALSE(SameHandle("Night Owl", "Night Owl "));
}

TEST(ReportTextTest, LocalTimeInEachFormAndZone) {
    struct Case {
        const char* zone;
        LocalTimeForm form;
        const char* text;
    };
    // 2026-12-23T23:30:00Z: the local date differs by the zone.
    const int64_t at = 1798068600;
    const Case cases[] = {
        {"UTC0", LocalTimeForm::Stamp, "2026-12-23T23:30:00+00:00"},
        {"IST-5:30", LocalTimeForm::Stamp, "2026-12-24T05:00:00+05:30"},
        {"EST5", LocalTimeForm::Stamp, "2026-12-23T18:30:00-05:00"},
        {"IST-5:30", LocalTimeForm::Minute, "2026-12-24 05:00"},
        {"IST-5:30", LocalTimeForm::Date, "2026-12-24"},
        {"EST5", LocalTimeForm::Date, "2026-12-23"},
        {"IST-5:30", LocalTimeForm::Digits, "20261224"},
    };
    const char* saved = std::getenv("TZ");
    const std::string savedZone = saved != nullptr ? saved : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        EXPECT_EQ(LocalTimeText(at, c.form), c.text);
    }
    if (saved != nullptr)
        ::setenv("TZ", savedZone.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

} // namespace
