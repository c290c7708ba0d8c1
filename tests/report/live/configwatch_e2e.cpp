// vqreport --config FILE as the service runs it: one watch over two boards
// with several outputs each. Every file is written at the start; a call on
// one board rewrites that board's files and runs that board's command, and
// leaves the other board alone; an output whose folder is gone, or that it
// may not write, is told once, costs the others nothing and is written
// again, with its line, as soon as the folder is back or its mode allows;
// a full file system under one output keeps the others fresh until there
// is room; a folder it may not read or write is named with the setting to
// add; SIGHUP with a good file starts and stops outputs, with a bad one
// keeps what runs and says why; one HTTP server serves every board by its
// id, and a changed [http] is a new one, on the same socket or a new
// address.
#include "hostfiles.h"
#include "processrun.h"
#include "publishrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <sched.h>
#include <span>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
// What the server tells once it listens, its port next.
const std::string ServingAt = "vqreport: serving http://127.0.0.1:";

// How often what stands in text.
std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++count;
    return count;
}

// Which file a name is now: a rewrite is an atomic replace, a new inode.
struct Seen {
    bool exists = false;
    ino_t inode = 0;
    int64_t modifiedNs = 0;
    bool operator==(const Seen&) const = default;
};

Seen Look(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, st.st_ino, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Whether done() comes true within the time, looked at every 20 ms.
bool Within(Clock::duration time, const std::function<bool()>& done) {
    const Clock::time_point end = Clock::now() + time;
    while (!done()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

constexpr const char* AlphaFiles[] = {"alpha.html", "alpha.prom",  "alpha.json", "alpha.csv",
                                      "TODAY.ANS",  "CALLERS.MSG", "TOP.ANS",    "USAGE.MSG"};
constexpr const char* BetaFiles[] = {"beta.html",  "beta.prom",    "beta.json", "beta.csv",
                                     "BTODAY.MSG", "BCALLERS.ANS", "BTOP.MSG",  "BUSAGE.ANS"};

// Two boards, eight outputs each (every format a sysop publishes, the four
// bulletins among them); "$OUT" is the folder they go to.
constexpr const char* TwoBoards = R"(
[[board]]
id = "alpha"
path = '$ALPHA'
[[board.output]]
format = "html"
file = "$OUT/alpha.html"
[[board.output]]
format = "prometheus"
file = "$OUT/alpha.prom"
[[board.output]]
format = "json"
file = "$OUT/alpha.json"
[[board.output]]
format = "csv"
file = "$OUT/alpha.csv"
[[board.output]]
format = "ans"
file = "$OUT/TODAY.ANS"
[[board.output]]
format = "msg"
bulletin = "callers"
file = "$OUT/CALLERS.MSG"
[[board.output]]
format = "ans"
bulletin = "top"
file = "$OUT/TOP.ANS"
[[board.output]]
format = "msg"
bulletin = "usage"
file = "$OUT/USAGE.MSG"

[[board]]
id = "beta"
path = '$BETA'
[[board.output]]
format = "html"
file = "$OUT/beta.html"
[[board.output]]
format = "prometheus"
file = "$OUT/beta.prom"
[[board.output]]
format = "json"
file = "$OUT/beta.json"
[[board.output]]
format = "csv"
file = "$OUT/beta.csv"
[[board.output]]
format = "msg"
file = "$OUT/BTODAY.MSG"
[[board.output]]
format = "ans"
bulletin = "callers"
file = "$OUT/BCALLERS.ANS"
[[board.output]]
format = "msg"
bulletin = "top"
file = "$OUT/BTOP.MSG"
[[board.output]]
format = "ans"
bulletin = "usage"
file = "$OUT/BUSAGE.ANS"
)";

class ConfigWatching : public testing::Test {
  protected:
    void SetUp() override {
        today = fixtures::LocalToday();
        alpha = MakeBoard("Alpha BBS");
        beta = MakeBoard("Beta BBS");
        folder = MakeTempFolder();
        ASSERT_FALSE(folder.empty());
        out = folder + "/out";
        fs::create_directory(out);
    }
    void TearDown() override {
        if (ProcessRunning(watch)) StopProcess(watch, SIGKILL);
        for (const std::string& mounted : mounts)
            ::umount2(mounted.c_str(), MNT_DETACH);
        for (const std::string& closed : closedFolders)
            ::chmod(closed.c_str(), 0755);
        fixtures::RemoveBoard(alpha);
        fixtures::RemoveBoard(beta);
        RemoveFolder(folder);
    }

    fixtures::Board MakeBoard(const char* name) const {
        fixtures::Board board = fixtures::MakeBoard(name);
        fixtures::HistoryDay day;
        day.date = fixtures::DateText(today.year, today.month, today.day);
        day.calls = 1;
        fixtures::WriteHistory(board, {day});
        fixtures::WriteCalls(board, {CallOf(10, "Sysop", 60)});
        return board;
    }

    fixtures::Call CallOf(int32_t number, const char* handle, int32_t minutes) const {
        fixtures::Call call;
        call.number = number;
        call.handle = handle;
        call.logonTime = today.start + minutes * 60;
        return call;
    }

    std::string Expand(std::string text) const {
        for (const auto& [mark, path] : {std::pair<std::string, std::string>{"$ALPHA", alpha.root},
                                         {"$BETA", beta.root},
                                         {"$OUT", out}}) {
            for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
                text.replace(at, mark.size(), path);
        }
        return text;
    }

    void WriteConfig(const std::string& text) const {
        fixtures::WriteFile(folder + "/vq.toml", Expand(text));
    }

    // Starts the watch (as nobody, when the test is root, with
    // unprivileged) and waits until every file named is written.
    void Start(const std::string& text, const std::vector<std::string>& files,
               bool unprivileged = false) {
        WriteConfig(text);
        ProcessRun how;
        how.argv = {VQREPORT_PATH, "--config", "vq.toml"};
        how.folder = folder;
        how.inheritEnvironment = false;
        how.environment = {"LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
        how.outputPath = folder + "/stdout";
        how.errorPath = folder + "/stderr";
        how.dropPrivileges = unprivileged;
        watch = StartProcess(how);
        ASSERT_TRUE(Within(std::chrono::seconds(30), [&] {
            for (const std::string& name : files) {
                if (!Look(out + "/" + name).exists) return false;
            }
            return true;
        })) << Told();
    }

    std::string Told() const { return fixtures::ReadFile(folder + "/stderr"); }
    // The port the first "serving" line names, 0 before it is told.
    int ServedPort() const { return ServedPortIn(Told()); }
    // Whether standard error says line within the time.
    bool Tells(const std::string& line, Clock::duration time) const {
        return Within(time, [&] { return Told().find(line + "\n") != std::string::npos; });
    }
    std::string Read(const std::string& name) const { return fixtures::ReadFile(out + "/" + name); }

    std::map<std::string, Seen> LookAll(const std::vector<std::string>& names) const {
        std::map<std::string, Seen> seen;
        for (const std::string& name : names)
            seen[name] = Look(out + "/" + name);
        return seen;
    }

    // Mounts in a namespace of the test's own (and of the watch it starts),
    // so none is left behind or seen by another test: false, with why set,
    // when this machine does not let the test mount (not root).
    bool PrivateMounts(std::string& why) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why = std::string("mounting needs root (CAP_SYS_ADMIN): ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    // A folder of out made a read-only bind of itself, or a tmpfs of size.
    bool MountReadOnly(const std::string& at) {
        fs::create_directory(at);
        if (::mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        mounts.push_back(at);
        return ::mount(nullptr, at.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) ==
               0;
    }
    bool MountTmpfs(const std::string& at, const char* size) {
        fs::create_directory(at);
        const std::string data = std::string("size=") + size + ",mode=0777";
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, data.c_str()) != 0) return false;
        mounts.push_back(at);
        return true;
    }
    // A folder no one but root may enter, opened again at the end.
    void Close(const std::string& at) {
        ASSERT_EQ(::chmod(at.c_str(), 0), 0);
        closedFolders.push_back(at);
    }
    // How often standard error holds line.
    std::size_t TimesTold(const std::string& line) const { return Occurrences(Told(), line); }
    // Waits until no file of names has been replaced for a while.
    std::map<std::string, Seen> Settled(const std::vector<std::string>& names) const {
        std::map<std::string, Seen> before = LookAll(names);
        for (int settled = 0; settled < 3;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const std::map<std::string, Seen> now = LookAll(names);
            settled = now == before ? settled + 1 : 0;
            before = now;
        }
        return before;
    }

    fixtures::Day today{};
    std::vector<std::string> mounts;
    std::vector<std::string> closedFolders;
    fixtures::Board alpha;
    fixtures::Board beta;
    std::string folder;
    std::string out;
    RunningProcess watch;
};

std::vector<std::string> Names(std::initializer_list<std::span<const char* const>> lists) {
    std::vector<std::string> names;
    for (const auto& list : lists)
        names.insert(names.end(), list.begin(), list.end());
    return names;
}

TEST_F(ConfigWatching, ACallRewritesItsBoardsOutputsAndLeavesTheOtherBoardsAlone) {
    const std::vector<std::string> alphaFiles = Names({AlphaFiles});
    const std::vector<std::string> betaFiles = Names({BetaFiles});
    Start(TwoBoards, Names({AlphaFiles, BetaFiles}));
    EXPECT_NE(Read("alpha.json").find("Alpha BBS"), std::string::npos);
    EXPECT_NE(Read("beta.json").find("Beta BBS"), std::string::npos);
    EXPECT_NE(Read("beta.prom").find("board=\"beta\""), std::string::npos);
    // The first passes are over once no file is replaced for a while.
    std::map<std::string, Seen> before = Settled(Names({AlphaFiles, BetaFiles}));
    fixtures::AppendFile(alpha.Data("LASTON.DAT"),
                         fixtures::LastOnRecord(CallOf(11, "Newest Caller", 90)));
    EXPECT_TRUE(Within(std::chrono::seconds(2), [&] {
        for (const std::string& name : alphaFiles) {
            if (Look(out + "/" + name) == before[name]) return false;
        }
        return true;
    })) << Told();
    EXPECT_NE(Read("alpha.json").find("Newest Caller"), std::string::npos);
    EXPECT_NE(Read("alpha.html").find("Newest Caller"), std::string::npos);
    // Past the gathering window, the other board's files are as they were.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (const std::string& name : betaFiles)
        EXPECT_EQ(Look(out + "/" + name), before[name]) << name;
    EXPECT_EQ(Read("beta.json").find("Newest Caller"), std::string::npos);
    EXPECT_EQ(StopProcess(watch, SIGTERM).exitCode, 0);
    // Nothing failed: each board only said how it is watched.
    std::istringstream lines(Told());
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("vqreport: watching ", 0), 0u) << line;
}

TEST_F(ConfigWatching, AnOutputWhoseFolderIsGoneIsToldOnceAndWrittenAgainWhenItIsBack) {
    std::string text = TwoBoards;
    const std::string lost = "$OUT/lost/alpha.json";
    text.replace(text.find("$OUT/alpha.json"), 15, lost);
    std::vector<std::string> others = Names({AlphaFiles, BetaFiles});
    others.erase(std::find(others.begin(), others.end(), "alpha.json"));
    Start(text, others);
    const std::string told = "vqreport: " + Expand(lost) +
                             ": cannot create a file in its folder: No such file or directory";
    ASSERT_TRUE(Tells(told, std::chrono::seconds(5))) << Told();
    // The other outputs of its board go on being written.
    const Seen prom = Look(out + "/alpha.prom");
    for (int call = 0; call < 2; ++call) {
        fixtures::AppendFile(alpha.Data("LASTON.DAT"),
                             fixtures::LastOnRecord(CallOf(11 + call, "Next Caller", 90 + call)));
        EXPECT_TRUE(Within(std::chrono::seconds(3), [&] {
            return Read("alpha.html").find("Next Caller") != std::string::npos &&
                   !(Look(out + "/alpha.prom") == prom);
        })) << Told();
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    }
    fs::create_directory(out + "/lost");
    const std::string recovered = "vqreport: recovered: " + Expand(lost) + " is written again";
    // Tried again as the folder comes: the last pass was a second ago, so
    // the ten seconds' retry is still far off.
    EXPECT_TRUE(Tells(recovered, std::chrono::seconds(3))) << Told();
    EXPECT_NE(Read("lost/alpha.json").find("Next Caller"), std::string::npos);
    const ProcessResult result = StopProcess(watch, SIGTERM);
    EXPECT_EQ(result.exitCode, 0);
    // Each said once, though passes came in between.
    const std::string all = Told();
    for (const std::string& line : {told, recovered}) {
        std::size_t count = 0;
        for (std::size_t at = 0; (at = all.find(line, at)) != std::string::npos; ++at)
            ++count;
        EXPECT_EQ(count, 1u) << line << "\n" << all;
    }
}

// Each board's exec runs for that board's changes alone, with the
// command line's environment, and its line goes to standard output.
TEST_F(ConfigWatching, EachBoardsCommandRunsForItsOwnChanges) {
    const std::string script = folder + "/record";
    fixtures::WriteFile(script,
                        "#!/bin/sh\necho \"$VQ_TYPE $VQ_BOARD $VQ_HANDLE\" >> \"$0.log\"\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    std::string text = TwoBoards;
    for (const char* id : {"id = \"alpha\"\n", "id = \"beta\"\n"})
        text.replace(text.find(id), std::strlen(id), std::string(id) + "exec = '" + script + "'\n");
    Start(text, Names({AlphaFiles, BetaFiles}));
    fixtures::AppendFile(alpha.Data("LASTON.DAT"),
                         fixtures::LastOnRecord(CallOf(11, "Newest Caller", 90)));
    ASSERT_TRUE(Within(std::chrono::seconds(5), [&] {
        return fixtures::ReadFile(script + ".log").find('\n') != std::string::npos;
    })) << Told();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(fixtures::ReadFile(script + ".log"), "call Alpha BBS Newest Caller\n") << Told();
    const std::string stream = fixtures::ReadFile(folder + "/stdout");
    EXPECT_NE(stream.find("\"handle\":\"Newest Caller\""), std::string::npos) << stream;
    EXPECT_EQ(stream.find("Beta BBS"), std::string::npos) << stream;
    EXPECT_EQ(StopProcess(watch, SIGTERM).exitCode, 0);
}

// A folder the watch may not write (its mode, as another user sets it)
// fails that output alone; the mode changed, it is written at once.
TEST_F(ConfigWatching, AnOutputInAFolderItMayNotWriteIsWrittenOnceTheModeAllows) {
    const std::string locked = out + "/locked";
    ASSERT_EQ(::mkdir(locked.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(out.c_str(), 0777), 0);
    std::string text = TwoBoards;
    text.replace(text.find("$OUT/beta.json"), 14, "$OUT/locked/beta.json");
    std::vector<std::string> others = Names({AlphaFiles, BetaFiles});
    others.erase(std::find(others.begin(), others.end(), "beta.json"));
    Start(text, others, true);
    const std::string file = locked + "/beta.json";
    ASSERT_TRUE(Within(std::chrono::seconds(5), [&] {
        return Told().find("vqreport: " + file + ": ") != std::string::npos;
    })) << Told();
    EXPECT_NE(Told().find("Permission denied"), std::string::npos) << Told();
    EXPECT_FALSE(Look(file).exists);
    // Long before the retry, the mode is heard.
    ASSERT_EQ(::chmod(locked.c_str(), 0777), 0);
    EXPECT_TRUE(
        Tells("vqreport: recovered: " + file + " is written again", std::chrono::seconds(3)))
        << Told();
    EXPECT_NE(Read("locked/beta.json").find("Beta BBS"), std::string::npos);
    EXPECT_EQ(StopProcess(watch, SIGTERM).exitCode, 0);
}

TEST_F(ConfigWatching, HangupReadsTheFileAgainAndABadOneIsKeptOutWithItsReason) {
    Start(TwoBoards, Names({AlphaFiles, BetaFiles}));
    // A good file: beta's csv gone from it, a text output added.
    std::string next = TwoBoards;
    next.erase(
        next.find("[[board.output]]\nformat = \"csv\"\nfile = \"$OUT/beta.csv\""),
        std::string("[[board.output]]\nformat = \"csv\"\nfile = \"$OUT/beta.csv\"\n").size());
    next += "[[board.output]]\nformat = \"text\"\nfile = \"$OUT/beta.txt\"\n";
    WriteConfig(next);
    const std::map<std::string, Seen> alphaBefore = LookAll(Names({AlphaFiles}));
    ::kill(watch.pid, SIGHUP);
    ASSERT_TRUE(
        Tells("vqreport: vq.toml read again: 2 boards, 16 outputs", std::chrono::seconds(10)))
        << Told();
    ASSERT_TRUE(Within(std::chrono::seconds(5), [&] { return Look(out + "/beta.txt").exists; }));
    EXPECT_NE(Read("beta.txt").find("Beta BBS"), std::string::npos);
    const Seen csv = Look(out + "/beta.csv");
    const Seen txt = Look(out + "/beta.txt");
    fixtures::AppendFile(beta.Data("LASTON.DAT"),
                         fixtures::LastOnRecord(CallOf(11, "After Reload", 90)));
    EXPECT_TRUE(Within(std::chrono::seconds(3), [&] {
        return Read("beta.txt").find("After Reload") != std::string::npos;
    })) << Told();
    EXPECT_FALSE(Look(out + "/beta.txt") == txt);
    // The output taken out of the file is no longer written, and the board
    // the file gives as it was runs on untouched.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(Look(out + "/beta.csv"), csv);
    EXPECT_EQ(LookAll(Names({AlphaFiles})), alphaBefore);

    // A bad file: the running configuration goes on, and the reason names
    // the file, its line and its column.
    WriteConfig(next + "tpo = 3\n");
    ::kill(watch.pid, SIGHUP);
    EXPECT_TRUE(
        Tells("vqreport: vq.toml: the running configuration is kept", std::chrono::seconds(10)))
        << Told();
    const std::size_t lines = std::count(next.begin(), next.end(), '\n') + 1;
    EXPECT_NE(Told().find("vqreport: vq.toml:" + std::to_string(lines) +
                          ":1: unknown key \"tpo\" in [[board.output]]"),
              std::string::npos)
        << Told();
    const Seen kept = Look(out + "/beta.txt");
    fixtures::AppendFile(beta.Data("LASTON.DAT"),
                         fixtures::LastOnRecord(CallOf(12, "Kept Going", 91)));
    EXPECT_TRUE(Within(std::chrono::seconds(3), [&] {
        return Read("beta.txt").find("Kept Going") != std::string::npos;
    })) << Told();
    EXPECT_FALSE(Look(out + "/beta.txt") == kept);
    EXPECT_EQ(Look(out + "/beta.csv"), csv);
    EXPECT_EQ(StopProcess(watch, SIGTERM).exitCode, 0);
}

constexpr const char* curlPath = "/usr/bin/curl";

struct Got {
    int status = 0;
    std::string body;
};

// One GET with curl: the status and the body.
Got Get(int port, const std::string& path) {
    ProcessRun run;
    run.argv = {curlPath,
                "-s",
                "-m",
                "10",
                "-w",
                "\n%{http_code}",
                "http://127.0.0.1:" + std::to_string(port) + path};
    const ProcessResult result = RunProcess(run);
    const std::size_t last = result.out.rfind('\n');
    if (last == std::string::npos) return {};
    return {std::atoi(result.out.c_str() + last + 1), result.out.substr(0, last)};
}

// [http]: one server for every board, each under its id, with the file's
// bounds (one change stream here); a board taken out of the file on
// SIGHUP is no longer served, the one kept goes on.
TEST_F(ConfigWatching, OneServerServesEveryBoardUnderItsId) {
    if (::access(curlPath, X_OK) != 0) GTEST_SKIP() << "no " << curlPath;
    const std::string served = R"(
[http]
listen = "0"
max_streams = 1

[[board]]
id = "alpha"
path = '$ALPHA'

[[board]]
id = "beta"
path = '$BETA'
[[board.output]]
format = "json"
file = "$OUT/beta.json"
)";
    Start(served, {"beta.json"});
    int port = 0;
    ASSERT_TRUE(Within(std::chrono::seconds(10), [&] { return (port = ServedPort()) > 0; }))
        << Told();
    // The first passes of both boards are served.
    ASSERT_TRUE(Within(std::chrono::seconds(10), [&] {
        return Get(port, "/alpha/report.json").status == 200 &&
               Get(port, "/beta/report.json").status == 200;
    })) << Told();

    const Got list = Get(port, "/");
    EXPECT_NE(list.body.find("<a href=\"/alpha/\">Alpha BBS</a>"), std::string::npos) << list.body;
    EXPECT_NE(list.body.find("<a href=\"/beta/\">Beta BBS</a>"), std::string::npos) << list.body;
    const Got alphaJson = Get(port, "/alpha/report.json");
    EXPECT_NE(alphaJson.body.find("Alpha BBS"), std::string::npos);
    EXPECT_EQ(alphaJson.body.find("Beta BBS"), std::string::npos);
    EXPECT_NE(Get(port, "/beta/report.json").body.find("Beta BBS"), std::string::npos);
    EXPECT_EQ(Get(port, "/beta/").status, 200);
    EXPECT_EQ(Get(port, "/gamma/").status, 404);
    const Got metrics = Get(port, "/metrics");
    EXPECT_NE(metrics.body.find("telegard_up{board=\"alpha\"} 1\n"), std::string::npos);
    EXPECT_NE(metrics.body.find("telegard_up{board=\"beta\"} 1\n"), std::string::npos);
    EXPECT_EQ(Occurrences(metrics.body, "# TYPE telegard_up "), 1u) << metrics.body;
    EXPECT_EQ(Get(port, "/healthz").body, "ok\n");

    // The file's bound on streams: the first is held, the next refused.
    ProcessRun listen;
    listen.argv = {curlPath, "-sN", "http://127.0.0.1:" + std::to_string(port) + "/alpha/changes"};
    listen.outputPath = folder + "/stream";
    RunningProcess stream = StartProcess(listen);
    ASSERT_TRUE(Within(std::chrono::seconds(5), [&] {
        return fixtures::ReadFile(folder + "/stream").find("retry: ") != std::string::npos;
    }));
    EXPECT_EQ(Get(port, "/beta/changes").status, 503);

    // A call on one board is that board's alone, and reaches its stream.
    fixtures::AppendFile(alpha.Data("LASTON.DAT"),
                         fixtures::LastOnRecord(CallOf(11, "Newest Caller", 90)));
    EXPECT_TRUE(Within(std::chrono::seconds(3), [&] {
        return Get(port, "/alpha/report.json").body.find("Newest Caller") != std::string::npos;
    })) << Told();
    EXPECT_TRUE(Within(std::chrono::seconds(3), [&] {
        return fixtures::ReadFile(folder + "/stream").find("Newest Caller") != std::string::npos;
    }));
    EXPECT_EQ(Get(port, "/beta/report.json").body.find("Newest Caller"), std::string::npos);

    // Beta taken out of the file: gone from every route; alpha's stream
    // and its routes go on.
    std::string next = served;
    next.erase(next.find("[[board]]\nid = \"beta\""));
    WriteConfig(next);
    ::kill(watch.pid, SIGHUP);
    ASSERT_TRUE(Tells("vqreport: vq.toml read again: 1 board, 0 outputs", std::chrono::seconds(10)))
        << Told();
    EXPECT_EQ(Get(port, "/beta/report.json").status, 404);
    EXPECT_EQ(Get(port, "/alpha/report.json").status, 200);
    EXPECT_EQ(Get(port, "/metrics").body.find("board=\"beta\""), std::string::npos);
    EXPECT_EQ(Get(port, "/").body.find("Beta BBS"), std::string::npos);
    fixtures::AppendFile(alpha.Data("LASTON.DAT"),
                         fixtures::LastOnRecord(CallOf(12, "After Reload", 91)));
    EXPECT_TRUE(Within(std::chrono::seconds(3), [&] {
        return fixtures::ReadFile(folder + "/stream").find("After Reload") != std::string::npos;
    })) << Told();
    EXPECT_TRUE(ProcessRunning(stream));
    StopProcess(stream, SIGKILL);
    EXPECT_EQ(StopProcess(watch, SIGTERM).exitCode, 0);
}

// A full file system under one output: the others go on being written
// pass after pass, the failure is told once, and once there is room the
// output is written again by the retry alone, with its line.
TEST_F(ConfigWatching, AFullFileSystemUnderOneOutputKeepsTheOthersFreshUntilThereIsRoom) {
    std::string why;
    if (!PrivateMounts(why)) GTEST_SKIP() << why;
    const std::string full = out + "/full";
    ASSERT_TRUE(MountTmpfs(full, "256k")) << std::strerror(errno);
    std::string text = TwoBoards;
    text.replace(text.find("$OUT/alpha.json"), 15, "$OUT/full/alpha.json");
    std::vector<std::string> all = Names({AlphaFiles, BetaFiles});
    std::replace(all.begin(), all.end(), std::string("alpha.json"), std::string("full/alpha.json"));
    Start(text, all);
    std::map<std::string, Seen> before = Settled(all);
    // Filled to the last byte: the next write of the json cannot be made.
    const std::string filler = full + "/filler";
    {
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    const std::string file = Expand("$OUT/full/alpha.json");
    const std::string failure = "vqreport: " + file + ": ";
    for (int call = 0; call < 3; ++call) {
        const std::string caller = "Caller " + std::to_string(call);
        fixtures::AppendFile(alpha.Data("LASTON.DAT"),
                             fixtures::LastOnRecord(CallOf(11 + call, caller.c_str(), 90 + call)));
        EXPECT_TRUE(Within(std::chrono::seconds(3), [&] {
            for (const char* name : AlphaFiles) {
                if (std::string(name) != "alpha.json" && Look(out + "/" + name) == before[name])
                    return false;
            }
            return Read("alpha.html").find(caller) != std::string::npos;
        })) << Told();
        before = LookAll(all);
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    }
    EXPECT_EQ(Read("full/alpha.json").find("Caller 0"), std::string::npos);
    EXPECT_NE(Told().find("No space left on device"), std::string::npos) << Told();
    EXPECT_EQ(TimesTold(failure), 1u) << Told();
    for (const char* name : BetaFiles)
        EXPECT_EQ(Look(out + "/" + name), before[name]) << name;
    // Room again, and no call: the retry writes it.
    ASSERT_EQ(::unlink(filler.c_str()), 0);
    const std::string recovered = "vqreport: recovered: " + file + " is written again";
    EXPECT_TRUE(Tells(recovered, std::chrono::seconds(15))) << Told();
    EXPECT_NE(Read("full/alpha.json").find("Caller 2"), std::string::npos);
    EXPECT_EQ(StopProcess(watch, SIGTERM).exitCode, 0);
    EXPECT_EQ(TimesTold(failure), 1u) << Told();
    EXPECT_EQ(TimesTold(recovered), 1u) << Told();
}

// What the service's drop-in lacks is named at the start, once, with the
// setting to add: a board folder it may not read, an output folder it may
// not write. The run goes on; the rest is written.
TEST_F(ConfigWatching, AFolderItMayNotReadOrWriteIsNamedOnceWithTheSettingToAdd) {
    const std::string locked = out + "/locked";
    ASSERT_EQ(::mkdir(locked.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(out.c_str(), 0777), 0);
    Close(beta.dataFolder);
    std::string text = TwoBoards;
    text.replace(text.find("$OUT/alpha.json"), 15, "$OUT/locked/alpha.json");
    std::vector<std::string> written = Names({AlphaFiles});
    written.erase(std::find(written.begin(), written.end(), "alpha.json"));
    Start(text, written, true);
    const std::string data = fs::canonical(beta.dataFolder).string();
    const std::string folder = fs::canonical(locked).string();
    const std::string reading =
        "vqreport: " + data + ": cannot read here (Permission denied); add ReadOnlyPaths=" + data;
    const std::string writing =
        "vqreport: " + folder +
        ": cannot write here (Permission denied); add ReadWritePaths=" + folder;
    ASSERT_TRUE(Within(std::chrono::seconds(5), [&] {
        return Told().find(reading) != std::string::npos &&
               Told().find(writing) != std::string::npos;
    })) << Told();
    EXPECT_NE(Told().find(":rx " + data + ")\n"), std::string::npos) << Told();
    EXPECT_NE(Told().find(":rwx " + folder + ")\n"), std::string::npos) << Told();
    // Passes come and go; each is said once all the same.
    for (int call = 0; call < 2; ++call) {
        fixtures::AppendFile(alpha.Data("LASTON.DAT"),
                             fixtures::LastOnRecord(CallOf(11 + call, "Next Caller", 90 + call)));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    EXPECT_NE(Read("alpha.html").find("Next Caller"), std::string::npos) << Told();
    EXPECT_EQ(StopProcess(watch, SIGTERM).exitCode, 0);
    EXPECT_EQ(TimesTold(reading), 1u) << Told();
    EXPECT_EQ(TimesTold(writing), 1u) << Told();
}

// A folder on a read-only mount: the setting that opens it, and the mount
// to wait for.
TEST_F(ConfigWatching, AnOutputOnAReadOnlyMountIsNamedWithTheMountToWaitFor) {
    std::string why;
    if (!PrivateMounts(why)) GTEST_SKIP() << why;
    const std::string mounted = out + "/ro";
    ASSERT_TRUE(MountReadOnly(mounted)) << std::strerror(errno);
    std::string text = TwoBoards;
    text.replace(text.find("$OUT/beta.csv"), 13, "$OUT/ro/beta.csv");
    std::vector<std::string> written = Names({AlphaFiles, BetaFiles});
    written.erase(std::find(written.begin(), written.end(), "beta.csv"));
    Start(text, written);
    const std::string folder = fs::canonical(mounted).string();
    EXPECT_TRUE(Tells("vqreport: " + folder +
                          ": cannot write here (Read-only file system); add ReadWritePaths=" +
                          folder + " and RequiresMountsFor=" + folder + " to the unit's drop-in",
                      std::chrono::seconds(5)))
        << Told();
    EXPECT_EQ(StopProcess(watch, SIGTERM).exitCode, 0);
}

// SIGHUP with a changed [http]: new bounds on the same address take over
// its socket (the port the system chose stays), the old server's clients
// are ended; a new address is listened on and the old one let go.
TEST_F(ConfigWatching, AChangedHttpTableIsANewServerOnItsSocketOrItsNewAddress) {
    if (::access(curlPath, X_OK) != 0) GTEST_SKIP() << "no " << curlPath;
    const std::string board = R"(
[[board]]
id = "alpha"
path = '$ALPHA'
[[board.output]]
format = "json"
file = "$OUT/alpha.json"
)";
    Start("[http]\nlisten = '0'\nmax_streams = 1\n" + board, {"alpha.json"});
    int port = 0;
    ASSERT_TRUE(Within(std::chrono::seconds(10), [&] {
        return (port = ServedPort()) > 0 && Get(port, "/alpha/report.json").status == 200;
    })) << Told();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/alpha/changes";
    ProcessRun listen;
    listen.argv = {curlPath, "-sN", url};
    listen.outputPath = folder + "/first";
    RunningProcess first = StartProcess(listen);
    ASSERT_TRUE(Within(std::chrono::seconds(5), [&] {
        return fixtures::ReadFile(folder + "/first").find("retry: ") != std::string::npos;
    }));
    EXPECT_EQ(Get(port, "/alpha/changes").status, 503);

    WriteConfig("[http]\nlisten = '0'\nmax_streams = 2\n" + board);
    ::kill(watch.pid, SIGHUP);
    ASSERT_TRUE(Tells("vqreport: vq.toml read again: 1 board, 1 output", std::chrono::seconds(10)))
        << Told();
    const std::string again = ServingAt + std::to_string(port) + "/";
    EXPECT_EQ(TimesTold(again + "\n"), 2u) << Told();
    EXPECT_TRUE(Within(std::chrono::seconds(5), [&] { return !ProcessRunning(first); }))
        << "the old server's stream goes on";
    StopProcess(first, SIGKILL);
    std::vector<RunningProcess> streams;
    for (const char* name : {"/second", "/third"}) {
        listen.outputPath = folder + name;
        streams.push_back(StartProcess(listen));
        EXPECT_TRUE(Within(std::chrono::seconds(5), [&] {
            return fixtures::ReadFile(folder + name).find("retry: ") != std::string::npos;
        })) << name;
    }
    EXPECT_EQ(Get(port, "/alpha/changes").status, 503);
    for (RunningProcess& stream : streams)
        StopProcess(stream, SIGKILL);

    const int moved = FreeLocalPort();
    WriteConfig("[http]\nlisten = '127.0.0.1:" + std::to_string(moved) + "'\n" + board);
    ::kill(watch.pid, SIGHUP);
    ASSERT_TRUE(Within(std::chrono::seconds(10), [&] {
        return TimesTold("vqreport: vq.toml read again") == 2;
    })) << Told();
    EXPECT_NE(Told().find(ServingAt + std::to_string(moved) + "/\n"), std::string::npos) << Told();
    EXPECT_EQ(Get(moved, "/alpha/report.json").status, 200);
    EXPECT_EQ(Get(port, "/alpha/report.json").status, 0) << "the old address is let go";
    EXPECT_EQ(StopProcess(watch, SIGTERM).exitCode, 0);
}

// Under socket activation the socket comes once: a changed [http] takes
// it over, and its listen is still not bound.
TEST_F(ConfigWatching, AChangedHttpTableKeepsTheSocketSystemdPassed) {
    constexpr const char* activate = "/usr/bin/systemd-socket-activate";
    if (::access(curlPath, X_OK) != 0 || ::access(activate, X_OK) != 0)
        GTEST_SKIP() << "no " << curlPath << " or " << activate;
    const int passed = FreeLocalPort();
    const int own = FreeLocalPort();
    const std::string board = "[[board]]\nid = 'alpha'\npath = '$ALPHA'\n";
    WriteConfig("[http]\nlisten = '" + std::to_string(own) + "'\n" + board);
    ProcessRun how;
    how.argv = {activate,      "-l",       "127.0.0.1:" + std::to_string(passed),
                VQREPORT_PATH, "--config", "vq.toml"};
    how.folder = folder;
    how.errorPath = folder + "/stderr";
    how.outputPath = folder + "/stdout";
    watch = StartProcess(how);
    ASSERT_TRUE(Within(std::chrono::seconds(10), [&] {
        return Get(passed, "/alpha/report.json").status == 200;
    })) << Told();
    WriteConfig("[http]\nlisten = '" + std::to_string(own) + "'\nmax_streams = 4\n" + board);
    ::kill(watch.pid, SIGHUP);
    ASSERT_TRUE(Tells("vqreport: vq.toml read again: 1 board, 0 outputs", std::chrono::seconds(10)))
        << Told();
    EXPECT_EQ(TimesTold("vqreport: serving the socket systemd passed\n"), 2u) << Told();
    EXPECT_EQ(Get(passed, "/alpha/report.json").status, 200) << Told();
    EXPECT_EQ(Get(own, "/alpha/report.json").status, 0);
    EXPECT_EQ(StopProcess(watch, SIGTERM).exitCode, 0);
}

} // namespace
