// fuzzseeds: writes the seed corpus of every fuzz target into FOLDER/NAME/,
// a handful of small inputs each: ordinary records from the host-file
// writers, the edge cases each routine is known for, and hostile bytes.
#include "areafiles.h"
#include "hostfiles.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Set once in main before any seeds are written. Seed puts it in front of each path, so no seed
// function may run before that.
std::string root;

// Makes the target's folder on demand. The mkdir result is ignored because every seed after a
// target's first finds the folder already there. Only one level is made, so the root must exist
// first.
void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
    ::mkdir((root + "/" + target).c_str(), 0755);
    // The bytes travel as a std::string with its own length, so zero bytes inside a seed are kept.
    fixtures::WriteFile(root + "/" + target + "/" + name, bytes);
}

// The board's day, as the fuzz board has it.
const int32_t dayStart = fixtures::DayStart(2026, 12, 22);
const std::string today = fixtures::DateText(2026, 12, 22);

// Builds one history record in which only the date, calls and active minutes vary. The other
// counts are fixed and nonzero.
std::string Day(const std::string& date, uint16_t calls, uint16_t minutes) {
    fixtures::HistoryDay day;
    day.date = date;
    day.calls = calls;
    day.minutesActive = minutes;
    day.newUsers = 2;
    day.errors = 1;
    day.uploads = 3;
    day.uploadKb = 1200;
    day.downloads = 9;
    day.downloadKb = 4800;
    return fixtures::HistoryRecord(day);
}

// secondsIn counts from the day's first second and may fall outside the day: -10 is late the
// evening before, 86400 is the next midnight.
std::string Caller(int32_t number, const std::string& name, int32_t secondsIn, bool newUser) {
    return fixtures::LastOnRecord(fixtures::CallAt(number, name, dayStart + secondsIn, newUser));
}

std::string NodeOf(uint8_t status, const std::string& handle, int32_t rate) {
    fixtures::Node node;
    node.status = status;
    node.handle = handle;
    node.bpsRate = rate;
    return fixtures::NodeRecord(node);
}

// The four head bytes are built with an explicit length, since a plain literal would end at its
// first zero byte and the text would slide into the head's place.
void ColoredSeeds() {
    // Attribute, column, row, line-end flag; then the text.
    Seed("writecolored", "red-white", std::string("\x07\x00\x00\x00", 4) + "|04Red|15White");
    // Bars followed by another bar, by a space and a digit, by letters, and by a single digit
    // where the text ends.
    Seed("writecolored", "odd-codes",
         std::string("\x1f\x10\x05\x01", 4) + "a||05b| 5Hi|24x|abx50|1");
    Seed("writecolored", "backgrounds", std::string("\x8e\x00\x00\x00", 4) + "|16|23ab|14cd|");
    // Column 75, row 24, with the line-end flag set. The 300 characters after the control bytes
    // would fill more than three rows of 80.
    Seed("writecolored", "controls-bottom",
         std::string("\x07\x4b\x18\x01", 4) + "wrap past the end\r\n\b\b\a|07" +
             std::string(300, 'x'));
}

void NumberSeeds() {
    // Values on both sides of the 32-bit limits: 2147483647 is the largest signed value and
    // 2147483648 one more, while $123456789 needs more than 32 bits. The text itself names the
    // file, so none may hold a slash, and the empty text gets a word instead.
    for (const char* text : {"  -2147483648", "2147483647", "2147483648", "$FFFFFFFF", "-$80000000",
                             "+$7fffffff", "$123456789", "12a", "", "  ", "-", "$", "007"})
        Seed("textnumber", std::string("n-") + (*text ? text : "empty"), text);
}

void DateSeeds() {
    // Dates hold slashes, which would turn a file name into a path, so these seeds are numbered
    // rather than named by their text.
    int n = 0;
    for (const char* text : {"01/01/70", "12/31/99", "01/01/00", "02/29/00", "00/00/97", " 1/ 5/97",
                             "13/45/38", "12/22/26", "02/30/68", "9x/$F/-1"})
        Seed("datetoseconds", "date-" + std::to_string(++n), std::string(1, '\x08') + text);
    // The length byte stands in a literal of its own, because a hex escape would also take in the
    // digits that follow it.
    Seed("datetoseconds", "short", std::string("\x05") + "01/05");
    // The length byte says 255 but only 11 characters follow.
    Seed("datetoseconds", "hostile-length", std::string("\xff") + "01/01/26xyz");
}

