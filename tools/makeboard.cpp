// makeboard: writes a believable sample board into a folder, laid out as a
// DOS emulator's drive C: would hold it. FOLDER/TG/CONFIG.TG names its data
// folder "C:\TG\DATA\" and its display files' folder "C:\TG\TEXT\" (made
// empty, for the bulletins); FOLDER/TG/vantoriq.cfg points at "C:\TG\"; today's
// figures use the machine's local date, as the board's own clock would.
// The message areas (JAM and Squish bases in "C:\TG\MSGS\") and file
// areas (listings in "C:\TG\FILES\") hold posts and uploads of the last
// days, with the areas callers must never see beside the public ones.
// --calls and --today size LASTON.DAT for the benchmarks, --message-areas,
// --messages, --file-areas and --files the areas; the default board is the
// demo's and the screenshots', byte for byte.
#include "areafiles.h"
#include "hostfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// The order and the number of entries matter: random picks and fixed steps both index this list
// modulo its length, so adding, removing or moving a handle changes which names land in the
// default board, which is meant to stay the same byte for byte.
const char* const handles[] = {
    "Night Owl",    "Captain Zero",  "Modem Mike",  "Pixel Queen", "Data Dan",     "Baud Rat",
    "Sysop Sue",    "Lone Coder",    "Ansi Artist", "Dial Tone",   "Carrier Lost", "Byte Bandit",
    "Phreak Phil",  "Door Gamer",    "Echo Mail",   "Zip Zapper",  "Blue Box",     "Kilo Byte",
    "Terminal Tom", "Upload Ursula", "Ratio Rick",  "Node Nancy",  "Hayes Harry",  "Xmodem Xena",
    "Zmodem Zack",  "Fido Fan",      "Packet Pete", "Local Larry",
};
constexpr int handleCount = int(sizeof handles / sizeof handles[0]);

// Printed to stdout for --help and to stderr after a usage error. The defaults and bounds quoted
// here are typed by hand, so a change in MakeOptions or countedOptions has to be made here too.
const char* const UsageText =
    "Usage: makeboard [--calls N] [--today N] [--message-areas N [--messages N]]\n"
    "                 [--file-areas N [--files N]] FOLDER\n"
    "Writes a sample board into FOLDER (made with its parents if missing):\n"
    "FOLDER/TG holds CONFIG.TG and vantoriq.cfg, FOLDER/TG/DATA the data files,\n"
    "FOLDER/TG/TEXT (empty) the display files such as bulletins,\n"
    "FOLDER/TG/MSGS the message bases, FOLDER/TG/FILES the file listings.\n"
    "  --calls N          records in LASTON.DAT (default 345)\n"
    "  --today N          how many of them, the newest, lie in today's window (default 25)\n"
    "  --message-areas N  N public message areas in place of the sample's, JAM and\n"
    "                     Squish in turn (at most 2048)\n"
    "  --messages N       messages in each of them, a few of today (default 1000)\n"
    "  --file-areas N     N file areas in place of the sample's (at most 2048)\n"
    "  --files N          files listed in each of them, a few of today (default 1000)\n"
    "  --help             this text\n";

// The first caller number of the log, so the totals look like a board's.
constexpr int64_t FirstCallNumber = 14801;

// Starts out as the default board, and ParseArguments overwrites what the command line names.
// messages and files are read only when the matching area count is above 0; with 0 the fixed
// sample areas are written instead.
struct MakeOptions {
    int64_t calls = 345;
    int64_t today = 25;
    int64_t messageAreas = 0; // 0: the sample's
    int64_t messages = 1000;
    int64_t fileAreas = 0; // 0: the sample's
    int64_t files = 1000;
    std::string folder;
};

// Exit status 2 sets a wrong command line apart from the status 1 used when a folder or file
// cannot be made. Since it never returns, callers need no code for the bad case after the call.
[[noreturn]] void UsageError(const std::string& reason) {
    std::fprintf(stderr, "makeboard: %s\n%s", reason.c_str(), UsageText);
    std::exit(2);
}

