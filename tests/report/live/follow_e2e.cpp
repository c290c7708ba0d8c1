// vqreport --follow on a board the test changes as the host would: calls
// appended whole and in two writes, a node changed and a new day come as
// JSON lines, in order, once each, within 1.5 s of the write; --public
// leaves hidden callers out; a file made unreadable and put back gives
// error then recovered. --exec's program (a recorder) gets each event on
// its standard input and in its environment, one at a time, is ended at
// its limit, may fail without ending the stream, gets hostile texts only
// as data, and leaves no process behind.
#include "areafiles.h"
#include "areasboard.h"
#include "publishboard.h"
#include "publishrun.h"
#include "unprivileged.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string vqreport = VQREPORT_PATH;
// Its commands are ended after 2 s instead of 30.
const std::string vqreportShort = VQREPORT_HEARTBEAT_PATH;
const std::string recorder = EXEC_RECORDER_PATH;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
constexpr auto latency = std::chrono::milliseconds(1500);

// The next call, numbered on, as LASTON.DAT holds it: today unless a
// logon time is given.
std::string NextCall(PublishBoard& board, const std::string& handle, bool hidden = false,
                     int32_t logon = 0) {
    ++board.callers;
    fixtures::Call call =
        fixtures::CallAt(15000 + board.callers, handle,
                         logon != 0 ? logon : board.today.start + 7200 + board.callers * 60);
    call.hidden = hidden;
    call.node = 2;
    return fixtures::LastOnRecord(call);
}