void HistorySeeds() {
    Seed("history", "no-calls", Day(today, 0, 0));
    // Two records, yesterday first and today last, with today's 1440 minutes being a whole day.
    Seed("history", "one-call", Day("12/21/26", 9, 30) + Day(today, 1, 1440));
    // 65535 is the most the 16-bit minutes can hold, and 70 calls are more than the sixty entries
    // the caller log draws.
    Seed("history", "many-calls", Day(today, 70, 65535));
    std::string hostile = Day("|15|16|0", 2, 1);
    hostile[0] = char(0xff); // a length byte past the field
    Seed("history", "hostile-date", hostile);
}

void NodeSeeds() {
    // One record for each status from 0 to 4, then 9, a status outside that run.
    Seed("nodes", "every-state",
         NodeOf(0, "", 0) + NodeOf(1, "", 0) + NodeOf(2, "", 0) + NodeOf(3, "Night Owl", 33600) +
             NodeOf(4, "", 0) + NodeOf(9, "Unknown", 1));
    Seed("nodes", "one-connected", NodeOf(3, "|12Red |23Grey", -1));
    std::string hostile = NodeOf(3, std::string(71, '\n'), 2147483647);
    hostile[153] = char(0xff);
    Seed("nodes", "hostile-text", hostile);
}

void LastOnSeeds() {
    Seed("laston", "empty", "");
    // Both edges of the day: the entries at 0, 5000 and 86399 seconds fall inside it, while those
    // at -10 and 86400 lie just outside.
    Seed("laston", "today",
         Caller(1, "Early", -10, false) + Caller(2, "First", 0, true) +
             Caller(3, "Second", 5000, false) + Caller(4, "Last", 86399, false) +
             Caller(5, "Tomorrow", 86400, false));
    // Twenty-six callers a minute apart, all today. Every third is a new user, starting with the
    // first, which makes nine.
    std::string many;
    for (int i = 0; i < 26; ++i)
        many += Caller(10 + i, "Caller " + std::to_string(i), i * 60, i % 3 == 0);
    Seed("laston", "many-today", many);
    std::string hostile = Caller(7, "|04A very long name that will not fit\r\n\a", 10, true);
    hostile[41] = char(0xff);
    Seed("laston", "hostile-name", hostile);
}

void TgConfigSeeds() {
    // Keeps at most the first 1300 bytes of the record; a shorter one would stay whole.
    auto head = [](const std::string& record) { return record.substr(0, 1300); };
    Seed("tgconfig", "drive-path", head(fixtures::TgConfigRecord("C:\\DATA\\", "Fuzz BBS")));
    Seed("tgconfig", "lower-case",
         head(fixtures::TgConfigRecord("c:\\data\\", "|14Yellow |17BBS")));
    // A relative path with a forward slash, and a name of 255 bars, the longest text one length
    // byte can count.
    Seed("tgconfig", "relative", head(fixtures::TgConfigRecord("DATA/", std::string(255, '|'))));
    Seed("tgconfig", "missing", head(fixtures::TgConfigRecord("C:\\NOWHERE\\..\\DATA", "Gone")));
}

void ConfigSeeds() {
    using namespace fixtures::config;
    std::string drive = fixtures::Config("C:\\", true, true);
    Seed("configrecord", "drive-monitoring", drive);
    // The names from fixtures::config serve as byte offsets, so a finished record is changed in
    // place and its size stays the same.
    std::string plain = fixtures::Config("", false, false);
    plain[DetectShare] = 'Y';
    plain[SpaceBeforeNames] = 'N';
    Seed("configrecord", "relative-share", plain);
    std::string hostile = fixtures::Config(".\\", true, true);
    hostile[ProgramInfoColor] = char(0xc8);
    hostile[CategoryColor] = 1;
    hostile[SeparatorChar] = '\n';
    hostile[NewUserFlagChar] = '|';
    // Neither of the letters 'Y' and 'N' that the plain seed puts in such fields.
    hostile[SpaceBeforeNames] = 'x';
    hostile[ConfigTgPath] = char(0xff);
    Seed("configrecord", "hostile-fields", hostile);
}

