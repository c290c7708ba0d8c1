// vqreport --listen against real clients: curl for every route and method
// (status, headers, 304), paths no route has, oversized requests, headless
// Chromium on the page, an event-stream client that gets a new call and
// resumes with Last-Event-ID, a client that never reads, answers while a
// burst of writing is gathered, the limits per address and on streams, and
// SIGTERM with every stream connected.
#include "publishboard.h"
#include "publishrun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string vqreport = VQREPORT_PATH;
constexpr const char* curlPath = "/usr/bin/curl";
constexpr const char* chromium = chromiumPath;
constexpr const char* activatePath = "/usr/bin/systemd-socket-activate";
constexpr const char* boardId = "the_rusty_anchor_bbs";
using Clock = std::chrono::steady_clock;

struct Response {
    int status = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

// curl's -i output: the status line, the headers, a blank line, the body.
Response ParseResponse(const std::string& text) {
    Response response;
    const std::size_t headEnd = text.find("\r\n\r\n");
    const std::string head = text.substr(0, headEnd);
    if (headEnd != std::string::npos) response.body = text.substr(headEnd + 4);
    std::size_t at = head.find("\r\n");
    const std::string statusLine = head.substr(0, at);
    if (statusLine.size() > 9) response.status = std::atoi(statusLine.c_str() + 9);
    while (at != std::string::npos) {
        const std::size_t next = head.find("\r\n", at + 2);
        const std::string line =
            head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name)
                c = char(std::tolower(uint8_t(c)));
            response.headers[name] = line.substr(colon + 2);
        }
        at = next;
    }
    return response;
}

void SendAll(int fd, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;
        at += std::size_t(n);
    }
}

// Reads into got until it holds want or the time is up; false at the end
// of the connection or the time.
bool ReadUntil(int fd, std::string& got, const std::string& want,
               std::chrono::milliseconds within) {
    const Clock::time_point end = Clock::now() + within;
    while (got.find(want) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        got.append(buffer, std::size_t(n));
    }
    return true;
}

// The events of an event stream's text: id and type, in order.
std::vector<std::pair<std::string, std::string>> Events(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> events;
    std::size_t at = 0;
    while ((at = text.find("event: ", at)) != std::string::npos) {
        const std::size_t typeEnd = text.find('\n', at);
        const std::string type = text.substr(at + 7, typeEnd - at - 7);
        const std::size_t idAt = text.find("id: ", typeEnd);
        const std::size_t idEnd = text.find('\n', idAt);
        events.emplace_back(text.substr(idAt + 4, idEnd - idAt - 4), type);
        at = idEnd;
    }
    return events;
}

class Serving : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TOOL(curlPath);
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
    void Start(const std::vector<std::string>& more = {}) {
        std::vector<std::string> argv{vqreport, "--board", board.board.root, "--listen", "0"};
        argv.insert(argv.end(), more.begin(), more.end());
        server = StartCommand(argv, board.board.root, logs);
        port = AwaitServedPort(logs);
        const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
        ASSERT_GT(port, 0) << "vqreport did not say where it serves: " << Stderr();
        // It says so before its first pass: a call appended before that
        // pass, or before the board is watched, would be no change at all.
        while (Clock::now() < end) {
            if (Stderr().find("vqreport: watching ") != std::string::npos &&
                Curl("/healthz").status == 200)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        FAIL() << "vqreport served no good pass: " << Stderr();
    }
    std::string Stderr() const { return ReadWholeFile(logs + "/stderr"); }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    Response Curl(const std::string& path, std::vector<std::string> more = {}) const {
        std::vector<std::string> argv{curlPath, "-s", "-i", "--path-as-is", "-m", "10"};
        argv.insert(argv.end(), more.begin(), more.end());
        argv.push_back(Url(path));
        return ParseResponse(RunCommand(argv, logs, 20).out);
    }
    PublishBoard board;
    std::string logs;
    RunningProcess server;
    int port = 0;
};

