// vqreport --watch on a board the test changes as the host would: each
// file's change rewrites the output within two seconds, a burst gives one
// rewrite, a file missing for a moment is told once and survived, the
// ending signals leave no temporary file; and an output folder the user
// may not write gives 73 with the old file kept.
#include "publishboard.h"
#include "publishrun.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string vqreport = VQREPORT_PATH;
using Clock = std::chrono::steady_clock;

std::size_t LineCount(const std::string& text) {
    std::size_t n = 0;
    for (const char ch : text)
        n += ch == '\n';
    return n;
}

// A watching vqreport, and an inotify watch of its output folder that
// counts the renames onto the output file: one rename, one rewrite.
class Watching : public ::testing::Test {
  protected:
    void SetUp() override {
        board = MakePublishBoard();
        out = MakeTempFolder();
        logs = MakeTempFolder();
        ASSERT_FALSE(out.empty() || logs.empty());
    }
    void TearDown() override {
        if (StillRunning(watcher)) StopCommand(watcher, SIGKILL);
        if (notify >= 0) ::close(notify);
        fixtures::RemoveBoard(board.board);
        RemoveFolder(out);
        RemoveFolder(logs);
    }

    // Starts vqreport --watch from the board's folder (so ./vantoriq.cfg
    // names the board) and waits for its first write.
    void Start(const std::string& folder, const std::string& name = "telegard.prom") {
        outFolder = folder;
        outName = name;
        notify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(notify, 0);
        ASSERT_GE(::inotify_add_watch(notify, folder.c_str(), IN_MOVED_TO), 0);
        watcher = StartCommand(
            {vqreport, "--format", "prometheus", "--output", folder + "/" + name, "--watch"},
            board.board.root, logs);
        ASSERT_EQ(Rewrites(std::chrono::seconds(30), true), 1) << Stderr();
    }

    // Renames onto the output within the time; with firstOnly, stops at the first.
    int Rewrites(Clock::duration within, bool firstOnly = false) {
        const Clock::time_point end = Clock::now() + within;
        int count = 0;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) break;
            pollfd fd{notify, POLLIN, 0};
            if (::poll(&fd, 1, int(left)) <= 0) continue;
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(notify, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->len > 0 && outName == event->name) ++count;
            }
            if (firstOnly && count > 0) break;
        }
        return count;
    }

    std::string Output() const { return ReadWholeFile(outFolder + "/" + outName); }
    std::string Stderr() const { return ReadWholeFile(watcher.errPath); }

    PublishBoard board;
    std::string out, logs, outFolder, outName;
    Background watcher;
    int notify = -1;
};

