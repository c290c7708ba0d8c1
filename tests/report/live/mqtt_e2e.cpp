// vqreport --mqtt against a real mosquitto on a free loopback port: the
// retained state read back by mosquitto_sub, events, the last will when
// vqreport is killed, reconnect and the state given again after the broker
// restarts, a user and password from --mqtt-auth against the broker's
// password file, an auth file others may read refused, a thousand calls a
// second with none lost; a broker of the test's own that never acknowledges
// holds vqreport's memory to its bound; the boards of one [mqtt] share one
// connection.
#include "areafiles.h"
#include "areasboard.h"
#include "publishboard.h"
#include "publishrun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// VQREPORT_PATH is a macro given from outside this file, so the tests run the program as a
// separate process and judge it by its exit code, its output and what the broker holds.
const std::string vqreport = VQREPORT_PATH;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
const char* mosquittoPath = "/usr/sbin/mosquitto";
const char* subPath = "/usr/bin/mosquitto_sub";
const char* passwdPath = "/usr/bin/mosquitto_passwd";
// "The Rusty Anchor BBS" as a topic level.
const std::string base = "vq/the_rusty_anchor_bbs/";

// Makes a real connection and closes it at once. Success means that something already accepts on
// the port, which is what a client started next depends on.
bool PortOpen(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return open;
}

// Tries done before it looks at the clock, so done runs at least once even with a wait of zero,
// and once more after the last sleep. The deadline is not checked while done runs: a condition
// that itself takes two seconds can end that much late.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds within) {
    const Clock::time_point end = Clock::now() + within;
    while (!done()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class Mqtt : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TOOL(mosquittoPath);
        REQUIRE_TOOL(subPath);
        REQUIRE_TOOL(passwdPath);
        board = MakePublishBoard();
        folder = MakeTempFolder();
        ASSERT_FALSE(folder.empty());
        ::mkdir((folder + "/broker").c_str(), 0755);
        ::mkdir((folder + "/report").c_str(), 0755);
        ::mkdir((folder + "/sub").c_str(), 0755);
        // Chosen once for each test and kept, so a broker started again listens where the running
        // vqreport was told to connect.
        port = FreeLocalPort();
    }
    // Also runs after a failed assertion has left the test early, so the processes a test left
    // behind are stopped here. They go first, since they write into the folder that is removed
    // last.
    void TearDown() override {
        if (reporter.pid > 0) StopProcess(reporter, SIGKILL);
        if (subscriber.pid > 0) StopProcess(subscriber, SIGKILL);
        if (broker.pid > 0) StopProcess(broker, SIGKILL);
        fixtures::RemoveBoard(board.board);
        RemoveFolder(folder);
    }

    // The broker on 127.0.0.1:port; with a password file, only its users;
    // more lines (TLS, persistence) as given.
    void StartBroker(const std::string& passwordFile = "", const std::string& more = "") {
        // The further lines stand directly after the listener line because mosquitto applies TLS
        // settings such as certfile to the listener named before them. With "user root", a
        // mosquitto started as root does not switch to its own user, which might have no access to
        // the test's folder.
        std::string config = "listener " + std::to_string(port) + " 127.0.0.1\nuser root\n" + more;
        // The space after the word matters: "persistence true" matches and keeps the test's own
        // setting, and a name such as persistence_location would not match by itself.
        if (more.find("persistence ") == std::string::npos) config += "persistence false\n";
        config += passwordFile.empty()
                      ? "allow_anonymous true\n"
                      : "allow_anonymous false\npassword_file " + passwordFile + "\n";
        fixtures::WriteFile(folder + "/mosquitto.conf", config);
        broker = StartCommand({mosquittoPath, "-c", folder + "/mosquitto.conf"}, folder,
                              folder + "/broker");
        // Returns once the port accepts, so vqreport or mosquitto_sub started next does not meet a
        // refused connection. On a timeout the broker's own stderr explains the failure.
        ASSERT_TRUE(WaitFor([&] { return PortOpen(port); }, std::chrono::seconds(10)))
            << ReadWholeFile(folder + "/broker/stderr");
    }

    // The board is not named in the arguments: its root is handed to StartCommand instead. The
    // port is that of the fixture, so with mqtts the broker must have been started with
    // certificates.
    void StartReport(const std::vector<std::string>& more, const std::string& scheme = "mqtt") {
        std::vector<std::string> argv = {vqreport, "--mqtt",
                                         scheme + "://127.0.0.1:" + std::to_string(port) + "/vq"};
        argv.insert(argv.end(), more.begin(), more.end());
        reporter = StartCommand(argv, board.board.root, folder + "/report");
    }
    std::string ReportErr() const { return ReadWholeFile(folder + "/report/stderr"); }
    // The count of "connected" lines vqreport has given.
    std::size_t Connections() const {
        // Each match is stepped over by one character before the next search. The lines stay in
        // stderr, so the count grows over reconnects: 1 after the start, 2 after the first outage.
        std::size_t count = 0;
        const std::string err = ReportErr();
        for (std::size_t at = 0; (at = err.find(" connected, publishing", at)) != std::string::npos;
             ++at)
            ++count;
        return count;
    }

    // The retained messages under vq/, topic to payload.
    std::map<std::string, std::string> Retained(const std::vector<std::string>& auth = {}) {
        // With -v mosquitto_sub prints the topic, a space and the payload on one line.
        // --retained-only leaves out live messages, and -W 2 ends the run after two seconds, since
        // a subscriber cannot know when the last retained message has come. Each call therefore
        // takes about two seconds.
        std::vector<std::string> argv = {
            subPath,           "-h", "127.0.0.1", "-p", std::to_string(port), "-t", "vq/#", "-v",
            "--retained-only", "-W", "2"};
        argv.insert(argv.end(), auth.begin(), auth.end());
        const ProcessResult result = RunCommand(argv, folder, 20);
        std::map<std::string, std::string> topics;
        for (std::size_t at = 0, end; (end = result.out.find('\n', at)) != std::string::npos;
             at = end + 1) {
            const std::string line = result.out.substr(at, end - at);
            // Splits at the first space only, as the JSON payload may hold spaces of its own:
            // "vq/a/status online" gives the topic "vq/a/status" and the payload "online". This
            // relies on topics without spaces.
            const std::size_t space = line.find(' ');
            topics[line.substr(0, space)] =
                space == std::string::npos ? "" : line.substr(space + 1);
        }
        return topics;
    }
    // Retained state once status reads want.
    std::map<std::string, std::string> RetainedOnceStatus(const std::string& want,
                                                          const std::vector<std::string>& auth = {},
                                                          const std::string& under = base) {
        std::map<std::string, std::string> topics;
        // The result of WaitFor is dropped on purpose: after a timeout the caller gets the last
        // state read and must check status itself. When it matched, the map is the same reading in
        // which status had the wanted value, so other topics can be looked up in it.
        WaitFor(
            [&] {
                topics = Retained(auth);
                // The subscript adds an empty entry when the topic is missing. The returned map
                // therefore has a status key in either case, and only its value tells whether the
                // broker held one.
                return topics[under + "status"] == want;
            },
            std::chrono::seconds(15));
        return topics;
    }

    PublishBoard board;
    std::string folder;
    int port = 0;
    // A pid above 0 marks a process that was started; TearDown goes by it. A test that starts the
    // reporter twice must stop the first, as the new handle takes its place.
    RunningProcess broker, reporter, subscriber;
};