// Appends bytes to LASTON.DAT in writes of the sizes given, pause between.
void Append(const PublishBoard& board, const std::string& bytes, std::size_t firstWrite = 0,
            std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
    const int fd = ::open(board.board.Data("LASTON.DAT").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    const std::size_t first = firstWrite == 0 ? bytes.size() : firstWrite;
    ASSERT_EQ(::write(fd, bytes.data(), first), ssize_t(first));
    if (first < bytes.size()) {
        std::this_thread::sleep_for(pause);
        ASSERT_EQ(::write(fd, bytes.data() + first, bytes.size() - first),
                  ssize_t(bytes.size() - first));
    }
    ::close(fd);
}

class Following : public ::testing::Test {
  protected:
    void SetUp() override {
        board = MakePublishBoard();
        logs = MakeTempFolder();
        records = MakeTempFolder();
        ASSERT_FALSE(logs.empty() || records.empty());
    }
    void TearDown() override {
        if (follower.pid > 0) StopProcess(follower, SIGKILL);
        fixtures::RemoveBoard(board.board);
        RemoveFolder(logs);
        RemoveFolder(records);
    }

    // Starts vqreport --follow from the board's folder and waits for its
    // first pass (told by the line on how it watches).
    void Start(const std::vector<std::string>& more, std::vector<std::string> argv = {vqreport},
               const std::vector<std::string>& environment = {}) {
        argv.push_back("--follow");
        argv.insert(argv.end(), more.begin(), more.end());
        ProcessRun run;
        run.argv = argv;
        run.folder = board.board.root;
        run.environment = environment;
        run.environment.push_back("RECORD_FOLDER=" + records);
        run.outputPath = streamPath.empty() ? logs + "/stdout" : streamPath;
        run.errorPath = logs + "/stderr";
        // Not an earlier run's lines, before this one has opened them.
        if (streamPath.empty()) ::unlink(run.outputPath.c_str());
        ::unlink(run.errorPath.c_str());
        follower = StartProcess(run);
        const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
        while (Stderr().find("vqreport: watching ") == std::string::npos && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_NE(Stderr().find("vqreport: watching "), std::string::npos) << Stderr();
    }

    std::string Stderr() const { return ReadWholeFile(logs + "/stderr"); }

    // Every whole line so far, each parsed.
    std::vector<Json> Lines() const {
        std::vector<Json> lines;
        const std::string out = ReadWholeFile(logs + "/stdout");
        for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos;
             at = end + 1) {
            lines.push_back(Json::parse(out.substr(at, end - at), nullptr, false));
            EXPECT_FALSE(lines.back().is_discarded()) << out.substr(at, end - at);
        }
        return lines;
    }

    // Waits for count lines in all, at most within; the lines then.
    std::vector<Json> LinesWithin(std::size_t count, Clock::duration within) const {
        const Clock::time_point end = Clock::now() + within;
        std::vector<Json> lines = Lines();
        while (lines.size() < count && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lines = Lines();
        }
        return lines;
    }

    // The recorder's records, in the order the commands ran.
    std::vector<Json> Records(std::size_t count, Clock::duration within) const {
        const Clock::time_point end = Clock::now() + within;
        std::vector<Json> found;
        for (;;) {
            found.clear();
            for (int n = 0;; ++n) {
                char name[32];
                std::snprintf(name, sizeof name, "/%04d.json", n);
                const std::string text = ReadWholeFile(records + name);
                if (text.empty()) break;
                found.push_back(Json::parse(text));
            }
            if (found.size() >= count || Clock::now() >= end) return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    PublishBoard board;
    std::string logs, records;
    std::string streamPath; // standard output; empty: logs/stdout
    RunningProcess follower;
};

TEST_F(Following, TheBoardsChangesComeInOrderOnceEachWithinTheLatency) {
    Start({});
    EXPECT_TRUE(Lines().empty()) << "nothing about the past";
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* type;
        Json fields;
    };
    const std::string record = "record";
    const Step steps[] = {
        {"a call appended whole",
         [&] { Append(board, NextCall(board, "Whole Walter")); },
         "call",
         {{"caller", 15004}, {"handle", "Whole Walter"}, {"node", 2}}},
        {"a call in two writes within the window",
         [&] { Append(board, NextCall(board, "Split Sue"), 40, std::chrono::milliseconds(300)); },
         "call",
         {{"caller", 15005}, {"handle", "Split Sue"}}},
        {"a call whose second write comes after a pass",
         [&] { Append(board, NextCall(board, "Slow Sam"), 70, std::chrono::milliseconds(1700)); },
         "call",
         {{"caller", 15006}, {"handle", "Slow Sam"}}},
        {"a node changed",
         [&] { WritePublishNodes(board, 4); },
         "node",
         {{"node", 1}, {"from", "online"}, {"to", "reset"}, {"handle", nullptr}}},
        {"a new day",
         [&] {
             std::string bytes = ReadWholeFile(board.board.Data("HISTORY.DAT"));
             fixtures::HistoryDay next;
             next.date = fixtures::DateDaysBefore(board.today, -1);
             next.calls = 1;
             fixtures::WriteFile(board.board.Data("HISTORY.DAT"),
                                 bytes + fixtures::HistoryRecord(next));
         },
         "day", Json::object()},
    };
    std::size_t seen = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // From the write that completes the change.
        const std::vector<Json> lines = LinesWithin(seen + 1, latency);
        ASSERT_EQ(lines.size(), seen + 1) << ReadWholeFile(logs + "/stdout") << Stderr();
        const Json& line = lines.back();
        EXPECT_EQ(line.at("type"), step.type);
        EXPECT_EQ(line.at("board"), publishBoardName);
        EXPECT_FALSE(line.at("summary").get<std::string>().empty());
        EXPECT_EQ(line.at("time").get<std::string>().size(), 25u) << line.at("time");
        for (const auto& [key, value] : step.fields.items())
            EXPECT_EQ(line.at(key), value) << key;
        seen = lines.size();
    }
    // Nothing twice, nothing more.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(Lines().size(), seen) << ReadWholeFile(logs + "/stdout");
    EXPECT_EQ(Lines().back().at("summary"),
              "A new day, " + Lines().back().at("date").get<std::string>() + "; " +
                  Lines().back().at("previous").at("date").get<std::string>() +
                  " closed with 25 calls");
    EXPECT_EQ(StopProcess(follower, SIGTERM).exitCode, 0);
}

// A call that began before the board's day (over midnight, logged once
// the host has begun the new day) is a new call all the same: appended
// alone, and appended with the new day itself in one burst.
TEST_F(Following, ACallBegunBeforeTheDayIsANewCallAllTheSame) {
    Start({});
    Append(board, NextCall(board, "Late Larry", false, board.today.start - 600));
    std::vector<Json> lines = LinesWithin(1, latency);
    ASSERT_EQ(lines.size(), 1u) << Stderr();
    EXPECT_EQ(lines[0].at("type"), "call");
    EXPECT_EQ(lines[0].at("handle"), "Late Larry");

    const std::string history = ReadWholeFile(board.board.Data("HISTORY.DAT"));
    fixtures::HistoryDay next;
    next.date = fixtures::DateDaysBefore(board.today, -1);
    fixtures::WriteFile(board.board.Data("HISTORY.DAT"), history + fixtures::HistoryRecord(next));
    Append(board, NextCall(board, "Midnight Mo", false, board.today.start + 86400 - 300));
    lines = LinesWithin(3, latency);
    ASSERT_EQ(lines.size(), 3u) << ReadWholeFile(logs + "/stdout");
    std::vector<std::string> types;
    for (const Json& line : lines)
        types.push_back(line.at("type"));
    EXPECT_EQ(types, (std::vector<std::string>{"call", "call", "day"}));
    EXPECT_EQ(lines[1].at("handle"), "Midnight Mo");
    EXPECT_EQ(lines[1].at("caller"), 15005);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(Lines().size(), 3u) << "nothing twice";
    EXPECT_EQ(StopProcess(follower, SIGTERM).exitCode, 0);
}

TEST_F(Following, PublicLeavesHiddenCallersOutAndSinceStartListsToday) {
    Start({"--public", "--since-start"});
    // Today's three calls, less the hidden one.
    std::vector<Json> lines = LinesWithin(2, latency);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].at("handle"), "Night Owl");
    EXPECT_EQ(lines[1].at("handle"), hostileHandle);
    Append(board, NextCall(board, "Hidden Hilda", true) + NextCall(board, "Open Olive"));
    lines = LinesWithin(3, latency);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].at("handle"), "Open Olive");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(Lines().size(), 3u);
    EXPECT_EQ(StopProcess(follower, SIGINT).exitCode, 0);
}

