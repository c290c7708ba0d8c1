// What vqreport --watch reads of a large LASTON.DAT, counted by the kernel
// (/proc/PID/io rchar of the watching process): after its first pass, one
// appended call costs the reading of that call and the small board files,
// not the caller log; a caller log truncated and rewritten longer in place
// under the watch gives the next report what a one-off report gives.
#include "hostfiles.h"
#include "publishrun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Calls a minute apart before today, then today's from 00:00, numbered on from first.
std::string CallLog(const fixtures::Day& today, int earlier, int todays, int32_t first) {
    std::string bytes;
    for (int i = 0; i < earlier + todays; ++i) {
        const int32_t logon =
            i < earlier ? today.start - (earlier - i) * 60 : today.start + (i - earlier) * 30;
        bytes += fixtures::LastOnRecord(
            fixtures::CallAt(first + i, "Caller " + std::to_string(first + i), logon));
    }
    return bytes;
}

uint64_t BytesRead(pid_t pid) {
    const std::string io = ReadWholeFile("/proc/" + std::to_string(pid) + "/io");
    const std::size_t at = io.find("rchar: ");
    return at == std::string::npos ? 0 : std::stoull(io.substr(at + 7));
}

// The callers and the total of a JSON report, or null when the text is none yet.
Json Callers(const std::string& text) {
    const Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) return nullptr;
    return Json{{"callers_today", j.at("callers_today")}, {"total_calls", j.at("total_calls")}};
}

class WatchReads : public ::testing::Test {
  protected:
    void SetUp() override {
        // The board one folder down in a quiet folder of its own: the watch
        // also watches the parents of the board's folders, and /tmp is busy
        // with other tests, whose changes there would each bring a pass.
        quiet = MakeTempFolder();
        board = fixtures::Board{quiet + "/board", quiet + "/board/DATA"};
        ASSERT_EQ(::mkdir(board.root.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(board.dataFolder.c_str(), 0755), 0);
        fixtures::WriteFile(board.Path("vantoriq.cfg"), fixtures::Config(board.root + "/"));
        fixtures::WriteFile(board.Path("CONFIG.TG"),
                            fixtures::TgConfigRecord(board.dataFolder + "/", "Watch Reads BBS"));
        today = fixtures::LocalToday();
        fixtures::HistoryDay day;
        day.date = fixtures::DateText(today.year, today.month, today.day);
        fixtures::WriteHistory(board, {day});
        out = MakeTempFolder();
        logs = MakeTempFolder();
    }
    void TearDown() override {
        if (ProcessRunning(watcher)) StopProcess(watcher, SIGKILL);
        RemoveFolder(quiet);
        RemoveFolder(out);
        RemoveFolder(logs);
    }

    std::string Output() const { return ReadWholeFile(out + "/report.json"); }

    // Waits until the watch's report lists what a one-off report of the
    // board lists now; true when it did within the time.
    bool WaitForTheOneOffReport(Json& watched) {
        const ProcessResult once = RunCommand({VQREPORT_PATH, "--format", "json"}, board.root);
        EXPECT_EQ(once.exitCode, 0) << once.err;
        const Json expected = Callers(once.out);
        const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end) {
            watched = Callers(Output());
            if (watched == expected) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    fixtures::Board board;
    fixtures::Day today{};
    std::string quiet, out, logs;
    RunningProcess watcher;
};

TEST_F(WatchReads, AnAppendedCallIsReadAloneAndARewrittenLogAnew) {
    const int earlier = 20000, todays = 10; // 2.9 MB of calls
    fixtures::WriteFile(board.Data("LASTON.DAT"), CallLog(today, earlier, todays, 1));
    watcher = StartCommand(
        {VQREPORT_PATH, "--format", "json", "--output", out + "/report.json", "--watch"},
        board.root, logs);
    Json watched;
    ASSERT_TRUE(WaitForTheOneOffReport(watched)) << watched << ReadWholeFile(watcher.errorPath);
    ASSERT_EQ(watched["callers_today"].size(), std::size_t(todays));

    const uint64_t before = BytesRead(watcher.pid);
    fixtures::AppendFile(board.Data("LASTON.DAT"),
                         fixtures::LastOnRecord(fixtures::CallAt(
                             earlier + todays + 1, "Late Caller", today.start + 80000)));
    ASSERT_TRUE(WaitForTheOneOffReport(watched)) << watched;
    EXPECT_EQ(watched["callers_today"].back()["handle"], "Late Caller");
    const uint64_t read = BytesRead(watcher.pid) - before;
    // vantoriq.cfg, CONFIG.TG, HISTORY.DAT, the newest call read again and
    // the new one, and the watch's own events: far less than one block of
    // the caller log, let alone the log.
    std::printf("bytes read for one appended call: %llu\n", (unsigned long long)read);
    EXPECT_GT(read, uint64_t(2 * 145));
    EXPECT_LT(read, uint64_t(32 * 1024));

    // Truncated and written again, longer, in place: the same file, only
    // grown by its size, but none of its calls the same.
    const std::string rewritten = CallLog(today, earlier + 500, 25, 100000);
    const int fd = ::open(board.Data("LASTON.DAT").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, rewritten.data(), rewritten.size()), ssize_t(rewritten.size()));
    ::close(fd);
    ASSERT_TRUE(WaitForTheOneOffReport(watched)) << watched;
    ASSERT_EQ(watched["callers_today"].size(), 25u);
    EXPECT_EQ(watched["callers_today"][0]["caller"], 100000 + earlier + 500);
    // Nothing said but how the folders are watched.
    const std::string said = ReadWholeFile(watcher.errorPath);
    EXPECT_EQ(said.rfind("vqreport: watching ", 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_EQ(StopProcess(watcher, SIGTERM).exitCode, 0);
}

} // namespace