TEST_F(Mqtt, TheStateIsRetainedAndEventsArePublishedAsTheStreamWritesThem) {
    StartBroker();
    // With the stream as well: one event, the same line on both.
    StartReport({"--follow"});
    std::map<std::string, std::string> topics = RetainedOnceStatus("online");
    ASSERT_EQ(topics[base + "status"], "online") << ReportErr();
    // With false as the last argument the parser gives a discarded value for bad JSON instead of
    // throwing. is_object() is then false, and the assertion can show the payload that failed.
    const Json today = Json::parse(topics[base + "today"], nullptr, false);
    ASSERT_TRUE(today.is_object()) << topics[base + "today"];
    EXPECT_EQ(today.at("calls"), board.todaysCalls);
    const Json node1 = Json::parse(topics[base + "node/1"], nullptr, false);
    ASSERT_TRUE(node1.is_object()) << topics[base + "node/1"];
    // Compared after parsing, so the handle must come through the JSON escaping, the broker and
    // the line output unchanged.
    EXPECT_EQ(node1.at("handle"), hostileHandle);
    EXPECT_EQ(topics.count(base + "node/3"), 1u);
    // The newest of today's calls in LASTON.DAT is the hidden caller's.
    EXPECT_EQ(topics.count(base + "last_caller"), 1u);

    subscriber = StartCommand(
        {subPath, "-h", "127.0.0.1", "-p", std::to_string(port), "-t", base + "event/#", "-v"},
        folder, folder + "/sub");
    // Gives mosquitto_sub time to subscribe. Events are not retained, so one published before the
    // subscription stands would never reach it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    AddCall(board);
    // The space at the end is the one mosquitto_sub puts between topic and payload, so the
    // position just after the match is the first byte of the JSON.
    const std::string eventTopic = base + "event/call ";
    ASSERT_TRUE(WaitFor(
        [&] { return ReadWholeFile(folder + "/sub/stdout").find(eventTopic) != std::string::npos; },
        std::chrono::seconds(5)))
        << ReadWholeFile(folder + "/sub/stdout") << ReportErr();
    const std::string out = ReadWholeFile(folder + "/sub/stdout");
    const std::size_t at = out.find(eventTopic) + eventTopic.size();
    const Json event = Json::parse(out.substr(at, out.find('\n', at) - at), nullptr, false);
    ASSERT_TRUE(event.is_object()) << out;
    EXPECT_EQ(event.at("type"), "call");
    EXPECT_EQ(event.at("handle"), "Late Caller");
    const std::string stream = ReadWholeFile(folder + "/report/stdout");
    // The length is one more than for the parse above, to take in the newline: with the payload at
    // 40 and the newline at 90, the parse gets 50 bytes and this gets 51. Comparing the whole of
    // stdout also shows that the stream held this one event and none for the calls made before the
    // start.
    EXPECT_EQ(stream, out.substr(at, out.find('\n', at) + 1 - at)) << stream;
    // last_caller follows; events are not retained.
    topics = Retained();
    EXPECT_EQ(Json::parse(topics[base + "last_caller"]).at("handle"), "Late Caller");
    for (const auto& [topic, payload] : topics)
        EXPECT_EQ(topic.find("/event/"), std::string::npos) << topic;

    // A clean stop tells offline itself.
    const ProcessResult stopped = StopProcess(reporter, SIGTERM);
    EXPECT_EQ(stopped.exitCode, 0) << ReportErr();
    // After a proper MQTT disconnect the broker throws the last will away, so a retained "offline"
    // here must have been published by vqreport before it left.
    EXPECT_EQ(Retained()[base + "status"], "offline");
}