// Closed to the program's user (run as nobody when the test is root), and
// opened again: one error line while it lasts, one recovered, and the
// calls made meanwhile then.
TEST_F(Following, AFileMadeUnreadableAndPutBackGivesErrorThenRecovered) {
    // LASTON.DAT itself, and a file read after it: the call the failed
    // passes read is told all the same.
    for (const char* name : {"LASTON.DAT", "USERS.DAT"}) {
        SCOPED_TRACE(name);
        fixtures::User user;
        user.handle = "Night Owl";
        fixtures::WriteUsers(board.board, {user});
        Start({}, UnprivilegedCommand(vqreport));
        const std::string path = board.board.Data(name);
        ASSERT_EQ(::chmod(path.c_str(), 0), 0);
        std::vector<Json> lines = LinesWithin(1, latency);
        ASSERT_EQ(lines.size(), 1u) << Stderr();
        EXPECT_EQ(lines[0].at("type"), "error");
        EXPECT_EQ(lines[0].at("file"), name);
        EXPECT_EQ(lines[0].at("host_path"), path);
        EXPECT_EQ(lines[0].at("summary"), std::string(name) + " cannot be read: Permission denied");
        Append(board, NextCall(board, "While Down"));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_EQ(Lines().size(), 1u) << "told once";
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        lines = LinesWithin(3, latency);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1].at("type"), "recovered");
        EXPECT_EQ(lines[1].at("file"), name);
        EXPECT_EQ(lines[2].at("handle"), "While Down");
        EXPECT_EQ(StopProcess(follower, SIGHUP).exitCode, 0);
        follower = RunningProcess();
    }
}

// What the command gets, and that only as data: a handle that a shell
// would run, split or unquote.
TEST_F(Following, ExecGivesEachEventToTheProgramAsDataOneAtATime) {
    Start({"--exec", recorder}, {vqreport}, {"RECORD_SLEEP_MS=300", "VQ_STALE=left over"});
    const std::string hostile = "$(touch pwned);\"'\n`touch pwned2`";
    Append(board, NextCall(board, hostile) + NextCall(board, "Second Sam") +
                      NextCall(board, "Third Tina"));
    const std::vector<Json> got = Records(3, std::chrono::seconds(5));
    const std::vector<Json> lines = Lines();
    ASSERT_EQ(got.size(), 3u) << Stderr();
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].at("argc"), 1);
        EXPECT_EQ(got[i].at("argv0"), recorder);
        EXPECT_FALSE(got[i].at("overlap")) << "one command at a time";
        EXPECT_EQ(Json::parse(got[i].at("stdin").get<std::string>()), lines[i]);
        const Json& env = got[i].at("env");
        EXPECT_EQ(env.size(), 5u) << env.dump() << ": VQ_* of its own are not passed on";
        EXPECT_EQ(env.at("VQ_TYPE"), "call");
        EXPECT_EQ(env.at("VQ_BOARD"), publishBoardName);
        EXPECT_EQ(env.at("VQ_NODE"), "2");
        EXPECT_EQ(env.at("VQ_SUMMARY"), lines[i].at("summary"));
        EXPECT_EQ(env.at("VQ_HANDLE"), lines[i].at("handle"));
    }
    // The line end is the host's byte 10, a glyph in UTF-8.
    EXPECT_EQ(got[0].at("env").at("VQ_HANDLE"), "$(touch pwned);\"'\u25D9`touch pwned2`");
    for (const std::string& folder : {board.board.root, records, logs})
        for (const char* name : {"/pwned", "/pwned2"})
            EXPECT_FALSE(std::filesystem::exists(folder + name)) << folder + name;
    EXPECT_EQ(StopProcess(follower, SIGTERM).exitCode, 0);
}