const std::string page = std::string("/") + boardId + "/";

// Every document with its type, by GET and HEAD alike; the headers every
// response has; 304 for the ETag it gave; only the public view.
TEST_F(Serving, EveryRouteAnswersGetAndHeadWithItsHeaders) {
    Start();
    struct Route {
        std::string path;
        const char* type;
        const char* holds; // in its body
    };
    const std::string bulletins = page + "bulletins/";
    const Route routes[] = {
        {"/metrics", "text/plain; version=0.0.4; charset=utf-8",
         "telegard_up{board=\"the_rusty_anchor_bbs\"} 1"},
        {"/", "text/html; charset=utf-8", "<a href=\"/the_rusty_anchor_bbs/\">"},
        {page, "text/html; charset=utf-8", "<h1>The Rusty Anchor BBS</h1>"},
        {page + "report.json", "application/json; charset=utf-8", "\"Night Owl\""},
        {page + "history.csv", "text/csv; charset=utf-8", "date,"},
        {page + "posts.atom", "application/atom+xml; charset=utf-8",
         "<id>tag:the-rusty-anchor-bbs,2026:posts</id>"},
        {page + "uploads.atom", "application/atom+xml; charset=utf-8",
         "<id>tag:the-rusty-anchor-bbs,2026:uploads</id>"},
        {bulletins + "today.ans", "text/plain; charset=IBM437", "\x1b["},
        {bulletins + "callers.msg", "text/plain; charset=IBM437", "Night Owl"},
        {bulletins + "top.ans", "text/plain; charset=IBM437", "\x1b["},
        {bulletins + "usage.msg", "text/plain; charset=IBM437", "Usage: the last 14 days"},
        {bulletins + "newposts.ans", "text/plain; charset=IBM437",
         "Nothing new: this board has no public message areas."},
        {bulletins + "newfiles.msg", "text/plain; charset=IBM437", "New files of the last 14 days"},
        {"/healthz", "text/plain; charset=utf-8", "ok\n"},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.path);
        const Response got = Curl(route.path);
        ASSERT_EQ(got.status, 200) << got.body;
        EXPECT_EQ(got.headers.at("content-type"), route.type);
        EXPECT_NE(got.body.find(route.holds), std::string::npos) << got.body.substr(0, 400);
        EXPECT_EQ(got.headers.at("content-length"), std::to_string(got.body.size()));
        EXPECT_EQ(got.headers.at("cache-control"), "no-cache");
        EXPECT_EQ(got.headers.at("x-content-type-options"), "nosniff");
        EXPECT_NE(got.headers.at("last-modified").find(" GMT"), std::string::npos);
        const bool isPage = std::string(route.type).find("html") != std::string::npos;
        EXPECT_EQ(got.headers.count("content-security-policy"), isPage ? 1u : 0u);
        if (isPage) {
            EXPECT_EQ(got.headers.at("content-security-policy"),
                      "default-src 'none'; style-src 'unsafe-inline'; img-src data:");
        }
        for (const char* secret : {"Hidden Harry", "Secret Sam"})
            EXPECT_EQ(got.body.find(secret), std::string::npos) << secret;

        const Response head = Curl(route.path, {"-I"});
        EXPECT_EQ(head.status, 200);
        EXPECT_EQ(head.body, "");
        EXPECT_EQ(head.headers.at("content-length"), got.headers.at("content-length"));
        EXPECT_EQ(head.headers.at("etag"), got.headers.at("etag"));

        const Response again = Curl(route.path, {"-H", "If-None-Match: " + got.headers.at("etag")});
        EXPECT_EQ(again.status, 304);
        EXPECT_EQ(again.body, "");
        EXPECT_EQ(again.headers.at("etag"), got.headers.at("etag"));
        EXPECT_EQ(again.headers.at("x-content-type-options"), "nosniff");
        EXPECT_EQ(Curl(route.path, {"-H", "If-None-Match: \"other\""}).status, 200);
    }
    EXPECT_TRUE(nlohmann::json::accept(Curl(page + "report.json").body));
}