// Takes plain decimal digits from 0 up to most and ends the program on anything else, so the
// callers get a value in range.
int64_t CountArgument(const char* option, const char* text, int64_t most, const char* counted) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise reject a good number.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // strtoll by itself would take leading blanks and a sign, and would give 0 for an empty text.
    // Testing the first character for a digit rules these out, and *end catches trailing letters:
    // "12x" stops at the x and is refused.
    if (text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 || value < 0 || value > most)
        UsageError(std::string(option) + " wants a count of " + counted + ", not '" + text + "'");
    return value;
}

// The options that take a count: what each sets, its bound and what it counts.
struct CountedOption {
    const char* name;
    // A pointer to member lets one branch of ParseArguments set whichever count the row belongs
    // to, so a new counted option needs a field and a row here but no new parsing code.
    int64_t MakeOptions::*value;
    int64_t most;
    const char* what;
};
// The bound on calls leaves room for the numbering: the last caller number is FirstCallNumber +
// calls - 1, which must still fit the record's signed 32-bit field.
constexpr CountedOption countedOptions[] = {
    {"--calls", &MakeOptions::calls, INT32_MAX - FirstCallNumber, "calls"},
    {"--today", &MakeOptions::today, INT32_MAX - FirstCallNumber, "calls"},
    {"--message-areas", &MakeOptions::messageAreas, 2048, "areas"},
    {"--messages", &MakeOptions::messages, 1000000, "messages"},
    {"--file-areas", &MakeOptions::fileAreas, 2048, "areas"},
    {"--files", &MakeOptions::files, 1000000, "files"},
};

// Matches the whole argument, so "--calls=5" is not found here and ends as an unknown option. The
// pointer leads into the constant table and stays valid for the whole run; null means that the
// argument is no counted option.
const CountedOption* Counted(const std::string& argument) {
    for (const CountedOption& option : countedOptions) {
        if (argument == option.name) return &option;
    }
    return nullptr;
}

MakeOptions ParseArguments(int argc, char** argv) {
    MakeOptions options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnded && argument == "--help") {
            std::fputs(UsageText, stdout);
            // Flushing before the exit shows whether the text really went out; a full disk or
            // closed output gives status 1 instead of a false success.
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        } else if (const CountedOption* counted = optionsEnded ? nullptr : Counted(argument)) {
            // The next argument is taken as the number whatever it looks like, so "--calls
            // --today" fails in CountArgument and --today is not read as an option. When an option
            // is repeated, the last value wins.
            if (i + 1 == argc) UsageError(argument + " wants a number");
            options.*counted->value =
                CountArgument(argv[i], argv[i + 1], counted->most, counted->what);
            ++i;
        } else if (!optionsEnded && argument == "--") {
            // After "--" the earlier branches are switched off, so a folder whose name starts with
            // a dash can be given. A lone "-" needs no such help, as the unknown-option test wants
            // more than one character.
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
    // Checked after the loop because the two options may come in either order. The defaults count
    // too: "--calls 10" alone is refused, since today is still 25, and needs a --today of 10 or
    // less beside it.
    if (options.today > options.calls)
        UsageError("--today " + std::to_string(options.today) + " is more than --calls " +
                   std::to_string(options.calls));
    return options;
}

