// vqreport under a service manager, played by the test: the notifications
// a Type=notify service sends to the NOTIFY_SOCKET it is given (ready only
// once the first pass is written, a status after each pass, the watchdog's
// beat only for the process it names, the stop), and the journal's
// priority before each line of standard error exactly when JOURNAL_STREAM
// names that standard error.
#include "hostfiles.h"
#include "publishboard.h"
#include "publishrun.h"

#include "stderrlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const std::string vqreport = VQREPORT_PATH;
using Clock = std::chrono::steady_clock;

// "DEVICE:INODE" of a file, as systemd puts it in JOURNAL_STREAM.
std::string DeviceAndInode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// The test as the service manager: a datagram socket vqreport is told of.
class ServiceManager : public ::testing::Test {
  protected:
    void SetUp() override {
        board = MakePublishBoard();
        out = MakeTempFolder();
        logs = MakeTempFolder();
        ASSERT_FALSE(out.empty() || logs.empty());
        socketPath = logs + "/notify";
        listener = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(socketPath.size(), sizeof address.sun_path);
        socketPath.copy(address.sun_path, socketPath.size());
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    void TearDown() override {
        if (ProcessRunning(service)) StopProcess(service, SIGKILL);
        if (listener >= 0) ::close(listener);
        fixtures::RemoveBoard(board.board);
        RemoveFolder(out);
        RemoveFolder(logs);
    }

    // A watch of the metrics into out (or what arguments ask), with the
    // environment given and WATCHDOG_PID set to watchdogPid, or to its own
    // pid when that is empty.
    void Start(const std::vector<std::string>& environment, const std::string& watchdogPid = "",
               const std::vector<std::string>& arguments = {}) {
        ProcessRun run;
        // The pid is known only once it runs: the shell sets it and becomes vqreport.
        run.argv = {"/bin/sh",
                    "-c",
                    "WATCHDOG_PID=${1:-$$}; export WATCHDOG_PID; shift; exec \"$@\"",
                    "sh",
                    watchdogPid,
                    vqreport,
                    "--board",
                    board.board.root,
                    "--format",
                    "prometheus",
                    "--output",
                    Output(),
                    "--watch"};
        if (!arguments.empty()) {
            run.argv.resize(6);
            run.argv.insert(run.argv.end(), arguments.begin(), arguments.end());
        }
        run.environment = environment;
        run.environment.push_back("NOTIFY_SOCKET=" + socketPath);
        run.outputPath = logs + "/stdout";
        run.errorPath = logs + "/stderr";
        service = StartProcess(run);
        ASSERT_GT(service.pid, 0);
    }
    std::string Output() const { return out + "/telegard.prom"; }

    // The next message within the time; empty when none came.
    std::string Next(Clock::duration within) {
        const Clock::time_point end = Clock::now() + within;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return "";
            pollfd fd{listener, POLLIN, 0};
            if (::poll(&fd, 1, int(left)) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::recv(listener, buffer, sizeof buffer, 0);
            if (n > 0) return std::string(buffer, std::size_t(n));
        }
    }
    // Messages until one holds what; that one, or empty at the time's end.
    // Each message passed on the way is kept in seen.
    std::string Await(const std::string& what, Clock::duration within) {
        const Clock::time_point end = Clock::now() + within;
        while (Clock::now() < end) {
            const std::string message = Next(end - Clock::now());
            if (message.empty()) break;
            seen.push_back(message);
            if (message.find(what) != std::string::npos) return message;
        }
        return "";
    }
    std::string Stderr() const { return ReadWholeFile(logs + "/stderr"); }

    PublishBoard board;
    std::string out, logs, socketPath;
    int listener = -1;
    RunningProcess service;
    std::vector<std::string> seen;
};

TEST_F(ServiceManager, HearsReadyOnceWrittenThenStatusWatchdogAndStopping) {
    // A beat every 0.3 s.
    Start({"WATCHDOG_USEC=600000"});
    const std::string ready = Await("READY=1", std::chrono::seconds(30));
    ASSERT_FALSE(ready.empty()) << Stderr();
    // Ready means written: the output is there before the message is.
    EXPECT_NE(ReadWholeFile(Output()).find("telegard_"), std::string::npos);
    EXPECT_NE(ready.find("STATUS=1 board, 1 output, 0 failing; last pass 20"), std::string::npos)
        << ready;
    EXPECT_EQ(seen.size(), 1u) << "a message before READY=1: " << seen.front();

    // The watchdog beats while the board is quiet, several times in 1.5 s.
    int beats = 0;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(1500);
    while (Clock::now() < end) {
        const std::string message = Next(end - Clock::now());
        if (message == "WATCHDOG=1") ++beats;
    }
    EXPECT_GE(beats, 2);

    // A call: the next pass tells its status, and READY=1 is not said again.
    seen.clear();
    AddCall(board);
    const std::string status = Await("STATUS=", std::chrono::seconds(10));
    EXPECT_NE(status.find("STATUS=1 board, 1 output, 0 failing; last pass 20"), std::string::npos)
        << status;
    EXPECT_EQ(status.find("READY=1"), std::string::npos);

    ASSERT_EQ(::kill(service.pid, SIGTERM), 0);
    EXPECT_FALSE(Await("STOPPING=1", std::chrono::seconds(10)).empty());
    EXPECT_EQ(StopProcess(service, 0).exitCode, 0) << Stderr();
}

// SIGHUP with --config: RELOADING=1, then READY=1 with the status of what
// runs after, whether the file read again was taken or kept out.
TEST_F(ServiceManager, AReloadIsToldAndReadyFollowsItGoodFileOrBad) {
    const std::string config = logs + "/vq.toml";
    const std::string good = "[[board]]\npath = '" + board.board.root +
                             "'\n[[board.output]]\nformat = 'prometheus'\nfile = '" + Output() +
                             "'\n";
    fixtures::WriteFile(config, good);
    Start({}, "", {"--config", config});
    ASSERT_FALSE(Await("READY=1", std::chrono::seconds(30)).empty()) << Stderr();
    const struct {
        const char* name;
        std::string text;
        const char* status; // of the READY=1 after the reload
    } cases[] = {
        {"a good file, an output more",
         good + "[[board.output]]\nformat = 'json'\nfile = '" + out + "/board.json'\n",
         "STATUS=1 board, 2 outputs, 0 failing"},
        {"a bad file", good + "tpo = 3\n", "STATUS=1 board, 2 outputs, 0 failing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::WriteFile(config, c.text);
        seen.clear();
        ASSERT_EQ(::kill(service.pid, SIGHUP), 0);
        const std::string reloading = Await("RELOADING=1", std::chrono::seconds(10));
        EXPECT_NE(reloading.find("MONOTONIC_USEC="), std::string::npos) << reloading;
        const std::string ready = Await("READY=1", std::chrono::seconds(10));
        EXPECT_NE(ready.find(c.status), std::string::npos) << ready << Stderr();
    }
    ASSERT_EQ(::kill(service.pid, SIGTERM), 0);
    EXPECT_FALSE(Await("STOPPING=1", std::chrono::seconds(10)).empty());
    EXPECT_EQ(StopProcess(service, 0).exitCode, 0) << Stderr();
}

// The beat is for the process systemd watches, and only with an interval.
TEST_F(ServiceManager, NoWatchdogForAnotherProcessOrWithoutAnInterval) {
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        std::string watchdogPid;
    } cases[] = {
        {"another process", {"WATCHDOG_USEC=600000"}, "1"},
        {"no interval", {"WATCHDOG_USEC"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        Start(c.environment, c.watchdogPid);
        ASSERT_FALSE(Await("READY=1", std::chrono::seconds(30)).empty()) << Stderr();
        EXPECT_TRUE(Await("WATCHDOG=1", std::chrono::milliseconds(1500)).empty());
        StopProcess(service, SIGTERM);
    }
}

// A first pass whose output cannot be written ends the start: never ready.
TEST_F(ServiceManager, AFailedStartIsNeverReady) {
    ASSERT_EQ(::rmdir(out.c_str()), 0);
    Start({"WATCHDOG_USEC=600000"});
    for (int i = 0; i < 300 && ProcessRunning(service); ++i)
        ::usleep(100000);
    EXPECT_NE(StopProcess(service, SIGKILL).exitCode, 0);
    EXPECT_TRUE(Await("READY=1", std::chrono::milliseconds(200)).empty());
    for (const std::string& message : seen)
        EXPECT_EQ(message.find("WATCHDOG=1"), std::string::npos) << message;
}

// Each line of standard error, as the journal would get it and elsewhere.
class Journal : public ::testing::Test {
  protected:
    void SetUp() override {
        board = MakePublishBoard();
        logs = MakeTempFolder();
        ASSERT_FALSE(logs.empty());
    }
    void TearDown() override {
        fixtures::RemoveBoard(board.board);
        RemoveFolder(logs);
    }
    // What the run wrote to standard error, JOURNAL_STREAM set to stream
    // ("" for the file standard error is, a bare name to unset it).
    std::string Run(const std::vector<std::string>& argv, bool watch,
                    const std::string& journalStream) {
        const std::string err = logs + "/stderr";
        std::ofstream(err).flush();
        ProcessRun run;
        run.argv = argv;
        run.outputPath = logs + "/stdout";
        run.errorPath = err;
        run.environment = {journalStream.empty() ? "JOURNAL_STREAM=" + DeviceAndInode(err)
                                                 : journalStream};
        if (!watch) {
            RunProcess(run);
        } else {
            RunningProcess running = StartProcess(run);
            // The start line comes after the first pass.
            for (int i = 0; i < 300 && ReadWholeFile(err).empty(); ++i)
                ::usleep(100000);
            StopProcess(running, SIGTERM);
        }
        return ReadWholeFile(err);
    }
    PublishBoard board;
    std::string logs;
};

TEST_F(Journal, EachLineHasItsPriorityOnlyWhenStandardErrorIsTheJournal) {
    const std::string root = board.board.root;
    // The palette beside CONFIG.TG cut short: a bulletin says so and goes on.
    std::ofstream(board.board.Path("vantoriq.cfg"), std::ios::trunc) << "short";
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        bool watch;
        const char* prefix; // of every line
    } cases[] = {
        {"bad usage, over several lines", {vqreport, "--days", "0"}, false, "<3>"},
        {"a board not found", {vqreport, "--board", root + "/nowhere"}, false, "<3>"},
        {"a warning of the pass", {vqreport, "--board", root, "--format", "ans"}, false, "<4>"},
        {"the watch's start line",
         {vqreport, "--board", root, "--format", "prometheus", "--output", logs + "/m.prom",
          "--watch"},
         true,
         "<6>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string journal = Run(c.argv, c.watch, "");
        const std::vector<std::string> lines = Lines(journal);
        ASSERT_FALSE(lines.empty());
        std::string stripped;
        for (const std::string& line : lines) {
            EXPECT_EQ(line.rfind(c.prefix, 0), 0u) << line;
            stripped += line.substr(std::min<std::size_t>(line.size(), 3)) + "\n";
        }
        // Elsewhere, the same bytes without the prefixes: with no
        // JOURNAL_STREAM, and with one that names another file.
        EXPECT_EQ(Run(c.argv, c.watch, "JOURNAL_STREAM"), stripped);
        EXPECT_EQ(Run(c.argv, c.watch, "JOURNAL_STREAM=" + DeviceAndInode(board.board.root)),
                  stripped);
    }
}

TEST(JournalStream, NamesOnlyTheDeviceAndInodeOfTheDescriptor) {
    const std::string folder = MakeTempFolder();
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/err";
    std::ofstream(path).flush();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    const std::string device = std::to_string(st.st_dev), inode = std::to_string(st.st_ino);
    struct Case {
        std::string value;
        bool names;
    } cases[] = {
        {device + ":" + inode, true},
        {device + ":" + std::to_string(st.st_ino + 1), false},
        {std::to_string(st.st_dev + 1) + ":" + inode, false},
        {device + ":" + inode + "x", false},
        {device + ":", false},
        {inode, false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(report::NamesJournalStream(c.value.c_str(), fd), c.names) << c.value;
    EXPECT_FALSE(report::NamesJournalStream(nullptr, fd));
    ::close(fd);
    RemoveFolder(folder);
}

} // namespace