void KeySeeds() {
    // Flags (bit 0 UTF-8, bit 1 key strings), then reads: length - 1, bytes.
    auto read = [](const std::string& bytes) {
        // The target reads a length byte as its value modulo 64, plus 1, so a read of 3 bytes is
        // stored as 2. A read must hold 1 to 64 bytes: an empty one would store 255, which the
        // target takes as 64.
        return std::string(1, char(bytes.size() - 1)) + bytes;
    };
    // The second read is a lone Escape, which the target settles by the timeout it sends when a
    // sequence still waits after a read.
    Seed("keydecoder", "arrows", "\x01" + read("\x1b[A\x1bOB\x1b[1;5C\x1b[D") + read("\x1b"));
    Seed("keydecoder", "function-keys",
         std::string("\x00", 1) + read("\x1b[[A\x1b[15~\x1b[24~\x1bOP"));
    Seed("keydecoder", "mouse-focus", "\x01" + read("\x1b[M abc\x1b[I\x1b[O\x1b[?1;2c\x1b[12;40R"));
    // The first read stops two bytes into a three-byte character, and the next opens with 0x80, a
    // byte that could have completed it.
    Seed("keydecoder", "utf8",
         "\x01" + read("\xe2\x98\xba\xc3\xa9\xe2\x94") + read("\x80q\x7f\x08"));
    // Escape with a letter behind it, then two sequences cut off right after their opening bytes.
    Seed("keydecoder", "escape-then-key", "\x01" + read("\x1bx") + read("\x1b[") + read("\x1bO"));
    Seed("keydecoder", "key-strings",
         std::string("\x03\x02\x04\x1b[Z\x01\x03\x1bOw\x10", 10) + read("\x1b[Z\x1bOw\x1b[Zq"));
}

// The readers' targets: a head of control bytes, then the file.
std::string Head(std::initializer_list<uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

void UsersSeeds() {
    const fixtures::Day day{2026, 12, 22, dayStart};
    // The sample board's first users: as many as the longest input holds.
    std::string users;
    const std::vector<fixtures::User> sample = fixtures::SampleUsers(day);
    // Stops at twelve users, or sooner if the sample has fewer.
    for (std::size_t i = 0; i < sample.size() && i < 12; ++i)
        users += fixtures::UserRecord(sample[i]);
    // Today 2026-12-22 is day 13504 after 1990-01-01.
    Seed("users", "sample", Head({0x02, 10, 0xC0, 0x34}) + users);
    // The last two head bytes are the day, low byte first: 0x34C0 is 13504.
    Seed("users", "public-short-lists", Head({0x07, 2, 0xC0, 0x34}) + users);
    // Handles that differ only in case, an empty one and a near neighbour, all with equal figures,
    // so an ordering by calls or uploads finds nothing but ties.
    std::string ties;
    for (const char* handle : {"abc", "ABC", "Abc", "zed", "", "abd"}) {
        fixtures::User user;
        user.handle = handle;
        user.calls = 5;
        user.uploadKb = -3;
        user.firstOn = "12/01/26";
        ties += fixtures::UserRecord(user);
    }
    Seed("users", "ties-negative-length", Head({0x02, 0xFF, 0xC0, 0x34}) + ties);
    std::string hostile = fixtures::UserRecord(fixtures::MarkedUser("|04Red`0F", 7));
    hostile[0] = char(0xff); // a length byte past the field
    Seed("users", "hostile-handle", Head({0x00, 100, 0, 0}) + hostile);
    Seed("users", "part-record", Head({0x08, 10, 0, 0}) + users.substr(0, 1000));
}

void EventsSeeds() {
    const fixtures::Day day{2026, 12, 22, dayStart};
    std::string events;
    for (const fixtures::Event& event : fixtures::SampleEvents(day))
        events += fixtures::EventRecord(event);
    // 2026-12-22 12:00 UTC, and 2027-03-28 00:30 UTC, the night the clocks
    // go forward in Europe.
    Seed("events", "sample", Head({0x40, 0x66, 0x2A, 0x6B, 0x00}) + events);
    // Minute 150 is 02:30, a time that does not exist in Central Europe on the night this seed's
    // head names, when 02:00 becomes 03:00.
    fixtures::Event skipped;
    skipped.description = "In the skipped hour";
    skipped.startMinute = 2 * 60 + 30;
    fixtures::Event late;
    // A day has 1440 minutes, so this start lies more than 45 days past midnight.
    late.startMinute = 65535;
    fixtures::Event pastMonth;
    pastMonth.flags = 1 | 4;
    pastMonth.days = 31;
    Seed("events", "clock-change",
         Head({0x88, 0x54, 0xA8, 0x6B, 0x00}) + fixtures::EventRecord(skipped) +
             fixtures::EventRecord(late) + fixtures::EventRecord(pastMonth));
    Seed("events", "all-ones", Head({0xFF, 0xFF, 0xFF, 0xFF, 0x00}) + std::string(66 * 85, '\xff'));
    Seed("events", "part-record", Head({0, 0, 0, 0, 0x01}) + events.substr(0, 100));
}

void TimeLogSeeds() {
    fixtures::TimeLog log;
    log.startDate = dayStart - 90 * 86400;
    for (int hour = 0; hour < 24; ++hour)
        log.perHour[hour] = uint16_t(hour * 100);
    // Each slot gets a number of its own, from 0 to 6 * 72 + 71 = 503, so a slot taken from the
    // wrong place shows a different count.
    for (int day = 0; day < 7; ++day) {
        for (int slot = 0; slot < 72; ++slot)
            log.slots[day][slot] = uint16_t(day * 72 + slot);
    }
    const std::string record = fixtures::TimeLogRecord(log);
    Seed("timelog", "counts", record);
    Seed("timelog", "full", std::string(1060, '\xff') + "behind");
    // One byte less than the 1060 that the seed before it fills with ones.
    Seed("timelog", "short", record.substr(0, 1059));
}

} // namespace