// Makes path and every missing folder above it, as mkdir -p does.
void MakeFolders(const std::string& path) {
    // Starting at 1 keeps the slash of an absolute path from giving an empty first folder. For
    // "a/b" the loop makes "a" at position 1 and "a/b" at position 3, the end of the path, which
    // counts as a separator as well.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string folder = path.substr(0, at);
        // A folder that is already there is no error, so the tool can write into an existing tree,
        // and paths that share parents can be made one after another.
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "makeboard: cannot make folder %s: %s\n", folder.c_str(),
                         std::strerror(errno));
            std::exit(1);
        }
    }
    // mkdir reports EEXIST for a plain file of that name too, so only this last look tells whether
    // the path is a folder. stat follows links, so a link to a folder is accepted.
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
    // The records go to a neighbouring file that is renamed at the end, so a run that fails
    // halfway leaves an earlier LASTON.DAT as it was.
    const std::string temporary = path + ".new";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "makeboard: %s: %s\n", temporary.c_str(), std::strerror(errno));
        std::exit(1);
    }
    const int64_t earlier = options.calls - options.today;
    // The oldest call lies earlier * earlierStep seconds before today, which must not reach back
    // past the clock's zero. With a start near 1,700,000,000, a million earlier calls get 1700
    // seconds each instead of 3000. The test for 0 avoids a division by zero, and the lower bound
    // of 1 keeps two calls from sharing a time.
    const int64_t earlierStep =
        earlier == 0 ? 3000 : std::max<int64_t>(1, std::min<int64_t>(3000, today.start / earlier));
    // Keeps today's calls before midnight. The default 25 calls stay 1500 seconds apart and end at
    // 10:10; 100 calls get 85800 / 100 = 858 seconds and end at 23:45:42. Above 85800 calls the
    // step is 0 and they all lie at 00:10.
    const int64_t todayStep =
        options.today == 0 ? 1500 : std::min<int64_t>(1500, (86400 - 600) / options.today);
    std::string block;
    int64_t number = FirstCallNumber;
    bool written = true;
    for (int64_t i = 0; i < options.calls && written; ++i, ++number) {
        fixtures::Call call;
        call.number = int32_t(number);
        // The log runs from oldest to newest: i = 0 is the farthest back, and the last earlier
        // call lies one step before today's 00:00.
        if (i < earlier) {
            call.handle = handles[std::rand() % handleCount];
            call.logonTime = int32_t(today.start - (earlier - i) * earlierStep);
            call.node = uint8_t(1 + std::rand() % 4);
        } else {
            const int64_t t = i - earlier;
            // No random numbers for today's calls, so the same callers come in the same order
            // whatever the date. A step of 5 shares no factor with the 28 handles, so each is used
            // once before one returns.
            call.handle = handles[(t * 5) % handleCount];
            // Calls 2, 8, 14 and 20 of the default 25 are new users, four in all, the same figure
            // main writes as today's newUsers in HISTORY.DAT.
            call.newUser = t % 6 == 2;
            call.logonTime = int32_t(today.start + 600 + t * todayStep);
            call.node = uint8_t(1 + t % 2);
        }
        block += fixtures::LastOnRecord(call);
        // The second test writes out what is left after the last record, which seldom fills a
        // block. With no calls the loop does not run and the file is made empty.
        if (block.size() >= (1 << 20) || i + 1 == options.calls) {
            written = std::fwrite(block.data(), 1, block.size(), out) == block.size();
            block.clear();
        }
    }
    // The order of the tests matters: fclose comes first so that the file is closed in every case
    // and errors from its last flush are seen, and the rename is tried only if everything was
    // written.
    if (std::fclose(out) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "makeboard: %s: %s\n", path.c_str(), std::strerror(errno));
        std::remove(temporary.c_str());
        std::exit(1);
    }
}

// One sample post of a message area.
struct SamplePost {
    int minutesBefore; // minutes before today's 00:00; negative is today
    const char* from;
    const char* to;
    const char* subject;
    bool isPrivate;
};

// The array arrives as a pointer without its length, so callers pass std::size of the same array.
// Posts keep the array's order, and the sample arrays list them from oldest to newest.
std::vector<fixtures::Message> MessagesOf(const SamplePost* posts, std::size_t count,
                                          const fixtures::Day& today) {
    std::vector<fixtures::Message> messages;
    for (std::size_t i = 0; i < count; ++i) {
        fixtures::Message m;
        // 2890 minutes before is two days and ten minutes, so 23:50 three days back; -35 is 00:35
        // today.
        m.written = today.start - posts[i].minutesBefore * 60;
        m.from = posts[i].from;
        m.to = posts[i].to;
        m.subject = posts[i].subject;
        m.isPrivate = posts[i].isPrivate;
        m.text = std::string("Hi ") + posts[i].to + ",\r\rSee you on the board.\r";
        messages.push_back(m);
    }
    return messages;
}

