// The built vqreport run as a sysop runs it: --help and --version, bad
// command lines with the usage line, each exit code (65, 66 also for a
// file nobody may read, as an unprivileged user; 74 on a full standard
// output), the board found from vantoriq.cfg, from --board as a folder,
// a file or a DOS path, the locale's character set and the colour rule,
// and a bulletin written to a DOS path through a drive folder.
#include "hostfiles.h"
#include "metricstext.h"
#include "processrun.h"
#include "sessionleader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A run of vqreport in an environment of LANG=C.UTF-8 alone, as the tests
// start from; each changes what it needs.
ProcessRun Utf8Run() {
    ProcessRun how;
    how.inheritEnvironment = false;
    how.environment = {"LANG=C.UTF-8"};
    return how;
}

ProcessResult RunReport(const std::vector<std::string>& args, const std::string& folder,
                        ProcessRun how = Utf8Run()) {
    how.argv = {VQREPORT_PATH};
    how.argv.insert(how.argv.end(), args.begin(), args.end());
    how.folder = folder;
    return RunProcess(how);
}

std::string Lower(std::string text) {
    for (char& ch : text)
        ch = char(std::tolower(uint8_t(ch)));
    return text;
}

class ReportRun : public testing::Test {
  protected:
    void SetUp() override {
        board = fixtures::MakeBoard("Run Test BBS");
        today = fixtures::LocalToday();
        fixtures::HistoryDay day;
        day.date = fixtures::DateText(today.year, today.month, today.day);
        day.calls = 1;
        fixtures::WriteFile(board.Data("HISTORY.DAT"), fixtures::HistoryRecord(day));
        fixtures::Call call;
        call.number = 77;
        call.handle = "Caf\x82 Owner";
        call.logonTime = today.start + 60;
        fixtures::WriteFile(board.Data("LASTON.DAT"), fixtures::LastOnRecord(call));
    }
    void TearDown() override { fixtures::RemoveBoard(board); }
    fixtures::Board board;
    fixtures::Day today{};
};

TEST_F(ReportRun, HelpAndVersionReadNothing) {
    const std::string empty = board.root + "/DATA"; // no vantoriq.cfg here
    ProcessResult help = RunReport({"--help"}, empty);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: vqreport", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--format"), std::string::npos);
    EXPECT_EQ(help.err, "");
    ProcessResult version = RunReport({"--version"}, empty);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "vqreport (VANTORIQ) 1.06\n");
    EXPECT_EQ(version.err, "");
}

TEST_F(ReportRun, BadUsageIs64WithTheUsageLine) {
    const std::vector<std::vector<std::string>> lines = {
        {"--format", "xml"}, {"--days", "0"},  {"--watch"},          {"--bogus"},
        {"extra"},           {"--days"},       {"--color", "maybe"}, {"--days", "99999999999"},
        {"--top", "0"},      {"--top", "101"}, {"--top", "ten"},     {"--top"},
    };
    for (const auto& args : lines) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ProcessResult run = RunReport(args, board.root);
        EXPECT_EQ(run.exitCode, 64);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("vqreport: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("\nUsage: vqreport [--board PATH]"), std::string::npos) << run.err;
    }
}

TEST_F(ReportRun, ExitCodesOfTheInputs) {
    // Found through ./vantoriq.cfg, as the viewer finds it.
    ProcessResult ok = RunReport({"--format", "json"}, board.root);
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    const nlohmann::json j = nlohmann::json::parse(ok.out);
    EXPECT_EQ(j.at("callers_today")[0].at("handle"), "Caf\u00E9 Owner");
    EXPECT_EQ(ok.err, "");

    fixtures::WriteFile(board.Data("HISTORY.DAT"), "");
    ProcessResult malformed = RunReport({}, board.root);
    EXPECT_EQ(malformed.exitCode, 65);
    EXPECT_NE(malformed.err.find("HISTORY.DAT"), std::string::npos) << malformed.err;
    EXPECT_EQ(malformed.out, "");

    ProcessResult missing = RunReport({}, board.dataFolder);
    EXPECT_EQ(missing.exitCode, 66);
    EXPECT_NE(missing.err.find("vantoriq.cfg"), std::string::npos) << missing.err;
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1);
}

