// vqreport --output on the files it must never replace, and under SIGKILL:
// the board's own files (by name, by a link, in --watch at the first pass
// and at a later one) are refused with 73 and keep their bytes; runs killed
// at any moment of a large write leave no temporary beside the output, and
// where the folder makes no unnamed file, the named one is renamed or removed.
#include "publishboard.h"
#include "publishrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string vqreport = VQREPORT_PATH;
constexpr const char* bindfs = "/usr/bin/bindfs";
constexpr const char* fusermount = "/usr/bin/fusermount3"; // unmounts without root too
using Clock = std::chrono::steady_clock;

class Output : public ::testing::Test {
  protected:
    void SetUp() override {
        board = MakePublishBoard();
        out = MakeTempFolder();
        logs = MakeTempFolder();
        ASSERT_FALSE(out.empty() || logs.empty());
    }
    void TearDown() override {
        if (!mounted.empty()) RunCommand({fusermount, "-u", mounted});
        fixtures::RemoveBoard(board.board);
        RemoveFolder(out);
        RemoveFolder(logs);
    }
    // The names in the output folder (or the one given) other than the output.
    std::vector<std::string> Others(const std::string& name, const std::string& folder = "") const {
        std::vector<std::string> others;
        for (const std::string& entry : FolderNames(folder.empty() ? out : folder))
            if (entry != name) others.push_back(entry);
        return others;
    }
    // Days enough for a CSV of megabytes, a write that takes a while.
    void WriteLongHistory() {
        std::vector<fixtures::HistoryDay> days(150000);
        for (std::size_t i = 0; i < days.size(); ++i) {
            days[i].calls = uint16_t(i);
            days[i].uploadKb = int32_t(i * 31);
        }
        days.back().date = fixtures::DateText(board.today.year, board.today.month, board.today.day);
        fixtures::WriteHistory(board.board, days);
    }
    // A bindfs view of a new folder in out; empty, with a failure, if none.
    std::string MountBindfs() {
        const std::string source = out + "/source", folder = out + "/mount";
        EXPECT_EQ(::mkdir(source.c_str(), 0755), 0);
        EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const ProcessResult mount = RunCommand({bindfs, source, folder});
        EXPECT_EQ(mount.exitCode, 0) << mount.err;
        if (mount.exitCode != 0) return "";
        mounted = folder;
        return folder;
    }
    PublishBoard board;
    std::string out, logs;
    std::string mounted; // a FUSE mount the test made
};

// Run from the board's folder, so ./vantoriq.cfg names the board.
TEST_F(Output, TheBoardsFilesAreRefusedWith73AndKeepTheirBytes) {
    const fixtures::Board& b = board.board;
    const std::string hardLink = out + "/nodes.prom";
    ASSERT_EQ(::link(b.Data("NODES.DAT").c_str(), hardLink.c_str()), 0);
    struct Case {
        std::string output;
        std::string boardFile; // the file that must keep its bytes
        const char* said;
    };
    const Case cases[] = {
        {b.Path("CONFIG.TG"), b.Path("CONFIG.TG"), "the board's CONFIG.TG"},
        {"vantoriq.cfg", b.Path("vantoriq.cfg"), "the board's vantoriq.cfg"},
        {b.Data("LASTON.DAT"), b.Data("LASTON.DAT"), "the board's LASTON.DAT"},
        {hardLink, b.Data("NODES.DAT"), "the board's NODES.DAT"},
    };
    for (const Case& c : cases) {
        for (const bool watch : {false, true}) {
            SCOPED_TRACE(c.output + (watch ? " --watch" : ""));
            const std::string before = ReadWholeFile(c.boardFile);
            std::vector<std::string> argv = {vqreport, "--format", "prometheus", "--output",
                                             c.output};
            if (watch) argv.push_back("--watch");
            const ProcessResult run = RunCommand(argv, b.root, 60);
            EXPECT_EQ(run.exitCode, 73) << run.err;
            EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
            EXPECT_EQ(ReadWholeFile(c.boardFile), before);
        }
    }
    EXPECT_EQ(FolderNames(out), std::vector<std::string>{"nodes.prom"});
}

