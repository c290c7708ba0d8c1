// makeboard: writes a believable sample board into a folder, laid out as a
// DOS emulator's drive C: would hold it. FOLDER/TG/CONFIG.TG names its data
// folder "C:\TG\DATA\"; FOLDER/TG/vantoriq.cfg points at "C:\TG\"; today's
// figures use the machine's local date, as the board's own clock would.
#include "hostfiles.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>

namespace {

const char* const handles[] = {
    "Night Owl",    "Captain Zero",  "Modem Mike",  "Pixel Queen", "Data Dan",     "Baud Rat",
    "Sysop Sue",    "Lone Coder",    "Ansi Artist", "Dial Tone",   "Carrier Lost", "Byte Bandit",
    "Phreak Phil",  "Door Gamer",    "Echo Mail",   "Zip Zapper",  "Blue Box",     "Kilo Byte",
    "Terminal Tom", "Upload Ursula", "Ratio Rick",  "Node Nancy",  "Hayes Harry",  "Xmodem Xena",
    "Zmodem Zack",  "Fido Fan",      "Packet Pete", "Local Larry",
};
constexpr int handleCount = int(sizeof handles / sizeof handles[0]);

void MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeboard FOLDER\n");
        return 2;
    }
    const std::string drive = argv[1];
    const std::string board = drive + "/TG";
    const std::string data = board + "/DATA";
    MakeFolder(drive);
    MakeFolder(board);
    MakeFolder(data);
    const fixtures::Day today = fixtures::LocalToday();
    std::srand(unsigned(today.start));

    fixtures::WriteFile(board + "/CONFIG.TG",
                        fixtures::TgConfigRecord("C:\\TG\\DATA\\", "The Rusty Anchor BBS"));
    fixtures::WriteFile(board + "/vantoriq.cfg", fixtures::Config("C:\\TG\\", true));

    constexpr int todaysCalls = 25;
    std::string history;
    for (int back = 29; back >= 0; --back) {
        fixtures::HistoryDay day;
        day.date = fixtures::DateDaysBefore(today, back);
        const bool isToday = back == 0;
        day.calls = uint16_t(isToday ? todaysCalls : 15 + std::rand() % 30);
        day.minutesActive = uint16_t(day.calls * 9 + std::rand() % 60);
        day.newUsers = uint16_t(isToday ? 4 : std::rand() % 4);
        day.publicPosts = uint16_t(std::rand() % 40);
        day.privatePosts = uint16_t(std::rand() % 12);
        day.netmailPosts = uint16_t(std::rand() % 5);
        day.errors = uint16_t(std::rand() % 3);
        day.uploads = uint16_t(std::rand() % 10);
        day.downloads = uint16_t(std::rand() % 30);
        day.uploadKb = day.uploads * (200 + std::rand() % 900);
        day.downloadKb = day.downloads * (200 + std::rand() % 900);
        history += fixtures::HistoryRecord(day);
    }
    fixtures::WriteFile(data + "/HISTORY.DAT", history);

    std::string nodes;
    fixtures::Node connected;
    connected.status = 3;
    connected.handle = "Night Owl";
    connected.realName = "Oliver Nightingale";
    connected.location = "Harbour Town";
    connected.bpsRate = 33600;
    connected.activity = "Reading messages";
    connected.logonTime = today.start + 11 * 3600;
    nodes += fixtures::NodeRecord(connected);
    fixtures::Node waiting;
    waiting.status = 0;
    nodes += fixtures::NodeRecord(waiting);
    fixtures::Node offline;
    offline.status = 1;
    nodes += fixtures::NodeRecord(offline);
    fixtures::Node event;
    event.status = 2;
    event.activity = "Nightly mail event";
    nodes += fixtures::NodeRecord(event);
    fixtures::WriteFile(data + "/NODES.DAT", nodes);

    // A few hundred earlier calls over the last weeks, then today's.
    std::string laston;
    int32_t number = 14800;
    const int earlier = 320;
    for (int i = 0; i < earlier; ++i) {
        fixtures::Call call;
        call.number = ++number;
        call.handle = handles[std::rand() % handleCount];
        call.logonTime = today.start - (earlier - i) * 3000;
        call.node = uint8_t(1 + std::rand() % 4);
        laston += fixtures::LastOnRecord(call);
    }
    for (int i = 0; i < todaysCalls; ++i) {
        fixtures::Call call;
        call.number = ++number;
        call.handle = handles[(i * 5) % handleCount];
        call.newUser = i % 6 == 2;
        call.logonTime = today.start + 600 + i * 1500;
        call.node = uint8_t(1 + i % 2);
        laston += fixtures::LastOnRecord(call);
    }
    fixtures::WriteFile(data + "/LASTON.DAT", laston);
    fixtures::WriteSampleUsersEventsTimeLog(data, today);

    std::printf("Sample board written to %s (run vqview from %s)\n", drive.c_str(), board.c_str());
    return 0;
}
