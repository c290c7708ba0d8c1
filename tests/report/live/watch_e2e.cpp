// vqreport --watch on a board the test changes as the host would: each
// file's change rewrites the output within two seconds, a burst gives one
// rewrite, a failed pass is told once (and the board read whole again once
// more), said in the metrics and survived, a
// folder replaced is watched again, writes inotify cannot hear are polled
// for, the metrics have a heartbeat, the ending signals leave no temporary
// file; and an output folder the user may not write gives 73 with the old
// file kept.
#include "metricstext.h"
#include "publishboard.h"
#include "publishrun.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string vqreport = VQREPORT_PATH;
// Its metrics heartbeat is 2 s instead of 60.
const std::string vqreportHeartbeat = VQREPORT_HEARTBEAT_PATH;
const std::string recoveredLaston = "vqreport: recovered: LASTON.DAT can be read again\n";
const std::string recoveredNodes = "vqreport: recovered: NODES.DAT can be read again\n";
constexpr const char* bindfs = "/usr/bin/bindfs";
constexpr const char* fusermount = "/usr/bin/fusermount3"; // unmounts without root too
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The value of a metric without labels, empty when the file has none.
std::string Metric(const std::string& text, const std::string& name) {
    const std::size_t at = text.find("\n" + name + " ");
    if (at == std::string::npos) return "";
    const std::size_t from = at + name.size() + 2;
    return text.substr(from, text.find('\n', from) - from);
}

// Appends the next call to a LASTON.DAT at path, as the host does at a logoff.
void AppendCall(PublishBoard& board, const std::string& path) {
    const std::size_t had = LastOnBytes(board).size();
    ++board.callers;
    std::ofstream(path, std::ios::binary | std::ios::app) << LastOnBytes(board).substr(had);
}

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
        if (ProcessRunning(watcher)) StopProcess(watcher, SIGKILL);
        if (notify >= 0) ::close(notify);
        if (!mounted.empty()) RunCommand({fusermount, "-u", mounted});
        fixtures::RemoveBoard(board.board);
        RemoveFolder(out);
        RemoveFolder(logs);
    }

    // Starts vqreport --watch from the board's folder (so ./vantoriq.cfg
    // names the board), prometheus unless more says otherwise, and waits
    // for its first write.
    void Start(const std::string& folder, const std::string& name = "telegard.prom",
               const std::vector<std::string>& more = {},
               std::vector<std::string> program = {vqreport}) {
        outFolder = folder;
        outName = name;
        if (notify >= 0) ::close(notify);
        notify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(notify, 0);
        ASSERT_GE(::inotify_add_watch(notify, folder.c_str(), IN_MOVED_TO), 0);
        for (const std::string& arg :
             {std::string("--format"), std::string("prometheus"), std::string("--output"),
              folder + "/" + name, std::string("--watch")})
            program.push_back(arg);
        program.insert(program.end(), more.begin(), more.end());
        watcher = StartCommand(program, board.board.root, logs);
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

    // Whether the output shows line within the time, looked at as it is renamed.
    bool OutputShows(const std::string& line, Clock::duration within) {
        const Clock::time_point end = Clock::now() + within;
        while (Output().find("\n" + line + "\n") == std::string::npos) {
            if (Clock::now() >= end) return false;
            Rewrites(std::chrono::milliseconds(50), true);
        }
        return true;
    }

    std::string Output() const {
        return WithoutBoardLabel(ReadWholeFile(outFolder + "/" + outName));
    }
    std::string Stderr() const { return ReadWholeFile(watcher.errorPath); }
    // The line that says at the start how each folder is watched (told
    // just after the first write).
    std::string StartLine() const {
        const Clock::time_point end = Clock::now() + std::chrono::seconds(2);
        std::string err = Stderr();
        while (err.find('\n') == std::string::npos && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            err = Stderr();
        }
        return err.rfind("vqreport: watching ", 0) == 0 ? err.substr(0, err.find('\n')) : "";
    }
    // What was told after it.
    std::string Told() const {
        StartLine();
        const std::string err = Stderr();
        if (err.rfind("vqreport: watching ", 0) != 0) return err;
        const std::size_t end = err.find('\n');
        return end == std::string::npos ? "" : err.substr(end + 1);
    }

    PublishBoard board;
    std::string out, logs, outFolder, outName;
    RunningProcess watcher;
    int notify = -1;
    std::string mounted; // a FUSE mount the test made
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
         "telegard_info{name=\"The Renamed BBS\"} 1"},
        {"HISTORY.DAT", [&] { WriteHistory(board, 26); }, "telegard_today_calls 26"},
        {"NODES.DAT", [&] { WritePublishNodes(board, 4); },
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
    EXPECT_EQ(Told(), "");
    EXPECT_EQ(StopProcess(watcher, SIGTERM).exitCode, 0);
}

