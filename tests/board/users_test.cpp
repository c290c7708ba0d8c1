// The board's users, events and time log: each layout read against images
// the fixture writers build at the published offsets; what the readers give
// back of USERS.DAT holding none of a user's secrets; who is in which list,
// in which order and how many; files missing, malformed or found by DOS
// rules; the next event from times given, not the clock; the heat map.
#include "boardevents.h"
#include "boardfiles.h"
#include "boardrecords.h"
#include "boardtimelog.h"
#include "boardusers.h"
#include "hostfiles.h"
#include "recordbytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace board;

namespace {

// A fixture board and what the readers need of it: CONFIG.TG as read, and
// where it was found.
struct ReaderBoard {
    // Declared first, so the folder and its files are there when the constructor's body asks the
    // board for the path of CONFIG.TG; the destructor removes them again, and nothing may use the
    // paths after that.
    fixtures::Board board = fixtures::MakeBoard("Users BBS");
    TgConfig tgConfig{};
    HostPath tgConfigPath{};
    ReaderBoard() { Load(board.Path("CONFIG.TG")); }
    ~ReaderBoard() { fixtures::RemoveBoard(board); }
    // Sets the config and its path together, since each reader below is handed both. A test may
    // call it again to point the same object at another CONFIG.TG, as FoundByDosRulesOrMissing
    // does.
    void Load(const std::string& configTg) {
        const std::string bytes = fixtures::ReadFile(configTg);
        EXPECT_EQ(bytes.size(), sizeof tgConfig);
        std::memcpy(&tgConfig, bytes.data(), sizeof tgConfig);
        // The path goes into a fixed array: snprintf writes no further than its size and ends the
        // text with a zero byte.
        std::snprintf(tgConfigPath.text, sizeof tgConfigPath.text, "%s", configTg.c_str());
    }
    // Opens the file anew on each call, so a test can rewrite USERS.DAT between two calls. The
    // caller owns the summary and may hand in a used one, which the tests below do to see it
    // reset.
    DataFileOutcome Users(const UserListRules& rules, UsersSummary& summary) const {
        return ReadUsersFile(tgConfig, tgConfigPath, rules, summary);
    }
    DataFileOutcome Events(std::vector<BoardEvent>& events) const {
        return ReadEventsFile(tgConfig, tgConfigPath, events);
    }
    DataFileOutcome Log(TimeLog& log) const { return ReadTimeLogFile(tgConfig, tgConfigPath, log); }
};

// Sets the handle and the call count only; the rest stays as the fixture's User starts out. Tests
// that need a status or flags set them afterwards through users.back().
fixtures::User UserNamed(std::string handle, uint16_t calls) {
    fixtures::User user;
    user.handle = std::move(handle);
    user.calls = calls;
    return user;
}

// Copies each fixed-size handle into a string, so one comparison with the expected names checks
// who is listed, in which order and how many at once.
std::vector<std::string> Handles(const std::vector<TopUser>& list) {
    std::vector<std::string> handles;
    for (const TopUser& entry : list)
        handles.emplace_back(View(entry.user.handle));
    return handles;
}

// Gives the fields values that differ from their neighbours', so two fields swapped or shifted by
// a byte show up. The user image is read twice: as a whole record through FromBytes, then by
// UserFiguresOf straight from the bytes.
TEST(UserLayouts, HostRecordsReadEveryField) {
    fixtures::User u;
    u.handle = "Night Owl";
    u.realName = "Oliver Nightingale";
    u.street = "1 Quay Street";
    u.location = "Harbour Town";
    u.postalCode = "99501";
    u.voicePhone = "555-0111";
    u.dataPhone = "555-0112";
    u.password = "hunter2";
    // 987654321 is 0x3ADE68B1, four different bytes, so a wrong byte order or a field cut to 16
    // bits cannot pass by chance.
    u.lastOn = 987654321;
    u.firstOn = "03/14/95";
    u.passwordDate = "04/01/96";
    u.birthDate = "07/04/76";
    u.gender = 'M';
    u.subscriptionDate = "03/15/95";
    u.expireDate = "12/31/99";
    u.comment = "Runs the chess door";
    u.notes[0] = "first";
    u.notes[1] = "second";
    u.notes[2] = "third";
    u.lockFile = "LOCK.TXT";
    // Below zero, to show that the CRC is read as a signed 32-bit number.
    u.passwordCrc = -123456789;
    // The top bit is set: read as a signed byte it would come back as -63 and not as 0xC1.
    u.flags = 0xC1;
    u.status = 0x03;
    u.securityLevel = 99;
    u.userId = 4242;
    u.publicPosts = 501;
    u.privatePosts = 502;
    u.netmailPosts = 503;
    u.uploads = 601;
    u.downloads = 602;
    u.uploadKb = 700001;
    u.downloadKb = 700002;
    // The most a 16-bit count can hold. Read as signed it would be -1.
    u.calls = 65535;
    u.language = "DEUTSCH";
    const std::string image = fixtures::UserRecord(u);
    const auto r = FromBytes<HostUserRecord>(image);
    EXPECT_EQ(View(r.name), "Night Owl");
    EXPECT_EQ(View(r.realName), "Oliver Nightingale");
    EXPECT_EQ(View(r.street), "1 Quay Street");
    EXPECT_EQ(View(r.location), "Harbour Town");
    EXPECT_EQ(View(r.postalCode), "99501");
    EXPECT_EQ(View(r.voicePhone), "555-0111");
    EXPECT_EQ(View(r.dataPhone), "555-0112");
    EXPECT_EQ(View(r.pwText), "hunter2");
    EXPECT_EQ(Get(r.lastDate), 987654321);
    EXPECT_EQ(View(r.firstDate), "03/14/95");
    EXPECT_EQ(View(r.pwDate), "04/01/96");
    EXPECT_EQ(View(r.birthDate), "07/04/76");
    EXPECT_EQ(r.gender, 'M');
    EXPECT_EQ(View(r.subDate), "03/15/95");
    EXPECT_EQ(View(r.expireDate), "12/31/99");
    EXPECT_EQ(View(r.comment), "Runs the chess door");
    EXPECT_EQ(View(r.notes[0]), "first");
    EXPECT_EQ(View(r.notes[1]), "second");
    EXPECT_EQ(View(r.notes[2]), "third");
    EXPECT_EQ(View(r.lockFile), "LOCK.TXT");
    EXPECT_EQ(Get(r.pwCrc), -123456789);
    // Not set above: this and the other figures the test did not choose, such as the line and page
    // lengths, are what the fixture puts in by itself. A change to those defaults has to be made
    // here too.
    EXPECT_EQ(r.uGraphics, 1);
    EXPECT_EQ(r.lineLen, 80);
    EXPECT_EQ(r.pageLen, 24);
    EXPECT_EQ(r.flags, 0xC1);
    EXPECT_EQ(r.status, 0x03);
    EXPECT_EQ(r.sl, 99);
    EXPECT_EQ(r.ac[0], 0x03);
    EXPECT_EQ(Get(r.userId), 4242);
    EXPECT_EQ(r.level, 'A');
    EXPECT_EQ(Get(r.macroPtr), -1);
    EXPECT_EQ(Get(r.voteDate), 987654321);
    EXPECT_EQ(r.lastGroup, 'A');
    EXPECT_EQ(Get(r.lastMsg), 1);
    EXPECT_EQ(Get(r.pubPost), 501);
    EXPECT_EQ(Get(r.privPost), 502);
    EXPECT_EQ(Get(r.netPost), 503);
    EXPECT_EQ(Get(r.credit), 100);
    EXPECT_EQ(Get(r.debit), 40);
    EXPECT_EQ(r.fseType, 1);
    EXPECT_EQ(View(r.qwkArc), "ZIP");
    EXPECT_EQ(r.qwkFlags[0], 1);
    EXPECT_EQ(r.defProtocol, 'Z');
    EXPECT_EQ(Get(r.lastFile), 1);
    EXPECT_EQ(Get(r.uploads), 601);
    EXPECT_EQ(Get(r.downloads), 602);
    EXPECT_EQ(Get(r.uk), 700001);
    EXPECT_EQ(Get(r.dk), 700002);
    EXPECT_EQ(Get(r.filePoints), 6010);
    // 65535 * 25 is 1638375, far more than 16 bits hold, so the total time must be read as a wider
    // number.
    EXPECT_EQ(Get(r.totalTime), 65535 * 25);
    EXPECT_EQ(Get(r.totalCalls), 65535);
    EXPECT_EQ(Get(r.tlToday), 60);
    EXPECT_EQ(View(r.language), "DEUTSCH");

    // The figures a reader takes from the same bytes, where they lie.
    const UserFigures f = UserFiguresOf(reinterpret_cast<const uint8_t*>(image.data()), 7);
    // The number is the 7 passed in, the record's place in the file. The record's own userId, 4242
    // here, plays no part in it.
    EXPECT_EQ(f.userNumber, 7u);
    EXPECT_EQ(View(f.handle), "Night Owl");
    EXPECT_EQ(View(f.firstOn), "03/14/95");
    EXPECT_EQ(f.lastOn, 987654321);
    EXPECT_EQ(f.flags, 0xC1);
    EXPECT_EQ(f.status, 0x03);
    EXPECT_EQ(f.calls, 65535);
    EXPECT_EQ(f.uploads, 601);
    EXPECT_EQ(f.downloads, 602);
    EXPECT_EQ(f.uploadKb, 700001);
    EXPECT_EQ(f.downloadKb, 700002);
    EXPECT_EQ(f.publicPosts, 501);
    EXPECT_EQ(f.privatePosts, 502);
    EXPECT_EQ(f.netmailPosts, 503);

    fixtures::Event e;
    // The four low bits set at once, so that active, busyDuring, monthly and forced must each come
    // out true of EventOf below.
    e.flags = 0x0F;
    e.description = "Nightly maintenance";
    e.type = 'O';
    e.execData = "C:\\TG\\NIGHTLY.BAT";
    // 23:59, the last minute of a day; 1440 would already make the event damaged.
    e.startMinute = 1439;
    e.duration = 61;
    e.days = 0x55;
    e.lastRun = -2;
    // 513 is 0x0201, two unequal bytes: read the wrong way round it would be 258.
    e.node = 513;
    const auto ev = FromBytes<HostEventRecord>(fixtures::EventRecord(e));
    EXPECT_EQ(ev.flags, 0x0F);
    EXPECT_EQ(View(ev.desc), "Nightly maintenance");
    EXPECT_EQ(ev.eType, 'O');
    EXPECT_EQ(View(ev.execData), "C:\\TG\\NIGHTLY.BAT");
    EXPECT_EQ(Get(ev.execTime), 1439);
    EXPECT_EQ(Get(ev.duration), 61);
    EXPECT_EQ(ev.execDays, 0x55);
    EXPECT_EQ(Get(ev.lastExec), -2);
    EXPECT_EQ(Get(ev.node), 513);
    const BoardEvent event = EventOf(ev, 3);
    EXPECT_EQ(event.record, 3u);
    EXPECT_TRUE(event.active && event.busyDuring && event.monthly && event.forced);
    EXPECT_EQ(View(event.description), "Nightly maintenance");
    EXPECT_EQ(event.type, EventType::Os);
    EXPECT_EQ(View(event.sysopOnlyExecData), "C:\\TG\\NIGHTLY.BAT");
    EXPECT_EQ(event.startMinute, 1439);
    EXPECT_EQ(event.duration, 61);
    // 0x55 is 85, a day no month has, and EventOf still hands it on as stored. Judging it is left
    // to EventDamaged, so a damaged event can be shown for what it is.
    EXPECT_EQ(event.monthDay, 0x55);
    EXPECT_EQ(event.lastRun, -2);
    EXPECT_EQ(event.node, 513);

    fixtures::TimeLog t;
    t.startDate = 123456789;
    for (int h = 0; h < 24; ++h)
        t.perHour[h] = uint16_t(1000 + h);
    // The first slot, one in the middle and the last, so a wrong row length or a swap of day and
    // slot moves at least one of them.
    t.slots[0][0] = 11;
    t.slots[3][40] = 12;
    t.slots[6][71] = 65535;
    // FromBytes checks the size as well: 4 bytes of date, 24 words of hours and 7 * 72 words of
    // slots make 4 + 48 + 1008 = 1060 bytes.
    const auto log = FromBytes<HostTimeLogRecord>(fixtures::TimeLogRecord(t));
    EXPECT_EQ(Get(log.startDate), 123456789);
    EXPECT_EQ(Get(log.busyPerHour[0]), 1000);
    EXPECT_EQ(Get(log.busyPerHour[23]), 1023);
    EXPECT_EQ(Get(log.busyPerDay[0][0]), 11);
    EXPECT_EQ(Get(log.busyPerDay[3][40]), 12);
    EXPECT_EQ(Get(log.busyPerDay[6][71]), 65535);
    // The slot before the full one stays zero, so the 65535 was read from its own two bytes and
    // did not spill over.
    EXPECT_EQ(Get(log.busyPerDay[6][70]), 0);
}

// A user whose secret fields hold their markers, first seen long ago.
fixtures::User MarkedUser(std::string handle, uint16_t count) {
    // The qualified name matters: a bare MarkedUser would find this very function and call itself
    // without end.
    fixtures::User u = fixtures::MarkedUser(std::move(handle), count);
    u.firstOn = "01/09/97";
    return u;
}

// Takes a view with a length, not a C string, so zero bytes inside a record do not end the search.
// SecretMarkerIn gives an empty string when it finds nothing; otherwise the failure prints the
// marker it found.
void ExpectNoMarker(std::string_view bytes, const std::string& what) {
    EXPECT_EQ(fixtures::SecretMarkerIn(bytes), "") << "in " << what;
}

// Searches the bytes of what the readers return, rather than comparing chosen fields, so a field
// added later to TopUser or DataFileOutcome is covered without a change here.
TEST(UserPrivacy, NoSecretLeavesTheRecord) {
    ReaderBoard b;
    // One plain user, and two whose length bytes claim more than their
    // fields hold, so a reader that trusted them would run into the secrets
    // behind.
    std::string bytes = fixtures::UserRecord(MarkedUser("Plain Jane", 5)) +
                        fixtures::UserRecord(MarkedUser("Long Length", 4)) +
                        fixtures::UserRecord(MarkedUser("Long Date", 3));
    // Records lie end to end at 694 bytes each, so the second user's handle starts at byte 694 and
    // the third's firstdate at 2 * 694 + 214 = 1602.
    bytes[694 + 0] = char(255);       // the handle's length byte
    bytes[2 * 694 + 214] = char(255); // firstdate's, before pwdate
    fixtures::WriteFile(b.board.Data("USERS.DAT"), bytes);
    UserListRules rules;
    // The longest list allowed, so that the three users are not cut off by the length.
    rules.length = TopListMostLength;
    UsersSummary summary;
    const DataFileOutcome outcome = b.Users(rules, summary);
    ASSERT_EQ(outcome.state, DataFileState::Read);
    EXPECT_EQ(summary.users, 3u);
    for (int l = 0; l < TopListCount; ++l) {
        const std::vector<TopUser>& list = summary.top[l];
        // An ASSERT, not an EXPECT, because the entries 0 to 2 are indexed below and a shorter
        // list would be read past its end.
        ASSERT_EQ(list.size(), 3u) << TopListName(TopList(l));
        for (const TopUser& entry : list) {
            // The whole record as it is held, padding and all.
            ExpectNoMarker(std::string_view(reinterpret_cast<const char*>(&entry), sizeof entry),
                           std::string(TopListName(TopList(l))) + " entry");
        }
        // The counts 5, 4 and 3 given to MarkedUser fix this order in each of the lists.
        EXPECT_EQ(View(list[0].user.handle), "Plain Jane");
        // Only the first 11 characters are the name. With the length byte at 255 the view runs on
        // to the field's end, so what follows them is whatever filled the rest of the field.
        EXPECT_EQ(View(list[1].user.handle).substr(0, 11), "Long Length");
        EXPECT_EQ(View(list[1].user.handle).size(), 36u); // its capacity, and no more
        // The third user's date claims 255 characters too and is held to the 8 of its field; one
        // more would reach towards the password date.
        EXPECT_EQ(View(list[2].user.firstOn).size(), 8u);
    }

    // A malformed file of such records: its outcome and message hold its
    // names and size only.
    fixtures::WriteFile(b.board.Data("USERS.DAT"), bytes + "QZREALNAMEQZ");
    // The 12 bytes added make 3 * 694 + 12 = 2094, no multiple of 694. They carry a marker
    // themselves, so a message that quoted the odd tail would be caught.
    const DataFileOutcome malformed = b.Users(rules, summary);
    ASSERT_EQ(malformed.state, DataFileState::Malformed);
    ExpectNoMarker(MalformedReason(malformed), "the message");
    ExpectNoMarker(std::string_view(reinterpret_cast<const char*>(&malformed), sizeof malformed),
                   "the outcome");
    // The summary still held 3 users from the read before: a malformed file must clear it, not
    // leave old figures standing.
    EXPECT_EQ(summary.users, 0u);
}

// Tells two questions apart: who counts as a user, and who is shown. Seven records are written and
// five count, as the one without a handle and the deleted one are no users; locked-out and hidden
// users count, whoever is listed.
TEST(UserLists, WhoCountsAndWhoIsListed) {
    ReaderBoard b;
    std::vector<fixtures::User> users;
    users.push_back(fixtures::User{}); // record 0 unused: no handle
    // The most calls in the file, so if a record without a handle were taken for a user it would
    // lead the list and fail each case.
    users.back().calls = 99;
    users.push_back(UserNamed("Anna", 10));
    users.push_back(UserNamed("Deleted Dave", 90));
    users.back().status = UserStatusDeleted;
    users.push_back(UserNamed("Locked Larry", 80));
    // Counted and shown in the sysop's lists, but left out when publicOnly is set, as the hidden
    // user below is.
    users.back().status = UserStatusLockedOut;
    users.push_back(UserNamed("Hidden Hilda", 70));
    // Added to the flags with |=, so those the fixture sets by default stay as they are.
    users.back().flags |= UserFlagHiddenList;
    users.push_back(UserNamed("Quiet Quinn", 60)); // hidden from call lists only
    users.back().flags |= UserFlagHiddenLog;
    users.push_back(UserNamed("Caf\x82 Owner", 50)); // CP437 e acute
    fixtures::WriteUsers(b.board, users);

    struct Case {
        const char* name;
        bool publicOnly;
        std::vector<std::string> excludes;
        // In ranking order, the most calls first. Anna is written early but has only 10 calls, so
        // she comes last and file order would not pass.
        std::vector<std::string> listed;
    };
    // An exclude must match the whole handle, with case ignored even for the accented letter. That
    // letter may come as UTF-8, C3 89 or C3 A9, or as the host's single byte 82; both forms must
    // find the same user.
    const Case cases[] = {
        {"sysop's lists",
         false,
         {},
         {"Locked Larry", "Hidden Hilda", "Quiet Quinn", "Caf\x82 Owner", "Anna"}},
        {"public lists", true, {}, {"Quiet Quinn", "Caf\x82 Owner", "Anna"}},
        {"excluded in any case",
         false,
         {"locked LARRY", "anna"},
         {"Hidden Hilda", "Quiet Quinn", "Caf\x82 Owner"}},
        {"excluded as typed in UTF-8", true, {"CAF\xC3\xA9 owner"}, {"Quiet Quinn", "Anna"}},
        {"excluded in the host's bytes", true, {"caf\x82 OWNER"}, {"Quiet Quinn", "Anna"}},
        {"no partial match", true, {"Anna B", "Quiet"}, {"Quiet Quinn", "Caf\x82 Owner", "Anna"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserListRules rules;
        rules.publicOnly = c.publicOnly;
        rules.excludes = c.excludes;
        UsersSummary summary;
        ASSERT_EQ(b.Users(rules, summary).state, DataFileState::Read);
        // Neither --public nor --exclude changes how many users there are.
        EXPECT_EQ(summary.users, 5u);
        EXPECT_EQ(Handles(summary.top[TopCallers]), c.listed);
    }
}

TEST(UserLists, EachListRanksByItsOwnFigure) {
    ReaderBoard b;
    std::vector<fixtures::User> users(4);
    const char* names[] = {"Ada", "Bo", "Cy", "Di"};
    for (int i = 0; i < 4; ++i)
        users[i].handle = names[i];
    // Ada calls most, Bo uploads most, Cy downloads most, Di posts most
    // (in sum, though another writes more of one kind).
    users[0].calls = 40, users[1].calls = 30, users[2].calls = 20, users[3].calls = 0;
    // Bo has 9000 KB in 3 files, Ada 100 KB in 7. Ranked by files Ada would lead, so the expected
    // order proves that kilobytes decide.
    users[1].uploadKb = 9000, users[1].uploads = 3, users[0].uploadKb = 100, users[0].uploads = 7;
    // The same the other way: Cy's 5000 KB in 2 files must beat Di's 4999 KB in 80, by a single
    // kilobyte.
    users[2].downloadKb = 5000, users[2].downloads = 2, users[3].downloadKb = 4999;
    users[3].downloads = 80;
    // Di's three kinds sum to 30 and Ada's public posts alone to 29, so a ranking by public posts
    // only would put Ada first.
    users[3].publicPosts = 10, users[3].privatePosts = 10, users[3].netmailPosts = 10;
    users[0].publicPosts = 29;
    // Kilobytes below zero are no uploads, whatever the file says.
    users[2].uploadKb = -5;
    fixtures::WriteUsers(b.board, users);
    UsersSummary summary;
    ASSERT_EQ(b.Users(UserListRules{}, summary).state, DataFileState::Read);
    // Di has no calls and is missing here: a figure of zero earns no place, even when the list has
    // room. Cy's -5 KB is left out of the uploaders in the same way.
    EXPECT_EQ(Handles(summary.top[TopCallers]), (std::vector<std::string>{"Ada", "Bo", "Cy"}));
    EXPECT_EQ(Handles(summary.top[TopUploaders]), (std::vector<std::string>{"Bo", "Ada"}));
    EXPECT_EQ(summary.top[TopUploaders][0].count, 9000);
    EXPECT_EQ(summary.top[TopUploaders][0].user.uploads, 3); // with its files
    EXPECT_EQ(Handles(summary.top[TopDownloaders]), (std::vector<std::string>{"Cy", "Di"}));
    EXPECT_EQ(summary.top[TopDownloaders][1].user.downloads, 80);
    EXPECT_EQ(Handles(summary.top[TopPosters]), (std::vector<std::string>{"Di", "Ada"}));
    EXPECT_EQ(summary.top[TopPosters][0].count, 30);
    for (int l = 0; l < TopListCount; ++l) {
        // The count kept with an entry must equal the figure worked out again from the entry's own
        // user, so the two cannot drift apart.
        for (const TopUser& entry : summary.top[l])
            EXPECT_EQ(entry.count, TopFigure(TopList(l), entry.user));
    }
}

// Five users tie at 5 calls, so their handles decide. Compared byte by byte, Carol would come
// before alice and bob, because capitals have lower codes; with case ignored she belongs after
// bob.
TEST(UserLists, TiesGoByHandleWithoutRegardToCase) {
    ReaderBoard b;
    // In file order the reverse of the list's, so the order is the ranking's.
    std::vector<fixtures::User> users = {
        UserNamed("zed", 5),   UserNamed("Carol", 5), UserNamed("bob", 5),
        UserNamed("ALICE", 5), UserNamed("alice", 5), UserNamed("Top", 6),
    };
    fixtures::WriteUsers(b.board, users);
    struct Case {
        int length;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        // Equal handles in any case: the lower record number first.
        {10, {"Top", "ALICE", "alice", "bob", "Carol", "zed"}},
        // Cut inside the tie: the handles that sort first stay.
        {3, {"Top", "ALICE", "alice"}},
        {4, {"Top", "ALICE", "alice", "bob"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        UserListRules rules;
        rules.length = c.length;
        UsersSummary summary;
        ASSERT_EQ(b.Users(rules, summary).state, DataFileState::Read);
        EXPECT_EQ(Handles(summary.top[TopCallers]), c.listed);
    }
}

TEST(UserLists, LengthOverManyReadAheadBlocks) {
    ReaderBoard b;
    // 1500 users over several of the reader's blocks, each with a count of
    // its own (a permutation of 1..1500), and 300 more with none.
    std::vector<fixtures::User> users;
    for (int i = 0; i < 1800; ++i) {
        // 7 and 1500 share no factor, so i * 7 % 1500 meets each of 0 to 1499 once and the counts
        // have no ties. The step of 7 also scatters the top callers over the file instead of
        // leaving them in one block.
        const uint16_t calls = i < 1500 ? uint16_t((i * 7 % 1500) + 1) : 0;
        users.push_back(UserNamed("User " + std::to_string(i), calls));
    }
    fixtures::WriteUsers(b.board, users);
    struct Case {
        int length;
        std::size_t shown;
    };
    // A length outside 1 to 100 is held to it.
    const Case cases[] = {{1, 1}, {10, 10}, {100, 100}, {0, 1}, {500, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        UserListRules rules;
        rules.length = c.length;
        UsersSummary summary;
        ASSERT_EQ(b.Users(rules, summary).state, DataFileState::Read);
        // The 300 users without a call are counted here although no list shows them.
        EXPECT_EQ(summary.users, 1800u);
        const std::vector<TopUser>& list = summary.top[TopCallers];
        ASSERT_EQ(list.size(), c.shown);
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i].count, int64_t(1500 - i));
        // The top caller is the user whose count is 1500: i * 7 % 1500 == 1499.
        EXPECT_EQ(View(list[0].user.handle), "User 857");
        // 857 * 7 = 5999, and 5999 % 1500 = 1499, which plus one is 1500 calls. The user number is
        // the record's index from 0, so it equals the number in the handle.
        EXPECT_EQ(list[0].user.userNumber, 857u);
    }
    // Default length, and fewer users with a count than places.
    UsersSummary summary;
    // The 1500 callers fill the default length; nobody here has uploaded, and a list without a
    // candidate is empty, not padded.
    ASSERT_EQ(b.Users(UserListRules{}, summary).state, DataFileState::Read);
    EXPECT_EQ(summary.top[TopCallers].size(), std::size_t(TopListDefaultLength));
    EXPECT_TRUE(summary.top[TopUploaders].empty());
}

// The host's user numbers are a word: a user past the last number is no
// user, and a file that holds one says so. Sparse, so it costs no disk.
TEST(UserLists, NoUserPastTheLastUserNumber) {
    ReaderBoard b;
    const std::string path = b.board.Data("USERS.DAT");
    // Two records past the bound, 65538 in all. Widened to 64 bits first, as the byte size is
    // worked out from it.
    const uint64_t records = uint64_t(UserRecordsMost) + 2;
    // The file has to exist before truncate can lengthen it. The stretch added reads as zeros, so
    // its records have no handle and count as no users.
    fixtures::WriteFile(path, "");
    ASSERT_EQ(::truncate(path.c_str(), off_t(records * UserRecordSize)), 0);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // The first number, the last one allowed, 65535, and the first past it, 65536. Only the third
    // may be dropped, which pins the bound from both sides.
    for (const uint32_t number : {0u, UserRecordsMost - 1, UserRecordsMost}) {
        const std::string user =
            fixtures::UserRecord(UserNamed("User " + std::to_string(number), 7));
        ASSERT_EQ(::pwrite(fd, user.data(), user.size(), off_t(number) * UserRecordSize),
                  ssize_t(user.size()));
    }
    ::close(fd);
    UsersSummary summary;
    const DataFileOutcome outcome = b.Users(UserListRules{}, summary);
    ASSERT_EQ(outcome.state, DataFileState::Read);
    EXPECT_EQ(summary.users, 2u);
    // Both have 7 calls, so the tie goes by handle, and User 0 sorts before User 65535.
    EXPECT_EQ(Handles(summary.top[TopCallers]), (std::vector<std::string>{"User 0", "User 65535"}));
    ASSERT_TRUE(PastBound(outcome));
    EXPECT_EQ(PastBoundReason(outcome),
              "holds 65538 records; users end at 65536, the rest are left out");
    // A file of exactly the last number is read whole, and says nothing.
    ASSERT_EQ(::truncate(path.c_str(), off_t(UserRecordsMost) * UserRecordSize), 0);
    // The cut took User 65536 off the end. The same two users remain, but the file now ends at the
    // bound and nothing is left out.
    const DataFileOutcome whole = b.Users(UserListRules{}, summary);
    ASSERT_EQ(whole.state, DataFileState::Read);
    EXPECT_EQ(summary.users, 2u);
    EXPECT_FALSE(PastBound(whole));
}

TEST(UserLists, NewUsersOfTheLastWeekAndMonth) {
    ReaderBoard b;
    // A fixed day just after New Year, so both windows reach back into the year before and the
    // result does not hang on the clock.
    const CalendarDate today{2026, 1, 3};
    struct Joined {
        const char* firstOn;
        bool deleted;
    };
    // Today is the first day of each window: 7 days run back to 12/28 and 30 days to 12/05. That
    // gives 2 new users for the week and those 2 plus 12/27 and 12/05, so 4, for the month.
    const Joined joined[] = {
        {"01/03/26", false}, // today
        {"12/28/25", false}, // 6 days ago, across the year's end
        {"12/27/25", false}, // 7 days ago: this month only
        {"12/05/25", false}, // 29 days ago
        {"12/04/25", false}, // 30 days ago: neither
        {"01/04/26", false}, // tomorrow: neither
        {"13/45/99", false}, // no date: neither
        {"01/02/26", true},  // deleted: no user at all
    };
    std::vector<fixtures::User> users;
    for (const Joined& j : joined) {
        users.push_back(UserNamed(std::string("Joined ") + j.firstOn, 1));
        users.back().firstOn = j.firstOn;
        if (j.deleted) users.back().status = UserStatusDeleted;
    }
    fixtures::WriteUsers(b.board, users);
    UserListRules rules;
    rules.today = today;
    UsersSummary summary;
    ASSERT_EQ(b.Users(rules, summary).state, DataFileState::Read);
    // All but the deleted one. A date in the future or one that is no date keeps a user out of the
    // new ones, not out of the count.
    EXPECT_EQ(summary.users, 7u);
    EXPECT_EQ(summary.newLast7Days, 2u);
    EXPECT_EQ(summary.newLast30Days, 4u);
}

// A board whose CONFIG.TG names its data folder with a drive letter, the
// data files in lower case: found as the viewer finds its files.
TEST(OptionalFiles, FoundByDosRulesOrMissing) {
    ReaderBoard b;
    const std::string tg = b.board.root + "/TG";
    ::mkdir(tg.c_str(), 0755);
    ::mkdir((tg + "/DATA").c_str(), 0755);
    fixtures::WriteFile(tg + "/CONFIG.TG", fixtures::TgConfigRecord("C:\\TG\\DATA\\", "Drive BBS"));
    // From here the readers look for the data folder through this second config, whose path begins
    // with a drive letter; the first CONFIG.TG is no longer used.
    b.Load(tg + "/CONFIG.TG");

    // Nothing there yet: each missing, no failure, nothing read.
    UsersSummary summary;
    // Old values are put into each result on purpose, so the checks after the loop prove that a
    // missing file clears them.
    summary.users = 99;
    std::vector<BoardEvent> events(1);
    TimeLog log;
    log.perHour[0] = 1;
    // The three readers run before the loop's first pass, and their outcomes live until it ends. A
    // missing file is Ok but not Present: callers must ask both to tell it from one that was read.
    for (const DataFileOutcome& outcome :
         {b.Users(UserListRules{}, summary), b.Events(events), b.Log(log)}) {
        EXPECT_EQ(outcome.state, DataFileState::Missing);
        EXPECT_TRUE(outcome.Ok());
        EXPECT_FALSE(outcome.Present());
    }
    EXPECT_EQ(summary.users, 0u);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(log.perHour[0], 0);

    fixtures::WriteFile(tg + "/DATA/users.dat", fixtures::UserRecord(UserNamed("Found", 1)));
    fixtures::WriteFile(tg + "/DATA/Events.Dat", fixtures::EventRecord(fixtures::Event{}));
    fixtures::WriteFile(tg + "/DATA/timelog.DAT", fixtures::TimeLogRecord(fixtures::TimeLog{}));
    const DataFileOutcome users = b.Users(UserListRules{}, summary);
    EXPECT_EQ(users.state, DataFileState::Read);
    // The folder is spelled as the config has it and the file name as it was found on disk, in
    // lower case.
    EXPECT_EQ(std::string(View(users.dosPath)), "C:\\TG\\DATA\\users.dat");
    EXPECT_EQ(std::string(users.hostPath.text), tg + "/DATA/users.dat");
    EXPECT_EQ(summary.users, 1u);
    EXPECT_EQ(b.Events(events).state, DataFileState::Read);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(b.Log(log).state, DataFileState::Read);

    // A folder where the file should be is there, and no file: a failure.
    ::unlink((tg + "/DATA/users.dat").c_str());
    ::mkdir((tg + "/DATA/USERS.DAT").c_str(), 0755);
    // The file is gone and the one match for the name is a folder, so the reader must report a
    // failure and not Missing.
    const DataFileOutcome folder = b.Users(UserListRules{}, summary);
    EXPECT_EQ(folder.state, DataFileState::OpenFailed);
    // 5 is DOS's access denied.
    EXPECT_EQ(folder.failure.dosError, 5);
    EXPECT_FALSE(folder.Ok());
}

TEST(OptionalFiles, MalformedSizesAreNeverGuessedAt) {
    ReaderBoard b;
    const std::string user = fixtures::UserRecord(UserNamed("Someone", 3));
    const std::string event = fixtures::EventRecord(fixtures::Event{});
    const std::string log = fixtures::TimeLogRecord(fixtures::TimeLog{});
    struct Case {
        const char* file;
        std::string bytes;
        DataFileState state;
        const char* reason; // when malformed
    };
    // Users and events are runs of records, so an empty file is a whole number of them, while 2 *
    // 694 + 1 = 1389 and 2 * 85 + 5 = 175 are not. The time log is one record: it needs all 1060
    // bytes, and anything behind them is ignored.
    const Case cases[] = {
        {"USERS.DAT", user + user + "x", DataFileState::Malformed,
         "1389 bytes, not a whole number of 694-byte records"},
        {"USERS.DAT", user.substr(0, 693), DataFileState::Malformed,
         "693 bytes, not a whole number of 694-byte records"},
        {"USERS.DAT", "", DataFileState::Read, ""},
        {"EVENTS.DAT", event + event + event.substr(0, 5), DataFileState::Malformed,
         "175 bytes, not a whole number of 85-byte records"},
        {"EVENTS.DAT", "", DataFileState::Read, ""},
        {"TIMELOG.DAT", log.substr(0, 1059), DataFileState::Malformed,
         "1059 bytes, shorter than its record of 1060 bytes"},
        {"TIMELOG.DAT", "", DataFileState::Malformed,
         "0 bytes, shorter than its record of 1060 bytes"},
        {"TIMELOG.DAT", log + "tail", DataFileState::Read, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " of " + std::to_string(c.bytes.size()) + " bytes");
        fixtures::WriteFile(b.board.Data(c.file), c.bytes);
        UsersSummary summary;
        std::vector<BoardEvent> events;
        TimeLog timeLog;
        // A std::string, because == on two C strings would compare their addresses and not the
        // names.
        const std::string name = c.file;
        const DataFileOutcome outcome = name == "USERS.DAT"    ? b.Users(UserListRules{}, summary)
                                        : name == "EVENTS.DAT" ? b.Events(events)
                                                               : b.Log(timeLog);
        EXPECT_EQ(outcome.state, c.state);
        // The size is reported for malformed files too, as the reason quotes it.
        EXPECT_EQ(outcome.bytes, c.bytes.size());
        if (c.state == DataFileState::Malformed) {
            EXPECT_FALSE(outcome.Ok());
            EXPECT_EQ(MalformedReason(outcome), c.reason);
            EXPECT_EQ(summary.users, 0u);
            EXPECT_TRUE(events.empty());
        }
        ::unlink(b.board.Data(c.file).c_str());
    }
}

TEST(Events, TypesAndDays) {
    struct Case {
        // 0x01 makes the event active and 0x05 makes it monthly as well, which changes how the
        // days byte is read.
        uint8_t flags;
        char type;
        uint8_t days;
        const char* typeName;
        const char* daysText;
    };
    // Weekly, the byte is a set of weekdays with Sunday as bit 0: 0x2A has bits 1, 3 and 5, so Mon
    // Wed Fri. Monthly, it is a plain day number. Zero means never in both and is not damage.
    const Case cases[] = {
        {0x01, 'A', 0x7F, "ACS", "every day"},
        {0x01, 'C', 0x01, "chat", "Sun"},
        {0x01, 'E', 0x2A, "exit", "Mon Wed Fri"},
        {0x01, 'O', 0x40, "OS", "Sat"},
        {0x01, 'X', 0x00, "unknown", "never"},
        {0x05, 'E', 15, "exit", "monthly on day 15"},
        {0x05, 'E', 0, "exit", "never"},
        // No month has a day past 31: damaged, unlike the weekday bits.
        {0x05, 'E', 31, "exit", "monthly on day 31"},
        {0x05, 'E', 32, "exit", "damaged"},
        {0x05, 'E', 255, "exit", "damaged"},
        {0x01, 'E', 0xFF, "exit", "every day"},
        // Bit 7 is no weekday.
        {0x01, 'E', 0x80, "exit", "never"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.daysText);
        fixtures::Event e;
        e.flags = c.flags;
        e.type = c.type;
        e.days = c.days;
        const BoardEvent event = EventOf(FromBytes<HostEventRecord>(fixtures::EventRecord(e)), 0);
        EXPECT_STREQ(EventTypeName(event.type), c.typeName);
        EXPECT_EQ(EventDaysText(event), c.daysText);
        EXPECT_EQ(EventDamaged(event), std::string(c.daysText) == "damaged");
    }
    // A start past the day's last minute is damaged whatever its days.
    for (const uint16_t minute : {uint16_t(0), uint16_t(1439), uint16_t(1440), uint16_t(65535)}) {
        SCOPED_TRACE(minute);
        fixtures::Event e;
        e.startMinute = minute;
        const BoardEvent event = EventOf(FromBytes<HostEventRecord>(fixtures::EventRecord(e)), 0);
        // A day has 24 * 60 = 1440 minutes, numbered 0 to 1439, so 1440 is the first that is
        // damaged.
        EXPECT_EQ(EventDamaged(event), minute >= 1440);
        EXPECT_EQ(EventDaysText(event), minute >= 1440 ? "damaged" : "every day");
    }
}

TEST(Events, ReadInFileOrderActiveOnly) {
    ReaderBoard b;
    const fixtures::Day day{2026, 12, 22, fixtures::DayStart(2026, 12, 22)};
    std::vector<fixtures::Event> written = fixtures::SampleEvents(day);
    // The inactive monthly event between two active ones.
    std::swap(written[1], written[2]);
    fixtures::WriteEvents(b.board, written);
    std::vector<BoardEvent> events;
    const DataFileOutcome outcome = b.Events(events);
    ASSERT_EQ(outcome.state, DataFileState::Read);
    EXPECT_FALSE(PastBound(outcome));
    // Three events were written and the inactive one is dropped, so a position in this list is not
    // the record number: the second entry here is record 2.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(View(events[0].description), "Nightly maintenance");
    EXPECT_TRUE(events[0].active && events[0].busyDuring);
    EXPECT_EQ(EventDaysText(events[0]), "every day");
    EXPECT_EQ(events[0].record, 0u);
    EXPECT_EQ(View(events[1].description), "Weekly message pack");
    EXPECT_EQ(EventDaysText(events[1]), "Sun");
    EXPECT_EQ(events[1].node, 1);
    EXPECT_TRUE(events[1].active);
    EXPECT_EQ(events[1].record, 2u); // numbered as in the file
}

// A file of more records than the host keeps is read only as far as its
// bound, and says that it held more.
TEST(Events, OnlyTheRecordsTheHostCanKeepAreRead) {
    ReaderBoard b;
    struct Case {
        uint32_t records;
        std::vector<uint32_t> activeAt;
        std::vector<uint32_t> read;
        const char* pastBound; // the reason, or null within the bound
    };
    // The bound counts records, not active events: of 1000 records only the first 64 are looked
    // at, so record 5 is read while 64 and 999 are lost, though there would be room for them.
    const Case cases[] = {
        {64, {0, 62, 63}, {0, 62, 63}, nullptr},
        {65, {0, 63, 64}, {0, 63}, "holds 65 records; events end at 64, the rest are left out"},
        {1000, {5, 64, 999}, {5}, "holds 1000 records; events end at 64, the rest are left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        std::vector<fixtures::Event> written(c.records);
        for (uint32_t i = 0; i < c.records; ++i) {
            written[i].flags = 0; // inactive
            written[i].description = "Event " + std::to_string(i);
        }
        for (uint32_t at : c.activeAt)
            written[at].flags = EventFlagActive;
        fixtures::WriteEvents(b.board, written);
        std::vector<BoardEvent> events;
        const DataFileOutcome outcome = b.Events(events);
        ASSERT_EQ(outcome.state, DataFileState::Read);
        std::vector<uint32_t> read;
        for (const BoardEvent& event : events) {
            read.push_back(event.record);
            // The description was written from the index, so this shows that the number kept
            // belongs to the record it was read from.
            EXPECT_EQ(View(event.description), "Event " + std::to_string(event.record));
        }
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(PastBound(outcome), c.pastBound != nullptr);
        if (c.pastBound != nullptr) {
            EXPECT_EQ(PastBoundReason(outcome), c.pastBound);
        }
    }
}

// The local zone for one test: the next event is found in local time.
struct LocalZone {
    // TZ belongs to the whole process and tzset makes the C library take it up. Make one of these
    // before any call to LocalTime or FindNextEvent, and let it live until the last.
    explicit LocalZone(const char* zone) {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~LocalZone() {
        ::unsetenv("TZ");
        ::tzset();
    }
};

// The Unix time of a local wall-clock time in the zone set.
int64_t LocalTime(int year, int month, int day, int hour, int minute) {
    // std::tm counts years from 1900 and months from 0, hence the two subtractions below.
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    // -1 lets mktime find out whether summer time is in force. With 0 or 1, times on one side of a
    // change of the clocks would come out an hour off.
    local.tm_isdst = -1;
    return int64_t(std::mktime(&local));
}

BoardEvent EventAt(uint16_t minute, uint8_t weekdays, uint8_t monthDay = 0, bool active = true) {
    BoardEvent event;
    event.active = active;
    event.startMinute = minute;
    // A day of the month makes the event monthly and its weekdays then do not count, so the
    // monthly cases pass 0 for them.
    event.monthly = monthDay != 0;
    event.monthDay = monthDay;
    event.weekdays = weekdays;
    return event;
}

TEST(Events, NextEventFromTheTimeGiven) {
    // No offset and no summer time, so each day has 86400 seconds and the cases below can be
    // worked out with plain sums.
    const LocalZone zone("UTC0");
    // 2026-12-22 is a Tuesday; 2026-12-26 a Saturday.
    struct Case {
        const char* name;
        std::vector<BoardEvent> events;
        int64_t now;
        bool found;
        // The place in the vector passed in, not a record number. It and secondsLeft are not
        // looked at when nothing is found.
        std::size_t index;
        int64_t secondsLeft;
    };
    const int64_t tuesday = LocalTime(2026, 12, 22, 0, 0);
    // Minute 180 is 03:00: at 03:00 sharp 0 seconds are left, one second later 86399. Day 31 asked
    // for on 1 April skips April and lands on 31 May, 30 + 30 = 60 days on. Sunday's 04:30, asked
    // for on Sunday at 05:00, is a week less half an hour away. Damaged and inactive events are
    // passed over, but still take up their index.
    const Case cases[] = {
        {"later today", {EventAt(180, 0x7F)}, tuesday + 3600, true, 0, 2 * 3600},
        {"across midnight", {EventAt(10, 0x7F)}, tuesday + 23 * 3600 + 50 * 60, true, 0, 20 * 60},
        {"starting now", {EventAt(180, 0x7F)}, tuesday + 3 * 3600, true, 0, 0},
        {"just begun: tomorrow", {EventAt(180, 0x7F)}, tuesday + 3 * 3600 + 1, true, 0, 86399},
        {"across the week's end",
         {EventAt(270, 0x01)},
         LocalTime(2026, 12, 26, 23, 0),
         true,
         0,
         5 * 3600 + 1800},
        {"a week round",
         {EventAt(270, 0x01)},
         LocalTime(2026, 12, 27, 5, 0),
         true,
         0,
         7 * 86400 - 1800},
        {"monthly, next month",
         {EventAt(300, 0, 1)},
         LocalTime(2026, 12, 31, 12, 0),
         true,
         0,
         17 * 3600},
        {"monthly, a month round",
         {EventAt(300, 0, 15)},
         LocalTime(2027, 2, 15, 6, 0),
         true,
         0,
         28 * 86400 - 3600},
        {"monthly on a day April lacks",
         {EventAt(0, 0, 31)},
         LocalTime(2027, 4, 1, 0, 0),
         true,
         0,
         60 * 86400},
        {"no day set", {EventAt(0, 0x00), EventAt(0, 0x80)}, tuesday, false, 0, 0},
        {"inactive", {EventAt(60, 0x7F, 0, false)}, tuesday, false, 0, 0},
        {"no such minute", {EventAt(1440, 0x7F)}, tuesday, false, 0, 0},
        {"damaged ones are never next",
         {EventAt(65535, 0x7F), EventAt(0, 0, 255), EventAt(1439, 0x7F)},
         tuesday,
         true,
         2,
         1439 * 60},
        {"the sooner of two",
         {EventAt(600, 0x7F), EventAt(10, 0x04)},
         tuesday + 60,
         true,
         1,
         9 * 60},
        {"two at once: the first record",
         {EventAt(600, 0x7F), EventAt(600, 0x04)},
         tuesday,
         true,
         0,
         10 * 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NextEvent next = FindNextEvent(c.events, c.now);
        EXPECT_EQ(next.found, c.found);
        if (!c.found) continue;
        EXPECT_EQ(next.index, c.index);
        EXPECT_EQ(next.secondsLeft, c.secondsLeft);
        // The start on the board's clock, which keeps local time unzoned.
        EXPECT_EQ(int64_t(next.startsAt), c.now + c.secondsLeft);
    }
}

TEST(Events, NextEventOverAChangeOfTheClocks) {
    // Central Europe: on 2026-03-29 the clocks go from 02:00 to 03:00, on
    // 2026-10-25 from 03:00 back to 02:00.
    const LocalZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const std::vector<BoardEvent> nightly = {EventAt(4 * 60, 0x7F)};
    NextEvent next = FindNextEvent(nightly, LocalTime(2026, 3, 28, 23, 0));
    ASSERT_TRUE(next.found);
    EXPECT_EQ(next.secondsLeft, 4 * 3600); // five hours on the wall clock, four in fact
    // startsAt is the wall clock's 04:00 counted as if there were no zone, so it is not now plus
    // secondsLeft once the clocks have changed in between.
    EXPECT_EQ(next.startsAt, fixtures::DayStart(2026, 3, 29) + 4 * 3600);
    next = FindNextEvent(nightly, LocalTime(2026, 10, 24, 23, 0));
    ASSERT_TRUE(next.found);
    // From 23:00 to 04:00 is five hours on the wall clock, and the hour from 02:00 to 03:00 runs
    // twice.
    EXPECT_EQ(next.secondsLeft, 6 * 3600);
    // A start the clock skips comes where the clock comes out.
    next = FindNextEvent({EventAt(2 * 60 + 30, 0x7F)}, LocalTime(2026, 3, 29, 1, 0));
    ASSERT_TRUE(next.found);
    // 02:30 does not exist that night. One hour after 01:00 the clock jumps to 03:00, and the half
    // hour past it makes the start 03:30 on the wall, 5400 seconds on.
    EXPECT_EQ(next.secondsLeft, 3600 + 1800);
}

TEST(TimeLogs, SlotsSummedToHoursAndCountersAsStored) {
    ReaderBoard b;
    fixtures::TimeLog t;
    t.startDate = 86400 * 365;
    for (int h = 0; h < 24; ++h)
        t.perHour[h] = uint16_t(7 * h + 1); // not the slots' sums: kept as stored
    for (int d = 0; d < 7; ++d) {
        // 72 slots to a day is three to an hour, 20 minutes each. Day and slot can both be read
        // off the value, so a sum taken from the wrong place is plain to see.
        for (int s = 0; s < 72; ++s)
            t.slots[d][s] = uint16_t(d * 1000 + s);
    }
    // Three full slots sum past a word.
    t.slots[6][69] = t.slots[6][70] = t.slots[6][71] = 65535;
    fixtures::WriteTimeLog(b.board, t);
    TimeLog log;
    ASSERT_EQ(b.Log(log).state, DataFileState::Read);
    EXPECT_EQ(log.startDate, 86400 * 365);
    for (int h = 0; h < 24; ++h)
        EXPECT_EQ(log.perHour[h], 7 * h + 1);
    struct Case {
        int weekday, hour;
        uint32_t sum;
    };
    // Hour h is the sum of slots 3h to 3h + 2: day 3 at 10 takes slots 30, 31 and 32, so 9000 + 93
    // = 9093. The last case gives 196605, which a 16-bit sum would have wrapped.
    const Case cases[] = {
        {0, 0, 0 + 1 + 2},
        {0, 23, 69 + 70 + 71},
        {3, 10, 3 * 3000 + 30 + 31 + 32},
        {6, 0, 3 * 6000 + 0 + 1 + 2},
        {6, 23, 3 * 65535},
    };
    for (const Case& c : cases)
        EXPECT_EQ(log.byWeekday[c.weekday][c.hour], c.sum) << c.weekday << " " << c.hour;
}

TEST(SampleBoard, BelievableUsersForTheLists) {
    ReaderBoard b;
    const fixtures::Day day{2026, 12, 22, fixtures::DayStart(2026, 12, 22)};
    fixtures::WriteSampleUsersEventsTimeLog(b.board.dataFolder, day);
    UserListRules rules;
    rules.today = CalendarDate{2026, 12, 22};
    // The same file read twice, once with the sysop's rules and once with the public ones, so any
    // difference between the two comes from the rules alone.
    UsersSummary all, shown;
    ASSERT_EQ(b.Users(rules, all).state, DataFileState::Read);
    rules.publicOnly = true;
    ASSERT_EQ(b.Users(rules, shown).state, DataFileState::Read);
    // Bounds, not exact figures, so the sample can be changed a little without touching this test.
    EXPECT_GT(all.users, 180u);
    EXPECT_LT(all.users, 199u); // a few deleted, record 0 unused
    EXPECT_GT(all.newLast7Days, 0u);
    // The month takes in the week, so being greater means that someone joined between 7 and 29
    // days ago.
    EXPECT_GT(all.newLast30Days, all.newLast7Days);
    // The hidden caller tops the sysop's list and is not in the public one.
    const std::vector<std::string> sysop = Handles(all.top[TopCallers]);
    const std::vector<std::string> callers = Handles(shown.top[TopCallers]);
    // The hidden caller is sample user 57 and stands second in the sysop's list. MakeShort<36>
    // puts the handle into the same fixed size as a record's, so a long one would be cut alike on
    // both sides.
    EXPECT_EQ(sysop[1], View(MakeShort<36>(fixtures::SampleUsers(day)[57].handle)));
    EXPECT_EQ(std::find(callers.begin(), callers.end(), sysop[1]), callers.end());
    for (int l = 0; l < TopListCount; ++l)
        EXPECT_EQ(all.top[l].size(), 10u) << TopListName(TopList(l));
    TimeLog log;
    ASSERT_EQ(b.Log(log).state, DataFileState::Read);
    EXPECT_GT(log.byWeekday[3][20], 3 * log.byWeekday[3][8]); // busy evenings, quiet mornings
}

} // namespace