// A post and an upload as the host makes them: the base and the listing
// grow, and the day's counters in HISTORY.DAT are written. Each is one
// line, and the command of their types gets it with the poster's or the
// uploader's handle; no secret of the areas is in either.
TEST_F(Following, ANewPostAndAnUploadAreToldToTheStreamAndTheCommand) {
    const MarkedAreas marked = WriteMarkedAreas(board.board, board.today);
    Start({"--exec", recorder, "--exec-type", "post", "--exec-type", "upload"});
    // Harbour Talk's base with a sixth message, the newest seen being the fifth.
    std::vector<fixtures::Message> messages(5);
    for (fixtures::Message& m : messages) {
        m.written = board.today.start + 3600;
        m.subject = "Older";
    }
    fixtures::Message post;
    post.written = board.today.start + 13 * 3600;
    post.from = "Deck Hand";
    post.to = "All";
    post.subject = "Nets for sale";
    post.text = "JDTTEXTMARK\r";
    messages.push_back(post);
    const fixtures::JamFiles jam = fixtures::JamBase(messages);
    fixtures::WriteFile(board.board.Path("MSGS/HARBOUR.JHR"), jam.jhr);
    fixtures::WriteFile(board.board.Path("MSGS/HARBOUR.JDX"), jam.jdx);
    fixtures::ListedFile upload;
    upload.name = "NETS.ZIP";
    upload.description = "Fishing nets";
    upload.size = 3000;
    upload.uploaded = board.today.start + 4 * 3600;
    upload.uploader = "Open Uploader";
    fixtures::WriteFile(board.board.Path("FILES/OPEN.FB"), fixtures::FileListing({upload}).fb);
    WriteHistory(board, board.todaysCalls);

    const std::vector<Json> lines = LinesWithin(2, std::chrono::seconds(5));
    ASSERT_EQ(lines.size(), 2u) << Stderr();
    EXPECT_EQ(lines[0].at("type"), "post");
    EXPECT_EQ(lines[0].at("area"), 1);
    EXPECT_EQ(lines[0].at("area_name"), "Harbour Talk");
    EXPECT_EQ(lines[0].at("number"), 6);
    EXPECT_EQ(lines[0].at("from"), "Deck Hand");
    EXPECT_EQ(lines[0].at("subject"), "Nets for sale");
    EXPECT_EQ(lines[1].at("type"), "upload");
    EXPECT_EQ(lines[1].at("file"), "NETS.ZIP");
    EXPECT_EQ(lines[1].at("size"), 3000);
    EXPECT_EQ(lines[1].at("uploader"), "Open Uploader");
    const std::vector<Json> got = Records(2, std::chrono::seconds(5));
    ASSERT_EQ(got.size(), 2u) << Stderr();
    const char* const types[] = {"post", "upload"};
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Json::parse(got[i].at("stdin").get<std::string>()), lines[i]);
        EXPECT_EQ(got[i].at("env").at("VQ_TYPE"), types[i]);
        EXPECT_EQ(got[i].at("env").at("VQ_HANDLE"), i == 0 ? "Deck Hand" : "Open Uploader");
    }
    const std::string stream = ReadWholeFile(logs + "/stdout");
    for (const std::string& secret : marked.secrets)
        EXPECT_EQ(stream.find(secret), std::string::npos) << secret;
    EXPECT_EQ(StopProcess(follower, SIGTERM).exitCode, 0);
}