// base is the host path without an extension. Its last part must equal the fileName in the area's
// MAREAS.DAT record, because that record is what ties the area to these files.
void WriteJam(const std::string& base, const std::vector<fixtures::Message>& messages) {
    const fixtures::JamFiles files = fixtures::JamBase(messages);
    fixtures::WriteFile(base + ".JHR", files.jhr);
    fixtures::WriteFile(base + ".JDX", files.jdx);
    fixtures::WriteFile(base + ".JDT", files.jdt);
}

void WriteSquish(const std::string& base, const std::vector<fixtures::Message>& messages) {
    const fixtures::SquishFiles files = fixtures::SquishBase(messages);
    fixtures::WriteFile(base + ".SQD", files.sqd);
    fixtures::WriteFile(base + ".SQI", files.sqi);
}

// Five message areas: two public ones (JAM and Squish), the sysops' private
// one, a lounge of real names and the netmail, in MAREAS.DAT's order.
void WriteMessageAreas(const std::string& board, const fixtures::Day& today) {
    // The files are written under this host path, while the records below hold the DOS path of the
    // same folder; if one moves, the other has to follow.
    const std::string msgs = board + "/MSGS";
    MakeFolders(msgs);
    static const SamplePost general[] = {
        {2890, "Night Owl", "All", "Anyone still running a 2400?", false},
        {2700, "Modem Mike", "Night Owl", "Re: Anyone still running a 2400?", false},
        {1620, "Pixel Queen", "All", "New ANSI pack uploaded", false},
        {1500, "Data Dan", "Pixel Queen", "Re: New ANSI pack uploaded", false},
        {1410, "Baud Rat", "Sysop Sue", "Ratio question", true},
        {980, "Lone Coder", "All", "Door game tournament Friday", false},
        {300, "Captain Zero", "Lone Coder", "Re: Door game tournament Friday", false},
        {-35, "Dial Tone", "All", "Good morning, callers", false},
        {-190, "Modem Mike", "Dial Tone", "Re: Good morning, callers", false},
        {-420, "Echo Mail", "All", "Echo links are back up", false},
    };
    static const SamplePost scene[] = {
        {4400, "Ansi Artist", "All", "Monthly pack: call for entries", false},
        {3100, "Pixel Queen", "Ansi Artist", "Re: Monthly pack: call for entries", false},
        {1200, "Blue Box", "All", "Which font for 80x50?", false},
        {-260, "Ansi Artist", "Blue Box", "Re: Which font for 80x50?", false},
    };
    static const SamplePost sysops[] = {
        {700, "Sysop Sue", "Night Owl", "Co-sysop rota", false},
        {-90, "Night Owl", "Sysop Sue", "Re: Co-sysop rota", false},
    };
    static const SamplePost lounge[] = {
        {2000, "Oliver Nightingale", "All", "Meet-up at the harbour", false},
        {-150, "Susan Mercer", "Oliver Nightingale", "Re: Meet-up at the harbour", false},
    };
    static const SamplePost netmail[] = {
        {1800, "Sysop Sue", "Hub Coordinator", "Nodelist update", true},
        {-60, "Hub Coordinator", "Sysop Sue", "Re: Nodelist update", true},
    };
    WriteJam(msgs + "/GENERAL", MessagesOf(general, std::size(general), today));
    WriteSquish(msgs + "/SCENE", MessagesOf(scene, std::size(scene), today));
    WriteJam(msgs + "/SYSOPS", MessagesOf(sysops, std::size(sysops), today));
    WriteJam(msgs + "/LOUNGE", MessagesOf(lounge, std::size(lounge), today));
    WriteSquish(msgs + "/NETMAIL", MessagesOf(netmail, std::size(netmail), today));

    std::string areas;
    // One object serves all five records, and a field keeps its value until it is set again. That
    // is why format goes back to 1 after the Squish area and readAcs is emptied after the sysops'
    // area; Real Names Lounge takes its format and type from the record before it. Reordering the
    // blocks changes the areas.
    fixtures::MessageArea area;
    area.msgPath = "C:\\TG\\MSGS\\";
    area.createDate = today.start - 400 * 86400;
    area.name = "General Chat";
    area.fileName = "GENERAL";
    areas += fixtures::MessageAreaRecord(area);
    area.name = "ANSI Art & Scene";
    area.fileName = "SCENE";
    area.format = 2;
    area.type = 3; // echomail
    areas += fixtures::MessageAreaRecord(area);
    area.name = "Sysops' Back Room";
    area.fileName = "SYSOPS";
    area.format = 1;
    area.type = 1;
    area.post = 2; // private
    area.status = 0x0000;
    area.readAcs = "s200";
    areas += fixtures::MessageAreaRecord(area);
    area.name = "Real Names Lounge";
    area.fileName = "LOUNGE";
    area.post = 1;
    area.status = 0x0003; // real names, visible
    area.readAcs = "";
    areas += fixtures::MessageAreaRecord(area);
    area.name = "Netmail";
    area.fileName = "NETMAIL";
    area.format = 2;
    area.type = 2; // netmail
    area.post = 2;
    area.status = 0x0002;
    areas += fixtures::MessageAreaRecord(area);
    fixtures::WriteFile(board + "/DATA/MAREAS.DAT", areas);
}

