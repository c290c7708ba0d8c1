// JAM bases written by an independent program read back right: Debian's
// crashwrite makes a packet of each message, crashmail tosses them into a
// JAM area of a board, and the reader must show the senders, receivers,
// subjects and dates the packets carry, newest first. Skipped where
// crashmail is not installed, except in CI, where scripts/deps.sh puts it.
#include "boardareas.h"
#include "hostfiles.h"
#include "processrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace board;

namespace {

constexpr const char* Crashmail = "/usr/bin/crashmail";
constexpr const char* Crashwrite = "/usr/bin/crashwrite";

bool InContinuousIntegration() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

std::vector<std::string> PacketsIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".pkt") names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

// Board seconds of a packed message's date, "01 Jan 27  21:40:57": the
// packet header is 58 bytes, the message's own 14 more before its date.
int32_t PacketDate(const std::string& packet) {
    const std::string text = packet.substr(72, 19);
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (text.compare(3, 3, months[m]) == 0) month = m + 1;
    const int year = std::stoi(text.substr(7, 2));
    const int32_t day = fixtures::DayStart(year < 80 ? 2000 + year : 1900 + year, month,
                                           std::stoi(text.substr(0, 2)));
    return day + std::stoi(text.substr(11, 2)) * 3600 + std::stoi(text.substr(14, 2)) * 60 +
           std::stoi(text.substr(17, 2));
}

struct Posted {
    std::string from, to, subject;
    int32_t written = 0;
};

TEST(Crashmail, TossedJamBaseReadsBackAsThePacketsSaid) {
    if (::access(Crashmail, X_OK) != 0 || ::access(Crashwrite, X_OK) != 0) {
        if (InContinuousIntegration()) FAIL() << "crashmail missing: scripts/deps.sh installs it";
        GTEST_SKIP() << "crashmail missing: scripts/deps.sh installs it";
    }
    struct Made {
        fixtures::Board board = fixtures::MakeBoard("Tosser BBS");
        ~Made() { fixtures::RemoveBoard(board); }
    } made;
    const fixtures::Board& board = made.board;
    const std::string root = board.root;
    for (const char* folder : {"in", "out", "tmp", "write", "Msgs"})
        ::mkdir((root + "/" + folder).c_str(), 0755);
    fixtures::WriteFile(root + "/text.txt", "The text, which no reader shows.\n");
    fixtures::WriteFile(root + "/crashmail.prefs", "SYSOP \"The Sysop\"\n"
                                                   "LOGFILE \"" +
                                                       root +
                                                       "/crashmail.log\"\n"
                                                       "LOGLEVEL 3\n"
                                                       "DUPEFILE \"" +
                                                       root +
                                                       "/dupes\" 200\n"
                                                       "DUPEMODE BAD\n"
                                                       "INBOUND \"" +
                                                       root +
                                                       "/in\"\n"
                                                       "OUTBOUND \"" +
                                                       root +
                                                       "/out\"\n"
                                                       "TEMPDIR \"" +
                                                       root +
                                                       "/tmp\"\n"
                                                       "CREATEPKTDIR \"" +
                                                       root +
                                                       "/tmp\"\n"
                                                       "PACKETDIR \"" +
                                                       root +
                                                       "/out\"\n"
                                                       "STATSFILE \"" +
                                                       root +
                                                       "/stats\"\n"
                                                       "AKA 1:234/5\n"
                                                       "NETMAIL \"NETMAIL\" 1:234/5 JAM \"" +
                                                       root +
                                                       "/Msgs/NETMAIL\"\n"
                                                       "AREA \"BAD\" 1:234/5 JAM \"" +
                                                       root +
                                                       "/Msgs/BAD\"\n"
                                                       "AREA \"GENERAL\" 1:234/5 JAM \"" +
                                                       root + "/Msgs/GENERAL\"\n");

    const std::vector<Posted> wanted = {{"Ann Author", "Bob Reader", "First subject"},
                                        {"Cat Second", "All", "Re: First subject"},
                                        {"Dan Third", "Ann Author", "A subject of many words"}};
    std::vector<Posted> posted;
    std::vector<std::string> seen;
    for (const Posted& p : wanted) {
        ProcessRun write;
        write.argv = {
            Crashwrite, "DIR",  root + "/write",   "FROMNAME", p.from,    "FROMADDR", "1:234/6",
            "TONAME",   p.to,   "TOADDR",          "1:234/5",  "SUBJECT", p.subject,  "AREA",
            "GENERAL",  "TEXT", root + "/text.txt"};
        write.folder = root;
        const ProcessResult wrote = RunProcess(write);
        ASSERT_EQ(wrote.exitCode, 0) << wrote.out << wrote.err;
        // Each packet's date as crashwrite wrote it: the one packet new
        // in the folder (crashmail tosses only the names crashwrite gives).
        std::vector<std::string> packets = PacketsIn(root + "/write");
        ASSERT_EQ(packets.size(), posted.size() + 1);
        std::string fresh;
        for (const std::string& name : packets)
            if (std::find(seen.begin(), seen.end(), name) == seen.end()) fresh = name;
        ASSERT_FALSE(fresh.empty());
        seen.push_back(fresh);
        const std::string packet = fixtures::ReadFile(root + "/write/" + fresh);
        ASSERT_GT(packet.size(), 100u);
        Posted withDate = p;
        withDate.written = PacketDate(packet);
        posted.push_back(withDate);
    }
    ProcessRun toss;
    toss.argv = {Crashmail, "SETTINGS",      root + "/crashmail.prefs",
                 "TOSSDIR", root + "/write", "NOSECURITY"};
    toss.folder = root;
    const ProcessResult tossed = RunProcess(toss);
    ASSERT_EQ(tossed.exitCode, 0) << tossed.out << tossed.err;

    MessageArea area;
    area.number = 1;
    area.name = MakeShort<40>("General");
    area.msgPath = MakeShort<40>("C:\\MSGS\\");
    area.fileName = MakeShort<8>("GENERAL");
    area.format = MessageBaseJam;
    HostPath tgConfigPath{};
    std::snprintf(tgConfigPath.text, sizeof tgConfigPath.text, "%s",
                  board.Path("CONFIG.TG").c_str());
    MessageBase base;
    const AreaOutcome outcome = ReadMessageBase(tgConfigPath, area, MessageRules{10, 0}, base);
    ASSERT_EQ(outcome.state, AreaFileState::Read) << outcome.reason << "\n" << tossed.out;
    EXPECT_EQ(base.messages, 3u);
    ASSERT_EQ(base.newest.size(), 3u);
    for (std::size_t i = 0; i < posted.size(); ++i) {
        const Posted& p = posted[posted.size() - 1 - i];
        const MessageHeader& h = base.newest[i];
        SCOPED_TRACE(p.subject);
        EXPECT_EQ(View(h.from), p.from);
        EXPECT_EQ(View(h.to), p.to);
        EXPECT_EQ(View(h.subject), p.subject);
        EXPECT_EQ(h.written, p.written);
        EXPECT_EQ(h.number, posted.size() - i);
    }
}

} // namespace