// A new pass whose document differs gives another ETag, and the old one
// no longer matches.
TEST_F(Serving, ANewCallChangesTheETagOfWhatShowsIt) {
    Start();
    const Response before = Curl(page + "report.json");
    AddCall(board);
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    Response after = before;
    while (after.headers.at("etag") == before.headers.at("etag") && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after = Curl(page + "report.json");
    }
    EXPECT_NE(after.headers.at("etag"), before.headers.at("etag"));
    EXPECT_EQ(
        Curl(page + "report.json", {"-H", "If-None-Match: " + before.headers.at("etag")}).status,
        200);
}

// What no route has, methods but GET and HEAD, and requests past the caps:
// refused with their status, and the server goes on.
TEST_F(Serving, WhatNoRouteTakesIsRefused) {
    Start();
    struct Case {
        const char* what;
        std::string path;
        std::vector<std::string> curl;
        int status;
    };
    const Case cases[] = {
        {"POST", "/metrics", {"-X", "POST", "-d", "x=1"}, 405},
        {"DELETE", "/metrics", {"-X", "DELETE"}, 405},
        {"PUT of the page", page, {"-X", "PUT", "-d", "x"}, 405},
        {"an unknown path", "/nothing", {}, 404},
        {"another board", "/other/", {}, 404},
        {"the board without its slash", std::string("/") + boardId, {}, 404},
        {"an unknown bulletin", page + "bulletins/secret.ans", {}, 404},
        {"dot dot", page + "../metrics", {}, 404},
        {"escaped dot dot", "/%2e%2e/metrics", {}, 404},
        {"an escaped NUL", "/metrics%00.txt", {}, 404},
        {"overlong UTF-8", "/%c0%ae%c0%ae/metrics", {}, 404},
        {"a query string", "/metrics?format=json", {}, 200},
        {"100 KB of headers", "/metrics", {"-H", "X-Big: " + std::string(100000, 'a')}, 431},
        {"a 20 KB path", "/" + std::string(20000, 'a'), {}, 414},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Response got = Curl(c.path, c.curl);
        EXPECT_EQ(got.status, c.status) << got.body;
        if (c.status == 405) {
            EXPECT_EQ(got.headers.at("allow"), "GET, HEAD");
        }
    }
    EXPECT_EQ(Curl("/healthz").status, 200);
}

