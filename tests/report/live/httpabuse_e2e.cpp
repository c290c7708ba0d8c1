// vqreport --listen under abuse, end to end: many connections that send a
// request a byte a second while a normal client is answered at once (from
// a few addresses, and from more addresses than there are slots), and a
// flood of requests from ab, every one answered, after which the server
// still serves.
#include "publishboard.h"
#include "publishrun.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string vqreport = VQREPORT_PATH;
constexpr const char* abPath = "/usr/bin/ab";
constexpr const char* curlPath = "/usr/bin/curl";
using Clock = std::chrono::steady_clock;

// Whether the server has closed the connection (or reset it); what it sent
// before is read and dropped.
bool ClosedByServer(int fd) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) return true;
        if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

class Abused : public ::testing::Test {
  protected:
    void SetUp() override {
        board = MakePublishBoard();
        logs = MakeTempFolder();
        ASSERT_FALSE(logs.empty());
    }
    void TearDown() override {
        if (server.pid > 0) StopProcess(server, SIGKILL);
        fixtures::RemoveBoard(board.board);
        RemoveFolder(logs);
    }
    // vqreport --listen 0 on the board; port is the one it says it serves on.
    void Start() {
        server = StartCommand({vqreport, "--board", board.board.root, "--listen", "0"},
                              board.board.root, logs);
        port = AwaitServedPort(logs);
        ASSERT_GT(port, 0) << "vqreport did not say where it serves: " << Stderr();
    }
    std::string Stderr() const { return ReadWholeFile(logs + "/stderr"); }
    PublishBoard board;
    std::string logs;
    RunningProcess server;
    int port = 0;
};