// The newest post and new file are retained, each with its area; a new
// upload is an event/upload and becomes last_upload. No secret of the
// areas reaches the broker.
TEST_F(Mqtt, TheNewestPostAndUploadAreRetainedAndANewUploadIsAnEvent) {
    // Written before vqreport starts, so the marked post and file belong to the first state it
    // publishes and not to a later event.
    const MarkedAreas marked = WriteMarkedAreas(board.board, board.today);
    StartBroker();
    StartReport({});
    std::map<std::string, std::string> topics = RetainedOnceStatus("online");
    ASSERT_EQ(topics[base + "status"], "online") << ReportErr();
    const Json post = Json::parse(topics[base + "last_post"], nullptr, false);
    ASSERT_TRUE(post.is_object()) << topics[base + "last_post"];
    EXPECT_EQ(post.at("area"), 1);
    EXPECT_EQ(post.at("area_name"), "Harbour Talk");
    EXPECT_EQ(post.at("subject"), "Re: Weather at sea");
    const Json upload = Json::parse(topics[base + "last_upload"], nullptr, false);
    ASSERT_TRUE(upload.is_object()) << topics[base + "last_upload"];
    EXPECT_EQ(upload.at("file"), "SAILS.ZIP");
    // Compares with JSON null. at() throws when the key is missing, so the field has to be there
    // and be null, not just be left out.
    EXPECT_EQ(upload.at("uploader"), nullptr) << "the area keeps its uploaders";

    subscriber = StartCommand(
        {subPath, "-h", "127.0.0.1", "-p", std::to_string(port), "-t", base + "event/#", "-v"},
        folder, folder + "/sub");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    fixtures::ListedFile nets;
    nets.name = "NETS.ZIP";
    nets.description = "Fishing nets";
    // 5 * 3600 is 18,000 seconds after the start of the board's day, so the upload counts as one
    // of today.
    nets.uploaded = board.today.start + 5 * 3600;
    nets.uploader = "Open Uploader";
    fixtures::WriteFile(board.board.Path("FILES/OPEN.FB"), fixtures::FileListing({nets}).fb);
    WriteHistory(board, board.todaysCalls); // the host counts the upload
    const std::string eventTopic = base + "event/upload ";
    ASSERT_TRUE(WaitFor(
        [&] { return ReadWholeFile(folder + "/sub/stdout").find(eventTopic) != std::string::npos; },
        std::chrono::seconds(5)))
        << ReadWholeFile(folder + "/sub/stdout") << ReportErr();
    // The event and the retained last_upload are separate messages, so having seen the event does
    // not prove that the topic has changed yet. It is read again until it names the new file.
    ASSERT_TRUE(WaitFor(
        [&] {
            topics = Retained();
            return topics[base + "last_upload"].find("NETS.ZIP") != std::string::npos;
        },
        std::chrono::seconds(5)))
        << topics[base + "last_upload"];
    EXPECT_EQ(Json::parse(topics[base + "last_upload"]).at("uploader"), "Open Uploader");
    const std::string events = ReadWholeFile(folder + "/sub/stdout");
    // Looks in both places a secret could come out: the events the subscriber wrote down, and the
    // retained payloads as last read, after the upload had taken its place.
    for (const std::string& secret : marked.secrets) {
        EXPECT_EQ(events.find(secret), std::string::npos) << secret;
        for (const auto& [topic, payload] : topics)
            EXPECT_EQ(payload.find(secret), std::string::npos) << secret << " in " << topic;
    }
}

TEST_F(Mqtt, PublicLeavesHiddenCallersAndNodesOutUnderTheBoardId) {
    StartBroker();
    // --board-id names BOARD in the topics as it names the metrics' label.
    StartReport({"--public", "--board-id", "rusty-1"});
    const std::string under = "vq/rusty-1/";
    std::map<std::string, std::string> topics = RetainedOnceStatus("online", {}, under);
    ASSERT_EQ(topics[under + "status"], "online") << ReportErr();
    // rfind(under, 0) == 0 asks whether the topic begins with the prefix. Retained reads
    // everything under vq/, so a topic still published under the board's name would be caught
    // here.
    for (const auto& [topic, payload] : topics)
        EXPECT_EQ(topic.rfind(under, 0), 0u) << topic;
    // Node 2 has a hidden caller on; the newest call today is hidden.
    EXPECT_EQ(topics.count(under + "node/2"), 0u);
    EXPECT_EQ(topics.count(under + "node/1"), 1u);
    ASSERT_EQ(topics.count(under + "last_caller"), 1u);
    // The topic must exist and show a caller who is not hidden: public output passes over the
    // hidden newest call to an earlier one and does not drop the topic.
    EXPECT_FALSE(Json::parse(topics[under + "last_caller"]).at("hidden").get<bool>());
}

TEST_F(Mqtt, KilledItLeavesTheLastWill) {
    StartBroker();
    StartReport({});
    ASSERT_EQ(RetainedOnceStatus("online")[base + "status"], "online") << ReportErr();
    // SIGKILL cannot be caught, so vqreport has no chance to publish anything. The "offline" read
    // next can only come from the broker, and only if the will was registered as retained.
    StopProcess(reporter, SIGKILL);
    EXPECT_EQ(RetainedOnceStatus("offline")[base + "status"], "offline");
}