// Three file areas with uploads of the last days: one shows who uploaded,
// one keeps that to its sysops (a nameacs), one is hidden from callers.
void WriteFileAreas(const std::string& board, const fixtures::Day& today) {
    const std::string files = board + "/FILES";
    MakeFolders(files);
    auto file = [&](const char* name, const char* description, int32_t size, int hoursBefore,
                    uint16_t downloads, const char* uploader) {
        fixtures::ListedFile f;
        f.name = name;
        f.description = description;
        f.size = size;
        // Negative hours are today, as with the posts' minutes: -2 is an upload at 02:00, 240 one
        // made ten days before today's 00:00.
        f.uploaded = today.start - hoursBefore * 3600;
        f.fileDate = f.uploaded - 86400;
        f.downloads = downloads;
        // A file without downloads gets 0 here instead of a date.
        f.downloaded = downloads > 0 ? today.start - 3600 : 0;
        f.uploader = uploader;
        return f;
    };
    std::vector<fixtures::ListedFile> uploads = {
        file("TGUTIL31.ZIP", "Board utilities for 3.0", 184320, 240, 41, "Sysop Sue"),
        file("QWKPACK.ZIP", "Offline mail packer", 96512, 130, 17, "Lone Coder"),
        file("MODEMFAQ.TXT", "Modem init strings FAQ", 22118, 70, 29, "Modem Mike"),
        file("DOORKIT2.ZIP", "Door game kit, second edition", 402944, 30, 8, "Door Gamer"),
        file("FIDONODE.ARJ", "This week's nodelist", 311296, 20, 12, "Echo Mail"),
        file("ZMODEM14.ZIP", "Zmodem driver 1.4", 61440, -2, 1, "Zmodem Zack"),
        file("BAUDCALC.ZIP", "Baud rate calculator", 14336, -5, 0, "Baud Rat"),
    };
    // The index counts on the list above: entry 3 is DOORKIT2.ZIP, so a file inserted before it
    // would take over the long description.
    uploads[3].moreLines = {"Four doors with sources,", "a setup guide and ANSI screens."};
    std::vector<fixtures::ListedFile> art = {
        file("ACID0197.ZIP", "January art pack", 1048576, 600, 63, "Ansi Artist"),
        file("HARBOUR.ANS", "The board's new logon screen", 8192, 50, 22, "Pixel Queen"),
        file("BLUEFONT.ZIP", "An 80x50 font for art", 30720, -3, 2, "Blue Box"),
    };
    std::vector<fixtures::ListedFile> tools = {
        file("USEREDIT.ZIP", "User record editor", 77824, 300, 3, "Sysop Sue"),
    };
    // The names here must match the fileName of the area records below. The pointers refer to the
    // local lists and avoid copying them.
    const std::pair<const char*, const std::vector<fixtures::ListedFile>*> listings[] = {
        {"UPLOADS", &uploads}, {"ARTPACKS", &art}, {"SYSTOOLS", &tools}};
    for (const auto& [name, listed] : listings) {
        const fixtures::ListingFiles written = fixtures::FileListing(*listed);
        fixtures::WriteFile(files + "/" + name + ".FB", written.fb);
        // The .FBE file is made only when the listing has something for it, so an area can have a
        // .FB file alone.
        if (!written.fbe.empty()) fixtures::WriteFile(files + "/" + name + ".FBE", written.fbe);
    }

    std::string areas;
    // Reused for the three records like the message areas' object, so nameAcs has to be emptied
    // again for Sysop Tools, or the art area's limit would carry over.
    fixtures::FileArea area;
    area.path = area.filePath = "C:\\TG\\FILES\\";
    area.createDate = today.start - 400 * 86400;
    area.description = "New Uploads";
    area.fileName = "UPLOADS";
    areas += fixtures::FileAreaRecord(area);
    area.description = "ANSI Art Packs";
    area.fileName = "ARTPACKS";
    area.nameAcs = "s100"; // only the sysops see who uploaded
    areas += fixtures::FileAreaRecord(area);
    area.description = "Sysop Tools";
    area.fileName = "SYSTOOLS";
    area.nameAcs = "";
    area.status = 0x00; // hidden
    areas += fixtures::FileAreaRecord(area);
    fixtures::WriteFile(board + "/DATA/FAREAS.DAT", areas);
}

