// The users, the events and the time log through every format of the
// report: no secret of USERS.DAT in any output or failure, who is in which
// list for the sysop and for the public, --top, missing files leaving their
// sections out, and the heat map's sums as the text and JSON show them.
#include "formats.h"
#include "metricstext.h"
#include "reportboard.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <vector>

using namespace report;
using Json = nlohmann::json;

namespace {

// The secret check and the --exclude check below both walk this list, so a format left out of it
// is tested by neither.
const ReportFormat everyFormat[] = {ReportFormat::Text, ReportFormat::Json, ReportFormat::Csv,
                                    ReportFormat::Html, ReportFormat::Prometheus};

using fixtures::MarkedUser;

// An empty result of SecretMarkerIn stands for no marker. Comparing with "" rather than testing a
// bool makes a failure print what was found, along with the output it was found in.
void ExpectNoMarker(const std::string& text, const std::string& what) {
    EXPECT_EQ(fixtures::SecretMarkerIn(text), "") << "in " << what;
}

// Every test starts from a board with one day of history and an empty call log. USERS.DAT,
// EVENTS.DAT and TIMELOG.DAT are not written here: a test that wants one writes it itself, and
// MissingFilesLeaveTheirSectionsOut relies on their absence.
class UsersReport : public ReportBoardTest {
  protected:
    void SetUp() override {
        // The base fixture comes first, since the days and calls are written to the board it sets
        // up.
        ReportBoardTest::SetUp();
        WriteDays({Today(3)});
        WriteCalls({});
    }
    // Renders the board as it is on disk at the call, so a test writes its files first and may
    // call this again after changing them. The defaults give the sysop's view with nobody excluded
    // and ten places a list.
    std::string Run(ReportFormat format, bool publicOnly = false,
                    std::vector<std::string> excludes = {}, int top = 10) {
        ReportOptions options;
        options.publicOnly = publicOnly;
        options.excludes = std::move(excludes);
        options.top = top;
        // The metrics lines looked for below, such as "telegard_users 4", hold no board label
        // because the output passes through WithoutBoardLabel here.
        return WithoutBoardLabel(Render(format, options));
    }
};

// The records carry marker strings where the secrets go, so a leak shows as a marker in the
// output. Both views of each format are searched, then the message of a failed read, which must
// not quote the file's bytes.
TEST_F(UsersReport, NoSecretInAnyFormatNorInAFailure) {
    // A length byte that claims more than its field holds would run a
    // careless reader into the secrets behind it.
    std::string bytes = fixtures::UserRecord(MarkedUser("Plain Jane", 5)) +
                        fixtures::UserRecord(MarkedUser("Long Length", 4));
    // A record is 694 bytes, so index 694 is the first byte of the second record: the length byte
    // of its first string, now claiming 255.
    bytes[694] = char(255);
    fixtures::WriteFile(board.Data("USERS.DAT"), bytes);
    for (const ReportFormat format : everyFormat) {
        for (const bool publicOnly : {false, true}) {
            const std::string out = Run(format, publicOnly);
            ExpectNoMarker(out, FormatOf(format).name);
            // Finding a handle shows that the users were read and written out, so the missing
            // markers are not just the result of an empty section.
            if (format == ReportFormat::Text || format == ReportFormat::Json) {
                EXPECT_NE(out.find("Plain Jane"), std::string::npos) << FormatOf(format).name;
            }
        }
    }
    // Malformed: one line with the name, the size and the record size only.
    fixtures::WriteFile(board.Data("USERS.DAT"), bytes + "QZREALNAMEQZ");
    // The two records make 1388 bytes and the 12 appended ones bring the file to 1400, which 694
    // does not divide. The tail is itself a marker, so a message quoting the leftover bytes would
    // be caught on the next line.
    EXPECT_EQ(Gather(), ReportDataError);
    ExpectNoMarker(error.message, "the failure");
    EXPECT_NE(error.message.find("vqreport: USERS.DAT: DOS path "), std::string::npos);
    EXPECT_NE(error.message.find(board.Data("USERS.DAT")), std::string::npos) << error.message;
    EXPECT_NE(error.message.find(": 1400 bytes, not a whole number of 694-byte records"),
              std::string::npos)
        << error.message;
    // The message has to stay on one line, whatever the file held.
    EXPECT_EQ(error.message.find('\n'), std::string::npos);
}

// Gives the handles of one top list in the report's order, so comparing the result checks the
// ranking as well as the membership. The list must be there: operator[] on a const Json does not
// check for a missing key.
std::vector<std::string> TopHandles(const Json& report, const char* list) {
    std::vector<std::string> handles;
    for (const Json& entry : report["users"]["top"][list])
        handles.push_back(entry["handle"]);
    return handles;
}

// Five users with different figures, so each list has one right order. A deleted user is gone
// everywhere; locked and hidden ones are listed for the sysop only; an excluded one loses its
// place in the lists but is still counted.
TEST_F(UsersReport, WhoIsListedForTheSysopAndForThePublic) {
    fixtures::User deleted = MarkedUser("Del Deleted", 90);
    // Status 0x02 marks a deleted user and 0x01 below a locked one, while hiding is bit 0x80 of
    // the flags, set with |= so that the other flags stay as MarkedUser made them.
    deleted.status = 0x02;
    fixtures::User locked = MarkedUser("Lock Locked", 80);
    locked.status = 0x01;
    fixtures::User hidden = MarkedUser("Hid Hidden", 70);
    hidden.flags |= 0x80;
    fixtures::WriteUsers(board, {MarkedUser("Alice Active", 50), deleted, locked, hidden,
                                 MarkedUser("Ex Excluded", 60)});
    fixtures::Event event;
    event.description = "Nightly maintenance";
    // The exec data is for the sysop alone. The first event keeps the default type, whose data is
    // shown as an errorlevel; the copy of type 'O' shows it as the command it runs.
    event.execData = "QZEXECQZ";
    fixtures::Event command = event;
    command.type = 'O';
    command.execData = "QZEXECQZ.BAT";
    fixtures::WriteEvents(board, {event, command});

    // The case differs from the stored "Ex Excluded" on purpose: --exclude matches handles without
    // regard to case.
    const Json sysop = Json::parse(Run(ReportFormat::Json, false, {"ex EXCLUDED"}));
    EXPECT_EQ(sysop["users"]["count"], 4); // the deleted one only left out
    const std::vector<std::string> sysopList = {"Lock Locked", "Hid Hidden", "Alice Active"};
    const std::vector<std::string> publicList = {"Alice Active"};
    for (const char* list : {"callers", "uploaders", "downloaders", "posters"})
        EXPECT_EQ(TopHandles(sysop, list), sysopList) << list;
    // The sysop's JSON does hold the exec data, so its absence from the public one below is the
    // work of publicOnly and not of a field that is never written.
    EXPECT_EQ(sysop["events"][0]["exec_data"], "QZEXECQZ");

    const Json pub = Json::parse(Run(ReportFormat::Json, true, {"ex EXCLUDED"}));
    // The count is the same as the sysop's: locked, hidden and excluded users are left out of the
    // public lists, not out of the number.
    EXPECT_EQ(pub["users"]["count"], 4);
    for (const char* list : {"callers", "uploaders", "downloaders", "posters"})
        EXPECT_EQ(TopHandles(pub, list), publicList) << list;
    for (const Json& e : pub["events"])
        EXPECT_FALSE(e.contains("exec_data"));

    // One rendering with the strings it must hold and those it must not. No excludes are given for
    // these, so "Ex Excluded" is an ordinary listed user here.
    struct Shown {
        const char* name;
        ReportFormat format;
        bool publicOnly;
        std::vector<const char*> in, out;
    };
    // The page and the metrics are rendered with publicOnly false and still hold nothing meant for
    // the sysop alone: the page leaves out locked and hidden users by itself, and the metrics give
    // the number of users but no handle.
    const Shown shown[] = {
        {"sysop text",
         ReportFormat::Text,
         false,
         {"Lock Locked", "Hid Hidden", "Alice Active", "Ex Excluded", "errorlevel QZEXECQZ\n",
          "runs QZEXECQZ.BAT"},
         {"Del Deleted"}},
        {"public text",
         ReportFormat::Text,
         true,
         {"Alice Active", "Ex Excluded", "Nightly maintenance"},
         {"Del Deleted", "Lock Locked", "Hid Hidden", "QZEXECQZ"}},
        {"the page",
         ReportFormat::Html,
         false,
         {"Alice Active", "Ex Excluded", "Nightly maintenance"},
         {"Del Deleted", "Lock Locked", "Hid Hidden", "QZEXECQZ"}},
        {"metrics",
         ReportFormat::Prometheus,
         false,
         {"\ntelegard_users 4\n", "description=\"Nightly maintenance\""},
         {"Alice", "Lock", "Hid", "Ex Excluded", "QZEXECQZ"}},
    };
    for (const Shown& s : shown) {
        const std::string out = Run(s.format, s.publicOnly);
        for (const char* text : s.in)
            EXPECT_NE(out.find(text), std::string::npos) << s.name << ": " << text;
        for (const char* text : s.out)
            EXPECT_EQ(out.find(text), std::string::npos) << s.name << ": " << text;
    }
    // --exclude holds for every list of every format.
    for (const ReportFormat format : everyFormat) {
        EXPECT_EQ(Run(format, false, {"EX excluded"}).find("Ex Excluded"), std::string::npos)
            << FormatOf(format).name;
    }
}

TEST_F(UsersReport, TopSetsTheLengthTiesGoByHandleAndZeroIsNoPlace) {
    // Three users tie at 7, and their expected order alice, Bob, carl ignores case; by plain bytes
    // "Bob" would come before "alice". Zero has no calls and gets no place even where --top leaves
    // room.
    fixtures::WriteUsers(board,
                         {MarkedUser("carl", 7), MarkedUser("Bob", 7), MarkedUser("alice", 7),
                          MarkedUser("Dora", 9), MarkedUser("Zero", 0)});
    struct Case {
        int top;
        std::vector<std::string> callers;
    };
    // A top of 3 cuts through the tie, so the handle decides who stays. With 10 and 100 the list
    // ends after the four users who have a figure and is not padded.
    const Case cases[] = {
        {1, {"Dora"}},
        {3, {"Dora", "alice", "Bob"}},
        {10, {"Dora", "alice", "Bob", "carl"}},
        {100, {"Dora", "alice", "Bob", "carl"}},
    };
    for (const Case& c : cases) {
        const Json report = Json::parse(Run(ReportFormat::Json, false, {}, c.top));
        EXPECT_EQ(TopHandles(report, "callers"), c.callers) << "--top " << c.top;
        EXPECT_EQ(report["users"]["top"]["callers"][0]["count"], 9);
    }
    const std::string text = Run(ReportFormat::Text, false, {}, 2);
    EXPECT_NE(text.find("    1. Dora"), std::string::npos) << text;
    EXPECT_NE(text.find("    2. alice"), std::string::npos) << text;
    // With a top of 2, no list of the text may number a third place.
    EXPECT_EQ(text.find("    3. "), std::string::npos) << text;
}

TEST_F(UsersReport, MissingFilesLeaveTheirSectionsOut) {
    const Json report = Json::parse(Run(ReportFormat::Json));
    // A missing file is told by its flag being false, and its section's key is absent rather than
    // null. Null is kept for a section that is there with nothing to say, as next_event shows
    // further down.
    for (const char* key : {"users_present", "events_present", "timelog_present"})
        EXPECT_EQ(report[key], false) << key;
    for (const char* key : {"users", "events", "next_event", "timelog"})
        EXPECT_FALSE(report.contains(key)) << key;
    const std::string text = Run(ReportFormat::Text);
    for (const char* heading : {"\nUsers:", "\nEvents:", "\nWhen callers come"})
        EXPECT_EQ(text.find(heading), std::string::npos) << heading;
    const std::string page = Run(ReportFormat::Html);
    for (const char* section : {"id=\"users\"", "id=\"events\"", "id=\"timelog\""})
        EXPECT_EQ(page.find(section), std::string::npos) << section;
    const std::string metrics = Run(ReportFormat::Prometheus);
    for (const char* family : {"telegard_users", "telegard_event"})
        EXPECT_EQ(metrics.find(family), std::string::npos) << family;
    // Each file looked for is listed, so the watch follows its folder.
    Gather();
    std::vector<std::string> names;
    for (const ReportFile& file : snapshot.files) {
        if (!file.present) names.push_back(file.name);
    }
    // The order is part of the check. Files written by SetUp are present and so not among these
    // names.
    EXPECT_EQ(names, (std::vector<std::string>{"NODES.DAT", "USERS.DAT", "EVENTS.DAT",
                                               "TIMELOG.DAT", "MAREAS.DAT", "FAREAS.DAT"}));

    // Present but empty: the sections are there and say so.
    fixtures::WriteUsers(board, {});
    fixtures::WriteEvents(board, {});
    const Json empty = Json::parse(Run(ReportFormat::Json));
    EXPECT_EQ(empty["users_present"], true);
    EXPECT_EQ(empty["users"]["count"], 0);
    EXPECT_EQ(empty["events"], Json::array());
    // With the events file there but empty, next_event is a key holding null, unlike the absent
    // key for a missing file.
    EXPECT_EQ(empty["next_event"], nullptr);
}

TEST_F(UsersReport, MalformedEventsAndTimeLogAreTheirFailure) {
    struct Case {
        const char* file;
        std::string bytes;
        const char* reason;
    };
    // Each size is off by a single byte: 86 is one more than an 85-byte record, and 1059 is one
    // short of the 1060 the time log needs.
    const Case cases[] = {
        {"EVENTS.DAT", std::string(86, 'E'), ": 86 bytes, not a whole number of 85-byte records"},
        {"TIMELOG.DAT", std::string(1059, 'T'), ": 1059 bytes, shorter than its record of 1060"},
    };
    for (const Case& c : cases) {
        fixtures::WriteFile(board.Data(c.file), c.bytes);
        EXPECT_EQ(Gather(), ReportDataError) << c.file;
        EXPECT_EQ(error.file, c.file);
        EXPECT_NE(error.message.find(c.reason), std::string::npos) << error.message;
        // The bad file goes before the next case, whose failure has to name its own file and not
        // this one.
        std::remove(board.Data(c.file).c_str());
    }
}

TEST_F(UsersReport, TheHeatMapsSumsInTextAndJson) {
    // A day has 72 slots of 20 minutes, so slot s belongs to hour s / 3: slots 60 to 62 are 20:00
    // to 21:00, slot 9 starts at 03:00 and slot 71 at 23:40. Weekday 0 is Sunday.
    fixtures::TimeLog log;
    log.startDate = fixtures::DayStart(2026, 9, 27);
    // Friday 20:00 to 21:00 in three slots: the busiest hour, 60.
    log.slots[5][60] = 10;
    log.slots[5][61] = 20;
    log.slots[5][62] = 30;
    // Monday 03:00: 15, a quarter of it; Sunday 23:40: 16, just over.
    log.slots[1][9] = 15;
    log.slots[0][71] = 16;
    // The totals by hour are a table of their own. Hour 20 holds 28 here while Friday's slots
    // alone give 60, so a report that summed the slots instead would fail.
    log.perHour[5] = 7;
    log.perHour[20] = 28;
    fixtures::WriteTimeLog(board, log);

    const Json report = Json::parse(Run(ReportFormat::Json));
    const Json& timelog = report["timelog"];
    EXPECT_EQ(timelog["start"], "2026-09-27T00:00:00");
    EXPECT_EQ(timelog["weekdays"][5][20], 60);
    EXPECT_EQ(timelog["weekdays"][1][3], 15);
    EXPECT_EQ(timelog["weekdays"][0][23], 16);
    EXPECT_EQ(timelog["hours"][5], 7);
    EXPECT_EQ(timelog["hours"][20], 28);
    int total = 0;
    for (const Json& day : timelog["weekdays"])
        for (const Json& hour : day)
            total += hour.get<int>();
    // 10 + 20 + 30 + 15 + 16 is 91, so nothing was counted twice or landed in a cell not checked
    // above.
    EXPECT_EQ(total, 91);

    // Two glyphs an hour after "  Sun ": hour h at column 6 + 2h.
    struct Shade {
        bool utf8;
        const char *none, *quarter, *half, *busiest;
    };
    // The same snapshot data is drawn with both sets of glyphs, and the shade chosen for an hour
    // must not depend on the set.
    for (const Shade& s : {Shade{true, "  ", "\u2591\u2591", "\u2592\u2592", "\u2588\u2588"},
                           Shade{false, "..", "::", "--", "##"}}) {
        ReportOptions options;
        options.format = ReportFormat::Text;
        ASSERT_EQ(Gather(options), ReportOk);
        options.utf8 = s.utf8;
        std::string text;
        RenderReport(snapshot, options, text);
        auto row = [&](const char* day) {
            const std::size_t at = text.find(std::string("\n  ") + day + " ");
            EXPECT_NE(at, std::string::npos) << day;
            // The 7 skips the line break, two spaces, three letters of the day and one space, so
            // the returned text starts at hour 0 and runs to the end of the line with the share in
            // it.
            return text.substr(at + 7, text.find('\n', at + 1) - at - 7);
        };
        // Columns are not bytes here: a block glyph takes three bytes in UTF-8, a space or an
        // ASCII glyph one. The walk therefore steps hour by hour, two glyphs at a time. On Friday
        // the 20 blank hours take 40 bytes, and hour 20 is the six bytes after them.
        auto cell = [&](const std::string& line, int hour) {
            std::string glyphs;
            std::size_t at = 0;
            for (int h = 0; h <= hour; ++h) {
                const std::size_t width = (uint8_t(line[at]) < 0x80) ? 1 : 3;
                if (h == hour) glyphs = line.substr(at, 2 * width);
                at += 2 * width;
            }
            return glyphs;
        };
        const std::string friday = row("Fri"), monday = row("Mon"), sunday = row("Sun");
        // Shades are measured against the busiest hour's 60. Monday's 15 is exactly 25 % and still
        // gets the lightest shade; Sunday's 16 is 26.7 % and gets the next one. Hour 19, just
        // before the busiest, must stay blank.
        EXPECT_EQ(cell(friday, 20), s.busiest) << friday;
        EXPECT_EQ(cell(friday, 19), s.none) << friday;
        EXPECT_EQ(cell(monday, 3), s.quarter) << monday;
        EXPECT_EQ(cell(sunday, 23), s.half) << sunday;
        // Shares of the whole: Friday 60 of 91, Monday 15, Sunday 16.
        EXPECT_NE(friday.find("   66 %"), std::string::npos) << friday;
        EXPECT_NE(monday.find("   16 %"), std::string::npos) << monday;
        EXPECT_NE(sunday.find("   18 %"), std::string::npos) << sunday;
        EXPECT_NE(text.find("  Busiest: Fridays 20:00-21:00\n"), std::string::npos) << text;
    }
    const std::string page = Run(ReportFormat::Html);
    EXPECT_NE(page.find("The busiest hour is Friday from 20:00 to 21:00."), std::string::npos);
    // The page's percentages are of the busiest hour, not of the whole week as in the text's rows:
    // Monday's 15 of 60 is 25 %.
    EXPECT_NE(page.find("<title>Friday 20:00&#8211;21:00: 100% of the busiest hour</title>"),
              std::string::npos);
    EXPECT_NE(page.find("<title>Monday 03:00&#8211;04:00: 25% of the busiest hour</title>"),
              std::string::npos);
}

TEST_F(UsersReport, EventsAndTheNextOneInJsonAndMetrics) {
    fixtures::Event daily;
    daily.description = "Nightly \"maintenance\"";
    daily.flags = 1 | 2; // active, phone off the hook
    daily.startMinute = 3 * 60;
    daily.lastRun = fixtures::DayStart(2026, 12, 22) + 3 * 3600;
    // An event without the active bit sits between the two others, to show that it is left out
    // while those after it keep their place in the file as their number.
    fixtures::Event inactive;
    inactive.flags = 0;
    inactive.description = "Never shown";
    fixtures::Event monthly;
    monthly.flags = 1 | 4;
    monthly.type = 'O';
    // With bit 4 of the flags set, days is a day of the month and not a set of weekdays.
    monthly.days = 15;
    monthly.node = 2;
    monthly.description = "Monthly";
    fixtures::WriteEvents(board, {daily, inactive, monthly});
    const Json report = Json::parse(Run(ReportFormat::Json));
    // Fatal if it fails, as indexing a const Json past its end is not checked.
    ASSERT_EQ(report["events"].size(), 2u);
    const Json& first = report["events"][0];
    EXPECT_EQ(first["record"], 0);
    EXPECT_EQ(first["type"], "exit");
    EXPECT_EQ(first["time"], "03:00");
    EXPECT_EQ(first["days"], "every day");
    EXPECT_EQ(first["phone_off_hook"], true);
    EXPECT_EQ(first["last_run"], "2026-12-22T03:00:00");
    const Json& second = report["events"][1];
    // The record number is the position in EVENTS.DAT, so it is 2 although this is the second
    // event listed.
    EXPECT_EQ(second["record"], 2);
    EXPECT_EQ(second["type"], "OS");
    EXPECT_EQ(second["days"], "monthly on day 15");
    EXPECT_EQ(second["node"], 2);
    // This event was given no last run, which is null in JSON; the metrics leave its series out
    // altogether, as checked at the end.
    EXPECT_EQ(second["last_run"], nullptr);
    // The daily one comes within a day, before the monthly one.
    const Json& next = report["next_event"];
    EXPECT_EQ(next["record"], 0);
    EXPECT_GT(next["seconds_left"].get<int64_t>(), 0);
    EXPECT_LE(next["seconds_left"].get<int64_t>(), 86400);

    const std::string metrics = Run(ReportFormat::Prometheus);
    // The leading line break ties each name to the start of a line. The two timestamp entries stop
    // at the space before the value, which is not checked.
    for (const char* line :
         {"\ntelegard_events_active 2\n",
          "\ntelegard_event_info{event=\"0\",description=\"Nightly \\\"maintenance\\\"\","
          "daily=\"1\"} 1\n",
          "\ntelegard_event_info{event=\"2\",description=\"Monthly\",daily=\"0\"} 1\n",
          "\ntelegard_event_next_timestamp_seconds{event=\"2\"} ",
          "\ntelegard_event_last_run_timestamp_seconds{event=\"0\"} "}) {
        EXPECT_NE(metrics.find(line), std::string::npos) << line << metrics;
    }
    EXPECT_EQ(metrics.find("telegard_event_last_run_timestamp_seconds{event=\"2\"}"),
              std::string::npos);
    EXPECT_EQ(metrics.find("Never shown"), std::string::npos);
}

// A time past 23:59 or a day of the month past 31 is no event the host
// wrote: each format says "damaged" where its days go, no clock shows its
// time, and the next event is a sound one.
TEST_F(UsersReport, ADamagedEventIsShownSoAndNeverTheNext) {
    fixtures::Event late; // 65535 minutes: "1092:15"
    late.description = "Late";
    // 65535 is 1092 hours and 15 minutes, the clock text that must not appear anywhere below.
    late.startMinute = 65535;
    fixtures::Event monthly; // day 255 of a month
    monthly.description = "Past the month";
    monthly.flags = 1 | 4;
    monthly.days = 255;
    fixtures::Event sound;
    sound.description = "Sound";
    sound.startMinute = 23 * 60 + 59;
    fixtures::Event lastDay; // the last minute and the last day any month has
    lastDay.description = "Last day";
    lastDay.flags = 1 | 4;
    lastDay.days = 31;
    lastDay.startMinute = 23 * 60 + 59;
    // Records 0 and 1 are damaged, one by its time and one by its day; 2 and 3 sit on the last
    // values still allowed, minute 1439 and day 31, so a limit set one too low would fail here.
    fixtures::WriteEvents(board, {late, monthly, sound, lastDay});

    const Json report = Json::parse(Run(ReportFormat::Json));
    ASSERT_EQ(report["events"].size(), 4u);
    const Json& events = report["events"];
    // Only the part that is out of range is withheld: the late event has no time, while the one
    // with a bad day keeps its sound start of 00:00. Both count as damaged and have no next start.
    EXPECT_EQ(events[0]["time"], nullptr);
    EXPECT_EQ(events[1]["time"], "00:00");
    EXPECT_EQ(events[2]["time"], "23:59");
    EXPECT_EQ(events[3]["time"], "23:59");
    for (int i : {0, 1}) {
        EXPECT_EQ(events[i]["days"], "damaged") << i;
        EXPECT_EQ(events[i]["damaged"], true) << i;
        EXPECT_EQ(events[i]["next_start"], nullptr) << i;
    }
    EXPECT_EQ(events[2]["days"], "every day");
    EXPECT_EQ(events[3]["days"], "monthly on day 31");
    for (int i : {2, 3}) {
        // The key is absent from a sound event, not false, so a reader tests for its presence.
        EXPECT_FALSE(events[i].contains("damaged")) << i;
        EXPECT_NE(events[i]["next_start"], nullptr) << i;
    }
    // Both sound events start at 23:59, and the daily one's next start is never later than the
    // monthly one's.
    EXPECT_EQ(report["next_event"]["record"], 2);

    const std::string text = Run(ReportFormat::Text);
    EXPECT_NE(text.find("       exit at --:--, damaged\n"), std::string::npos) << text;
    EXPECT_NE(text.find("       exit at 00:00, damaged\n"), std::string::npos) << text;
    EXPECT_NE(text.find("       exit at 23:59, monthly on day 31\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Next event: #2 Sound\n"), std::string::npos) << text;
    const std::string page = Run(ReportFormat::Html);
    EXPECT_NE(page.find("<td data-label=\"Type\">exit</td><td data-label=\"At\">--:--</td>"
                        "<td data-label=\"Days\">damaged</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<td data-label=\"Type\">exit</td><td data-label=\"At\">00:00</td>"
                        "<td data-label=\"Days\">damaged</td>"),
              std::string::npos);
    EXPECT_NE(page.find("Next: <strong>Sound</strong>"), std::string::npos);
    // Neither the impossible clock nor the impossible day may slip out in some other place of
    // these three outputs.
    for (const std::string& out : {text, page, report.dump()}) {
        EXPECT_EQ(out.find("1092:"), std::string::npos);
        EXPECT_EQ(out.find("day 255"), std::string::npos);
    }
    const std::string metrics = Run(ReportFormat::Prometheus);
    EXPECT_NE(metrics.find("\ntelegard_event_next_timestamp_seconds{event=\"2\"} "),
              std::string::npos);
    // The late one's weekdays are every day's, yet it runs on none.
    EXPECT_NE(metrics.find("telegard_event_info{event=\"0\",description=\"Late\",daily=\"0\"}"),
              std::string::npos)
        << metrics;
    // A damaged event has no next start, so its timestamp series is missing rather than zero.
    for (const char* event : {"0", "1"}) {
        EXPECT_EQ(metrics.find("telegard_event_next_timestamp_seconds{event=\"" +
                               std::string(event) + "\"}"),
                  std::string::npos)
            << event;
    }
}

} // namespace
