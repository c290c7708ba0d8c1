// The message and file areas through the pass and every format: no secret
// of a base or a listing in any output or warning, the figures and newest
// posts and uploads as JSON and the metrics give them, "new files" back
// --days days, a damaged base or areas file costing its own areas only,
// and long or hostile texts kept in their columns and escaped.
#include "areasboard.h"
#include "bulletin.h"
#include "formats.h"
#include "metricstext.h"
#include "reportboard.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"

#include "areafiles.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

using namespace report;
using Json = nlohmann::json;

namespace {

// Checks how message and file areas come out of a small board written afresh for each test. A test
// may first damage, replace or remove files on that board, then calls Render for a format's output
// or Gather to fill the snapshot and its warnings. Render works without a Gather before it, so a
// changed file shows in the next rendering. The marked areas carry texts that must stay out of the
// outputs and texts that must show.
class AreasReport : public ReportBoardTest {
  protected:
    // The base class sets up first, since the calls after it write into its board and
    // WriteMarkedAreas also takes its today.
    void SetUp() override {
        ReportBoardTest::SetUp();
        WriteDays({Today(3)});
        WriteCalls({});
        marked = WriteMarkedAreas(board, today);
    }
    // The false turns off parse exceptions: output that is not JSON comes back as a discarded
    // value, which a test can check with is_discarded before it indexes the report.
    Json JsonReport(ReportOptions options = {}) {
        const std::string text = Render(ReportFormat::Json, options);
        return Json::parse(text, nullptr, false);
    }
    // The area of that number in a JSON array, or null.
    static Json Area(const Json& areas, int number) {
        for (const Json& area : areas)
            if (area["number"] == number) return area;
        // The nullptr becomes a JSON null. Indexing a const null by key throws in nlohmann::json,
        // so an area missing from the report fails the test that looks into it.
        return nullptr;
    }
    MarkedAreas marked;
};

// All outputs are collected under a label first, then searched three times: for secrets
// everywhere, for the shown texts in the full reports, and for shorter lists in the area
// bulletins. The last two searches keep the first from passing merely because the areas were left
// out.
TEST_F(AreasReport, NoOutputOfAnyFormatHoldsASecret) {
    std::vector<std::pair<std::string, std::string>> outputs;
    for (std::size_t f = 0; f < ReportFormatCount; ++f) {
        const FormatEntry& entry = ReportFormats[f];
        for (const Bulletin bulletin : EveryBulletin) {
            for (const bool publicOnly : {false, true}) {
                ReportOptions options;
                options.bulletin = bulletin;
                options.publicOnly = publicOnly;
                // The label decides which later checks apply: the plain format name means a full
                // report without --public, and a bulletin's name has to stay last for the
                // ends_with tests below.
                outputs.emplace_back(
                    std::string(entry.name) + (publicOnly ? " --public" : "") +
                        (entry.drawsBulletin ? std::string(" ") + BulletinName(bulletin) : ""),
                    Render(entry.format, options));
            }
            // A format that draws no bulletin has no bulletin in its label, so one round of the
            // public and full variants is enough.
            if (!entry.drawsBulletin) break;
        }
    }
    ASSERT_TRUE(Gather() == ReportOk) << error.message;
    for (const std::string& warning : snapshot.warnings)
        outputs.emplace_back("warning", warning);
    for (const auto& [what, text] : outputs) {
        for (const std::string& secret : marked.secrets)
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << what;
    }
    // The areas were read: what callers may see is there in the full reports.
    for (const auto& [what, text] : outputs) {
        // The whole label is compared, so the "--public" renderings are not required to show these
        // texts.
        if (what != "text" && what != "json" && what != "html") continue;
        for (const std::string& shown : marked.shown)
            EXPECT_NE(text.find(shown), std::string::npos) << shown << " in " << what;
    }
    // And in the bulletins of the areas, what fits their columns.
    for (const auto& [what, text] : outputs) {
        // Only the end of the label is compared, so the bulletins drawn with --public must show
        // these texts as well.
        const bool posts = what.ends_with(" newposts");
        if (!posts && !what.ends_with(" newfiles")) continue;
        const std::vector<std::string> shown =
            posts ? std::vector<std::string>{"Harbour Talk", "Re: Weather at sea", "Deck Hand",
                                             "Old Timer",    "Lunch on Sunday",    "Links down"}
                  : std::vector<std::string>{"ROPES.ZIP", "Ropes and lines", "Open Uploader",
                                             "SAILS.ZIP", "KNOTS.ZIP"};
        for (const std::string& each : shown)
            EXPECT_NE(text.find(each), std::string::npos) << each << " in " << what;
    }
    // The marked areas are intact, so a warning here would mean that part of them was not read as
    // written.
    EXPECT_TRUE(snapshot.warnings.empty());
}

TEST_F(AreasReport, JsonGivesTheFiguresAndTheNewestOfEachArea) {
    const Json report = JsonReport();
    ASSERT_FALSE(report.is_discarded());
    std::vector<int> numbers;
    for (const Json& area : report["message_areas"])
        numbers.push_back(area["number"]);
    // Areas 2 and 3 must not appear, and the rest must come in rising order of their numbers.
    EXPECT_EQ(numbers, (std::vector<int>{1, 4, 5}));

    const Json harbour = Area(report["message_areas"], 1);
    EXPECT_EQ(harbour["name"], "Harbour Talk");
    EXPECT_EQ(harbour["format"], "jam");
    EXPECT_EQ(harbour["messages"], 4); // the deleted one is no message
    EXPECT_EQ(harbour["posts_today"], 2);
    const Json newest = harbour["newest_post"];
    EXPECT_EQ(newest["from"], "Deck Hand");
    EXPECT_EQ(newest["to"], "Old Timer");
    EXPECT_EQ(newest["subject"], "Re: Weather at sea");
    // The expected time is built from the board's today, as in 2026-03-05T12:00:00, without a zone
    // offset. That is 19 characters and the closing zero, which fit in the 24 bytes.
    char noon[24];
    std::snprintf(noon, sizeof noon, "%04d-%02d-%02dT12:00:00", today.year, today.month, today.day);
    EXPECT_EQ(newest["written"], noon);

    const Json lounge = Area(report["message_areas"], 4);
    EXPECT_EQ(lounge["real_names"], true);
    // In this area both names are given as null while the subject is still shown. The keys must be
    // there: indexing a const object by a missing key is not allowed.
    EXPECT_EQ(lounge["newest_post"]["from"], nullptr);
    EXPECT_EQ(lounge["newest_post"]["to"], nullptr);
    EXPECT_EQ(lounge["newest_post"]["subject"], "Lunch on Sunday");
    const Json echo = Area(report["message_areas"], 5);
    EXPECT_EQ(echo["format"], "squish");
    EXPECT_EQ(echo["type"], "echomail");
    EXPECT_EQ(echo["posts_today"], 1); // the private one is not counted
    EXPECT_EQ(echo["newest_post"]["subject"], "Links down");

    ASSERT_EQ(report["file_areas"].size(), 2u);
    const Json open = Area(report["file_areas"], 1);
    EXPECT_EQ(open["files"], 3);
    // 3000 + 2700 = 5700 bytes, the same figure the metrics test expects for file area 1.
    EXPECT_EQ(open["bytes"], 1000 * 3 + 100 * (9 + 9 + 9));
    EXPECT_EQ(open["uploads_today"], 1);
    EXPECT_EQ(open["uploaders_shown"], true);
    EXPECT_EQ(open["new_files"][0]["file"], "ROPES.ZIP");
    EXPECT_EQ(open["new_files"][0]["uploader"], "Open Uploader");
    EXPECT_EQ(open["new_files"][0]["description"], "Ropes and lines");
    // Most downloaded first; a file never downloaded is not among them.
    std::vector<std::string> most;
    for (const Json& file : open["most_downloaded"])
        most.push_back(file["file"]);
    // The area has three files, yet only two are listed: ROPES.ZIP, its newest, is the one left
    // out.
    EXPECT_EQ(most, (std::vector<std::string>{"CHART.ZIP", "KNOTS.ZIP"}));
    const Json quiet = Area(report["file_areas"], 2);
    EXPECT_EQ(quiet["uploaders_shown"], false);
    EXPECT_EQ(quiet["new_files"][0]["file"], "SAILS.ZIP");
    // With uploaders_shown false the file is still listed, and only its uploader becomes null.
    EXPECT_EQ(quiet["new_files"][0]["uploader"], nullptr);
}

TEST_F(AreasReport, NewFilesReachBackDays) {
    // The step from 2 to 3 days pins the edge of the window: KNOTS.ZIP is out at 2 and in at 3.
    // CHART.ZIP is older still and needs the longer window of 21 days.
    const struct {
        int days;
        std::vector<std::string> files;
    } cases[] = {
        {1, {"ROPES.ZIP"}},
        {2, {"ROPES.ZIP"}},
        {3, {"ROPES.ZIP", "KNOTS.ZIP"}},
        {21, {"ROPES.ZIP", "KNOTS.ZIP", "CHART.ZIP"}},
    };
    for (const auto& c : cases) {
        ReportOptions options;
        options.days = c.days;
        const Json open = Area(JsonReport(options)["file_areas"], 1);
        std::vector<std::string> files;
        for (const Json& file : open["new_files"])
            files.push_back(file["file"]);
        EXPECT_EQ(files, c.files) << "--days " << c.days;
        // The count of today's uploads must not grow with the window, even when new_files lists
        // three files.
        EXPECT_EQ(open["uploads_today"], 1) << "--days " << c.days;
    }
}

TEST_F(AreasReport, ADamagedBaseIsAWarningOfItsAreaAlone) {
    const struct {
        const char* file;
        std::size_t keep; // bytes kept of the file, or npos for a bad signature
        int area;
        bool fileArea;
        const char* said;
    } cases[] = {
        {"MSGS/HARBOUR.JDX", 12, 1, false, "HARBOUR.JDX"},
        {"MSGS/HARBOUR.JHR", std::string::npos, 1, false, "HARBOUR.JHR"},
        {"MSGS/ECHODECK.SQI", 13, 5, false, "ECHODECK.SQI"},
        {"FILES/QUIET.FB", 100, 2, true, "QUIET.FB"},
    };
    // Each round damages one file, checks the warning, the JSON and the metrics, and puts the file
    // back.
    for (const auto& c : cases) {
        const std::string path = board.Path(c.file);
        const std::string intact = fixtures::ReadFile(path);
        std::string damaged = intact;
        // Changing the first byte keeps the length, so only the signature can give the damage
        // away. The other cases cut the file: 12 bytes are one and a half 8-byte JAM index
        // records, and 13 bytes are one 12-byte Squish index record and a byte more.
        if (c.keep == std::string::npos)
            damaged[0] = 'X';
        else
            damaged.resize(c.keep);
        fixtures::WriteFile(path, damaged);

        ASSERT_EQ(Gather(), ReportOk) << c.file << ": " << error.message;
        // Exactly one warning shows that the damage did not spread to other areas; the assertion
        // also guards the access to warnings[0] below.
        ASSERT_EQ(snapshot.warnings.size(), 1u) << c.file;
        const std::string& warning = snapshot.warnings[0];
        // For the first case this is "message area 1 (", so the warning must give both the kind
        // and the number of the area.
        const std::string named =
            std::string(c.fileArea ? "file" : "message") + " area " + std::to_string(c.area) + " (";
        EXPECT_NE(warning.find(named), std::string::npos) << warning;
        EXPECT_NE(warning.find(c.said), std::string::npos) << warning;
        const Json report = JsonReport();
        const Json& areas = report[c.fileArea ? "file_areas" : "message_areas"];
        for (const Json& area : areas) {
            // The damaged area stays in the array, marked "damaged" and without its count, while
            // the others have a count and no mark.
            const bool hit = area["number"] == c.area;
            EXPECT_EQ(area.contains("damaged"), hit) << c.file << " " << area;
            // The others keep their figures.
            EXPECT_EQ(area.contains(c.fileArea ? "files" : "messages"), !hit) << c.file;
        }
        const std::string metrics = WithoutBoardLabel(Render(ReportFormat::Prometheus));
        // A figure that could not be read must be absent from the metrics, not given as 0. The
        // area's info series, looked for just after, still has to name it.
        const std::string figure =
            std::string(c.fileArea ? "telegard_file_area_files" : "telegard_area_messages") +
            "{area=\"" + std::to_string(c.area) + "\"}";
        EXPECT_EQ(metrics.find(figure), std::string::npos) << figure;
        EXPECT_NE(metrics.find("{area=\"" + std::to_string(c.area) + "\",name="), std::string::npos)
            << c.file;
        // The file must be whole again before the next round, or that round would find two
        // warnings instead of one.
        fixtures::WriteFile(path, intact);
    }
}

TEST_F(AreasReport, ADamagedAreasFileLeavesItsAreasOutAndTheReportStands) {
    std::string areas = fixtures::ReadFile(board.Data("MAREAS.DAT"));
    // One byte less leaves no whole number of records. For USERS.DAT such a length ends the run
    // with exit code 65, but here Gather still returns ReportOk and adds a warning.
    areas.pop_back();
    fixtures::WriteFile(board.Data("MAREAS.DAT"), areas);
    ASSERT_EQ(Gather(), ReportOk) << error.message;
    ASSERT_EQ(snapshot.warnings.size(), 1u);
    EXPECT_NE(snapshot.warnings[0].find("MAREAS.DAT"), std::string::npos) << snapshot.warnings[0];
    const Json report = JsonReport();
    // The key itself must be missing: an empty array would read as a board with no message areas.
    EXPECT_FALSE(report.contains("message_areas"));
    EXPECT_EQ(report["file_areas"].size(), 2u);
    EXPECT_EQ(Render(ReportFormat::Text).find("Message areas"), std::string::npos);
}

TEST_F(AreasReport, ABoardWithoutAreasHasNoneOfTheirSections) {
    std::remove(board.Data("MAREAS.DAT").c_str());
    std::remove(board.Data("FAREAS.DAT").c_str());
    const Json report = JsonReport();
    EXPECT_FALSE(report.contains("message_areas"));
    EXPECT_FALSE(report.contains("file_areas"));
    EXPECT_EQ(Render(ReportFormat::Text).find(" areas:"), std::string::npos);
    EXPECT_EQ(Render(ReportFormat::Html).find("-areas\""), std::string::npos);
    // The search takes in the whole output, so even a help or type line for an area series would
    // fail it. The board's own name must not contain "area" either.
    EXPECT_EQ(Render(ReportFormat::Prometheus).find("area"), std::string::npos);
}

TEST_F(AreasReport, MetricsNameTheAreasOnlyInTheirInfoSeries) {
    // The samples below are written without a board label, so it is taken out first. Their leading
    // and trailing newlines match whole lines, so a value of 40 cannot pass for 4.
    const std::string metrics = WithoutBoardLabel(Render(ReportFormat::Prometheus));
    for (const char* sample :
         {"\ntelegard_area_messages{area=\"1\"} 4\n", "\ntelegard_area_posts_today{area=\"1\"} 2\n",
          "\ntelegard_area_posts_today{area=\"5\"} 1\n",
          "\ntelegard_area_info{area=\"4\",name=\"Lunch Lounge\"} 1\n",
          "\ntelegard_file_area_files{area=\"1\"} 3\n",
          "\ntelegard_file_area_bytes{area=\"1\"} 5700\n",
          "\ntelegard_file_area_uploads_today{area=\"2\"} 1\n",
          "\ntelegard_file_area_info{area=\"2\",name=\"Quiet Uploads\"} 1\n"})
        EXPECT_NE(metrics.find(sample), std::string::npos) << sample;
    // Every other area series has the area's number as its only label.
    const std::regex figure("^telegard_(file_)?area_[a-z_]+\\{([^}]*)\\}", std::regex::multiline);
    // With multiline, ^ matches at the start of each line, and the second group holds all the
    // labels between the braces.
    for (auto it = std::sregex_iterator(metrics.begin(), metrics.end(), figure);
         it != std::sregex_iterator(); ++it) {
        const std::string line = (*it)[0];
        // The info series is the one that carries the name, so it is exempt from the rule of a
        // single label.
        if (line.find("_info{") != std::string::npos) continue;
        EXPECT_TRUE(std::regex_match((*it)[2].str(), std::regex("area=\"[0-9]+\""))) << line;
    }
}

// Each feed its own entries, newest first, each id once.
TEST_F(AreasReport, EachFeedHoldsItsOwnEntriesNewestFirst) {
    ReportOptions options;
    options.format = ReportFormat::Atom;
    SettleFormat(options);
    // The three feeds are written from this one snapshot, so differences between them come from
    // the feed asked for and not from a new reading of the board.
    ASSERT_EQ(Gather(options), ReportOk) << error.message;
    const struct {
        AtomFeed feed;
        const char* feedId;
        std::size_t posts, uploads;
    } cases[] = {
        {AtomFeed::Posts, "posts", 6, 0},
        {AtomFeed::Uploads, "uploads", 0, 3},
        {AtomFeed::Both, "feed", 6, 3},
    };
    // The pattern fixes the order of id, title and updated. An entry laid out otherwise is not
    // matched, and the counts below then fall short.
    const std::regex entry(
        "<entry>\n<id>([^<]*)</id>\n<title>[^<]*</title>\n<updated>([^<]*)</updated>");
    for (const auto& c : cases) {
        std::string feed;
        WriteAtomFeed(snapshot, options, c.feed, feed);
        // The year in the feed's id is written out here, so it has to stay the same whatever day
        // the test runs.
        EXPECT_NE(feed.find(std::string(",2026:") + c.feedId + "</id>"), std::string::npos) << feed;
        std::size_t posts = 0, uploads = 0;
        std::vector<std::string> ids, times;
        for (auto it = std::sregex_iterator(feed.begin(), feed.end(), entry);
             it != std::sregex_iterator(); ++it) {
            ids.push_back((*it)[1]);
            times.push_back((*it)[2]);
            posts += ids.back().find(":post/") != std::string::npos ? 1 : 0;
            uploads += ids.back().find(":upload/") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(posts, c.posts) << c.feedId;
        EXPECT_EQ(uploads, c.uploads) << c.feedId;
        // Read from the back, the times must rise, which means newest first; equal times are
        // allowed. They are compared as text, which follows time only while they share one format
        // and offset.
        EXPECT_TRUE(std::is_sorted(times.rbegin(), times.rend())) << c.feedId;
        // Sorting puts equal ids side by side, where adjacent_find can see them.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << c.feedId;
    }
    std::string both;
    RenderReport(snapshot, options, both);
    std::string same;
    WriteAtomFeed(snapshot, options, AtomFeed::Both, same);
    EXPECT_EQ(both, same) << "--format atom is the feed of both";
}

TEST_F(AreasReport, LongAndHostileTextsStayInTheirColumnsAndEscaped) {
    // These 14 bytes mix markup, quotes and control characters, among them an escape sequence, a
    // bell and a line break, so each format meets what it has to escape or replace.
    const std::string hostile = "<b>\x1b[31m\"&'\x07\r\n";
    const std::string wide(100, 'W');
    fixtures::Message post;
    post.written = today.start + 3600;
    post.from = wide;
    post.to = hostile + std::string(80, 'T');
    // 14 hostile bytes and 86 of W make the 100; the count of W further down relies on this split.
    post.subject = hostile + std::string(100 - hostile.size(), 'W'); // the most a subject holds
    const fixtures::JamFiles jam = fixtures::JamBase({post});
    fixtures::WriteFile(board.Path("MSGS/HARBOUR.JHR"), jam.jhr);
    fixtures::WriteFile(board.Path("MSGS/HARBOUR.JDX"), jam.jdx);
    fixtures::MessageArea area;
    area.msgPath = "C:\\MSGS\\";
    area.name = hostile + std::string(40, 'N');
    area.fileName = "HARBOUR";
    // The file now holds this single record, so the area is at index 0 of message_areas in the
    // JSON below.
    fixtures::WriteFile(board.Data("MAREAS.DAT"), fixtures::MessageAreaRecord(area));
    fixtures::ListedFile file;
    file.name = "<B>&\"'.ZIP";
    file.description = hostile + std::string(45, 'D');
    file.uploader = hostile + std::string(36, 'U');
    file.uploaded = today.start + 60;
    // Large, but still within a signed 32-bit number, whose limit is 2147483647; the JSON must
    // give it back exactly.
    file.size = 2000000000;
    const fixtures::ListingFiles listing = fixtures::FileListing({file});
    fixtures::WriteFile(board.Path("FILES/OPEN.FB"), listing.fb);

    ReportOptions utf8;
    utf8.utf8 = true;
    for (const ReportOptions& options : {ReportOptions{}, utf8}) {
        const std::string text = Render(ReportFormat::Text, options);
        EXPECT_TRUE(NoControlBytes(text, "\n")) << text;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::size_t columns = 0;
            // UTF-8 continuation bytes, 10xxxxxx, are not counted, so a three-byte arrow is one
            // column, as is a plain ASCII byte.
            for (std::size_t i = at; i < end; ++i)
                columns += (uint8_t(text[i]) & 0xC0) != 0x80 ? 1 : 0;
            EXPECT_LE(columns, 80u) << text.substr(at, end - at);
            at = end + 1;
        }
        // Every piece of the long texts is there, wrapped rather than cut.
        std::size_t ws = 0;
        for (const char ch : text)
            ws += ch == 'W' ? 1 : 0;
        // 100 from the sender and 86 from the subject give 186. The count is exact, so a capital W
        // anywhere else in the text report, in a heading or a day's name, would break it.
        EXPECT_EQ(ws, 100 + 100 - hostile.size()) << "the whole sender and subject";
    }
    const std::string page = Render(ReportFormat::Html);
    // This holds for the page's own markup too: a <b> element in the template would fail here just
    // like an unescaped name.
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_EQ(page.find("<B>"), std::string::npos);
    EXPECT_NE(page.find("&lt;b&gt;"), std::string::npos);
    EXPECT_NE(page.find("&lt;B&gt;&amp;&quot;&#39;.ZIP"), std::string::npos);
    EXPECT_TRUE(NoControlBytes(page, "\n"));
    const Json report = JsonReport();
    ASSERT_FALSE(report.is_discarded());
    // JSON keeps the characters as they are; HTML escapes such as &lt; must not leak into it.
    EXPECT_EQ(report["message_areas"][0]["newest_post"]["subject"].get<std::string>().substr(0, 3),
              "<b>");
    EXPECT_EQ(report["file_areas"][0]["new_files"][0]["size"], 2000000000);
    const std::string metrics = Render(ReportFormat::Prometheus);
    EXPECT_TRUE(NoControlBytes(metrics, "\n"));
    // The control bytes appear as their code page 437 glyphs: escape as an arrow, bell as a
    // bullet, carriage return as a note and line feed as a circle in a block. Only the double
    // quote gets a backslash, as a Prometheus label value needs, while <, & and ' stay.
    EXPECT_NE(metrics.find("name=\"<b>\u2190[31m\\\"&'\u2022\u266a\u25d9"), std::string::npos)
        << metrics;
}

} // namespace