// Subjects and descriptions the generated areas take in turn.
const char* const subjects[] = {
    "Anyone still running a 2400?", "New ANSI pack uploaded", "Door game tournament Friday",
    "Echo links are back up",       "Which font for 80x50?",  "Nodelist update",
    "Modem init strings",           "Good morning, callers",  "Ratio question",
    "Looking for a QWK reader",
};
const char* const descriptions[] = {
    "Board utilities",      "Offline mail packer",  "Modem init strings FAQ", "Door game kit",
    "This week's nodelist", "Zmodem driver",        "An ANSI art pack",       "A font for art",
    "User record editor",   "Baud rate calculator",
};

// A message's text as a reader writes it: a greeting, a few lines quoted
// from the message replied to, the answer, and in echomail the tear line,
// origin and the lines the tossers add (SEEN-BY, PATH), some 300 bytes to
// 2.5 KB.
std::string MessageText(const fixtures::Message& m, bool echomail, int64_t seed) {
    std::string text = "Hi " + m.to + ",\r\r";
    // The lengths come from the seed and not from rand, so a message has the same text on each
    // run. Seed 10 gives 10 % 9 = 1 quoted line, 2 + 70 % 12 = 12 lines of answer and, in
    // echomail, 1 + 10 % 4 = 3 SEEN-BY lines.
    const int64_t quoted = seed % 9;
    for (int64_t line = 0; line < quoted; ++line)
        text += " > On the board last night we talked about modems and door games.\r";
    if (quoted > 0) text += "\r";
    for (int64_t line = 0; line < 2 + (seed * 7) % 12; ++line)
        text += "Thanks for the note; I will be on the board again tonight, same time.\r";
    text += "\r" + m.from + "\r";
    // The PATH line starts with the control character 1, which marks a line for the mail software.
    // The escape ends before the P only because P is no hex digit; a letter from A to F there
    // would be read as part of it.
    if (echomail) {
        text += "\r--- Telegard\r * Origin: The Rusty Anchor BBS (1:234/5)\r";
        for (int64_t line = 0; line < 1 + seed % 4; ++line)
            text += "SEEN-BY: 123/1 234/5 6 7 8 10 345/1 2 3 456/100 200 567/1 678/2 789/9\r";
        text += "\x01PATH: 234/5 123/1 345/1\r";
    }
    return text;
}