// The base files of a message list, written where the old ones lie (as a
// tosser appends) or in their place (as a packer that writes new files).
void PutJam(const PublishBoard& board, const std::string& name,
            const std::vector<fixtures::Message>& messages, uint32_t baseNumber = 1) {
    const fixtures::JamFiles jam = fixtures::JamBase(messages, baseNumber);
    fixtures::WriteInPlace(board.board.Path("MSGS/" + name + ".JHR"), jam.jhr);
    fixtures::WriteInPlace(board.board.Path("MSGS/" + name + ".JDX"), jam.jdx);
}
void PutSquish(const PublishBoard& board, const std::string& name,
               const std::vector<fixtures::Message>& messages, bool replace = false) {
    const fixtures::SquishFiles squish = fixtures::SquishBase(messages);
    const auto put = replace ? fixtures::WriteFile : fixtures::WriteInPlace;
    put(board.board.Path("MSGS/" + name + ".SQD"), squish.sqd);
    put(board.board.Path("MSGS/" + name + ".SQI"), squish.sqi);
}

// A post alone (only the base's files grow, in place) and an upload alone
// (a record appended to the listing) are each one line within 1.5 s, in
// JAM and Squish alike. A base packed by the board's maintenance, in place
// and renumbered (JAM) or as new files (Squish), gives no line, and the
// next post after the pack is told as any other.
TEST_F(Following, APostOrAnUploadAloneIsHeardAndAPackedBaseGivesNoPost) {
    WriteMarkedAreas(board.board, board.today);
    const int32_t t = board.today.start;
    std::vector<fixtures::Message> harbour, echo;
    for (int i = 0; i < 6; ++i) {
        fixtures::Message m;
        m.written = t - 3 * 86400 + i * 3600;
        m.from = "Old Hand " + std::to_string(i);
        m.to = "All";
        m.subject = "Old news " + std::to_string(i);
        m.deleted = i == 1 || i == 2;
        harbour.push_back(m);
        m.deleted = false;
        echo.push_back(m);
    }
    PutJam(board, "HARBOUR", harbour);
    PutSquish(board, "ECHODECK", echo);
    Start({});
    auto post = [&](std::vector<fixtures::Message>& messages, const std::string& subject) {
        fixtures::Message m;
        m.written = t + 13 * 3600 + int32_t(messages.size()) * 60;
        m.from = "Deck Hand";
        m.to = "All";
        m.subject = subject;
        messages.push_back(m);
    };
    struct Step {
        const char* what;
        std::function<void()> write;
        const char* type; // the line it gives, or none
        int area;
        const char* subjectOrFile;
    };
    const Step steps[] = {
        {"a JAM post",
         [&] {
             post(harbour, "Nets for sale");
             PutJam(board, "HARBOUR", harbour);
         },
         "post", 1, "Nets for sale"},
        {"an upload",
         [&] {
             fixtures::ListedFile upload;
             upload.name = "NETS.ZIP";
             upload.description = "Fishing nets";
             upload.size = 3000;
             upload.uploaded = t + 14 * 3600;
             upload.uploader = "Open Uploader";
             fixtures::AppendFile(board.board.Path("FILES/OPEN.FB"),
                                  fixtures::FileListing({upload}).fb);
         },
         "upload", 1, "NETS.ZIP"},
        {"a Squish post",
         [&] {
             post(echo, "Links back");
             PutSquish(board, "ECHODECK", echo);
         },
         "post", 5, "Links back"},
        {"the JAM base packed in place",
         [&] {
             std::vector<fixtures::Message> kept;
             for (const fixtures::Message& m : harbour)
                 if (!m.deleted) kept.push_back(m);
             harbour = kept;
             PutJam(board, "HARBOUR", harbour);
         },
         nullptr, 0, nullptr},
        {"the Squish base purged and packed into new files",
         [&] {
             echo.erase(echo.begin(), echo.begin() + 3);
             PutSquish(board, "ECHODECK", echo, true);
         },
         nullptr, 0, nullptr},
        {"a JAM post after the pack",
         [&] {
             post(harbour, "After the pack");
             PutJam(board, "HARBOUR", harbour);
         },
         "post", 1, "After the pack"},
    };
    std::size_t seen = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.write();
        if (step.type == nullptr) {
            // Long enough for the burst's window and a pass.
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            const std::vector<Json> lines = Lines();
            ASSERT_EQ(lines.size(), seen) << lines.back().dump();
            continue;
        }
        const std::vector<Json> lines = LinesWithin(seen + 1, latency);
        ASSERT_EQ(lines.size(), seen + 1) << Stderr();
        const Json& line = lines.back();
        EXPECT_EQ(line.at("type"), step.type);
        EXPECT_EQ(line.at("area"), step.area);
        EXPECT_EQ(line.at(std::string(step.type) == "post" ? "subject" : "file"),
                  step.subjectOrFile);
        seen = lines.size();
        // Nothing more comes of it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(Lines().size(), seen);
    }
    EXPECT_EQ(StopProcess(follower, SIGTERM).exitCode, 0);
}