// A new call reaches a stream within 1.5 s of its append; a client that
// comes back with the last id it saw gets what it missed, once each, and
// nothing it had.
TEST_F(Serving, TheChangeStreamTellsACallAndResumesWithoutGapOrDuplicate) {
    Start();
    const std::string request = "GET " + page + "changes HTTP/1.1\r\nHost: x\r\n";
    int fd = Connect(port);
    ASSERT_GE(fd, 0);
    SendAll(fd, request + "\r\n");
    std::string got;
    ASSERT_TRUE(ReadUntil(fd, got, "retry:", std::chrono::seconds(5))) << got;
    EXPECT_NE(got.find("text/event-stream"), std::string::npos) << got;
    const Clock::time_point appended = Clock::now();
    AddCall(board);
    ASSERT_TRUE(ReadUntil(fd, got, "event: call\n", std::chrono::milliseconds(1500)))
        << got << Stderr();
    EXPECT_LE(Clock::now() - appended, std::chrono::milliseconds(1500));
    ASSERT_TRUE(ReadUntil(fd, got, "\n\n", std::chrono::seconds(1)));
    ::close(fd);
    const auto first = Events(got);
    ASSERT_FALSE(first.empty()) << got;
    const std::string lastSeen = first.back().first;
    const std::size_t dataAt = got.rfind("data: ");
    const nlohmann::json call =
        nlohmann::json::parse(got.substr(dataAt + 6, got.find('\n', dataAt) - dataAt - 6));
    EXPECT_EQ(call.at("type"), "call");

    // Two more calls while it is away, each its own pass.
    for (int i = 0; i < 2; ++i) {
        AddCall(board);
        std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    }
    fd = Connect(port);
    ASSERT_GE(fd, 0);
    SendAll(fd, request + "Last-Event-ID: " + lastSeen + "\r\n\r\n");
    std::string resumed;
    ReadUntil(fd, resumed, "never sent", std::chrono::seconds(1));
    ::close(fd);
    const auto missed = Events(resumed);
    ASSERT_EQ(missed.size(), 2u) << resumed;
    // The ids run on from the last one seen, one by one.
    const auto number = [](const std::string& id) {
        return std::stoull(id.substr(id.find('-') + 1));
    };
    EXPECT_EQ(number(missed[0].first), number(lastSeen) + 1);
    EXPECT_EQ(number(missed[1].first), number(lastSeen) + 2);
    for (const auto& event : missed)
        EXPECT_EQ(event.second, "call");

    // An id of another run gets every change kept; none, only what comes.
    fd = Connect(port);
    SendAll(fd, request + "Last-Event-ID: 1-1\r\n\r\n");
    std::string all;
    ReadUntil(fd, all, "never sent", std::chrono::seconds(1));
    ::close(fd);
    EXPECT_EQ(Events(all).size(), first.size() + 2) << all;
    fd = Connect(port);
    SendAll(fd, request + "\r\n");
    std::string fresh;
    ReadUntil(fd, fresh, "never sent", std::chrono::seconds(1));
    ::close(fd);
    EXPECT_TRUE(Events(fresh).empty()) << fresh;
}

// The page as a browser builds it from the server, with the checks the
// page file passes: the board, its callers, no script, no hidden caller.
TEST_F(Serving, ThePageInAHeadlessBrowser) {
    REQUIRE_TOOL(chromium);
    Start();
    const std::string scratch = MakeTempFolder();
    std::vector<std::string> argv = HeadlessChromium(scratch);
    argv.push_back("--dump-dom");
    argv.push_back(Url(page));
    const ProcessResult run = RunCommand(argv, scratch, 120);
    RemoveFolder(scratch);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string& dom = run.out;
    ASSERT_NE(dom.find("</html>"), std::string::npos) << dom;
    for (const char* text : {"<h1>The Rusty Anchor BBS</h1>", "Who's online", "Today's callers",
                             "Night Owl", "&lt;script&gt;alert(1)&lt;/script&gt;"})
        EXPECT_NE(dom.find(text), std::string::npos) << text;
    EXPECT_EQ(dom.find("<script"), std::string::npos);
    for (const char* secret : {"Hidden Harry", "Secret Sam"})
        EXPECT_EQ(dom.find(secret), std::string::npos) << secret;
}

// A client that asks for the page again and again and reads nothing holds
// only its own connection: others are answered, and passes go on.
TEST_F(Serving, AClientThatNeverReadsHoldsOnlyItself) {
    Start();
    const int stuck = Connect(port);
    ASSERT_GE(stuck, 0);
    const int small = 4096;
    ::setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string requests;
    for (int i = 0; i < 200; ++i)
        requests += "GET " + page + " HTTP/1.1\r\nHost: x\r\n\r\n";
    SendAll(stuck, requests);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Response before = Curl("/metrics");
    EXPECT_EQ(before.status, 200);
    AddCall(board);
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    Response after = before;
    while (after.body == before.body && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after = Curl("/metrics");
    }
    EXPECT_NE(after.body, before.body) << "no pass since the stuck client";
    ::close(stuck);
}