// USERS.DAT and EVENTS.DAT of no whole number of records: 65 and one line
// naming the file, its paths, its size and the record size; never a guess,
// and nothing on standard output. A missing one is no error at all.
TEST_F(ReportRun, MalformedUsersAndEventsAre65) {
    struct Case {
        const char* file;
        std::size_t bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"USERS.DAT", 694 * 2 + 1, "1389 bytes, not a whole number of 694-byte records"},
        {"EVENTS.DAT", 84, "84 bytes, not a whole number of 85-byte records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fixtures::WriteFile(board.Data(c.file), std::string(c.bytes, 'x'));
        const ProcessResult run = RunReport({"--format", "json"}, board.root);
        EXPECT_EQ(run.exitCode, 65);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string("vqreport: ") + c.file + ": DOS path " + board.dataFolder +
                               "/" + Lower(c.file) + ", host path " + board.Data(c.file) + ": " +
                               c.reason + "\n");
        std::remove(board.Data(c.file).c_str());
    }
    const ProcessResult none = RunReport({"--format", "json", "--top", "3"}, board.root);
    ASSERT_EQ(none.exitCode, 0) << none.err;
    EXPECT_EQ(nlohmann::json::parse(none.out).at("users_present"), false);
}

TEST_F(ReportRun, AFileNobodyMayReadIs66) {
    ASSERT_EQ(::chmod(board.Data("LASTON.DAT").c_str(), 0), 0);
    ProcessRun how = Utf8Run();
    how.dropPrivileges = true;
    const ProcessResult run = RunReport({"--board", board.root}, board.root, how);
    EXPECT_EQ(run.exitCode, 66) << run.err;
    EXPECT_NE(run.err.find("LASTON.DAT: DOS path " + board.dataFolder + "/laston.dat, host path " +
                           board.Data("LASTON.DAT") + ": Permission denied"),
              std::string::npos)
        << run.err;
    // Readable and in a folder it may not write: no write permission needed.
    ASSERT_EQ(::chmod(board.Data("LASTON.DAT").c_str(), 0444), 0);
    ASSERT_EQ(::chmod(board.dataFolder.c_str(), 0555), 0);
    const ProcessResult readOnly = RunReport({"--board", board.root}, board.root, how);
    EXPECT_EQ(readOnly.exitCode, 0) << readOnly.err;
    ::chmod(board.dataFolder.c_str(), 0755);
}

// A board file that is a link to a FIFO or to a pseudo-terminal is "not a
// plain file" at once: no hang, nothing read from it, and the terminal
// never becomes the report's controlling terminal, though the report runs
// as the leader of a session that has none, where an open without
// O_NOCTTY would take it.
TEST_F(ReportRun, ABoardFileLinkedToAFifoOrATerminalIsRefusedUnread) {
    const std::string fifo = board.root + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const int fifoEnd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifoEnd, 0);
    PseudoTerminal pty;
    ASSERT_TRUE(OpenPseudoTerminal(pty));
    // The check sees a terminal taken: a shell's redirection takes it.
    const LeaderRun control =
        RunAsSessionLeader({"/bin/sh", "-c", "exec 3<\"$0\"", pty.slavePath}, board.root, {}, -1);
    ASSERT_TRUE(control.ended && control.tookTerminal) << control.err;

    const std::string nodes = board.Data("NODES.DAT");
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "pseudo-terminal" : "FIFO");
        // A line waiting in each, to be found there still afterwards.
        const int writer = terminal ? pty.master : fifoEnd;
        ASSERT_EQ(::write(writer, "waiting\n", 8), 8);
        ::unlink(nodes.c_str());
        ASSERT_EQ(::symlink(terminal ? pty.slavePath.c_str() : fifo.c_str(), nodes.c_str()), 0);
        const LeaderRun run = RunAsSessionLeader({VQREPORT_PATH, "--board", board.root}, board.root,
                                                 {"LANG=C.UTF-8"}, -1);
        ASSERT_TRUE(run.ended) << "hangs";
        EXPECT_EQ(run.exitCode, 66) << run.err;
        EXPECT_NE(run.err.find("NODES.DAT: DOS path "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(": not a plain file\n"), std::string::npos) << run.err;
        EXPECT_FALSE(run.tookTerminal);
        char line[16] = {};
        const int reader = terminal ? pty.slave : fifoEnd;
        ::fcntl(reader, F_SETFL, O_NONBLOCK);
        EXPECT_EQ(::read(reader, line, sizeof line), 8);
        EXPECT_STREQ(line, "waiting\n");
    }
    ::close(fifoEnd);
    ::unlink(nodes.c_str());
}

