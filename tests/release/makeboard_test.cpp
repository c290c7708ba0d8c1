// The sample-board maker as the demo and the benchmarks run it: --help
// answers and makes nothing, --calls and --today size the caller log as the
// report then reads it, missing parents are made, and a bad command line or
// a file where a folder must go is told with nothing written.
#include "hostfiles.h"
#include "publishrun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class MakeBoard : public testing::Test {
  protected:
    std::string folder;
    void SetUp() override { folder = MakeTempFolder(); }
    void TearDown() override { RemoveFolder(folder); }
};

TEST_F(MakeBoard, HelpPrintsTheUsageAndMakesNoFolder) {
    const ProcessResult run = RunCommand({MAKEBOARD_PATH, "--help"}, folder);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("Usage: makeboard [--calls N] [--today N] [--message-areas N", 0), 0u)
        << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(FolderNames(folder).empty());
}

// The report's own reading of the board made: the calls it counts and the
// callers it finds in today's window.
TEST_F(MakeBoard, CallsAndTodaySizeTheCallerLogTheReportReads) {
    struct Case {
        std::vector<std::string> options;
        long calls;
        long today;
    };
    const Case cases[] = {
        {{}, 345, 25}, // the demo's board
        {{"--calls", "1000", "--today", "7"}, 1000, 7},
        {{"--today", "0"}, 345, 0},
        {{"--calls", "50", "--today", "50"}, 50, 50},
        {{"--calls", "0", "--today", "0"}, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Parents that do not exist yet.
        const std::string drive = folder + "/run" + std::to_string(n++) + "/deeper/C";
        std::vector<std::string> argv = {MAKEBOARD_PATH};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(drive);
        const ProcessResult made = RunCommand(argv);
        ASSERT_EQ(made.exitCode, 0) << drive << ": " << made.err;
        struct stat info {};
        ASSERT_EQ(stat((drive + "/TG/DATA/LASTON.DAT").c_str(), &info), 0);
        EXPECT_EQ(info.st_size, c.calls * 145) << drive;

        const ProcessResult report = RunCommand({VQREPORT_PATH, "--format", "json"}, drive + "/TG");
        ASSERT_EQ(report.exitCode, 0) << report.err;
        const nlohmann::json json = nlohmann::json::parse(report.out);
        EXPECT_EQ(json["callers_today"].size(), std::size_t(c.today)) << drive;
        EXPECT_EQ(json["today"]["calls"], c.today) << drive;
        EXPECT_EQ(json["total_calls"], c.calls == 0 ? 0 : 14800 + c.calls) << drive;
    }
}

// The benchmarks' boards of many areas, as the report reads them: the
// areas asked for in place of the sample's, JAM and Squish in turn, each
// base and listing as large as asked, with posts and uploads of today.
TEST_F(MakeBoard, AreaOptionsSizeTheAreasTheReportReads) {
    const std::string drive = folder + "/C";
    const ProcessResult made = RunCommand({MAKEBOARD_PATH, "--message-areas", "3", "--messages",
                                           "100", "--file-areas", "2", "--files", "40", drive});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const ProcessResult report = RunCommand({VQREPORT_PATH, "--format", "json"}, drive + "/TG");
    ASSERT_EQ(report.exitCode, 0) << report.err;
    EXPECT_EQ(report.err, "");
    const nlohmann::json json = nlohmann::json::parse(report.out);
    ASSERT_EQ(json["message_areas"].size(), 3u);
    const char* const formats[] = {"jam", "squish", "jam"};
    for (std::size_t a = 0; a < 3; ++a) {
        const nlohmann::json& area = json["message_areas"][a];
        EXPECT_EQ(area["format"], formats[a]) << a;
        // One message in fifty deleted: 13 and 63 of the hundred.
        EXPECT_EQ(area["messages"], 98) << a;
        EXPECT_GT(area["posts_today"], 0) << a;
    }
    ASSERT_EQ(json["file_areas"].size(), 2u);
    for (const nlohmann::json& area : json["file_areas"]) {
        EXPECT_EQ(area["files"], 40);
        EXPECT_GT(area["uploads_today"], 0);
    }
    const ProcessResult tooMany = RunCommand({MAKEBOARD_PATH, "--message-areas", "2049", drive});
    EXPECT_EQ(tooMany.exitCode, 2);
    EXPECT_NE(tooMany.err.find("--message-areas wants a count of areas, not '2049'"),
              std::string::npos)
        << tooMany.err;
}

// The README's bulletins, written by their DOS paths into the folder that
// CONFIG.TG's textpath names, on the board as it was made.
TEST_F(MakeBoard, TheBulletinsGoIntoTheBoardsTextFolder) {
    const std::string drive = folder + "/C";
    ASSERT_EQ(RunCommand({MAKEBOARD_PATH, drive}).exitCode, 0);
    EXPECT_TRUE(FolderNames(drive + "/TG/TEXT").empty());
    for (const char* format : {"ans", "msg"}) {
        const std::string name = std::string("BULLET1.") + (format[0] == 'a' ? "ANS" : "MSG");
        const ProcessResult run = RunCommand({VQREPORT_PATH, "--format", format, "--bulletin",
                                              "today", "--output", "C:\\TG\\TEXT\\" + name},
                                             drive + "/TG");
        EXPECT_EQ(run.exitCode, 0) << format << ": " << run.err;
        EXPECT_NE(ReadWholeFile(drive + "/TG/TEXT/" + name).find("The Rusty Anchor BBS"),
                  std::string::npos)
            << name;
    }
    EXPECT_EQ(FolderNames(drive + "/TG/TEXT"),
              (std::vector<std::string>{"BULLET1.ANS", "BULLET1.MSG"}));
}

// The nightly event ran at 03:00 of the board's day, so a rule that looks
// for a daily event over a day late stays quiet on the demo.
TEST_F(MakeBoard, TheNightlyEventRanOnTheBoardsDay) {
    const std::string drive = folder + "/C";
    ASSERT_EQ(RunCommand({MAKEBOARD_PATH, drive}).exitCode, 0);
    const ProcessResult report = RunCommand({VQREPORT_PATH, "--format", "json"}, drive + "/TG");
    ASSERT_EQ(report.exitCode, 0) << report.err;
    const nlohmann::json json = nlohmann::json::parse(report.out);
    const nlohmann::json& nightly = json["events"][0];
    EXPECT_EQ(nightly["description"], "Nightly maintenance");
    EXPECT_EQ(nightly["days"], "every day");
    EXPECT_EQ(nightly["last_run"], json["today"]["date"].get<std::string>() + "T03:00:00");
}

TEST_F(MakeBoard, ABadCommandLineIsToldAndWritesNothing) {
    fixtures::WriteFile(folder + "/afile", "not a folder");
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string said;
    };
    const Case cases[] = {
        {{}, 2, "no folder given"},
        {{"--calls", "5", "--today", "9", "B"}, 2, "--today 9 is more than --calls 5"},
        {{"--calls", "many", "B"}, 2, "--calls wants a count of calls, not 'many'"},
        {{"--calls", "-3", "B"}, 2, "--calls wants a count of calls, not '-3'"},
        {{"--today"}, 2, "--today wants a number"},
        {{"--bogus", "B"}, 2, "unknown option --bogus"},
        {{"B", "D"}, 2, "one folder only"},
        {{"afile/C"}, 1, "cannot make folder afile/C: Not a directory"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {MAKEBOARD_PATH};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const ProcessResult run = RunCommand(argv, folder);
        const std::string what = c.said;
        EXPECT_EQ(run.exitCode, c.exitCode) << what;
        EXPECT_NE(run.err.find("makeboard: " + c.said + "\n"), std::string::npos)
            << what << ": " << run.err;
        EXPECT_EQ(run.out, "") << what;
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"afile"}) << what;
    }
}

} // namespace