// A command that fails, one that hangs past the limit (2 s in the test
// copy), and only the types asked for: each told once on standard error,
// and the stream and the commands go on.
TEST_F(Following, AFailingOrHangingCommandIsToldAndTheStreamGoesOn) {
    Start({"--exec", recorder, "--exec-type", "node", "--exec-type", "day"}, {vqreportShort},
          {"RECORD_FAIL=node", "RECORD_HANG=day"});
    Append(board, NextCall(board, "Not For Exec"));
    ASSERT_EQ(LinesWithin(1, latency).size(), 1u);
    WritePublishNodes(board, 4);
    ASSERT_EQ(LinesWithin(2, latency).size(), 2u);
    std::vector<Json> got = Records(1, std::chrono::seconds(3));
    ASSERT_EQ(got.size(), 1u) << "the call is not a type asked for";
    EXPECT_EQ(got[0].at("env").at("VQ_TYPE"), "node");
    const Clock::time_point told = Clock::now() + std::chrono::seconds(3);
    while (Stderr().find("failed") == std::string::npos && Clock::now() < told)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(Stderr().find("vqreport: --exec " + recorder +
                            ": the node event's command failed: exit code 3\n"),
              std::string::npos)
        << Stderr();

    std::string bytes = ReadWholeFile(board.board.Data("HISTORY.DAT"));
    fixtures::HistoryDay next;
    next.date = fixtures::DateDaysBefore(board.today, -1);
    fixtures::WriteFile(board.board.Data("HISTORY.DAT"), bytes + fixtures::HistoryRecord(next));
    ASSERT_EQ(LinesWithin(3, latency).size(), 3u);
    // While it hangs, the node goes back to waiting: queued behind it.
    WritePublishNodes(board, 0);
    ASSERT_EQ(LinesWithin(4, latency).size(), 4u) << "the stream does not wait";
    got = Records(3, std::chrono::seconds(6));
    ASSERT_EQ(got.size(), 3u) << Stderr();
    EXPECT_EQ(got[1].at("env").at("VQ_TYPE"), "day");
    EXPECT_EQ(got[2].at("env").at("VQ_TYPE"), "node");
    EXPECT_FALSE(got[2].at("overlap"));
    EXPECT_NE(Stderr().find("the day event's command ran for 2 s and was ended\n"),
              std::string::npos)
        << Stderr();
    EXPECT_EQ(StopProcess(follower, SIGTERM).exitCode, 0);
}

// More than a thousand events waiting for the command: the oldest are
// dropped and told once with their number; the stream keeps every line.
TEST_F(Following, PastAThousandWaitingTheOldestAreDroppedAndTold) {
    std::string calls;
    for (int i = 0; i < 1005; ++i)
        calls += NextCall(board, "Caller " + std::to_string(i));
    Append(board, calls);
    // Today's three calls and the 1005: eight too many.
    Start({"--since-start", "--exec", recorder}, {vqreport}, {"RECORD_SLEEP_MS=200"});
    EXPECT_EQ(LinesWithin(1008, latency).size(), 1008u);
    const std::vector<Json> got = Records(2, std::chrono::seconds(5));
    ASSERT_GE(got.size(), 2u) << Stderr();
    EXPECT_EQ(Json::parse(got[0].at("stdin").get<std::string>()).at("handle"), "Caller 5");
    EXPECT_EQ(Json::parse(got[1].at("stdin").get<std::string>()).at("handle"), "Caller 6");
    const std::string told = "vqreport: --exec " + recorder +
                             ": 8 events dropped, the oldest, while more than 1000 waited for "
                             "the command\n";
    EXPECT_EQ(Stderr().find(told), Stderr().rfind(told)) << "told once";
    EXPECT_NE(Stderr().find(told), std::string::npos) << Stderr();
    EXPECT_EQ(StopProcess(follower, SIGTERM).exitCode, 0);
}