// Two files in one input, as the area targets split them: a word giving
// the first file's length, then both.
std::string Pair(const std::string& first, const std::string& second) {
    // The length goes low byte first, as SplitInput reads it: 300 bytes give 0x2C, 0x01. Two bytes
    // count to 65535, so the first file must not be longer.
    std::string head(2, '\0');
    head[0] = char(first.size() & 0xFF);
    head[1] = char(first.size() >> 8);
    return head + first + second;
}

// Five messages, one from before the day's start and four within it. Once the private one and the
// two deleted ones are set aside, Ann's and Bob's remain as public messages.
std::vector<fixtures::Message> SeedMessages() {
    auto post = [](int32_t at, const char* from, const char* to, const char* subject) {
        fixtures::Message m;
        m.written = dayStart + at;
        m.from = from;
        m.to = to;
        m.subject = subject;
        return m;
    };
    std::vector<fixtures::Message> messages = {
        post(-7200, "Ann", "All", "Yesterday"), post(60, "Bob", "Ann", "Re: Yesterday"),
        post(120, "Cat", "Bob", "Private"), post(180, "Dan", "All", "Deleted"),
        post(240, "Eve", "All", "Deleted, still indexed")};
    messages[2].isPrivate = true;
    messages[3].deleted = true;
    messages[4].deleted = true;
    // Deleted like the message before it, but its index entry stays, so a reader must look at the
    // header to leave it out.
    messages[4].deletedStillIndexed = true;
    return messages;
}