TEST_F(Mqtt, ItReconnectsAndPublishesTheStateAgainAfterTheBrokerRestarts) {
    StartBroker();
    StartReport({});
    ASSERT_EQ(RetainedOnceStatus("online")[base + "status"], "online") << ReportErr();
    // No persistence: the restarted broker knows nothing until vqreport
    // gives it all again, the call made during the outage included.
    StopProcess(broker, SIGKILL);
    // The call may be added only once vqreport has noticed the loss. Before that it might still be
    // handed to the old connection, and the test would no longer be about an outage.
    ASSERT_TRUE(WaitFor([&] { return ReportErr().find(" lost (") != std::string::npos; },
                        std::chrono::seconds(10)))
        << ReportErr();
    AddCall(board);
    // Leaves vqreport time to find the new call while the broker is still down.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    StartBroker();
    subscriber = StartCommand(
        {subPath, "-h", "127.0.0.1", "-p", std::to_string(port), "-t", base + "event/#", "-v"},
        folder, folder + "/sub");
    // The line of the first connection is still in stderr, so the reconnect shows as the second.
    // The long limit leaves room for the pauses between attempts to connect.
    ASSERT_TRUE(WaitFor([&] { return Connections() == 2; }, std::chrono::seconds(40)))
        << ReportErr();
    const std::map<std::string, std::string> topics = RetainedOnceStatus("online");
    EXPECT_EQ(topics.count(base + "today"), 1u);
    EXPECT_EQ(topics.count(base + "node/1"), 1u);
    ASSERT_EQ(topics.count(base + "last_caller"), 1u);
    // Late Caller was added while no broker ran, so the state given again must be the present one
    // and not a copy of what was sent at the first connection.
    EXPECT_EQ(Json::parse(topics.at(base + "last_caller")).at("handle"), "Late Caller");
}

TEST_F(Mqtt, EventsDuringAnOutageWaitForTheBroker) {
    // The broker keeps a subscriber's session over its restart, so what
    // vqreport publishes once back reaches a subscriber that was away.
    const std::string persistence =
        "persistence true\npersistence_location " + folder + "/broker/\n";
    StartBroker("", persistence);
    StartReport({});
    ASSERT_EQ(RetainedOnceStatus("online")[base + "status"], "online") << ReportErr();
    // -c asks the broker to keep the session, the fixed -i name lets a later run take it up again,
    // and -q 1 makes the broker queue messages for it while it is away. Both runs must share these
    // arguments, or the second would open a session with nothing waiting.
    const std::vector<std::string> session = {
        subPath,   "-h", "127.0.0.1", "-p", std::to_string(port), "-c", "-i",
        "vq-test", "-q", "1",         "-t", base + "event/#",     "-v"};
    std::vector<std::string> join = session;
    // Stays connected for one second, enough to register the subscription, then leaves. What the
    // broker keeps from here on is the session alone.
    join.insert(join.end(), {"-W", "1"});
    RunCommand(join, folder, 20);
    StopProcess(broker, SIGTERM); // saves the sessions
    ASSERT_TRUE(WaitFor([&] { return ReportErr().find(" lost (") != std::string::npos; },
                        std::chrono::seconds(10)))
        << ReportErr();
    AddCall(board);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    StartBroker("", persistence);
    ASSERT_TRUE(WaitFor([&] { return Connections() == 2; }, std::chrono::seconds(40)))
        << ReportErr();
    // -C 1 ends the run at the first message and -W 10 bounds the wait. vqreport has already
    // reconnected, so the event comes either from the session's queue or just after it is taken
    // up.
    std::vector<std::string> back = session;
    back.insert(back.end(), {"-C", "1", "-W", "10"});
    const ProcessResult got = RunCommand(back, folder, 20);
    const std::string topic = base + "event/call ";
    ASSERT_EQ(got.out.rfind(topic, 0), 0u) << got.out << got.err << ReportErr();
    // The rest of the output still ends in a newline, which the JSON parser takes as white space.
    // A second message after it would make the parse throw.
    EXPECT_EQ(Json::parse(got.out.substr(topic.size())).at("handle"), "Late Caller");
}

