// makeboard: writes a believable sample board into a folder, laid out as a
// DOS emulator's drive C: would hold it. FOLDER/TG/CONFIG.TG names its data
// folder "C:\TG\DATA\" and its display files' folder "C:\TG\TEXT\" (made
// empty, for the bulletins); FOLDER/TG/vantoriq.cfg points at "C:\TG\"; today's
// figures use the machine's local date, as the board's own clock would.
// --calls and --today size LASTON.DAT for the benchmarks; the default board
// is the demo's and the screenshots', byte for byte.
#include "hostfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

const char* const UsageText =
    "Usage: makeboard [--calls N] [--today N] FOLDER\n"
    "Writes a sample board into FOLDER (made with its parents if missing):\n"
    "FOLDER/TG holds CONFIG.TG and vantoriq.cfg, FOLDER/TG/DATA the data files,\n"
    "FOLDER/TG/TEXT (empty) the display files such as bulletins.\n"
    "  --calls N  records in LASTON.DAT (default 345)\n"
    "  --today N  how many of them, the newest, lie in today's window (default 25)\n"
    "  --help     this text\n";

// The first caller number of the log, so the totals look like a board's.
constexpr int64_t FirstCallNumber = 14801;

struct MakeOptions {
    int64_t calls = 345;
    int64_t today = 25;
    std::string folder;
};

[[noreturn]] void UsageError(const std::string& reason) {
    std::fprintf(stderr, "makeboard: %s\n%s", reason.c_str(), UsageText);
    std::exit(2);
}

int64_t CountArgument(const char* option, const char* text) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 || value < 0 ||
        value > INT32_MAX - FirstCallNumber)
        UsageError(std::string(option) + " wants a count of calls, not '" + text + "'");
    return value;
}

MakeOptions ParseArguments(int argc, char** argv) {
    MakeOptions options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnded && argument == "--help") {
            std::fputs(UsageText, stdout);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        } else if (!optionsEnded && (argument == "--calls" || argument == "--today")) {
            if (i + 1 == argc) UsageError(argument + " wants a number");
            (argument == "--calls" ? options.calls : options.today) =
                CountArgument(argv[i], argv[i + 1]);
            ++i;
        } else if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            UsageError("unknown option " + argument);
        } else if (options.folder.empty()) {
            options.folder = argument;
        } else {
            UsageError("one folder only");
        }
    }
    if (options.folder.empty()) UsageError("no folder given");
    if (options.today > options.calls)
        UsageError("--today " + std::to_string(options.today) + " is more than --calls " +
                   std::to_string(options.calls));
    return options;
}

// Makes path and every missing folder above it, as mkdir -p does.
void MakeFolders(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string folder = path.substr(0, at);
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "makeboard: cannot make folder %s: %s\n", folder.c_str(),
                         std::strerror(errno));
            std::exit(1);
        }
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "makeboard: %s is not a folder\n", path.c_str());
        std::exit(1);
    }
}

// LASTON.DAT written as it is made, a megabyte at a time: a log of millions
// of calls never stands in memory whole. Earlier calls lie before today, a
// call every 50 minutes, closer where there are too many for the 32-bit
// clock; today's calls follow from 00:10.
void WriteLastOn(const std::string& path, const MakeOptions& options, const fixtures::Day& today) {
    const std::string temporary = path + ".new";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "makeboard: %s: %s\n", temporary.c_str(), std::strerror(errno));
        std::exit(1);
    }
    const int64_t earlier = options.calls - options.today;
    const int64_t earlierStep =
        earlier == 0 ? 3000 : std::max<int64_t>(1, std::min<int64_t>(3000, today.start / earlier));
    const int64_t todayStep =
        options.today == 0 ? 1500 : std::min<int64_t>(1500, (86400 - 600) / options.today);
    std::string block;
    int64_t number = FirstCallNumber;
    bool written = true;
    for (int64_t i = 0; i < options.calls && written; ++i, ++number) {
        fixtures::Call call;
        call.number = int32_t(number);
        if (i < earlier) {
            call.handle = handles[std::rand() % handleCount];
            call.logonTime = int32_t(today.start - (earlier - i) * earlierStep);
            call.node = uint8_t(1 + std::rand() % 4);
        } else {
            const int64_t t = i - earlier;
            call.handle = handles[(t * 5) % handleCount];
            call.newUser = t % 6 == 2;
            call.logonTime = int32_t(today.start + 600 + t * todayStep);
            call.node = uint8_t(1 + t % 2);
        }
        block += fixtures::LastOnRecord(call);
        if (block.size() >= (1 << 20) || i + 1 == options.calls) {
            written = std::fwrite(block.data(), 1, block.size(), out) == block.size();
            block.clear();
        }
    }
    if (std::fclose(out) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "makeboard: %s: %s\n", path.c_str(), std::strerror(errno));
        std::remove(temporary.c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    const MakeOptions options = ParseArguments(argc, argv);
    const std::string drive = options.folder;
    const std::string board = drive + "/TG";
    const std::string data = board + "/DATA";
    MakeFolders(data);
    // CONFIG.TG's textpath: where the board's bulletins go.
    MakeFolders(board + "/TEXT");
    const fixtures::Day today = fixtures::LocalToday();
    std::srand(unsigned(today.start));

    fixtures::WriteFile(board + "/CONFIG.TG",
                        fixtures::TgConfigRecord("C:\\TG\\DATA\\", "The Rusty Anchor BBS"));
    fixtures::WriteFile(board + "/vantoriq.cfg", fixtures::Config("C:\\TG\\", true));

    std::string history;
    for (int back = 29; back >= 0; --back) {
        fixtures::HistoryDay day;
        day.date = fixtures::DateDaysBefore(today, back);
        const bool isToday = back == 0;
        // The host counts a day's calls in a word.
        day.calls =
            uint16_t(isToday ? std::min<int64_t>(options.today, 65535) : 15 + std::rand() % 30);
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

    WriteLastOn(data + "/LASTON.DAT", options, today);
    fixtures::WriteSampleUsersEventsTimeLog(data, today);

    std::printf("Sample board written to %s (run vqview from %s)\n", drive.c_str(), board.c_str());
    return 0;
}
