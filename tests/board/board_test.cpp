// The board library: each host layout read against record images the
// fixture writers build at the published offsets, the viewer's view of the
// same bytes, the file lookup set beside the viewer's own for paths of every
// shape, CONFIG.TG named by the user, the dates and the day window, and a
// scan of runs against the record-by-record reader.
#include "boardfiles.h"
#include "boardrecords.h"
#include "boardtext.h"
#include "hostfiles.h"
#include "recordbytes.h"
#include "runerror.h"
#include "view.h"

#include "vqscreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace board;

namespace {

TEST(BoardRecords, HostLayoutsReadEveryField) {
    const auto tg = FromBytes<HostTgConfig>(fixtures::TgConfigRecord("C:\\TG\\DATA\\", "My BBS"));
    EXPECT_EQ(Get(tg.versionId), 0x3000);
    EXPECT_EQ(View(tg.dataPath), "C:\\TG\\DATA\\");
    EXPECT_EQ(View(tg.textToSwapPaths[0]), "C:\\TG\\TEXT\\");
    EXPECT_EQ(View(tg.arcPath), "C:\\TG\\ARC\\");
    EXPECT_EQ(View(tg.bbsName), "My BBS");
    EXPECT_EQ(View(tg.bbsPhone), "555-0100");
    EXPECT_EQ(View(tg.bbsLocation), "Anytown, USA");
    EXPECT_EQ(View(tg.sysopName), "The Sysop");
    EXPECT_EQ(tg.multiNode, 1);
    EXPECT_EQ(tg.lastCallers, 30);

    fixtures::HistoryDay d;
    d.date = "12/23/26";
    d.minutesActive = 1;
    d.calls = 2;
    d.newUsers = 3;
    d.publicPosts = 4;
    d.privatePosts = 5;
    d.netmailPosts = 6;
    d.errors = 7;
    d.uploads = 8;
    d.downloads = 9;
    d.uploadKb = 100000;
    d.downloadKb = -2;
    const auto h = FromBytes<HistoryRecord>(fixtures::HistoryRecord(d));
    EXPECT_EQ(View(h.date), "12/23/26");
    EXPECT_EQ(Get(h.userBaud[20]), 2); // the fixture counts the calls at one speed
    EXPECT_EQ(Get(h.minutesActive), 1);
    EXPECT_EQ(Get(h.calls), 2);
    EXPECT_EQ(Get(h.newUsers), 3);
    EXPECT_EQ(Get(h.publicPosts), 4);
    EXPECT_EQ(Get(h.privatePosts), 5);
    EXPECT_EQ(Get(h.netmailPosts), 6);
    EXPECT_EQ(Get(h.errors), 7);
    EXPECT_EQ(Get(h.uploads), 8);
    EXPECT_EQ(Get(h.downloads), 9);
    EXPECT_EQ(Get(h.uploadKb), 100000);
    EXPECT_EQ(Get(h.downloadKb), -2);

    fixtures::Node n;
    n.status = 3;
    n.handle = "Night Owl";
    n.bpsRate = 33600;
    n.realName = "Jane Doe";
    n.location = "Springfield";
    n.activity = "Reading mail";
    n.logonTime = 123456789;
    n.userId = 42;
    n.flags = 3;
    const std::string nodeBytes = fixtures::NodeRecord(n);
    const auto node = FromBytes<HostNodeRecord>(nodeBytes);
    EXPECT_EQ(node.active, 1);
    EXPECT_EQ(Get(node.logonEnd), 1439);
    EXPECT_EQ(View(node.logonAcs), "s10");
    EXPECT_EQ(Get(node.logonBps), 33600);
    EXPECT_EQ(View(node.nodePhone), "555-0101");
    EXPECT_EQ(View(node.realName), "Jane Doe");
    EXPECT_EQ(View(node.handle), "Night Owl");
    EXPECT_EQ(View(node.location), "Springfield");
    EXPECT_EQ(Get(node.logonTime), 123456789);
    EXPECT_EQ(node.statusId, 3);
    EXPECT_EQ(View(node.status), "Reading mail");
    EXPECT_EQ(Get(node.bpsRate), 33600);
    EXPECT_EQ(Get(node.userId), 42);
    EXPECT_EQ(node.flags, 3);
    // The viewer's view of the same bytes: its text from the handle on.
    const auto viewNode = FromBytes<NodeRecord>(nodeBytes);
    EXPECT_EQ(View(viewNode.detailText), "Night Owl");
    EXPECT_EQ(viewNode.nodeStatus, 3);
    EXPECT_EQ(Get(viewNode.detailNumber), 33600);

    fixtures::Call c;
    c.number = 15145;
    c.handle = "Baud Rat";
    c.logonTime = 987654321;
    c.newUser = true;
    c.node = 7;
    c.realName = "John Roe";
    c.location = "Shelbyville";
    c.logonSpeed = 14400;
    c.hidden = true;
    c.minutesOn = 2;
    const std::string callBytes = fixtures::LastOnRecord(c);
    const auto call = FromBytes<HostLastOnRecord>(callBytes);
    EXPECT_EQ(Get(call.caller), 15145);
    EXPECT_EQ(View(call.realName), "John Roe");
    EXPECT_EQ(View(call.handle), "Baud Rat");
    EXPECT_EQ(View(call.location), "Shelbyville");
    EXPECT_EQ(Get(call.logonSpeed), 14400);
    EXPECT_EQ(Get(call.logonTime), 987654321);
    EXPECT_EQ(call.newUser, 1);
    EXPECT_EQ(call.hidden, 1);
    EXPECT_EQ(call.node, 7);
    EXPECT_EQ(Get(call.logoffTime), 987654321 + 120);
    EXPECT_EQ(Get(call.uploads), 1);
    EXPECT_EQ(Get(call.downloads), 2);
    EXPECT_EQ(Get(call.uploadKb), 100);
    EXPECT_EQ(Get(call.downloadKb), 250);
    EXPECT_EQ(FieldLong(reinterpret_cast<const uint8_t*>(callBytes.data()), LastOnLogonTimeAt),
              987654321);
    const auto viewCall = FromBytes<LastOnRecord>(callBytes);
    EXPECT_EQ(Get(viewCall.callerNumber), 15145);
    EXPECT_EQ(View(viewCall.callerName), "Baud Rat");
    EXPECT_EQ(Get(viewCall.logonTime), 987654321);
    EXPECT_EQ(viewCall.newUserFlag, 1);
}

TEST(BoardDates, TwoDigitYearsAndCalendarDays) {
    struct Case {
        const char* stored;
        bool parses;
        int year, month, day;
    };
    const Case cases[] = {
        {"12/23/26", true, 2026, 12, 23}, {"01/09/97", true, 1997, 1, 9},
        {"09/01/05", true, 2005, 9, 1},   {"01/01/10", true, 2010, 1, 1},
        {"01/01/68", true, 2068, 1, 1},   {"01/01/69", true, 1969, 1, 1},
        {"02/29/24", true, 2024, 2, 29},  {"02/29/00", true, 2000, 2, 29},
        {"02/29/23", false, 0, 0, 0},     {"04/31/26", false, 0, 0, 0},
        {"13/01/26", false, 0, 0, 0},     {"00/10/26", false, 0, 0, 0},
        {"12/00/26", false, 0, 0, 0},     {"1/2/26", false, 0, 0, 0},
        {"12-23-26", false, 0, 0, 0},     {"1a/23/26", false, 0, 0, 0},
        {"+1/23/26", false, 0, 0, 0},     {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const ShortString<8> date = MakeShort<8>(c.stored);
        CalendarDate parsed{};
        ASSERT_EQ(ParseBoardDate(date, parsed), c.parses);
        if (!c.parses) continue;
        EXPECT_EQ(parsed.year, c.year);
        EXPECT_EQ(parsed.month, c.month);
        EXPECT_EQ(parsed.day, c.day);
        // The window the viewer uses starts at 00:00 of that calendar day
        // (its count of years starts in 1970).
        if (c.year >= 1970) {
            EXPECT_EQ(DateToSeconds(date), fixtures::DayStart(c.year, c.month, c.day));
        }
    }
    const DayWindow window = DayWindowFrom(fixtures::DayStart(2026, 12, 23));
    EXPECT_TRUE(InDayWindow(window, window.start));
    EXPECT_TRUE(InDayWindow(window, window.start + 86399));
    EXPECT_FALSE(InDayWindow(window, window.start + 86400));
    EXPECT_FALSE(InDayWindow(window, window.start - 1));
    // Near the end of the 32-bit range the end wraps, as the viewer's does.
    const DayWindow last = DayWindowFrom(INT32_MAX - 100);
    EXPECT_EQ(last.end, int32_t(uint32_t(INT32_MAX - 100) + 86400u));
}

TEST(BoardText, EveryByteAGlyph) {
    EXPECT_EQ(Cp437ToUtf8(std::string("A\x00\x01\x1b\x7f\xb0\xdb", 7)),
              "A \u263A\u2190\u2302\u2591\u2588");
    std::string ascii;
    AppendCp437AsAscii(ascii, std::string("\x01\x1b\xc4\x82", 4));
    for (char ch : ascii) {
        EXPECT_GE(uint8_t(ch), 0x20);
        EXPECT_LT(uint8_t(ch), 0x7F);
    }
    EXPECT_EQ(ascii.size(), 4u);
}

// The viewer's lookup and the board's for the same vantoriq.cfg and
// CONFIG.TG, from a working folder inside a DOS emulator's drive C:.
class BoardLookup : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vq-lookup-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        drive = std::string(pattern) + "/C";
        for (const char* folder : {"", "/TG", "/TG/DATA", "/WORK"})
            ASSERT_EQ(mkdir((drive + folder).c_str(), 0755), 0);
        fixtures::WriteFile(drive + "/TG/DATA/LASTON.DAT", "");
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir((drive + "/WORK").c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(chdir(previous), 0);
        std::error_code ignored;
        std::filesystem::remove_all(drive.substr(0, drive.size() - 2), ignored);
    }
    std::string drive;
    char previous[4096];
};

TEST_F(BoardLookup, FindsWhatTheViewerFinds) {
    struct Case {
        std::string configTgPath;
        std::string dataPath;
    };
    const std::string root = drive;
    const Case cases[] = {
        {"C:\\TG\\", "C:\\TG\\DATA\\"},
        {"c:\\tg\\", "c:\\tg\\data\\"},
        {"C:/TG/", "C:DATA\\"}, // a drive path without its leading separator
        {"..\\TG\\", "..\\TG\\DATA\\"},
        {root + "/TG/", root + "/TG/DATA/"},
        {"C:\\TG", "C:\\TG\\DATA"}, // no final separator: nothing found, as on DOS
        {"D:\\NOWHERE\\", "C:\\TG\\DATA\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configTgPath + " | " + c.dataPath);
        fixtures::WriteFile("vantoriq.cfg", fixtures::Config(c.configTgPath));
        fixtures::WriteFile(drive + "/TG/CONFIG.TG", fixtures::TgConfigRecord(c.dataPath, "B"));

        viewer.openMode = OpenReadWrite;
        LoadViewerConfig();
        HostPath boardTg;
        const bool found = FindTgConfig(viewer.config, boardTg);
        if (found) {
            LoadTgConfig();
            EXPECT_STREQ(boardTg.text, viewer.tgConfigPath.text);
            HostPath viewerData, boardData;
            NameDataFile("laston.dat", viewerData);
            TgConfig tg{};
            std::memcpy(&tg, &viewer.tgConfig, sizeof tg);
            FindDataFile(tg, boardTg, "laston.dat", boardData);
            EXPECT_STREQ(boardData.text, viewerData.text);
        } else {
            // The viewer's open of the same path fails too.
            EXPECT_EQ(access(boardTg.text, R_OK), -1);
        }
    }
}

TEST_F(BoardLookup, ConfigTgNamedAsAFileAFolderOrADosPath) {
    fixtures::WriteFile(drive + "/TG/CONFIG.TG", fixtures::TgConfigRecord("C:\\TG\\DATA\\", "B"));
    const std::string expected = drive + "/TG/CONFIG.TG";
    struct Case {
        std::string named;
        bool found;
    };
    const Case cases[] = {
        {drive + "/TG", true},           {drive + "/TG/", true}, {drive + "/TG/CONFIG.TG", true},
        {drive + "/tg/config.tg", true}, {"../TG", true},        {"C:\\TG", true},
        {"c:\\tg\\config.tg", true},     {"C:TG\\", true},       {drive + "/TG/DATA", false},
        {"C:\\NOWHERE", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        HostPath path;
        ASSERT_EQ(FindNamedTgConfig(c.named, path), c.found);
        if (!c.found) continue;
        char real[4096];
        ASSERT_NE(realpath(path.text, real), nullptr);
        char expectedReal[4096];
        ASSERT_NE(realpath(expected.c_str(), expectedReal), nullptr);
        EXPECT_STREQ(real, expectedReal);
    }
}

fixtures::Call CallOf(int i) {
    fixtures::Call call;
    call.number = i;
    call.handle = "Caller " + std::to_string(i);
    call.logonTime = i * 7;
    return call;
}

// A scan by runs hands out exactly what the record-by-record reader does,
// across many buffers and with a cut tail left out.
TEST(RecordRuns, SameRecordsAsOneByOne) {
    char pattern[] = "/tmp/vq-runs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/LASTON.DAT";
    std::string bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += fixtures::LastOnRecord(CallOf(i));
    fixtures::WriteFile(path, bytes + std::string(44, 'x'));

    RecordFile runs;
    ASSERT_TRUE(OpenRecordFile(runs, path.c_str(), 145, OpenReadDenyWrite, "test").Ok());
    std::string seen;
    std::size_t count = 0;
    for (RecordRun run; (run = TakeWholeRecords(runs)).count > 0;) {
        seen.append(reinterpret_cast<const char*>(run.first), run.count * 145);
        count += run.count;
    }
    EXPECT_EQ(count, 3000u);
    EXPECT_TRUE(seen == bytes);
    CloseRecordFile(runs);
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
}

} // namespace

// The host's statusid byte as a state, and each state's one name, which the
// viewer's line, the report and the metrics all take from here.
TEST(NodeStateTest, EveryStatusByteHasOneStateAndEveryStateOneName) {
    const struct {
        uint8_t statusId;
        NodeState state;
        const char* name;
    } cases[] = {
        {0, NodeState::Waiting, "waiting"}, {1, NodeState::Offline, "offline"},
        {2, NodeState::Event, "event"},     {3, NodeState::Online, "online"},
        {4, NodeState::Reset, "reset"},     {5, NodeState::Unknown, "unknown"},
        {9, NodeState::Unknown, "unknown"}, {255, NodeState::Unknown, "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NodeStateOf(c.statusId), c.state) << int(c.statusId);
        EXPECT_STREQ(NodeStateName(NodeStateOf(c.statusId)), c.name) << int(c.statusId);
    }
    std::set<std::string> names;
    for (const NodeState state : NodeStates)
        names.insert(NodeStateName(state));
    EXPECT_EQ(names.size(), std::size(NodeStates)) << "a name for each state, none twice";
}