TEST_F(Watching, ABurstOfChangesGivesOneRewrite) {
    Start(out);
    WriteConfigTg(board, "Burst BBS");
    WriteHistory(board, 30);
    WritePublishNodes(board, 0);
    AddCall(board);
    AddCall(board);
    EXPECT_EQ(Rewrites(std::chrono::seconds(4)), 1);
    const std::string metrics = Output();
    for (const char* line : {"telegard_today_calls 30", "telegard_calls_total 15005",
                             "telegard_node_status{node=\"1\",status=\"waiting\"} 1"}) {
        EXPECT_NE(metrics.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(StopProcess(watcher, SIGTERM).exitCode, 0);
}

// The host writes while the watch is still being set up, after the first
// pass has read the file: strace holds each inotify_add_watch back for half
// a second, and the board changes in that window. The output must show the
// change, though no event can tell of it.
TEST_F(Watching, AChangeWhileTheWatchIsSetUpIsNotLost) {
    REQUIRE_TOOL("/usr/bin/strace");
    const std::string trace = logs + "/trace";
    std::thread host([&] {
        const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
        while (ReadWholeFile(trace).find("inotify_add_watch(") == std::string::npos &&
               Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        WritePublishNodes(board, 4);
    });
    // LeakSanitizer cannot run under ptrace.
    const char* asan = std::getenv("ASAN_OPTIONS");
    Start(out, "telegard.prom", {},
          {"/usr/bin/env", std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0",
           "/usr/bin/strace", "-qq", "-o", trace, "-e", "trace=inotify_add_watch", "-e",
           "inject=inotify_add_watch:delay_enter=500000", vqreport});
    host.join();
    EXPECT_TRUE(
        OutputShows("telegard_node_status{node=\"1\",status=\"reset\"} 1", std::chrono::seconds(5)))
        << Output() << Stderr();
}

// The output among the board's files: its own rewrites must not wake it.
TEST_F(Watching, AnOutputBesideTheBoardFilesDoesNotWakeItself) {
    Start(board.board.dataFolder, "report.html");
    EXPECT_EQ(Rewrites(std::chrono::seconds(3)), 0);
    AddCall(board);
    EXPECT_EQ(Rewrites(std::chrono::seconds(4)), 1);
    EXPECT_EQ(StopProcess(watcher, SIGTERM).exitCode, 0);
}

// The metrics then say the board is not read, with no figure that would
// go on looking current; other formats keep the last good file.
TEST_F(Watching, AFileMissingForAMomentIsToldOnceAndSurvived) {
    for (const bool metrics : {true, false}) {
        SCOPED_TRACE(metrics ? "prometheus" : "html");
        if (metrics) {
            Start(out);
        } else {
            Start(out, "index.html", {"--format", "html"});
        }
        const std::string before = Output();
        const std::string laston = board.board.Data("LASTON.DAT");
        ASSERT_EQ(std::remove(laston.c_str()), 0);
        EXPECT_EQ(Rewrites(std::chrono::seconds(3), true), metrics ? 1 : 0);
        const std::string down = Output();
        if (metrics) {
            EXPECT_EQ(Metric(down, "telegard_up"), "0") << down;
            EXPECT_EQ(Metric(down, "telegard_last_success_timestamp_seconds"),
                      Metric(before, "telegard_report_timestamp_seconds"));
            EXPECT_GE(Metric(down, "telegard_report_timestamp_seconds"),
                      Metric(before, "telegard_report_timestamp_seconds"));
            for (const char* stale : {"telegard_info", "telegard_calls_total", "telegard_today_",
                                      "telegard_node", "telegard_file_"}) {
                EXPECT_EQ(down.find(stale), std::string::npos) << stale;
            }
        } else {
            EXPECT_EQ(down, before);
        }
        // Another change while it is missing: tried again, not told again.
        WriteHistory(board, 27);
        EXPECT_EQ(Rewrites(std::chrono::seconds(3)), metrics ? 1 : 0);
        EXPECT_TRUE(ProcessRunning(watcher));
        const std::string told = Told();
        EXPECT_EQ(LineCount(told), 1u) << told;
        EXPECT_NE(told.find("LASTON.DAT"), std::string::npos) << told;
        EXPECT_NE(told.find(board.board.dataFolder), std::string::npos) << told;

        // Put back as a host replaces a file: written aside, renamed over.
        ++board.callers;
        fixtures::WriteFile(board.board.Data("laston.new"), LastOnBytes(board));
        ASSERT_EQ(std::rename(board.board.Data("laston.new").c_str(), laston.c_str()), 0);
        EXPECT_EQ(Rewrites(std::chrono::seconds(2), true), 1);
        const std::string total = std::to_string(15000 + board.callers);
        if (metrics) {
            EXPECT_EQ(Metric(Output(), "telegard_up"), "1");
            EXPECT_EQ(Metric(Output(), "telegard_calls_total"), total);
            EXPECT_EQ(Metric(Output(), "telegard_today_calls"), "27");
        } else {
            EXPECT_NE(Output().find("<dd>" + total + "</dd>"), std::string::npos) << Output();
        }
        EXPECT_EQ(LineCount(Told()), 2u) << Told();
        EXPECT_EQ(Told().substr(told.size()), recoveredLaston) << Told();
        EXPECT_EQ(StopProcess(watcher, SIGTERM).exitCode, 0);
    }
}

// A file the kernel will not read: NODES.DAT becomes a link to
// /proc/self/mem (whose reads fail with EIO), put in place as a host
// replaces a file, and later the real file again.
TEST_F(Watching, AReadErrorAfterAGoodFirstPassSaysDownUntilTheFileIsBack) {
    Start(out);
    const std::string first = Metric(Output(), "telegard_report_timestamp_seconds");
    const std::string nodes = board.board.Data("NODES.DAT");
    ASSERT_EQ(::symlink("/proc/self/mem", board.board.Data("nodes.lnk").c_str()), 0);
    ASSERT_EQ(std::rename(board.board.Data("nodes.lnk").c_str(), nodes.c_str()), 0);
    EXPECT_EQ(Rewrites(std::chrono::seconds(3), true), 1);
    ASSERT_TRUE(ProcessRunning(watcher)) << Stderr();
    const std::string down = Output();
    EXPECT_EQ(Metric(down, "telegard_up"), "0") << down;
    EXPECT_EQ(Metric(down, "telegard_last_success_timestamp_seconds"), first);
    EXPECT_EQ(down.find("telegard_node"), std::string::npos) << down;
    EXPECT_EQ(down.find("telegard_calls_total"), std::string::npos) << down;
    const std::string told = Told();
    EXPECT_EQ(LineCount(told), 1u) << told;
    EXPECT_NE(told.find("NODES.DAT"), std::string::npos) << told;
    EXPECT_NE(told.find(nodes), std::string::npos) << told;

    WritePublishNodes(board, 3);
    EXPECT_TRUE(OutputShows("telegard_up 1", std::chrono::seconds(2))) << Output();
    EXPECT_EQ(Metric(Output(), "telegard_nodes"), "3");
    EXPECT_EQ(Told(), told + recoveredNodes);
    EXPECT_EQ(StopProcess(watcher, SIGTERM).exitCode, 0);
}

// CONFIG.TG saved in place, as an editor does: cut to nothing, then written
// (in two writes here). A pass that meets it cut short is a failed pass,
// told with what was wrong and survived; never the end of the watch, and
// never a reason left over from an earlier call.
TEST_F(Watching, AFileSavedInPlaceAndReadCutShortIsAFailedPassNotTheEnd) {
    Start(out);
    const std::string path = board.board.Path("CONFIG.TG");
    const std::string record =
        fixtures::TgConfigRecord(board.board.dataFolder + "/", "Saved In Place BBS");
    auto save = [&](std::chrono::milliseconds emptyFor) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        std::this_thread::sleep_for(emptyFor);
        const std::size_t half = record.size() / 2;
        ASSERT_EQ(::write(fd, record.data(), half), ssize_t(half));
        ASSERT_EQ(::write(fd, record.data() + half, record.size() - half),
                  ssize_t(record.size() - half));
        ::close(fd);
    };
    // Empty for longer than the gathering window: a pass surely meets it.
    save(std::chrono::milliseconds(1600));
    // Then saves in quick succession, any of which a pass may cut into.
    for (int i = 0; i < 30; ++i)
        save(std::chrono::milliseconds(i % 7));
    EXPECT_TRUE(
        OutputShows("telegard_info{name=\"Saved In Place BBS\"} 1", std::chrono::seconds(4)))
        << Output();
    EXPECT_EQ(Metric(Output(), "telegard_up"), "1");
    ASSERT_TRUE(ProcessRunning(watcher)) << Stderr();
    const std::string told = Told();
    EXPECT_GE(LineCount(told), 1u) << "the pass that met it empty";
    // Each failure says what was wrong; a good pass after one says so once.
    bool afterFailure = false;
    for (std::size_t at = 0; at < told.size();) {
        const std::size_t end = told.find('\n', at);
        const std::string line = told.substr(at, end - at);
        at = end == std::string::npos ? told.size() : end + 1;
        if (line == "vqreport: recovered: CONFIG.TG can be read again") {
            EXPECT_TRUE(afterFailure) << told;
            afterFailure = false;
            continue;
        }
        afterFailure = true;
        EXPECT_NE(line.find("CONFIG.TG"), std::string::npos) << line;
        EXPECT_TRUE(line.find("too short: ") != std::string::npos ||
                    line.find("read failed (a record cut short)") != std::string::npos)
            << line;
    }
    EXPECT_EQ(StopProcess(watcher, SIGTERM).exitCode, 0);
}

// Nothing the watch can hear: NODES.DAT is a link into a folder it does
// not watch, which is closed to the program's user and opened again. The
// retry alone finds the board readable.
TEST_F(Watching, AFailedPassIsTriedAgainWithinTenSecondsWithNoChange) {
    const std::string aside = MakeTempFolder();
    const std::string locked = aside + "/locked";
    ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
    const std::string nodes = board.board.Data("NODES.DAT");
    ASSERT_EQ(std::rename(nodes.c_str(), (locked + "/NODES.DAT").c_str()), 0);
    ASSERT_EQ(::symlink((locked + "/NODES.DAT").c_str(), nodes.c_str()), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(out.c_str(), 65534, 65534), 0);
    }
    Start(out, "index.html", {"--format", "html"}, UnprivilegedCommand(vqreport));

    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    WriteHistory(board, 31);
    const Clock::time_point told = Clock::now() + std::chrono::seconds(3);
    while (Told().empty() && Clock::now() < told)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(Told().find("NODES.DAT"), std::string::npos) << Stderr();
    EXPECT_EQ(Rewrites(std::chrono::milliseconds(100)), 0);

    const std::string failed = Told();
    ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
    EXPECT_EQ(Rewrites(std::chrono::seconds(11), true), 1);
    EXPECT_NE(Output().find(": 31 calls</title>"), std::string::npos) << Output();
    EXPECT_EQ(LineCount(failed), 1u) << failed;
    EXPECT_EQ(Told(), failed + recoveredNodes);
    EXPECT_EQ(StopProcess(watcher, SIGTERM).exitCode, 0);
    RemoveFolder(aside);
}

// The data folder replaced whole, as a restore or a sync does: watched
// again by its path, read again, and its later changes heard.
TEST_F(Watching, AReplacedDataFolderIsWatchedAgainByItsPath) {
    struct Case {
        const char* how;
        std::function<void(const std::string&)> replace;
    };
    const Case cases[] = {
        {"moved away, a copy put at its path",
         [](const std::string& data) {
             fs::rename(data, data + ".old");
             fs::copy(data + ".old", data, fs::copy_options::recursive);
         }},
        {"deleted, a copy put at its path",
         [](const std::string& data) {
             fs::copy(data, data + ".old", fs::copy_options::recursive);
             fs::remove_all(data);
             fs::rename(data + ".old", data);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Start(out);
        const std::string data = board.board.dataFolder;
        c.replace(data);
        AppendCall(board, board.board.Data("LASTON.DAT"));
        const std::string total = "telegard_calls_total " + std::to_string(15000 + board.callers);
        EXPECT_TRUE(OutputShows(total, std::chrono::seconds(3))) << Output();
        // Heard by the new watch, not only read at the set-up.
        AppendCall(board, board.board.Data("LASTON.DAT"));
        const std::string next = "telegard_calls_total " + std::to_string(15000 + board.callers);
        EXPECT_TRUE(OutputShows(next, std::chrono::seconds(3))) << Output();
        EXPECT_TRUE(OutputShows("telegard_up 1", std::chrono::seconds(0)));
        EXPECT_EQ(StopProcess(watcher, SIGTERM).exitCode, 0);
        fs::remove_all(data + ".old");
    }
}

// Writes that reach LASTON.DAT with no inotify event in its folder: on a
// FUSE mount (bindfs) whose source is appended to underneath, as another
// machine writes a network share; and on a local folder through a link
// into a folder the watch does not watch. Polled where asked or where the
// file system is one another machine may write; the start line says so.
TEST_F(Watching, WritesInotifyCannotHearArePolledFor) {
    struct Case {
        const char* name;
        bool fuse;
        std::vector<std::string> poll;
        const char* how; // in the start line, after the data folder
        int within;      // seconds to the rewrite; 0: none in 4 s
    };
    const Case cases[] = {
        {"FUSE", true, {}, " (fuse: polled every 2 s, and inotify)", 2 + 2},
        {"FUSE, --poll 0",
         true,
         {"--poll", "0"},
         " (fuse: inotify only, writes of other machines unheard)",
         0},
        {"local, --poll 1", false, {"--poll", "1"}, " (polled every 1 s, and inotify)", 1 + 2},
        {"local", false, {}, " (inotify)", 0},
        {"local, --poll 0", false, {"--poll", "0"}, " (inotify)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fuse) {
            if (::access("/dev/fuse", F_OK) != 0) {
                std::printf("skipped %s: /dev/fuse is missing\n", c.name);
                continue;
            }
            REQUIRE_TOOL(bindfs);
            REQUIRE_TOOL(fusermount);
        }
        fixtures::RemoveBoard(board.board);
        board = MakePublishBoard();
        const std::string data = board.board.dataFolder;
        std::string unheard;
        if (c.fuse) {
            fs::rename(data, data + ".src");
            fs::create_directory(data);
            const ProcessResult mount = RunCommand({bindfs, data + ".src", data});
            ASSERT_EQ(mount.exitCode, 0) << mount.err;
            mounted = data;
            unheard = data + ".src/LASTON.DAT";
        } else {
            fs::create_directory(data + ".aside");
            fs::rename(data + "/LASTON.DAT", data + ".aside/LASTON.DAT");
            fs::create_symlink(data + ".aside/LASTON.DAT", data + "/LASTON.DAT");
            unheard = data + ".aside/LASTON.DAT";
        }
        Start(out, "telegard.prom", c.poll);
        EXPECT_NE(StartLine().find(data + c.how), std::string::npos) << StartLine();
        AppendCall(board, unheard);
        if (c.within > 0) {
            EXPECT_TRUE(OutputShows("telegard_calls_total 15004", std::chrono::seconds(c.within)))
                << Output();
        } else {
            EXPECT_EQ(Rewrites(std::chrono::seconds(4)), 0);
        }
        EXPECT_EQ(Told(), "");
        EXPECT_EQ(StopProcess(watcher, SIGTERM).exitCode, 0);
        if (c.fuse) {
            const ProcessResult unmount = RunCommand({fusermount, "-u", data});
            EXPECT_EQ(unmount.exitCode, 0) << unmount.err;
            mounted.clear();
        }
    }
}

// A test copy of the program beats every 2 s: with no change at all the
// file is rewritten, each time with the time of its own pass.
TEST_F(Watching, TheMetricsAreRewrittenAtEachHeartbeat) {
    Start(out, "telegard.prom", {}, {vqreportHeartbeat});
    const long first = std::stol(Metric(Output(), "telegard_report_timestamp_seconds"));
    const int beats = Rewrites(std::chrono::milliseconds(5500));
    EXPECT_GE(beats, 2);
    EXPECT_LE(beats, 3);
    const long last = std::stol(Metric(Output(), "telegard_report_timestamp_seconds"));
    EXPECT_GE(last, first + 3);
    EXPECT_EQ(Metric(Output(), "telegard_up"), "1");
    EXPECT_EQ(StopProcess(watcher, SIGTERM).exitCode, 0);
}

TEST_F(Watching, TheEndingSignalsEndItWithNoTemporaryFileLeft) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        Start(out);
        // Once idle, and once with a change still being gathered.
        EXPECT_EQ(StopProcess(watcher, signal).exitCode, 0);
        EXPECT_EQ(FolderNames(out), std::vector<std::string>{"telegard.prom"});
        Start(out);
        AddCall(board);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(StopProcess(watcher, signal).exitCode, 0);
        EXPECT_EQ(FolderNames(out), std::vector<std::string>{"telegard.prom"});
        EXPECT_EQ(Told(), "");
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
    EXPECT_EQ(StopProcess(watcher, SIGTERM).exitCode, 0);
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
        const ProcessResult run = RunCommand(argv, board.board.root, 60);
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