// --message-areas: that many public areas, JAM and Squish in turn, each of
// --messages messages, one every 50 minutes back from today's 10:00, one
// in twenty private and one in fifty deleted, texts of a few lines.
void WriteManyMessageAreas(const std::string& board, const MakeOptions& options,
                           const fixtures::Day& today) {
    const std::string msgs = board + "/MSGS";
    MakeFolders(msgs);
    std::string areas;
    // Only one area's messages are in memory at a time; the small area records gather in areas and
    // are written once after the loop.
    for (int64_t a = 0; a < options.messageAreas; ++a) {
        char name[16];
        // Numbers up to the limit of 2048 fit the four digits, so the name keeps to DOS's eight
        // characters: AREA0001 to AREA2048.
        std::snprintf(name, sizeof name, "AREA%04d", int(a + 1));
        std::vector<fixtures::Message> messages;
        messages.reserve(std::size_t(options.messages));
        for (int64_t i = 0; i < options.messages; ++i) {
            fixtures::Message m;
            // The last message lies at 10:00 and the others count back from it, so with 1000
            // messages those from i = 987, twelve steps before the end and exactly 00:00, are
            // today's: 13 in all.
            m.written = int32_t(today.start + 36000 - (options.messages - 1 - i) * 3000);
            m.from = handles[(a + i * 7) % handleCount];
            m.to = i % 3 == 0 ? "All" : handles[(a + i * 11) % handleCount];
            // i / 2 gives two neighbours the same subject, so each odd message answers the one
            // before it: 4 and 5 share a subject and 5 has the "Re: ". Adding a makes neighbouring
            // areas start at different subjects.
            m.subject =
                std::string(i % 2 == 0 ? "" : "Re: ") + subjects[(a + i / 2) % std::size(subjects)];
            // No message is both private and deleted: the private ones end in 7 (7, 27, 47), the
            // deleted ones in 3 (13, 63).
            m.isPrivate = i % 20 == 7;
            m.deleted = i % 50 == 13;
            // Has to follow the names, which MessageText puts into the greeting and the signature.
            // The odd areas get the echomail lines, matching the type 3 their records carry below.
            m.text = MessageText(m, a % 2 == 1, a + i);
            messages.push_back(std::move(m));
        }
        const bool jam = a % 2 == 0;
        if (jam)
            WriteJam(msgs + "/" + name, messages);
        else
            WriteSquish(msgs + "/" + name, messages);
        fixtures::MessageArea area;
        area.msgPath = "C:\\TG\\MSGS\\";
        area.createDate = today.start - 400 * 86400;
        area.name = "Message area " + std::to_string(a + 1);
        area.fileName = name;
        area.format = jam ? 1 : 2;
        area.type = jam ? 1 : 3;
        areas += fixtures::MessageAreaRecord(area);
    }
    fixtures::WriteFile(board + "/DATA/MAREAS.DAT", areas);
}