// 300 connections from ten addresses trickle a request a byte a second;
// meanwhile every normal request is answered within a second, and those
// that never finish their request are closed once its time is up.
TEST_F(Abused, SlowRequestsHoldOnlyThemselvesAndAreClosedInTime) {
    Start();
    ASSERT_GT(port, 0);
    const std::string request = "GET /metrics HTTP/1.1\r\nHost: slow\r\nX-Pad: ";
    std::vector<int> slow;
    for (int i = 0; i < 300; ++i) {
        const int fd = Connect(port, "127.0.2." + std::to_string(1 + i % 10));
        if (fd >= 0) slow.push_back(fd);
    }
    ASSERT_FALSE(slow.empty());
    const Clock::time_point started = Clock::now();
    std::size_t at = 0;
    int answered = 0;
    // Twelve seconds: past the 10 s a request may take.
    for (int second = 0; second < 12; ++second) {
        for (const int fd : slow)
            ::send(fd, request.data() + at % request.size(), 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        ++at;
        const Clock::time_point asked = Clock::now();
        const std::string body = HttpGet(port, "/healthz");
        const auto took = Clock::now() - asked;
        EXPECT_EQ(body, "ok\n") << "second " << second << ": " << Stderr();
        EXPECT_LE(took, std::chrono::seconds(1)) << "second " << second;
        if (body == "ok\n") ++answered;
        std::this_thread::sleep_until(started + std::chrono::seconds(second + 1));
    }
    EXPECT_EQ(answered, 12);
    std::size_t closed = 0;
    for (const int fd : slow) {
        closed += ClosedByServer(fd);
        ::close(fd);
    }
    EXPECT_EQ(closed, slow.size()) << "a request that never ends is cut off after its time";
    EXPECT_TRUE(ProcessRunning(server));
}

// 300 clients from 300 addresses, each trickling a request a byte a
// second, are more than the 256 slots: each new connection takes the slot
// of the one longest without a whole request, so a normal curl is answered
// at once every second. The change stream, older than all of them, keeps
// its slot; the trickling clients closed are the oldest, one for each
// connection that came past the slots.
TEST_F(Abused, SlowClientsFromMoreAddressesThanSlotsGiveWayToANormalRequest) {
    REQUIRE_TOOL(curlPath);
    Start();
    ASSERT_GT(port, 0);
    const int stream = Connect(port, "127.0.0.1");
    ASSERT_GE(stream, 0);
    const std::string open = "GET /the_rusty_anchor_bbs/changes HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(::send(stream, open.data(), open.size(), MSG_NOSIGNAL), ssize_t(open.size()));
    std::string got;
    for (int tries = 0; tries < 100 && got.find("retry: ") == std::string::npos; ++tries) {
        pollfd p{stream, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::recv(stream, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, std::size_t(n));
    }
    ASSERT_NE(got.find("retry: "), std::string::npos) << got;

    const std::string request = "GET /metrics HTTP/1.1\r\nHost: slow\r\nX-Pad: ";
    std::vector<int> slow;
    for (int i = 0; i < 300; ++i) {
        // 127.0.3.1 to 127.0.3.250, then 127.0.4.1 on: each its own address.
        const int fd = Connect(port, "127.0." + std::to_string(3 + i / 250) + "." +
                                         std::to_string(1 + i % 250));
        ASSERT_GE(fd, 0) << "client " << i;
        slow.push_back(fd);
        // Each accepted before the next comes, so their order is the server's.
        if (i % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/healthz";
    const Clock::time_point started = Clock::now();
    constexpr int seconds = 4;
    for (int second = 0; second < seconds; ++second) {
        for (const int fd : slow)
            ::send(fd, request.data() + second, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        const Clock::time_point asked = Clock::now();
        const ProcessResult curl = RunCommand({curlPath, "-s", "-m", "5", url}, logs, 10);
        const auto took = Clock::now() - asked;
        EXPECT_EQ(curl.exitCode, 0) << "second " << second << ": " << Stderr();
        EXPECT_EQ(curl.out, "ok\n") << "second " << second;
        EXPECT_LE(took, std::chrono::seconds(1)) << "second " << second;
        std::this_thread::sleep_until(started + std::chrono::seconds(second + 1));
    }
    // 256 slots: the stream and 255 trickling clients; the first curl took
    // one more's, and gave it back to the later ones when it was done.
    std::vector<bool> closed;
    for (const int fd : slow)
        closed.push_back(ClosedByServer(fd));
    const std::size_t gaveWay = 300 - 255 + 1;
    for (std::size_t i = 0; i < slow.size(); ++i)
        EXPECT_EQ(closed[i], i < gaveWay) << "client " << i;
    for (const int fd : slow)
        ::close(fd);
    EXPECT_FALSE(ClosedByServer(stream)) << "the change stream keeps its slot";
    ::close(stream);
    const std::string told = Stderr();
    const std::string line = "every connection slot was taken";
    EXPECT_NE(told.find(line), std::string::npos) << told;
    EXPECT_EQ(told.find(line), told.rfind(line)) << "told at most once a minute: " << told;
    EXPECT_TRUE(ProcessRunning(server));
}

// 10,000 requests from ab, a new connection each and then kept alive: all
// answered with 200, and the server goes on serving.
TEST_F(Abused, TenThousandRequestsFromAbAreAllAnswered) {
    REQUIRE_TOOL(abPath);
    Start();
    ASSERT_GT(port, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/metrics";
    struct Run {
        const char* what;
        std::vector<std::string> more;
    };
    const Run runs[] = {{"a connection each", {}}, {"kept alive", {"-k"}}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        std::vector<std::string> argv{abPath, "-q", "-n", "10000", "-c", "16", "-s", "10"};
        argv.insert(argv.end(), run.more.begin(), run.more.end());
        argv.push_back(url);
        const ProcessResult ab = RunCommand(argv, logs, 120);
        ASSERT_EQ(ab.exitCode, 0) << ab.out << ab.err;
        EXPECT_NE(ab.out.find("Complete requests:      10000\n"), std::string::npos) << ab.out;
        EXPECT_NE(ab.out.find("Failed requests:        0\n"), std::string::npos) << ab.out;
        EXPECT_EQ(ab.out.find("Non-2xx responses"), std::string::npos) << ab.out;
        EXPECT_NE(HttpGet(port, "/metrics").find("telegard_up{board="), std::string::npos);
    }
    EXPECT_EQ(HttpGet(port, "/healthz"), "ok\n");
    EXPECT_TRUE(ProcessRunning(server)) << Stderr();
}

} // namespace