void AreaSeeds() {
    fixtures::MessageArea open;
    open.name = "General";
    open.msgPath = "C:\\AREAS\\";
    open.fileName = "FUZZ";
    // Copied once the shared names and path are set, so each variant differs from the open area
    // only in the fields changed below.
    fixtures::MessageArea privateArea = open, hidden = open, realNames = open;
    privateArea.post = 2;
    hidden.status = 0;
    realNames.status = 3;
    realNames.format = 2;
    Seed("areas", "message-areas",
         Head({0}) + fixtures::MessageAreaRecord(open) + fixtures::MessageAreaRecord(privateArea) +
             fixtures::MessageAreaRecord(hidden) + fixtures::MessageAreaRecord(realNames));
    fixtures::FileArea files;
    files.description = "Uploads";
    files.fileName = "FUZZ";
    files.filePath = "C:\\AREAS\\";
    fixtures::FileArea guarded = files;
    guarded.nameAcs = "s100";
    Seed("areas", "file-areas",
         Head({0}) + fixtures::FileAreaRecord(files) + fixtures::FileAreaRecord(guarded));
    Seed("areas", "cut-record", Head({1}) + fixtures::MessageAreaRecord(open).substr(0, 300));

    const fixtures::JamFiles jam = fixtures::JamBase(SeedMessages(), 100);
    // Bit 0 of the first byte is clear, so this is not an area of real names, and ten headers are
    // wanted, more than the base has messages.
    Seed("jam", "base", Head({0, 10}) + Pair(jam.jdx, jam.jhr));
    Seed("jam", "real-names-one", Head({1, 1}) + Pair(jam.jdx, jam.jhr));
    std::string pastEnd = jam.jdx;
    // Index entries take 8 bytes with the header offset in the last four, so byte 12 is the low
    // byte of the second entry's offset.
    pastEnd[12] = char(0xF0);
    Seed("jam", "index-past-end", Head({0, 10}) + Pair(pastEnd, jam.jhr));
    // The index stays whole while the header file loses its last 9 bytes.
    Seed("jam", "cut-short", Head({0, 10}) + Pair(jam.jdx, jam.jhr.substr(0, jam.jhr.size() - 9)));

    const fixtures::SquishFiles squish = fixtures::SquishBase(SeedMessages());
    Seed("squish", "base", Head({0, 10}) + Pair(squish.sqi, squish.sqd));
    Seed("squish", "real-names-one", Head({1, 1}) + Pair(squish.sqi, squish.sqd));
    std::string badFrame = squish.sqd;
    // A Squish base header takes 256 bytes, so this is the first byte of the first frame's id.
    badFrame[256] = 0;
    Seed("squish", "bad-frame", Head({0, 10}) + Pair(squish.sqi, badFrame));

    std::vector<fixtures::ListedFile> listed;
    // Six files with deliberate ties: upload times repeat every three files, at 0, 1 and 2 hours
    // before the day's start, and downloads alternate between 3 and 7. Sizes all differ, from 1000
    // to 6000.
    for (int i = 0; i < 6; ++i) {
        fixtures::ListedFile f;
        f.name = "FILE" + std::to_string(i) + ".ZIP";
        f.description = "File number " + std::to_string(i);
        f.size = 1000 * (i + 1);
        f.uploaded = dayStart - 3600 * (i % 3);
        f.downloads = uint16_t(i % 2 ? 7 : 3);
        f.uploader = "Uploader";
        // Only the third file has further description lines, six of them.
        if (i == 2) f.moreLines = {"two", "three", "four", "five", "six", "seven"};
        listed.push_back(f);
    }
    const fixtures::ListingFiles listing = fixtures::FileListing(listed);
    Seed("fblisting", "listing", Head({1, 3, 3}) + Pair(listing.fbe, listing.fb));
    Seed("fblisting", "hidden-uploaders", Head({0, 10, 2}) + Pair(listing.fbe, listing.fb));
    // An empty first file makes the length word zero, so everything after it belongs to the
    // second.
    Seed("fblisting", "no-long-descriptions", Head({1, 5, 5}) + Pair("", listing.fb));
    Seed("fblisting", "no-lists-wanted", Head({1, 0, 0}) + Pair(listing.fbe, listing.fb));
    // One stray byte after the last whole record.
    Seed("fblisting", "cut-record", Head({3, 2, 2}) + Pair(listing.fbe, listing.fb + "x"));
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzzseeds FOLDER\n");
        return 2;
    }
    // Has to come before the seed functions, which build every path from it. The mkdir below makes
    // only the last level, so the parent of FOLDER must already exist.
    root = argv[1];
    ::mkdir(root.c_str(), 0755);
    ColoredSeeds();
    NumberSeeds();
    DateSeeds();
    HistorySeeds();
    NodeSeeds();
    LastOnSeeds();
    TgConfigSeeds();
    ConfigSeeds();
    KeySeeds();
    UsersSeeds();
    EventsSeeds();
    TimeLogSeeds();
    AreaSeeds();
    return 0;
}