// A board's burst of writing is gathered for a second before its pass:
// meanwhile the server answers at once, however long the writing goes on,
// and the passes still come.
TEST_F(Serving, TheServerAnswersWhileABoardsWritingIsGathered) {
    Start();
    const std::string json = "/" + std::string(boardId) + "/report.json";
    EXPECT_EQ(Curl(json).body.find("Late Caller"), std::string::npos);
    const Clock::time_point started = Clock::now();
    // Three seconds of a call every 100 ms, each a change heard.
    for (int i = 0; i < 30; ++i) {
        AddCall(board);
        const Clock::time_point asked = Clock::now();
        const Response got = Curl("/healthz");
        const auto took = Clock::now() - asked;
        EXPECT_EQ(got.status, 200) << "call " << i;
        EXPECT_LT(took, std::chrono::milliseconds(500)) << "call " << i;
        std::this_thread::sleep_until(started + std::chrono::milliseconds(100 * (i + 1)));
    }
    EXPECT_NE(Curl(json).body.find("Late Caller"), std::string::npos) << "no pass while written";
}

// Sixteen connections from one address, the next from it refused while
// another address is served; 128 change streams, the next 503; and with
// all of them open SIGTERM ends the server within a second.
TEST_F(Serving, TheBoundsHoldAndSigtermEndsWithEveryClientConnected) {
    Start();
    std::vector<int> open;
    for (int i = 0; i < 16; ++i) {
        open.push_back(Connect(port, "127.0.0.2"));
        ASSERT_GE(open.back(), 0);
    }
    // Each connection is taken before the next is made, in order.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int extra = Connect(port, "127.0.0.2");
    std::string got;
    SendAll(extra, "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_FALSE(ReadUntil(extra, got, "ok\n", std::chrono::seconds(2))) << got;
    ::close(extra);
    EXPECT_EQ(Curl("/healthz").status, 200);
    for (const int fd : open)
        ::close(fd);
    open.clear();

    const std::string request = "GET " + page + "changes HTTP/1.1\r\nHost: x\r\n\r\n";
    for (int i = 0; i < 128; ++i) {
        const std::string from = "127.0.1." + std::to_string(1 + i / 16);
        const int fd = Connect(port, from);
        ASSERT_GE(fd, 0);
        SendAll(fd, request);
        std::string head;
        ASSERT_TRUE(ReadUntil(fd, head, "retry:", std::chrono::seconds(5))) << i << head;
        open.push_back(fd);
    }
    const Response refused = Curl(page + "changes");
    EXPECT_EQ(refused.status, 503);
    EXPECT_NE(Stderr().find("too many change streams"), std::string::npos) << Stderr();

    const Clock::time_point stop = Clock::now();
    EXPECT_EQ(StopProcess(server, SIGTERM, 5).exitCode, 0) << Stderr();
    EXPECT_LE(Clock::now() - stop, std::chrono::seconds(1));
    for (const int fd : open)
        ::close(fd);
}

// The socket systemd passes is served, and --listen's own address is not
// bound then: a socket unit can keep the service off the network.
TEST_F(Serving, TheSocketSystemdPassesIsServed) {
    REQUIRE_TOOL(activatePath);
    port = FreeLocalPort();
    const int own = FreeLocalPort();
    server = StartCommand({activatePath, "-l", "127.0.0.1:" + std::to_string(port), vqreport,
                           "--board", board.board.root, "--listen", std::to_string(own)},
                          board.board.root, logs);
    // The activator binds the socket only once it runs: a request before
    // that is refused by no one at all.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end && Stderr().find("Listening on ") == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(Stderr().find("Listening on "), std::string::npos) << Stderr();
    const Response got = Curl("/healthz");
    EXPECT_EQ(got.status, 200) << Stderr();
    EXPECT_EQ(got.body, "ok\n");
    EXPECT_NE(Stderr().find("serving the socket systemd passed"), std::string::npos) << Stderr();
    EXPECT_LT(Connect(own), 0);
}

} // namespace