// A reader that holds the stream open and stops reading: the lines wait
// for it (none cut short), the commands go on meanwhile, and SIGTERM ends
// the watch within a second with its usual exit. Each call is then either
// read or counted on standard error.
TEST_F(Following, AReaderThatStopsReadingHoldsUpNeitherTheCommandsNorTheEnd) {
    streamPath = logs + "/stream";
    ASSERT_EQ(::mkfifo(streamPath.c_str(), 0644), 0);
    // Held open from before the start, never read until the watch is gone.
    const int reader = ::open(streamPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    Start({"--exec", recorder}, {vqreport}, {"RECORD_SLEEP_MS=50"});
    constexpr int calls = 5000;
    std::string bytes;
    for (int i = 0; i < calls; ++i)
        bytes += NextCall(board, "Stalled " + std::to_string(i));
    Append(board, bytes);

    const auto unread = [&] {
        int waiting = 0;
        return ::ioctl(reader, FIONREAD, &waiting) == 0 ? waiting : -1;
    };
    // The pipe fills (by its pages, so not always to the byte) and stays so.
    const Clock::time_point full = Clock::now() + std::chrono::seconds(10);
    while (unread() < capacity / 2 && Clock::now() < full)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int stalled = unread();
    ASSERT_GT(stalled, capacity / 2) << Stderr();
    // The newest thousand wait for the command, which runs all the same.
    const std::vector<Json> got = Records(3, std::chrono::seconds(10));
    EXPECT_GE(got.size(), 3u) << Stderr();
    for (std::size_t i = 0; i < std::min<std::size_t>(got.size(), 3); ++i)
        EXPECT_EQ(Json::parse(got[i].at("stdin").get<std::string>()).at("handle"),
                  "Stalled " + std::to_string(calls - 1000 + int(i)));
    EXPECT_EQ(unread(), stalled) << "nothing more went into the pipe";
    // A later pass: of the earlier lines still waiting, 1000 are kept.
    Append(board, NextCall(board, "Stalled " + std::to_string(calls)));
    std::this_thread::sleep_for(latency);
    ASSERT_TRUE(ProcessRunning(follower));
    const Clock::time_point signalled = Clock::now();
    const ProcessResult result = StopProcess(follower, SIGTERM, 10);
    const auto took = Clock::now() - signalled;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_LT(took, std::chrono::seconds(1))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";

    // What the reader is given once it reads: whole lines, in order.
    std::string stream;
    char buffer[65536];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
        stream.append(buffer, std::size_t(n));
    ::close(reader);
    int read = 0;
    for (std::size_t at = 0, end; (end = stream.find('\n', at)) != std::string::npos;
         at = end + 1, ++read) {
        const Json line = Json::parse(stream.substr(at, end - at), nullptr, false);
        ASSERT_FALSE(line.is_discarded()) << stream.substr(at, end - at);
        ASSERT_EQ(line.at("handle"), "Stalled " + std::to_string(read));
    }
    ASSERT_GT(read, 0);
    // The rest is told: dropped past the bound, and left at the end.
    const std::string err = Stderr();
    int told = 0;
    for (const char* what : {" lines dropped, the oldest, while more than 1000 waited for the "
                             "reader\n",
                             " lines not written at the end, the reader not taking them\n"}) {
        const std::size_t at = err.find(what);
        ASSERT_NE(at, std::string::npos) << what << err;
        EXPECT_EQ(at, err.rfind(what)) << "told once";
        const std::size_t start = err.rfind("vqreport: --follow: ", at);
        ASSERT_NE(start, std::string::npos) << err;
        told += std::stoi(err.substr(start + 20, at - start - 20));
    }
    EXPECT_EQ(read + told, calls + 1) << err;
}

// The processes whose command line holds marker, zombies aside.
int ProcessesHolding(const std::string& marker) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string line = ReadWholeFile(entry.path().string() + "/cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(marker) != std::string::npos) ++count;
    }
    return count;
}