// The files --mqtt's options name, which are none of the board's: a FIFO
// with no writer, a folder or a device in their place is refused at once
// (the open never waits, and the terminating signals are blocked while the
// watch starts), each with its option's exit, before any broker is tried.
TEST_F(ReportRun, GivenFilesThatAreNoPlainFilesAreRefusedAtOnce) {
    const std::string fifo = board.root + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* option;
        std::string file;
        int code;
        const char* said;
    };
    const Case cases[] = {
        {"--mqtt-auth", fifo, 64, "not a regular file"},
        {"--mqtt-auth", board.dataFolder, 64, "not a regular file"},
        {"--mqtt-auth", "/dev/zero", 64, "not a regular file"},
        {"--mqtt-auth", board.root + "/none", 66, "No such file or directory"},
        {"--mqtt-cafile", fifo, 66, "not a regular file"},
        {"--mqtt-cafile", board.dataFolder, 66, "not a regular file"},
        {"--mqtt-cafile", "/dev/null", 66, "not a regular file"},
        {"--mqtt-cafile", "/nonexistent", 66, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.file);
        ProcessRun how = Utf8Run();
        how.timeoutSeconds = 10;
        const ProcessResult run =
            RunReport({"--board", board.root, "--mqtt", "mqtts://127.0.0.1:1/vq", c.option, c.file},
                      board.root, how);
        ASSERT_FALSE(run.timedOut) << "waits on " << c.file;
        EXPECT_EQ(run.exitCode, c.code) << run.err;
        EXPECT_EQ(run.err,
                  std::string("vqreport: ") + c.option + " " + c.file + ": " + c.said + "\n");
    }
    ::unlink(fifo.c_str());
}

TEST_F(ReportRun, AFullStandardOutputIs74) {
    ProcessRun how = Utf8Run();
    how.outputPath = "/dev/full";
    const ProcessResult run = RunReport({"--board", board.root}, board.root, how);
    EXPECT_EQ(run.exitCode, 74);
    EXPECT_NE(run.err.find("standard output"), std::string::npos) << run.err;
    const ProcessResult version = RunReport({"--version"}, board.root, how);
    EXPECT_EQ(version.exitCode, 74);
    EXPECT_EQ(version.err, "vqreport: standard output: No space left on device\n");
}