// With --board, the files the pass reads or looks for, and the viewer's
// settings beside CONFIG.TG whose colours the bulletins take, are refused
// by any name the board would find them by: a DOS path, a host path in
// another case, and the name of an optional file the board lacks.
TEST_F(Output, WithABoardNamedItsFilesAreRefusedByAnyName) {
    const fixtures::Board& b = board.board;
    struct Case {
        const char* format;
        std::string output;
        std::string boardFile; // what must keep its bytes, or stay missing
        const char* said;
    };
    const Case cases[] = {
        {"ans", "C:\\VANTORIQ.CFG", b.Path("vantoriq.cfg"), "the board's vantoriq.cfg"},
        {"msg", b.Path("Vantoriq.Cfg"), b.Path("vantoriq.cfg"), "the board's vantoriq.cfg"},
        {"prometheus", b.Path("vantoriq.cfg"), b.Path("vantoriq.cfg"), "the board's vantoriq.cfg"},
        {"json", b.Data("history.dat"), b.Data("HISTORY.DAT"), "the board's HISTORY.DAT"},
        {"msg", b.Data("USERS.DAT"), b.Data("USERS.DAT"), "the board's USERS.DAT"},
        {"text", b.Data("events.dat"), b.Data("EVENTS.DAT"), "the board's EVENTS.DAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.output);
        const std::vector<std::string> rootBefore = FolderNames(b.root);
        const std::vector<std::string> dataBefore = FolderNames(b.dataFolder);
        const bool existed = ::access(c.boardFile.c_str(), F_OK) == 0;
        const std::string before = existed ? ReadWholeFile(c.boardFile) : "";
        const ProcessResult run = RunCommand(
            {vqreport, "--board", b.root, "--format", c.format, "--output", c.output}, out, 60);
        EXPECT_EQ(run.exitCode, 73) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(::access(c.boardFile.c_str(), F_OK) == 0, existed);
        if (existed) {
            EXPECT_EQ(ReadWholeFile(c.boardFile), before);
        }
        EXPECT_EQ(FolderNames(b.root), rootBefore);
        EXPECT_EQ(FolderNames(b.dataFolder), dataBefore);
    }
}

// A bulletin's DOS path that climbs above its folders, or that names a DOS
// device (which DOS opens instead of a file) in any folder or as the file,
// with or without an extension and in any case, is a usage error; names
// that only look like one are bulletins like any other.
TEST_F(Output, ABulletinPathNoBoardCouldShowIsAUsageError) {
    const fixtures::Board& b = board.board;
    struct Case {
        std::string output;
        const char* said; // null: written
    };
    const Case cases[] = {
        {"C:\\TEXT\\..\\..\\..\\X.ANS", "a DOS path may not go up a folder with .."},
        {"C:\\..\\..\\tmp\\X.ANS", "a DOS path may not go up a folder with .."},
        {"C:..\\X.MSG", "a DOS path may not go up a folder with .."},
        {"..\\X.ANS", "a DOS path may not go up a folder with .."},
        {"CON", "CON is a DOS device"},
        {out + "/con.ans", "CON is a DOS device"},
        {"C:\\Aux.Msg", "AUX is a DOS device"},
        {"C:\\prn.ANS", "PRN is a DOS device"},
        {"C:\\NUL", "NUL is a DOS device"},
        {"C:\\NUL\\BULLET1.ANS", "NUL is a DOS device"},
        {"C:\\COM1.ANS", "COM1 is a DOS device"},
        {out + "/com4.msg", "COM4 is a DOS device"},
        {"C:\\LPT1", "LPT1 is a DOS device"},
        {"C:\\Lpt3.Ans", "LPT3 is a DOS device"},
        {"C:\\CLOCK$", "CLOCK$ is a DOS device"},
        {out + "/clock$.msg", "CLOCK$ is a DOS device"},
        {out + "/COM5.ANS", nullptr},
        {out + "/LPT4.MSG", nullptr},
        {out + "/NULL.ANS", nullptr},
        {out + "/CONS.MSG", nullptr},
        {out + "/AUXLOG.ANS", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const std::vector<std::string> before = FolderNames(out);
        const std::string format = c.output.back() == 'G' || c.output.back() == 'g' ? "msg" : "ans";
        const ProcessResult run =
            RunCommand({vqreport, "--format", format, "--output", c.output}, b.root, 60);
        if (c.said == nullptr) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(ReadWholeFile(c.output).empty(), false);
            continue;
        }
        EXPECT_EQ(run.exitCode, 64) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(FolderNames(out), before);
    }
    std::vector<std::string> root = FolderNames(b.root);
    std::sort(root.begin(), root.end());
    EXPECT_EQ(root, (std::vector<std::string>{"CONFIG.TG", "DATA", "vantoriq.cfg"}));
}

// The board shows a display file by its name in any case: a bulletin
// replaces the one there whose name differs only in case (the exact name
// first, else the first in byte order), not a second file beside it.
TEST_F(Output, ABulletinReplacesTheFileWhoseNameDiffersOnlyInCase) {
    struct Case {
        const char* format;
        std::vector<std::string> existing;
        std::string output;
        std::string replaced; // the one name whose bytes change
    };
    const Case cases[] = {
        {"ans", {"bullet5.ans"}, "BULLET5.ANS", "bullet5.ans"},
        {"msg", {"Bullet5.Msg"}, "bullet5.msg", "Bullet5.Msg"},
        {"ans", {"BULLET6.ANS", "bullet6.ans"}, "Bullet6.Ans", "BULLET6.ANS"},
        {"msg", {"BULLET7.MSG", "bullet7.msg"}, "bullet7.msg", "bullet7.msg"},
        {"ans", {"bullet8.ans"}, "BULLET9.ANS", "BULLET9.ANS"},
        // Only bulletins: the board shows no other output.
        {"json", {"report.json"}, "REPORT.JSON", "REPORT.JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const std::string folder = MakeTempFolder();
        for (const std::string& name : c.existing)
            fixtures::WriteFile(folder + "/" + name, "old " + name);
        const ProcessResult run =
            RunCommand({vqreport, "--format", c.format, "--output", folder + "/" + c.output},
                       board.board.root, 60);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> names = c.existing;
        if (std::find(names.begin(), names.end(), c.replaced) == names.end())
            names.push_back(c.replaced);
        std::sort(names.begin(), names.end());
        std::vector<std::string> found = FolderNames(folder);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, names);
        for (const std::string& name : c.existing) {
            const std::string bytes = ReadWholeFile(folder + "/" + name);
            EXPECT_EQ(bytes == "old " + name, name != c.replaced) << name;
        }
        EXPECT_NE(ReadWholeFile(folder + "/" + c.replaced).find(publishBoardName),
                  std::string::npos);
        RemoveFolder(folder);
    }
}

// A watch whose output turns into a board file later (here a hard link
// to CONFIG.TG put in its place) tells so at the next pass, keeps the
// board's bytes and keeps watching; once the name is free again it writes.
TEST_F(Output, TheWatchChecksAtEveryPass) {
    const std::string output = out + "/telegard.prom";
    RunningProcess watcher =
        StartCommand({vqreport, "--format", "prometheus", "--output", output, "--watch"},
                     board.board.root, logs);
    const auto waitFor = [&](auto done) {
        for (const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
             Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(20)))
            if (done()) return true;
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return !ReadWholeFile(output).empty(); }));
    const std::string config = ReadWholeFile(board.board.Path("CONFIG.TG"));
    ASSERT_EQ(::unlink(output.c_str()), 0);
    ASSERT_EQ(::link(board.board.Path("CONFIG.TG").c_str(), output.c_str()), 0);
    AddCall(board);
    EXPECT_TRUE(waitFor([&] {
        return ReadWholeFile(watcher.errorPath).find("the board's CONFIG.TG") != std::string::npos;
    })) << ReadWholeFile(watcher.errorPath);
    EXPECT_TRUE(ProcessRunning(watcher));
    EXPECT_EQ(ReadWholeFile(board.board.Path("CONFIG.TG")), config);

    ASSERT_EQ(::unlink(output.c_str()), 0);
    AddCall(board);
    EXPECT_TRUE(waitFor([&] {
        return ReadWholeFile(output).find("\ntelegard_calls_total{") != std::string::npos;
    })) << ReadWholeFile(watcher.errorPath);
    EXPECT_EQ(StopProcess(watcher, SIGTERM).exitCode, 0);
    EXPECT_EQ(ReadWholeFile(board.board.Path("CONFIG.TG")), config);
}