// --file-areas: that many visible areas, each listing --files files, one
// uploaded every two hours back from today's 08:00, one in ten with a long
// description.
void WriteManyFileAreas(const std::string& board, const MakeOptions& options,
                        const fixtures::Day& today) {
    const std::string files = board + "/FILES";
    MakeFolders(files);
    std::string areas;
    for (int64_t a = 0; a < options.fileAreas; ++a) {
        char name[16];
        std::snprintf(name, sizeof name, "FILES%03d", int(a + 1));
        std::vector<fixtures::ListedFile> listed;
        listed.reserve(std::size_t(options.files));
        for (int64_t i = 0; i < options.files; ++i) {
            fixtures::ListedFile f;
            char file[16];
            // The remainders keep the name within 8.3 and the buffer: area index 3 and file 42
            // give F0300042.ZIP. Names are unique within an area up to 100000 files, then start
            // over.
            std::snprintf(file, sizeof file, "F%02d%05d.ZIP", int(a % 100), int(i % 100000));
            f.name = file;
            f.description = descriptions[(a + i) % std::size(descriptions)];
            // Spreads the sizes from 10000 to 2009999 bytes without random numbers; file 1 of area
            // index 1 gets 10000 + 7919 + 104729 = 122648.
            f.size = int32_t(10000 + (a * 7919 + i * 104729) % 2000000);
            // The last file lies at 08:00, so with 1000 files the five from i = 995 are today's,
            // the first of them at 00:00.
            f.uploaded = int32_t(today.start + 28800 - (options.files - 1 - i) * 7200);
            f.fileDate = f.uploaded - 86400;
            f.downloads = uint16_t((a + i * 37) % 200);
            f.downloaded = f.downloads > 0 ? today.start - 3600 : 0;
            f.uploader = handles[(a + i * 5) % handleCount];
            if (i % 10 == 3) f.moreLines = {"With its sources and a short guide,", "tested here."};
            listed.push_back(std::move(f));
        }
        const fixtures::ListingFiles written = fixtures::FileListing(listed);
        fixtures::WriteFile(files + "/" + name + ".FB", written.fb);
        if (!written.fbe.empty()) fixtures::WriteFile(files + "/" + name + ".FBE", written.fbe);
        fixtures::FileArea area;
        area.path = area.filePath = "C:\\TG\\FILES\\";
        area.createDate = today.start - 400 * 86400;
        area.description = "File area " + std::to_string(a + 1);
        area.fileName = name;
        areas += fixtures::FileAreaRecord(area);
    }
    fixtures::WriteFile(board + "/DATA/FAREAS.DAT", areas);
}

} // namespace

int main(int argc, char** argv) {
    const MakeOptions options = ParseArguments(argc, argv);
    const std::string drive = options.folder;
    const std::string board = drive + "/TG";
    const std::string data = board + "/DATA";
    // Makes the target folder and TG on the way to DATA, so the configuration files can be written
    // next. MSGS and FILES are made later by the functions that fill them.
    MakeFolders(data);
    // CONFIG.TG's textpath: where the board's bulletins go.
    MakeFolders(board + "/TEXT");
    // Taken once and handed to the writers, so a run that crosses midnight still gives files that
    // agree on which day is today.
    const fixtures::Day today = fixtures::LocalToday();
    // The seed is the day, so two runs on one day with the same options and C library draw the
    // same numbers. The sequence is shared by the history loop and WriteLastOn, so an added,
    // removed or moved rand call changes what follows it.
    std::srand(unsigned(today.start));

    fixtures::WriteFile(board + "/CONFIG.TG",
                        fixtures::TgConfigRecord("C:\\TG\\DATA\\", "The Rusty Anchor BBS"));
    fixtures::WriteFile(board + "/vantoriq.cfg", fixtures::Config("C:\\TG\\", true));

    std::string history;
    // Oldest day first, because the viewer takes the last record of HISTORY.DAT as today's.
    for (int back = 29; back >= 0; --back) {
        fixtures::HistoryDay day;
        day.date = fixtures::DateDaysBefore(today, back);
        // Today's calls repeat the number that WriteLastOn puts into today's window, so the two
        // files agree. Neither this figure nor today's newUsers draws a random number, so --today
        // does not shift the sequence.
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
        // Multiplying by the count gives a day without uploads 0 KB; otherwise a file averages 200
        // to 1099 KB. The random number is drawn either way.
        day.uploadKb = day.uploads * (200 + std::rand() % 900);
        day.downloadKb = day.downloads * (200 + std::rand() % 900);
        history += fixtures::HistoryRecord(day);
    }
    fixtures::WriteFile(data + "/HISTORY.DAT", history);

    // Four nodes, one for each status from 0 to 3, so a node display has each of these states to
    // show.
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
    // Both branches write MAREAS.DAT, so only one may run; the choice for FAREAS.DAT below works
    // the same way, and the two can be mixed.
    if (options.messageAreas > 0)
        WriteManyMessageAreas(board, options, today);
    else
        WriteMessageAreas(board, today);
    if (options.fileAreas > 0)
        WriteManyFileAreas(board, options, today);
    else
        WriteFileAreas(board, today);

    std::printf("Sample board written to %s (run vqview from %s)\n", drive.c_str(), board.c_str());
    return 0;
}