TEST_F(Watching, EachBoardFileChangedRewritesWithinTwoSeconds) {
    Start(out);
    struct Case {
        const char* file;
        std::function<void()> change;
        std::string expect; // a line of the rewritten metrics
    };
    const Case cases[] = {
        {"CONFIG.TG", [&] { WriteConfigTg(board, "The Renamed BBS"); },
         "telegard_info{board=\"The Renamed BBS\"} 1"},
        {"HISTORY.DAT", [&] { WriteHistory(board, 26); }, "telegard_today_calls 26"},
        {"NODES.DAT", [&] { WriteNodes(board, 4); },
         "telegard_node_status{node=\"1\",status=\"reset\"} 1"},
        {"LASTON.DAT", [&] { AddCall(board); }, "telegard_calls_total 15004"},
        // vantoriq.cfg names the board: rewritten in place, it is read again.
        {"vantoriq.cfg",
         [&] {
             fixtures::WriteFile(board.board.Path("vantoriq.cfg"),
                                 fixtures::Config(board.board.root + "/", false));
         },
         "telegard_calls_total 15004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        c.change();
        EXPECT_EQ(Rewrites(std::chrono::seconds(2), true), 1);
        EXPECT_NE(Output().find("\n" + c.expect + "\n"), std::string::npos) << Output();
        // What came in the same second is in that one rewrite.
        EXPECT_EQ(Rewrites(std::chrono::milliseconds(1500)), 0);
    }
    EXPECT_EQ(Stderr(), "");
    EXPECT_EQ(StopCommand(watcher, SIGTERM), 0);
}

TEST_F(Watching, ABurstOfChangesGivesOneRewrite) {
    Start(out);
    WriteConfigTg(board, "Burst BBS");
    WriteHistory(board, 30);
    WriteNodes(board, 0);
    AddCall(board);
    AddCall(board);
    EXPECT_EQ(Rewrites(std::chrono::seconds(4)), 1);
    const std::string metrics = Output();
    for (const char* line : {"telegard_today_calls 30", "telegard_calls_total 15005",
                             "telegard_node_status{node=\"1\",status=\"waiting\"} 1"}) {
        EXPECT_NE(metrics.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(StopCommand(watcher, SIGTERM), 0);
}

// The output among the board's files: its own rewrites must not wake it.
TEST_F(Watching, AnOutputBesideTheBoardFilesDoesNotWakeItself) {
    Start(board.board.dataFolder, "report.html");
    EXPECT_EQ(Rewrites(std::chrono::seconds(3)), 0);
    AddCall(board);
    EXPECT_EQ(Rewrites(std::chrono::seconds(4)), 1);
    EXPECT_EQ(StopCommand(watcher, SIGTERM), 0);
}

TEST_F(Watching, AFileMissingForAMomentIsToldOnceAndSurvived) {
    Start(out);
    const std::string before = Output();
    const std::string laston = board.board.Data("LASTON.DAT");
    ASSERT_EQ(std::remove(laston.c_str()), 0);
    EXPECT_EQ(Rewrites(std::chrono::seconds(3)), 0);
    // Another change while it is missing: tried again, not told again.
    WriteHistory(board, 27);
    EXPECT_EQ(Rewrites(std::chrono::seconds(3)), 0);
    EXPECT_TRUE(StillRunning(watcher));
    EXPECT_EQ(Output(), before);
    const std::string told = Stderr();
    EXPECT_EQ(LineCount(told), 1u) << told;
    EXPECT_NE(told.find("LASTON.DAT"), std::string::npos) << told;

    // Put back as a host replaces a file: written aside, renamed over.
    ++board.callers;
    fixtures::WriteFile(board.board.Data("laston.new"), LastOnBytes(board));
    ASSERT_EQ(std::rename(board.board.Data("laston.new").c_str(), laston.c_str()), 0);
    EXPECT_EQ(Rewrites(std::chrono::seconds(2), true), 1);
    EXPECT_NE(Output().find("\ntelegard_calls_total 15004\n"), std::string::npos);
    EXPECT_NE(Output().find("\ntelegard_today_calls 27\n"), std::string::npos);
    EXPECT_EQ(LineCount(Stderr()), 1u);
    EXPECT_EQ(StopCommand(watcher, SIGTERM), 0);
}

TEST_F(Watching, SigtermAndSigintEndItWithNoTemporaryFileLeft) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        Start(out);
        // Once idle, and once with a change still being gathered.
        EXPECT_EQ(StopCommand(watcher, signal), 0);
        EXPECT_EQ(FolderNames(out), std::vector<std::string>{"telegard.prom"});
        ::close(notify);
        Start(out);
        AddCall(board);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(StopCommand(watcher, signal), 0);
        EXPECT_EQ(FolderNames(out), std::vector<std::string>{"telegard.prom"});
        EXPECT_EQ(Stderr(), "");
        ::close(notify);
        notify = -1;
    }
}

// A zone chosen so that local midnight comes a few seconds after the start
// (a POSIX TZ string takes an offset to the second): the watch rewrites at
// midnight with no change to the board, and the board's day is then no
// longer today's.
TEST_F(Watching, LocalMidnightRewritesAndTheDayIsNoLongerCurrent) {
    const std::string savedTz = std::getenv("TZ") ? std::getenv("TZ") : "";
    const bool hadTz = std::getenv("TZ") != nullptr;
    const long secondsBefore = 6;
    const long offset =
        ((86400 - secondsBefore - long(std::time(nullptr) % 86400)) % 86400 + 86400) % 86400;
    char zone[32];
    std::snprintf(zone, sizeof zone, "VQT-%02ld:%02ld:%02ld", offset / 3600, offset / 60 % 60,
                  offset % 60);
    ::setenv("TZ", zone, 1);
    ::tzset();
    board.today = fixtures::LocalToday();
    WriteHistory(board, 25);
    Start(out);
    EXPECT_NE(Output().find("\ntelegard_today_current 1\n"), std::string::npos) << zone;
    EXPECT_EQ(Rewrites(std::chrono::seconds(secondsBefore + 4), true), 1) << zone;
    EXPECT_NE(Output().find("\ntelegard_today_current 0\n"), std::string::npos) << Output();
    EXPECT_EQ(StopCommand(watcher, SIGTERM), 0);
    if (hadTz) {
        ::setenv("TZ", savedTz.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

// Root writes anywhere: the run drops to nobody, with a copy of the program
// it can reach, so the folder's mode counts.
TEST(OutputFolder, UnwritableGives73AndKeepsTheOldFile) {
    PublishBoard board = MakePublishBoard();
    const std::string out = MakeTempFolder();
    const std::string page = out + "/index.html";
    fixtures::WriteFile(page, "old page");
    ::chmod(page.c_str(), 0644);
    ::chmod(out.c_str(), 0555);
    for (const bool watch : {false, true}) {
        SCOPED_TRACE(watch);
        std::vector<std::string> argv = UnprivilegedCommand(vqreport);
        for (const char* arg : {"--format", "html", "--output"})
            argv.push_back(arg);
        argv.push_back(page);
        if (watch) argv.push_back("--watch");
        const CommandResult run = RunCommand(argv, board.board.root, 60);
        EXPECT_EQ(run.exitCode, 73) << run.err;
        EXPECT_EQ(LineCount(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find(page), std::string::npos) << run.err;
        EXPECT_EQ(ReadWholeFile(page), "old page");
        EXPECT_EQ(FolderNames(out), std::vector<std::string>{"index.html"});
    }
    ::chmod(out.c_str(), 0755);
    RemoveFolder(out);
    fixtures::RemoveBoard(board.board);
}

} // namespace