// Every day of a long HISTORY.DAT as CSV makes an output of megabytes; runs
// killed at random moments of their course, writes included, leave nothing
// beside it but, at most, the whole new file in the instant between its
// naming and its rename (no signal can hold SIGKILL off there), and the
// next run removes that; a temporary an older run left is gone after the
// first.
TEST_F(Output, RunsKilledDuringTheWriteLeaveNoTemporary) {
    WriteLongHistory();
    const std::string name = "days.csv";
    const std::string output = out + "/" + name;
    const std::string stale = out + "/." + name + ".tmp.Q7rT2x";
    fixtures::WriteFile(stale, "half a report of a run killed before");
    const std::vector<std::string> argv = {vqreport, "--format", "csv", "--output", output};

    const Clock::time_point started = Clock::now();
    const ProcessResult first = RunCommand(argv, board.board.root, 120);
    const auto runTime = Clock::now() - started;
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string whole = ReadWholeFile(output);
    ASSERT_GT(whole.size(), 5u * 1000 * 1000);
    EXPECT_TRUE(Others(name).empty()) << "the stale temporary stays: " << Others(name)[0];

    std::mt19937 random(20240611);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(runTime).count();
    std::uniform_int_distribution<long> moment(0, span + span / 5);
    int killed = 0;
    std::vector<std::string> named; // left in the instant between naming and rename
    for (int i = 0; i < 200; ++i) {
        RunningProcess run = StartCommand(argv, board.board.root, logs);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        killed += StopProcess(run, SIGKILL).exitCode == 128 + SIGKILL;
        const std::vector<std::string> others = Others(name);
        for (const std::string& other : others) {
            // Never a half-written file: only the whole new one, named.
            EXPECT_EQ(ReadWholeFile(out + "/" + other), whole) << "kill " << i << " left " << other;
            if (std::find(named.begin(), named.end(), other) == named.end()) named.push_back(other);
        }
        EXPECT_LE(others.size(), 1u) << "kill " << i << ": the one before was not removed";
        // Whatever moment the kill came at, the output is a whole report.
        ASSERT_EQ(ReadWholeFile(output), whole) << "kill " << i;
    }
    const ProcessResult last = RunCommand(argv, board.board.root, 120);
    EXPECT_EQ(last.exitCode, 0) << last.err;
    EXPECT_TRUE(Others(name).empty()) << "a run removes what a kill left";
    EXPECT_LE(named.size(), 10u) << "the naming instant is short; most kills leave nothing";
    // Most kills fell inside a run rather than after it.
    EXPECT_GT(killed, 100);
}