TEST_F(Mqtt, AThousandCallsASecondAreAllPublished) {
    StartBroker();
    StartReport({});
    ASSERT_EQ(RetainedOnceStatus("online")[base + "status"], "online") << ReportErr();
    // QoS 1 for the subscriber too: the messages are acknowledged on the way from the broker, so a
    // loss counted below is not one that this last step was free to make.
    subscriber = StartCommand({subPath, "-h", "127.0.0.1", "-p", std::to_string(port), "-q", "1",
                               "-t", base + "event/#", "-v"},
                              folder, folder + "/sub");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Fifty every 50 ms for three seconds: a pass gathers a thousand or more.
    constexpr int calls = 3000;
    // 3000 / 50 is 60 rounds of at least 50 ms, so the calls are spread over three seconds or a
    // little more.
    for (int sent = 0; sent < calls; sent += 50) {
        AppendEarlierCalls(board, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string topic = base + "event/call ";
    // Counts the topic in the subscriber's whole output anew each time, as the file keeps growing
    // while WaitFor asks.
    const auto received = [&] {
        const std::string out = ReadWholeFile(folder + "/sub/stdout");
        int count = 0;
        for (std::size_t at = 0; (at = out.find(topic, at)) != std::string::npos; ++at)
            ++count;
        return count;
    };
    // At least, not exactly: QoS 1 allows a message to be delivered more than once.
    EXPECT_TRUE(WaitFor([&] { return received() >= calls; }, std::chrono::seconds(20)))
        << received() << " of " << calls << " received\n"
        << ReportErr();
    // The count shows what arrived; this shows that vqreport did not itself report giving up
    // events on the way.
    EXPECT_EQ(ReportErr().find("dropped"), std::string::npos) << ReportErr();
}

TEST_F(Mqtt, TlsWithTheAuthorityGiven) {
    REQUIRE_TOOL("/usr/bin/openssl");
    // A certificate authority of the test's own and the broker's
    // certificate for 127.0.0.1 signed by it.
    const std::string ca = folder + "/ca", server = folder + "/server";
    const std::string subject = "subjectAltName=IP:127.0.0.1,DNS:localhost";
    // The order is needed: first the authority's key and self-signed certificate, then the
    // broker's key and request, then the request signed with the authority's key. The last step
    // reads san.cnf, which is written before the loop runs.
    const std::vector<std::vector<std::string>> steps = {
        {"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
         "/CN=vq test ca", "-keyout", ca + ".key", "-out", ca + ".pem"},
        {"/usr/bin/openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
         "-keyout", server + ".key", "-out", server + ".csr"},
        {"/usr/bin/openssl", "x509", "-req", "-in", server + ".csr", "-CA", ca + ".pem", "-CAkey",
         ca + ".key", "-CAcreateserial", "-days", "2", "-extfile", folder + "/san.cnf", "-out",
         server + ".pem"},
    };
    fixtures::WriteFile(folder + "/san.cnf", subject + "\n");
    for (const auto& step : steps) {
        const ProcessResult made = RunCommand(step, folder, 60);
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    StartBroker("",
                "cafile " + ca + ".pem\ncertfile " + server + ".pem\nkeyfile " + server + ".key\n");
    // mosquitto_sub has to trust the same authority, or it could not read the state from the TLS
    // listener either.
    const std::vector<std::string> trust = {"--cafile", ca + ".pem"};

    // The system's authorities do not know the test's: no connection.
    StartReport({}, "mqtts");
    EXPECT_TRUE(WaitFor([&] { return ReportErr().find("cannot connect") != std::string::npos; },
                        std::chrono::seconds(15)))
        << ReportErr();
    StopProcess(reporter, SIGKILL);
    // The same arguments read the full state further down, so the empty result here means that
    // nothing was published and not that the subscriber cannot get in.
    EXPECT_TRUE(Retained(trust).empty());

    StartReport({"--mqtt-cafile", ca + ".pem"}, "mqtts");
    const std::map<std::string, std::string> topics = RetainedOnceStatus("online", trust);
    EXPECT_EQ(topics.count(base + "today"), 1u) << ReportErr();
    EXPECT_EQ(topics.count(base + "node/1"), 1u);
}

// The TCP connections process pid holds to 127.0.0.1:port, from its
// descriptors' socket inodes and the kernel's table of connections.
std::size_t ConnectionsOf(pid_t pid, int port) {
    std::set<std::string> sockets;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string& name : FolderNames(fds)) {
        char target[256];
        // readlink does not end the text with a zero byte, so its return value gives the length. A
        // descriptor closed since the folder was listed gives an error and is passed over.
        const ssize_t n = ::readlink((fds + "/" + name).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string link(target, std::size_t(n));
        // "socket:[48213]" has 14 characters; from position 8, 14 - 9 = 5 characters leave the
        // inode "48213". It is kept as text because the table below is read as text too.
        if (link.rfind("socket:[", 0) == 0) sockets.insert(link.substr(8, link.size() - 9));
    }
    char remote[16];
    // The kernel's table writes ports as four upper-case hex digits after a colon: 1883 becomes
    // ":075B". Those five characters are compared with the end of the peer column.
    std::snprintf(remote, sizeof remote, ":%04X", unsigned(port));
    std::size_t count = 0;
    // This table covers the process's whole network namespace and not its own sockets alone, so
    // the broker's end and other clients are in it as well. The inodes gathered above pick out the
    // ones pid holds.
    std::istringstream table(ReadWholeFile("/proc/" + std::to_string(pid) + "/net/tcp"));
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, peer, state, queues, timer, retransmits, uid, timeout, inode;
        // The fields are parted by white space and the inode is the tenth, so the ones between
        // have to be read just to get there.
        fields >> slot >> local >> peer >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        // State 01 is an established connection, so one that is closing or still being opened is
        // not counted.
        if (state == "01" && peer.size() >= 5 && peer.substr(peer.size() - 5) == remote &&
            sockets.count(inode) != 0)
            ++count;
    }
    return count;
}

// The boards of one [mqtt] share one connection, each under its own id as
// with a board's own broker; the connection's status says it is up, a
// reload's new board joins it, and a stop says offline for every board.
TEST_F(Mqtt, TheBoardsOfOneMqttTableShareOneConnection) {
    StartBroker();
    // The fixture removes only its own board, so this one is removed at the end of the test. The
    // checks in this body are EXPECTs for that reason: an ASSERT would return before the removal.
    PublishBoard other = MakePublishBoard(3);
    const std::string url = "mqtt://127.0.0.1:" + std::to_string(port) + "/vq";
    // Builds the whole file anew for a list of boards, so the reload below differs from the first
    // start only by the added board. The paths stand in single quotes, which TOML reads literally,
    // without escapes.
    const auto configWith = [&](const std::vector<std::pair<std::string, std::string>>& boards) {
        std::string text = "[mqtt]\nurl = \"" + url + "\"\n";
        for (const auto& [id, path] : boards)
            text += "\n[[board]]\nid = \"" + id + "\"\npath = '" + path + "'\n";
        return text;
    };
    const std::string config = folder + "/vq.toml";
    fixtures::WriteFile(config,
                        configWith({{"alpha", board.board.root}, {"beta", other.board.root}}));
    reporter = StartCommand({vqreport, "--config", config}, folder, folder + "/report");
    std::map<std::string, std::string> topics;
    // Each board's status comes by itself over the shared connection, so both must read online in
    // one and the same reading before the topics are checked.
    EXPECT_TRUE(WaitFor(
        [&] {
            topics = Retained();
            return topics["vq/alpha/status"] == "online" && topics["vq/beta/status"] == "online";
        },
        std::chrono::seconds(15)))
        << ReportErr();
    EXPECT_EQ(topics["vq/status"], "online");
    EXPECT_EQ(topics.count("vq/alpha/today"), 1u);
    EXPECT_EQ(topics.count("vq/beta/node/1"), 1u);
    // Two separate counts: the kernel's view of the sockets open now, then vqreport's own lines,
    // which would also show a connection that was made and dropped earlier.
    EXPECT_EQ(ConnectionsOf(reporter.pid, port), 1u);
    EXPECT_EQ(Connections(), 1u) << ReportErr();

    // A call on one board reaches its own topics alone.
    AddCall(other);
    EXPECT_TRUE(WaitFor(
        [&] {
            topics = Retained();
            return topics["vq/beta/last_caller"].find("Late Caller") != std::string::npos;
        },
        std::chrono::seconds(10)))
        << ReportErr();
    EXPECT_EQ(topics["vq/alpha/last_caller"].find("Late Caller"), std::string::npos);

    // gamma points at the same folder as beta. The id alone sets them apart, so its topics must
    // appear under vq/gamma/ although the data is shared.
    fixtures::WriteFile(config, configWith({{"alpha", board.board.root},
                                            {"beta", other.board.root},
                                            {"gamma", other.board.root}}));
    ::kill(reporter.pid, SIGHUP);
    EXPECT_TRUE(WaitFor([&] { return Retained()["vq/gamma/status"] == "online"; },
                        std::chrono::seconds(15)))
        << ReportErr();
    // Still one socket after the reload: the new board was taken into the open connection and not
    // given one of its own.
    EXPECT_EQ(ConnectionsOf(reporter.pid, port), 1u);

    EXPECT_EQ(StopProcess(reporter, SIGTERM).exitCode, 0);
    topics = Retained();
    for (const char* status : {"vq/status", "vq/alpha/status", "vq/beta/status", "vq/gamma/status"})
        EXPECT_EQ(topics[status], "offline") << status;
    fixtures::RemoveBoard(other.board);
}

// One connection has one last will: killed, the boards' connection says
// offline under the prefix.
TEST_F(Mqtt, KilledTheSharedConnectionLeavesItsLastWill) {
    StartBroker();
    const std::string config = folder + "/vq.toml";
    fixtures::WriteFile(config, "[mqtt]\nurl = \"mqtt://127.0.0.1:" + std::to_string(port) +
                                    "/vq\"\n\n[[board]]\npath = '" + board.board.root + "'\n");
    reporter = StartCommand({vqreport, "--config", config}, folder, folder + "/report");
    // "vq/" as the prefix makes the helper wait for vq/status, the connection's own topic. The
    // board has no id in this file and its topics are not looked at.
    ASSERT_EQ(RetainedOnceStatus("online", {}, "vq/")["vq/status"], "online") << ReportErr();
    StopProcess(reporter, SIGKILL);
    EXPECT_EQ(RetainedOnceStatus("offline", {}, "vq/")["vq/status"], "offline");
}

TEST_F(Mqtt, AUserAndPasswordComeFromAPrivateFile) {
    const std::string passwords = folder + "/passwords";
    // The password holds a colon and a space, so the auth file's line must be split at its first
    // colon only, with the rest kept as it is.
    ASSERT_EQ(RunCommand({passwdPath, "-c", "-b", passwords, "sysop", "s3cr:et pw"}).exitCode, 0);
    ::chmod(passwords.c_str(), 0644); // the broker may run as another user
    StartBroker(passwords);
    const std::string auth = folder + "/auth";

    // Refused before anything is sent, the password never said.
    struct Case {
        const char* what;
        const char* text; // nullptr: no file
        mode_t mode;
        int code;
        const char* said;
    };
    // The codes tell the causes apart: 64 for a file with too open a mode, 66 for one that is not
    // there, 65 for one whose text is not a single user:password line.
    const Case cases[] = {
        {"others may read it", "sysop:s3cr:et pw\n", 0644, 64, "private to its owner"},
        {"its group may write it", "sysop:s3cr:et pw\n", 0620, 64, "private to its owner"},
        {"missing", nullptr, 0, 66, "No such file"},
        {"no colon", "sysop s3cr\n", 0600, 65, "one line of user:password"},
        {"no user", ":s3cr\n", 0600, 65, "one line of user:password"},
        {"two lines", "sysop:s3cr\nmore\n", 0600, 65, "one line of user:password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(auth.c_str());
        // The old file is removed first, so no text or mode of the case before is left over. The
        // mode is set after writing because a new file's mode depends on the process's umask.
        if (c.text != nullptr) {
            fixtures::WriteFile(auth, c.text);
            ::chmod(auth.c_str(), c.mode);
        }
        const ProcessResult refused =
            RunCommand({vqreport, "--mqtt", "mqtt://127.0.0.1:" + std::to_string(port) + "/vq",
                        "--mqtt-auth", auth},
                       board.board.root, 20);
        EXPECT_EQ(refused.exitCode, c.code) << refused.err;
        EXPECT_NE(refused.err.find(c.said), std::string::npos) << refused.err;
        // Every text in the table contains "s3cr", so this one search finds any of the passwords
        // in the message, whole or cut at the second colon.
        EXPECT_EQ(refused.err.find("s3cr"), std::string::npos) << refused.err;
    }
    // The listed user can log in, so an empty result shows that none of the refused runs left a
    // message.
    EXPECT_TRUE(Retained({"-u", "sysop", "-P", "s3cr:et pw"}).empty());

    // A wrong password: the broker's refusal is told, the password not.
    fixtures::WriteFile(auth, "sysop:s3cr:wrong\n");
    ::chmod(auth.c_str(), 0600);
    StartReport({"--mqtt-auth", auth});
    EXPECT_TRUE(WaitFor([&] { return ReportErr().find("refused: ") != std::string::npos; },
                        std::chrono::seconds(10)))
        << ReportErr();
    EXPECT_EQ(ReportErr().find("s3cr"), std::string::npos) << ReportErr();
    StopProcess(reporter, SIGTERM);

    fixtures::WriteFile(auth, "sysop:s3cr:et pw\n");
    ::chmod(auth.c_str(), 0600);
    StartReport({"--mqtt-auth", auth});
    // The broker takes no anonymous clients here, so the reading subscriber must log in as well.
    const std::vector<std::string> login = {"-u", "sysop", "-P", "s3cr:et pw"};
    const std::map<std::string, std::string> topics = RetainedOnceStatus("online", login);
    EXPECT_EQ(topics.at(base + "status"), "online") << ReportErr();
    EXPECT_EQ(ReportErr().find("s3cr"), std::string::npos);
}

// A broker that takes the connection and then never acknowledges a message:
// it answers CONNECT with a CONNACK and reads and throws away all else.
class SilentBroker {
  public:
    // Port 0 in the address lets the kernel choose a free port, which getsockname then reads back.
    // If any of the three calls fails, port stays -1, which the test checks. The thread starts
    // last, when the socket and the port are set.
    SilentBroker() {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listenFd_, 4) == 0 &&
            ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        server_ = std::thread([this] { Serve(); });
    }
    // The order matters: the thread sees stop_ within about 100 ms and ends, and only then is the
    // socket it polls closed. Closing first would leave it polling a descriptor number that may
    // already belong to something else.
    ~SilentBroker() {
        stop_ = true;
        server_.join();
        ::close(listenFd_);
    }
    // The thread holds this object's address, so a copy could not take it over.
    SilentBroker(const SilentBroker&) = delete;
    SilentBroker& operator=(const SilentBroker&) = delete;

    int port = -1;
    // Counted in the server's thread and read by the test's, hence atomic.
    std::atomic<std::size_t> connections{0};

  private:
    // Waits up to 100 ms for fd to be readable; false when the test ends.
    bool Readable(int fd) {
        pollfd wait{fd, POLLIN, 0};
        // Polls in steps of 100 ms so that stop_ is noticed; without it the wait goes on for as
        // long as nothing comes. A hang-up also counts as readable, and the read that follows then
        // ends the connection.
        while (!stop_) {
            if (::poll(&wait, 1, 100) > 0) return true;
        }
        return false;
    }
    // Serves one client at a time: a second connection waits in the listen queue until the first
    // has ended.
    void Serve() {
        while (Readable(listenFd_)) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // The CONNECT packet: its type byte, its remaining length (a
            // varint) and that many bytes. The client sends nothing more
            // before its CONNACK.
            std::string got;
            char block[65536];
            std::size_t whole = 0;
            // TCP may deliver the packet in pieces, so the length is worked out again from the
            // start after each read, and whole stays 0 until all of its bytes are there.
            while (whole == 0 && Readable(fd)) {
                const ssize_t n = ::read(fd, block, sizeof block);
                if (n <= 0) break;
                got.append(block, std::size_t(n));
                std::size_t length = 0, at = 1;
                // Each length byte gives seven bits, the lowest first, and its high bit says that
                // another follows. 0xC8 0x01 is 72 + (1 << 7) = 200; at is then 3 and whole is
                // 203. The limit of 5 keeps to the four length bytes MQTT allows.
                for (int shift = 0; at < got.size() && at < 5; shift += 7) {
                    length |= std::size_t(got[at] & 0x7f) << shift;
                    if ((got[at++] & 0x80) == 0) {
                        if (got.size() >= at + length) whole = at + length;
                        break;
                    }
                }
            }
            if (whole > 0 && got[0] == 0x10) {
                // Type CONNACK, two bytes to follow, no session present, return code 0 for
                // accepted.
                const unsigned char connack[] = {0x20, 0x02, 0x00, 0x00};
                if (::write(fd, connack, sizeof connack) == sizeof connack) ++connections;
                // The data has to be read even though it is thrown away: otherwise the socket's
                // buffers would fill and the client would be held up by TCP and not by the missing
                // acknowledgements.
                while (Readable(fd) && ::read(fd, block, sizeof block) > 0) {
                }
            }
            ::close(fd);
        }
    }

    int listenFd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread server_;
};

// The six characters of "VmRSS:" are skipped; atol passes over the white space and stops before
// "kB". Gives -1 when there is no such line, as for a process that has gone.
long ResidentKib(pid_t pid) {
    const std::string status = ReadWholeFile("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

// Stands outside the fixture because it needs no mosquitto, so it makes and removes its board and
// folder itself.
TEST(MqttBroker, ThatNeverAcknowledgesHoldsAtMostTheBoundAndTheDropsAreTold) {
    PublishBoard board = MakePublishBoard();
    const std::string folder = MakeTempFolder();
    ASSERT_FALSE(folder.empty());
    SilentBroker broker;
    ASSERT_GT(broker.port, 0);
    // Under the address sanitizer freed memory waits in a quarantine of
    // hundreds of MB; without one the resident size shows what is held.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Copied before setenv changes the variable, both to add to it and to put it back.
    // "detect_leaks=0" becomes "detect_leaks=0:quarantine_size_mb=0"; an empty value gets no
    // colon.
    const std::string given = asan != nullptr ? asan : "";
    ::setenv("ASAN_OPTIONS", (given + (given.empty() ? "" : ":") + "quarantine_size_mb=0").c_str(),
             1);
    RunningProcess reporter = StartCommand(
        {vqreport, "--mqtt", "mqtt://127.0.0.1:" + std::to_string(broker.port) + "/vq"},
        board.board.root, folder);
    // The child took its environment when it was started, so the test's own is put back at once. A
    // variable that was not set is unset again and not left empty.
    if (asan != nullptr) {
        ::setenv("ASAN_OPTIONS", given.c_str(), 1);
    } else {
        ::unsetenv("ASAN_OPTIONS");
    }
    const auto err = [&] { return ReadWholeFile(folder + "/stderr"); };
    ASSERT_TRUE(WaitFor([&] { return err().find(" connected, publishing") != std::string::npos; },
                        std::chrono::seconds(10)))
        << err();
    // A batch a pass: the broker is handed each call, none acknowledged.
    // After three the bound is full; what follows may cost nothing more.
    long early = 0;
    for (int batch = 0; batch < 20; ++batch) {
        AppendEarlierCalls(board, 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        // Batches count from 0, so this is the size after the third, or 3,000 calls. Measuring
        // here and not at the start leaves the growth up to the bound out of the comparison.
        if (batch == 2) early = ResidentKib(reporter.pid);
    }
    const long late = ResidentKib(reporter.pid);
    // -1 would mean that the process was already gone, and the difference below would say nothing.
    ASSERT_GT(early, 0);
    // 17,000 calls held would be more than 8 MB.
    EXPECT_LT(late - early, 2048) << early << " kB after 3,000 calls, " << late
                                  << " kB after 20,000";
    EXPECT_NE(err().find(" events dropped, the oldest, while more than 1000 waited"),
              std::string::npos)
        << err();
    // One connection for the whole run: the bound was held while messages stood unacknowledged,
    // and not because a reconnect began afresh.
    EXPECT_EQ(broker.connections, 1u) << err();
    // Had the process died, its late size would be -1 and the memory check would pass, so this is
    // asked separately.
    EXPECT_TRUE(ProcessRunning(reporter));
    // A stop must also end cleanly with messages still unacknowledged, and not wait for a broker
    // that will not answer.
    EXPECT_EQ(StopProcess(reporter, SIGTERM).exitCode, 0) << err();
    fixtures::RemoveBoard(board.board);
    RemoveFolder(folder);
}

} // namespace

// A machine without libmosquitto: only --mqtt needs it, and it says which
// package brings it. The library is hidden by a mount namespace of the
// test's own (in a user namespace when the test is not root).
TEST_F(Mqtt, WithoutTheLibraryItIs74AndNamesThePackage) {
    // Binds /dev/null over each copy of the library, so loading it fails although the name exists.
    // A pattern without a match stays as literal text, which the -e test passes over. exec then
    // puts the given command in the shell's place, so its exit code is the one the test sees.
    const std::string hide = "for f in /usr/lib/*/libmosquitto.so.1 /lib/*/libmosquitto.so.1; do "
                             "[ -e \"$f\" ] && mount --bind /dev/null \"$f\"; done; exec \"$@\"";
    // The "sh" after the script becomes $0, so "$@" begins with vqreport. Without root, -r also
    // makes a user namespace in which the caller counts as root and may mount.
    const std::vector<std::string> hidden = {
        "/usr/bin/unshare", ::geteuid() == 0 ? "-m" : "-rm", "/bin/sh", "-c", hide, "sh", vqreport};
    // Tries the namespace with a harmless command first, so a machine that forbids it skips the
    // test and does not look like a wrong exit code from vqreport.
    const ProcessResult can = RunCommand({hidden[0], hidden[1], "/bin/true"}, board.board.root, 20);
    if (can.exitCode != 0) GTEST_SKIP() << "no mount namespace can be made here: " << can.err;
    std::vector<std::string> argv = hidden;
    // No broker is started for this test: the library's absence is to be reported before any
    // connection matters, so the address only has to be well formed.
    for (const char* arg : {"--mqtt", "mqtt://127.0.0.1:1/vq"})
        argv.push_back(arg);
    const ProcessResult result = RunCommand(argv, board.board.root, 20);
    EXPECT_EQ(result.exitCode, 74) << result.err;
    EXPECT_NE(result.err.find("cannot load libmosquitto.so.1 (Debian libmosquitto1)"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "");

    // The same hidden library, now without --mqtt: a full report shows that the library is loaded
    // on demand and is not needed for the program to start.
    argv = hidden;
    for (const char* arg : {"--format", "text"})
        argv.push_back(arg);
    const ProcessResult report = RunCommand(argv, board.board.root, 20);
    EXPECT_EQ(report.exitCode, 0) << report.err;
    EXPECT_NE(report.out.find("The Rusty Anchor BBS"), std::string::npos);
}