TEST_F(ReportRun, BoardNamedAsAFolderAFileOrADosPath) {
    // A drive C: holding the board, the report run from inside it.
    const std::string drive = board.root + "/C";
    ASSERT_EQ(::mkdir(drive.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((drive + "/TG").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((drive + "/WORK").c_str(), 0755), 0);
    ASSERT_EQ(::rename(board.dataFolder.c_str(), (drive + "/TG/DATA").c_str()), 0);
    fixtures::WriteFile(drive + "/TG/CONFIG.TG",
                        fixtures::TgConfigRecord("C:\\TG\\DATA\\", "Drive Test BBS"));
    for (const std::string& named : {drive + "/TG", drive + "/TG/CONFIG.TG", std::string("C:\\TG"),
                                     std::string("c:\\tg\\config.tg"), std::string("../tg/")}) {
        SCOPED_TRACE(named);
        const ProcessResult run =
            RunReport({"--board", named, "--format", "json"}, drive + "/WORK");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const nlohmann::json j = nlohmann::json::parse(run.out);
        EXPECT_EQ(j.at("board").at("name"), "Drive Test BBS");
        EXPECT_EQ(j.at("total_calls"), 77);
    }
    const ProcessResult wrong = RunReport({"--board", "C:\\NOWHERE"}, drive + "/WORK");
    EXPECT_EQ(wrong.exitCode, 66);
    EXPECT_NE(wrong.err.find("CONFIG.TG: DOS path C:\\NOWHERE, host path "), std::string::npos)
        << wrong.err;
}

// --board one folder above the board's: the message names where CONFIG.TG
// is, one level down and in any case, the first such folder in byte order;
// the exit stays that of a missing CONFIG.TG.
TEST_F(ReportRun, ABoardNamedOneFolderTooHighSaysWhereCONFIGTGIs) {
    struct Case {
        const char* what;
        std::vector<std::string> holding; // "FOLDER/NAME" made below the one named
        std::vector<std::string> others;  // folders made there that hold none
        std::string named;                // --board, from the test's board folder
        std::string said;
    };
    const Case cases[] = {
        {"upper case",
         {"TG/CONFIG.TG"},
         {"DOS"},
         "bbs",
         "no CONFIG.TG in bbs; found bbs/TG/CONFIG.TG"},
        {"lower case, a separator after",
         {"tg/config.tg"},
         {},
         "bbs/",
         "no CONFIG.TG in bbs; found bbs/tg/config.tg"},
        {"two boards below",
         {"TG2/Config.Tg", "TG/CONFIG.TG"},
         {"A"},
         "bbs",
         "no CONFIG.TG in bbs; found bbs/TG/CONFIG.TG"},
        {"as an absolute path", {"TG/CONFIG.TG"}, {}, "", ""},
        {"none below", {}, {"TG"}, "bbs", "CONFIG.TG: ./bbs/config.tg: No such file or directory"},
        {"a folder of that name",
         {},
         {"TG/CONFIG.TG"},
         "bbs",
         "CONFIG.TG: ./bbs/config.tg: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string above = board.root + "/bbs";
        std::filesystem::remove_all(above);
        ASSERT_TRUE(std::filesystem::create_directory(above));
        for (const std::string& folder : c.others)
            std::filesystem::create_directories(above + "/" + folder);
        for (const std::string& file : c.holding) {
            std::filesystem::create_directory(above + "/" + file.substr(0, file.find('/')));
            fixtures::WriteFile(above + "/" + file,
                                fixtures::TgConfigRecord(board.dataFolder + "/", "Below BBS"));
        }
        const std::string named = c.named.empty() ? above : c.named;
        const std::string said =
            c.named.empty() ? "no CONFIG.TG in " + above + "; found " + above + "/TG/CONFIG.TG"
                            : c.said;
        const ProcessResult run = RunReport({"--board", named}, board.root);
        EXPECT_EQ(run.exitCode, 66) << run.err;
        EXPECT_EQ(run.err, "vqreport: " + said + "\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(ReportRun, ABulletinGoesToADosPathThroughADriveFolder) {
    // The board on drive C:, its text folder on drive D:, a DOS emulator's
    // drive folders side by side; the bulletin named as the board names it.
    const std::string drive = board.root + "/c";
    const std::string text = board.root + "/d/tgtext";
    for (const std::string& folder : {drive, drive + "/TG", board.root + "/d", text})
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << folder;
    ASSERT_EQ(::rename(board.dataFolder.c_str(), (drive + "/TG/DATA").c_str()), 0);
    fixtures::WriteFile(drive + "/TG/CONFIG.TG",
                        fixtures::TgConfigRecord("C:\\TG\\DATA\\", "Drive Test BBS"));
    fixtures::WriteFile(text + "/Bullet1.Ans", "the old bulletin");
    const std::vector<std::string> boardArgs = {"--board", drive + "/TG"};
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), boardArgs.begin(), boardArgs.end());
        return RunReport(args, drive + "/TG");
    };
    auto names = [&] {
        std::vector<std::string> found;
        for (const char* name : {"Bullet1.Ans", "BULLET1.ANS", "BULLET2.MSG", "BULLETIN1.ANS"}) {
            if (::access((text + "/" + name).c_str(), F_OK) == 0) found.emplace_back(name);
        }
        return found;
    };
    // An existing file of the name in any case is replaced under its own name.
    ProcessResult done = run({"--format", "ans", "--output", "D:\\TGTEXT\\BULLET1.ANS"});
    ASSERT_EQ(done.exitCode, 0) << done.err;
    const std::string ans = fixtures::ReadFile(text + "/Bullet1.Ans");
    EXPECT_EQ(ans.rfind("\x1b[0", 0), 0u);
    EXPECT_NE(ans.find("Drive Test BBS"), std::string::npos);
    EXPECT_EQ(ans.substr(ans.size() - 128, 7), "SAUCE00");
    EXPECT_EQ(names(), std::vector<std::string>{"Bullet1.Ans"});
    // A new one is made under the name as given.
    done = run({"--format", "msg", "--bulletin", "callers", "--output", "d:\\tgtext\\BULLET2.MSG"});
    ASSERT_EQ(done.exitCode, 0) << done.err;
    EXPECT_NE(fixtures::ReadFile(text + "/BULLET2.MSG").find("Caf\x82 Owner"), std::string::npos);
    // A name the board could not show is refused before anything is read.
    done = run({"--format", "ans", "--output", "D:\\TGTEXT\\BULLETIN1.ANS"});
    EXPECT_EQ(done.exitCode, 64);
    EXPECT_NE(done.err.find("DOS 8.3"), std::string::npos) << done.err;
    EXPECT_EQ(names(), (std::vector<std::string>{"Bullet1.Ans", "BULLET2.MSG"}));
}

TEST_F(ReportRun, LocaleAndColour) {
    ProcessRun utf8 = Utf8Run();
    const ProcessResult glyphs = RunReport({"--board", board.root}, board.root, utf8);
    EXPECT_NE(glyphs.out.find("Caf\u00E9 Owner"), std::string::npos) << glyphs.out;
    EXPECT_NE(glyphs.out.find("\u2588"), std::string::npos);
    EXPECT_EQ(glyphs.out.find('\x1b'), std::string::npos); // a pipe: no colour

    ProcessRun plain = Utf8Run();
    plain.environment = {"LANG=C"};
    const ProcessResult ascii = RunReport({"--board", board.root}, board.root, plain);
    EXPECT_NE(ascii.out.find("Cafe Owner"), std::string::npos) << ascii.out;
    for (char ch : ascii.out)
        ASSERT_LT(uint8_t(ch), 0x80);

    EXPECT_NE(
        RunReport({"--board", board.root, "--color", "always"}, board.root).out.find("\x1b[1m"),
        std::string::npos);
    ProcessRun terminal = Utf8Run();
    terminal.terminalOutput = true;
    EXPECT_NE(RunReport({"--board", board.root}, board.root, terminal).out.find("\x1b[1m"),
              std::string::npos);
    terminal.environment.push_back("NO_COLOR=1");
    EXPECT_EQ(RunReport({"--board", board.root}, board.root, terminal).out.find('\x1b'),
              std::string::npos);
    terminal.environment.pop_back();
    EXPECT_EQ(RunReport({"--board", board.root, "--color", "never"}, board.root, terminal)
                  .out.find('\x1b'),
              std::string::npos);
    // Colour is for the text format only.
    EXPECT_EQ(RunReport({"--board", board.root, "--color", "always", "--format", "csv"}, board.root)
                  .out.find('\x1b'),
              std::string::npos);
}

} // namespace

// A damaged file of a gigabyte (sparse, so it costs no disk) is read only as
// far as it can mean something: the host numbers at most 255 nodes. Memory
// and output stay small whatever the size, and one warning names the file.
TEST_F(ReportRun, AHugeDamagedFileCostsNoMoreMemoryThanASmallOne) {
    const std::string nodes = board.Data("NODES.DAT");
    fixtures::WriteFile(nodes, "");
    ASSERT_EQ(::truncate(nodes.c_str(), off_t(1) << 30), 0);
    for (const char* format : {"text", "json", "prometheus"}) {
        SCOPED_TRACE(format);
        const ProcessResult run =
            RunReport({"--board", board.root, "--format", format}, board.root);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_LT(run.peakKib, 64 * 1024) << "KiB";
        EXPECT_LT(run.out.size(), 256u * 1024) << "bytes";
        EXPECT_NE(run.err.find("NODES.DAT: host path " + nodes +
                               ": holds 3387198 records; "
                               "nodes end at 255, the rest are left out\n"),
                  std::string::npos)
            << run.err;
        if (std::string(format) == "prometheus") {
            EXPECT_NE(WithoutBoardLabel(run.out).find("\ntelegard_nodes 255\n"), std::string::npos);
        }
    }
}

// USERS.DAT and EVENTS.DAT of five gigabytes each (sparse, whole records):
// the host numbers 65,536 users and keeps a few events, so only those
// records are read; memory and output stay those of a small board, and one
// warning names each file.
TEST_F(ReportRun, HugeUsersAndEventsFilesAreReadOnlyToTheirBounds) {
    struct Case {
        const char* name;
        uint64_t recordSize;
        const char* bound;
    };
    const Case cases[] = {{"USERS.DAT", 694, "users end at 65536"},
                          {"EVENTS.DAT", 85, "events end at 64"}};
    constexpr uint64_t fiveGiB = uint64_t(5) << 30;
    for (const Case& c : cases) {
        const std::string path = board.Data(c.name);
        const uint64_t records = fiveGiB / c.recordSize;
        fixtures::WriteFile(path, "");
        ASSERT_EQ(::truncate(path.c_str(), off_t(records * c.recordSize)), 0);
    }
    for (const char* format : {"text", "json", "html", "prometheus"}) {
        SCOPED_TRACE(format);
        const ProcessResult run =
            RunReport({"--board", board.root, "--format", format}, board.root);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_LT(run.peakKib, 64 * 1024) << "KiB";
        EXPECT_LT(run.out.size(), 256u * 1024) << "bytes";
        for (const Case& c : cases) {
            const std::string warning = std::string(c.name) + ": host path " + board.Data(c.name) +
                                        ": holds " + std::to_string(fiveGiB / c.recordSize) +
                                        " records; " + c.bound + ", the rest are left out\n";
            const std::size_t at = run.err.find(warning);
            EXPECT_NE(at, std::string::npos) << run.err;
            EXPECT_EQ(run.err.find(warning, at + 1), std::string::npos) << "once: " << run.err;
        }
        if (std::string(format) == "json") {
            const nlohmann::json json = nlohmann::json::parse(run.out);
            EXPECT_EQ(json["users"]["count"], 0); // records of zeros are no users
            EXPECT_EQ(json["events"].size(), 0u);
        }
    }
}

// 120,000 records of 0xFF: each one an active event, of which the host could
// keep none past the 64th.
TEST_F(ReportRun, AFileOfActiveEventsIsReadOnlyToTheBound) {
    fixtures::WriteFile(board.Data("EVENTS.DAT"), std::string(120000 * 85, '\xff'));
    const ProcessResult run = RunReport({"--board", board.root, "--format", "json"}, board.root);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_LT(run.out.size(), 64u * 1024) << "bytes";
    const nlohmann::json json = nlohmann::json::parse(run.out);
    ASSERT_EQ(json["events"].size(), 64u);
    EXPECT_EQ(json["events"].back()["record"], 63);
    EXPECT_NE(run.err.find("EVENTS.DAT: host path " + board.Data("EVENTS.DAT") +
                           ": holds 120000 records; events end at 64, the rest are left out\n"),
              std::string::npos)
        << run.err;
}

// Every day of a HISTORY.DAT of a quarter gigabyte (2.6 million days) goes
// into the csv, row by row as it is read: memory stays that of a small
// board, to standard output and into FILE alike. The newest days come last,
// whole, after the damaged ones.
TEST_F(ReportRun, ACsvOfEveryDayIsWrittenAsItIsRead) {
    const std::string history = board.Data("HISTORY.DAT");
    fixtures::WriteFile(history, "");
    constexpr off_t damaged = off_t(256) << 20; // a whole number of 103-byte records below
    const off_t start = damaged - damaged % 103;
    ASSERT_EQ(::truncate(history.c_str(), start), 0);
    fixtures::HistoryDay day;
    day.date = fixtures::DateText(today.year, today.month, today.day);
    day.calls = 42;
    const int fd = ::open(history.c_str(), O_WRONLY | O_APPEND);
    const std::string record = fixtures::HistoryRecord(day);
    ASSERT_EQ(::write(fd, record.data(), record.size()), ssize_t(record.size()));
    ::close(fd);
    const std::string file = board.root + "/history.csv";
    for (const bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "into FILE" : "to standard output");
        std::vector<std::string> args = {"--board", board.root, "--format", "csv"};
        ProcessRun how = Utf8Run();
        if (toFile) {
            args.insert(args.end(), {"--output", file});
        } else {
            how.outputPath = "/dev/null";
        }
        const ProcessResult run = RunReport(args, board.root, how);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_LT(run.peakKib, 64 * 1024) << "KiB";
    }
    // The file holds the header, every day, and the newest one last.
    const ProcessResult count =
        RunReport({"--board", board.root, "--format", "csv", "--days", "2"}, board.root);
    EXPECT_EQ(count.exitCode, 0) << count.err;
    EXPECT_NE(count.out.find(",42,"), std::string::npos) << count.out;
    struct stat written {};
    ASSERT_EQ(::stat(file.c_str(), &written), 0);
    const int in = ::open(file.c_str(), O_RDONLY);
    std::string tail(512, '\0');
    const ssize_t got = ::pread(in, tail.data(), tail.size(), written.st_size - off_t(tail.size()));
    ::close(in);
    ASSERT_EQ(got, ssize_t(tail.size()));
    EXPECT_NE(tail.find(std::to_string(today.year) + "-"), std::string::npos) << tail;
    EXPECT_EQ(tail.substr(tail.size() - 2), "\r\n");
    long long lines = 0;
    const int all = ::open(file.c_str(), O_RDONLY);
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(all, buffer, sizeof buffer)) > 0;)
        lines += std::count(buffer, buffer + n, '\n');
    ::close(all);
    EXPECT_EQ(lines, start / 103 + 2) << "a header and every day";
}