// The CSV of a long history written into a bindfs folder, where every new
// file is named from the start.
class OnFuse : public Output {
  protected:
    void SetUp() override {
        Output::SetUp();
        if (::access("/dev/fuse", F_OK) != 0) GTEST_SKIP() << "/dev/fuse is missing";
        REQUIRE_TOOL(bindfs);
        REQUIRE_TOOL(fusermount);
        WriteLongHistory();
        folder = MountBindfs();
        ASSERT_FALSE(folder.empty());
        argv = {vqreport, "--format", "csv", "--output", folder + "/" + name};
    }
    const std::string name = "days.csv";
    std::string folder;
    std::vector<std::string> argv;
};

// A FUSE folder (bindfs) makes no unnamed file: the new file is named from
// the start. An ending signal then waits for the rename, so SIGTERM at any
// moment leaves the whole report and nothing beside it; what a SIGKILL
// leaves, the next run removes.
TEST_F(OnFuse, WhereNoUnnamedFileCanBeMadeANamedOneIsRenamedOrRemoved) {

    const Clock::time_point started = Clock::now();
    const ProcessResult first = RunCommand(argv, board.board.root, 120);
    const auto span =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string whole = ReadWholeFile(folder + "/" + name);
    ASSERT_GT(whole.size(), 5u * 1000 * 1000);
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_TRUE(Others(name, folder).empty());

    std::mt19937 random(20261226);
    std::uniform_int_distribution<long> moment(0, span);
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        int ended = 0;
        for (int i = 0; i < 20; ++i) {
            RunningProcess run = StartCommand(argv, board.board.root, logs);
            std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
            ended += StopProcess(run, signal).exitCode == 128 + signal;
            ASSERT_EQ(ReadWholeFile(folder + "/" + name), whole) << "run " << i;
            if (signal == SIGTERM) {
                EXPECT_TRUE(Others(name, folder).empty())
                    << "run " << i << ": " << Others(name, folder)[0];
            }
        }
        EXPECT_GT(ended, 5) << "the signals fell inside the runs";
    }
    const ProcessResult last = RunCommand(argv, board.board.root, 120);
    EXPECT_EQ(last.exitCode, 0) << last.err;
    EXPECT_TRUE(Others(name, folder).empty()) << "a run removes what a kill left";
}

// Where every new file is named from the start, two runs onto one FILE at
// the same time each sweep the folder first: neither removes the other's
// file while it is written, so both end well and leave the whole report.
TEST_F(OnFuse, OverlappingRunsOnANamedTemporaryBothSucceed) {
    const ProcessResult first = RunCommand(argv, board.board.root, 120);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string whole = ReadWholeFile(folder + "/" + name);
    ASSERT_GT(whole.size(), 5u * 1000 * 1000);

    const std::string logsOne = logs + "/one", logsTwo = logs + "/two";
    ASSERT_EQ(::mkdir(logsOne.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(logsTwo.c_str(), 0755), 0);
    std::mt19937 random(20270101);
    std::uniform_int_distribution<long> stagger(0, 20000);
    for (int pair = 0; pair < 20; ++pair) {
        RunningProcess one = StartCommand(argv, board.board.root, logsOne);
        std::this_thread::sleep_for(std::chrono::microseconds(stagger(random)));
        RunningProcess two = StartCommand(argv, board.board.root, logsTwo);
        // Signal 0 only waits for the end.
        EXPECT_EQ(StopProcess(one, 0, 120).exitCode, 0)
            << "pair " << pair << ": " << ReadWholeFile(logsOne + "/stderr");
        EXPECT_EQ(StopProcess(two, 0, 120).exitCode, 0)
            << "pair " << pair << ": " << ReadWholeFile(logsTwo + "/stderr");
        ASSERT_EQ(ReadWholeFile(folder + "/" + name), whole) << "pair " << pair;
        EXPECT_TRUE(Others(name, folder).empty())
            << "pair " << pair << ": " << Others(name, folder)[0];
    }
}

} // namespace