// After a hundred events and a stop no process of a command is left: not
// what a command started and left behind when it ended, nor a command that
// ignores SIGTERM and what it started.
TEST_F(Following, NoProcessOfACommandOutlivesItOrTheStop) {
    // The sleeps carry this test's process id, so another run of the
    // same test on the machine counts for nothing here.
    const std::string id = std::to_string(::getpid());
    struct Case {
        std::string what;
        std::string script; // after its line in RECORD_FOLDER/ran
        std::string marker; // in the command line of what it leaves
        std::size_t ran;    // commands that start before the stop
    };
    const Case cases[] = {
        {"one left running by each command", "/bin/sleep 217." + id + " &\nexit 0\n",
         "sleep 217." + id, 100},
        {"a command that ignores SIGTERM",
         "trap '' TERM\n/bin/sleep 218." + id + " &\n/bin/sleep 218." + id + "\n",
         "sleep 218." + id, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string script = records + "/command";
        fixtures::WriteFile(script, "#!/bin/sh\necho ran >> \"$RECORD_FOLDER/ran\"\n" + c.script);
        ::chmod(script.c_str(), 0755);
        ::unlink((records + "/ran").c_str());
        Start({"--exec", script});
        std::string bytes;
        for (int i = 0; i < 100; ++i)
            bytes += NextCall(board, "Caller " + std::to_string(i));
        Append(board, bytes);
        const auto ran = [&] {
            const std::string text = ReadWholeFile(records + "/ran");
            return std::size_t(std::count(text.begin(), text.end(), '\n'));
        };
        const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
        while (ran() < c.ran && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(ran(), c.ran) << Stderr();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(ProcessesHolding(c.marker), c.ran == 1 ? 2 : 0) << Stderr();
        EXPECT_EQ(StopProcess(follower, SIGTERM, 10).exitCode, 0) << Stderr();
        EXPECT_EQ(ProcessesHolding(c.marker), 0) << Stderr();
    }
}

// contrib/notify's script, run by --exec with a stand-in apprise on PATH
// that records the arguments of each call: the title and body it is given,
// hostile texts intact, and the type in apprise's words (an error a
// failure, its recovery a success, the rest information).
TEST_F(Following, TheNotifyExampleHandsEachEventToAppriseWithItsType) {
    // The program runs as nobody when the test is root: the records are its.
    ASSERT_EQ(::chmod(records.c_str(), 0777), 0);
    const std::string bin = records + "/bin";
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    fixtures::WriteFile(bin + "/apprise",
                        "#!/bin/sh\nn=0\nwhile [ -e \"$RECORD_FOLDER/apprise.$n\" ]; do "
                        "n=$((n + 1)); done\n"
                        "for a in \"$@\"; do printf '%s\\0' \"$a\"; done"
                        " > \"$RECORD_FOLDER/part\"\n"
                        "mv \"$RECORD_FOLDER/part\" \"$RECORD_FOLDER/apprise.$n\"\n");
    ASSERT_EQ(::chmod((bin + "/apprise").c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    Start({"--exec", std::string(SOURCE_FOLDER) + "/contrib/notify/vqreport-apprise"},
          UnprivilegedCommand(vqreport),
          {"PATH=" + bin + ":" + (path != nullptr ? path : "/usr/bin:/bin"),
           "VQREPORT_APPRISE_URLS=tgram://token/chat mailto://sysop@example.org"});
    // The arguments of the n-th call, once it has made them.
    const auto called = [&](int n) {
        const std::string file = records + "/apprise." + std::to_string(n);
        const Clock::time_point end = Clock::now() + std::chrono::seconds(3);
        while (::access(file.c_str(), F_OK) != 0 && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<std::string> got;
        const std::string text = ReadWholeFile(file);
        for (std::size_t at = 0, stop; (stop = text.find('\0', at)) != std::string::npos;
             at = stop + 1)
            got.push_back(text.substr(at, stop - at));
        return got;
    };
    const std::string laston = board.board.Data("LASTON.DAT");
    const struct {
        const char* type;
        const char* kind;
        std::function<void()> cause;
    } cases[] = {
        {"call", "info", [&] { Append(board, NextCall(board, "$(reboot); \"x' y")); }},
        {"error", "failure", [&] { ASSERT_EQ(::chmod(laston.c_str(), 0), 0); }},
        {"recovered", "success", [&] { ASSERT_EQ(::chmod(laston.c_str(), 0644), 0); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        c.cause();
        const std::vector<Json> lines = LinesWithin(std::size_t(n + 1), latency);
        ASSERT_EQ(lines.size(), std::size_t(n + 1)) << Stderr();
        ASSERT_EQ(lines[std::size_t(n)].at("type"), c.type);
        const std::vector<std::string> expected = {
            "--notification-type",
            c.kind,
            "--title",
            std::string(publishBoardName) + ": " + c.type,
            "--body",
            lines[std::size_t(n)].at("summary").get<std::string>(),
            "tgram://token/chat",
            "mailto://sysop@example.org"};
        EXPECT_EQ(called(n), expected) << Stderr();
        ++n;
    }
    EXPECT_EQ(called(0)[5], "$(reboot); \"x' y called on node 2 at 28800 bps");
    EXPECT_EQ(StopProcess(follower, SIGTERM).exitCode, 0);
}

} // namespace
