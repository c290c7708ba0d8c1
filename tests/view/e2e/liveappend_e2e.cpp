// A board being written while the viewer reads it: records appended in two
// writes, the viewer meeting the first part at the end of the file. It takes
// the record whole once the rest follows a moment later, at start-up (the
// counts of HISTORY.DAT and NODES.DAT) and in every refresh (LASTON.DAT);
// a record left cut is still the run-time error stop.
#include "callerrun.h"

#include <atomic>
#include <fcntl.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace {

using fixtures::config::PerformNodeMonitoring;

constexpr std::size_t HistorySize = 103, NodeSize = 317, LastOnSize = 145;

// Sees reads of one file by any process: an inotify watch for IN_ACCESS,
// which a read that returns bytes raises.
struct ReadWatch {
    int fd = -1;
    ReadWatch(const ReadWatch&) = delete;
    explicit ReadWatch(const std::string& path) {
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0 && inotify_add_watch(fd, path.c_str(), IN_ACCESS) < 0) {
            close(fd);
            fd = -1;
        }
    }
    ~ReadWatch() {
        if (fd >= 0) close(fd);
    }
    // Forgets the reads so far.
    void Drain() {
        alignas(inotify_event) char buffer[4096];
        while (fd >= 0 && read(fd, buffer, sizeof buffer) > 0) {
        }
    }
    // Waits for a read after the last Drain; false after timeoutMs.
    bool WaitForRead(int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 5) {
            alignas(inotify_event) char buffer[4096];
            if (fd >= 0 && read(fd, buffer, sizeof buffer) > 0) return true;
            usleep(5000);
        }
        return false;
    }
};

void AppendBytes(const std::string& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0) return;
    if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) ADD_FAILURE() << path;
    close(fd);
}

// The second write of a torn record: once a reader has read the file with
// the first part at its end (it cannot have been let through whole), and a
// short pause more, as a writer's second write may come.
void CompleteAfterARead(ReadWatch& watch, const std::string& path, std::string_view rest) {
    EXPECT_TRUE(watch.WaitForRead(5000)) << "no read of " << path;
    usleep(20000);
    AppendBytes(path, rest);
}

class LiveAppend : public ViewerBoardTest {};

// At start-up the viewer counts HISTORY.DAT (its last record is today) and
// NODES.DAT; each ends in the first part of a record, the rest appended once
// the viewer has read it.
TEST_F(LiveAppend, RecordCountsWaitForARecordBeingAppended) {
    struct Case {
        const char* file;
        std::size_t size;
    };
    for (const Case c : {Case{"HISTORY.DAT", HistorySize}, Case{"NODES.DAT", NodeSize}}) {
        SCOPED_TRACE(c.file);
        SetConfigByte(PerformNodeMonitoring, 'Y');
        WriteNodes(board, {NodeInState(0)});
        WriteHistory(board, {Today(0)});
        const std::string path = board.Data(c.file);
        const std::string record = c.size == HistorySize ? fixtures::HistoryRecord(Today(42))
                                                         : fixtures::NodeRecord(NodeInState(2));
        ASSERT_EQ(record.size(), c.size);
        AppendBytes(path, record.substr(0, c.size / 2));
        ReadWatch watch(path);
        ASSERT_GE(watch.fd, 0);
        std::thread writer(
            [&] { CompleteAfterARead(watch, path, std::string_view(record).substr(c.size / 2)); });
        const bool drawn = Start({"600"});
        writer.join();
        ASSERT_TRUE(drawn) << Shown(session);
        if (c.size == HistorySize) {
            EXPECT_NE(ScreenText(session).find("Calls: 42 "), std::string::npos) << Shown(session);
        } else {
            // The completed record is node 2.
            Press("+");
            EXPECT_TRUE(WaitForRow(8, Row8(" On node 2 now: System event "))) << Shown(session);
        }
        EXPECT_EQ(Quit().code, 0) << Shown(session);
        StopSession(session);
        session = Session{};
    }
}

// A refresh each second while callers are appended, each record in two
// writes: the viewer keeps running and shows every one of them.
TEST_F(LiveAppend, CallerLogWaitsForRecordsAppendedInTwoWrites) {
    constexpr int Calls = 6;
    WriteHistory(board, {Today(Calls)});
    const std::string path = board.Data("LASTON.DAT");
    ASSERT_TRUE(Start({"2"}));
    ReadWatch watch(path);
    ASSERT_GE(watch.fd, 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= Calls; ++i) {
            const std::string record = fixtures::LastOnRecord(
                fixtures::CallAt(100 + i, "Caller " + std::to_string(i), TodayStart() + 60 * i));
            // Cut inside the handle, at a different place each time.
            const std::size_t cut = 30 + 17 * std::size_t(i);
            watch.Drain();
            AppendBytes(path, std::string_view(record).substr(0, cut));
            CompleteAfterARead(watch, path, std::string_view(record).substr(cut));
        }
        done = true;
    });
    const bool allShown = WaitUntil(
        session,
        [&](Session& s) {
            return done && RowText(s, 3).find("Total System Calls: 106") != std::string::npos &&
                   ScreenText(s).find("Caller 6") != std::string::npos;
        },
        30000);
    writer.join();
    EXPECT_TRUE(allShown) << Shown(session);
    for (int i = 1; i <= Calls; ++i)
        EXPECT_NE(ScreenText(session).find("Caller " + std::to_string(i)), std::string::npos) << i;
    EXPECT_EQ(Quit().code, 0) << Shown(session);
}

// A record whose rest never comes: after the moment's wait the refresh
// takes the run-time error stop as before, and the terminal is given back.
TEST_F(LiveAppend, ARecordLeftCutIsStillError100) {
    WriteHistory(board, {Today(1)});
    WriteCalls(board, {fixtures::CallAt(1, "Whole", TodayStart())});
    ASSERT_TRUE(Start({"2"}));
    fixtures::AppendFile(board.Data("LASTON.DAT"), std::string(LastOnSize / 2, 'x'));
    const ExitStatus e = WaitForExit(session);
    EXPECT_TRUE(e.ended && !e.signalled);
    EXPECT_EQ(e.code, 100);
    EXPECT_EQ(session.errorText, "Runtime error 100 at DrawCallerLog.\n" + board.dataFolder +
                                     "/laston.dat (looked for as " + board.dataFolder +
                                     "/LASTON.DAT): 217 bytes, not a whole number of "
                                     "145-byte records\n");
    EXPECT_FALSE(AltScreenActive(session));
}

} // namespace
