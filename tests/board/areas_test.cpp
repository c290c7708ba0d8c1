// The board's message and file areas: each layout read against images the
// fixture writers build at the published offsets; which areas, messages and
// names leave the readers (never a private or hidden one, never a text);
// the newest reached from the index's end; each kind of damage a named
// failure of its own area while the others still read.
#include "areafiles.h"
#include "arearecords.h"
#include "boardareas.h"
#include "hostfiles.h"
#include "recordbytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace board;

namespace {

// Message, upload and threshold times in the reader tests are mostly written as offsets from this
// one midnight. A rule such as since Day therefore splits them by sign: Day + 60 counts as new and
// Day - 7200 does not.
const int32_t Day = fixtures::DayStart(2026, 12, 22);

// A fixture board with a message folder and a file folder, named in
// another case than the areas name them, and CONFIG.TG as the readers get it.
struct AreaBoard {
    // Built by its initializer before the constructor body runs, because the body already asks it
    // for paths inside the new board.
    fixtures::Board board = fixtures::MakeBoard("Areas BBS");
    TgConfig tgConfig{};
    HostPath tgConfigPath{};
    // Takes CONFIG.TG from disk as raw bytes instead of through a reader, so the tests here depend
    // only on the area readers. The two folders are made empty, and each test then writes just the
    // bases and listings it needs.
    AreaBoard() {
        const std::string bytes = fixtures::ReadFile(board.Path("CONFIG.TG"));
        // Copies a whole TgConfig without looking at the length read, so the board's CONFIG.TG
        // must hold at least that many bytes.
        std::memcpy(&tgConfig, bytes.data(), sizeof tgConfig);
        std::snprintf(tgConfigPath.text, sizeof tgConfigPath.text, "%s",
                      board.Path("CONFIG.TG").c_str());
        ::mkdir(board.Path("msgs").c_str(), 0755);
        ::mkdir(board.Path("Files").c_str(), 0755);
    }
    // Removes the board from disk when the test or loop pass ends, also after a failed ASSERT.
    // Keep one AreaBoard to a board: a copy would run the removal for the same folder a second
    // time.
    ~AreaBoard() { fixtures::RemoveBoard(board); }
    std::string Msgs(const std::string& name) const { return board.Path("msgs/" + name); }
    std::string Files(const std::string& name) const { return board.Path("Files/" + name); }
    // Takes the base name without an extension and writes it in the case given, so a test can put
    // GENERAL on disk as General and still look it up in capitals.
    void WriteJam(const std::string& name, const fixtures::JamFiles& jam) const {
        fixtures::WriteFile(Msgs(name + ".JHR"), jam.jhr);
        fixtures::WriteFile(Msgs(name + ".JDX"), jam.jdx);
        fixtures::WriteFile(Msgs(name + ".JDT"), jam.jdt);
    }
    void WriteSquish(const std::string& name, const fixtures::SquishFiles& squish) const {
        fixtures::WriteFile(Msgs(name + ".SQD"), squish.sqd);
        fixtures::WriteFile(Msgs(name + ".SQI"), squish.sqi);
    }
    void WriteListing(const std::string& name, const fixtures::ListingFiles& listing) const {
        fixtures::WriteFile(Files(name + ".FB"), listing.fb);
        // A listing without long descriptions gets no .FBE at all, rather than an empty one. The
        // damage case that clears the extension bytes relies on this to leave its record pointing
        // into a file that is not there.
        if (!listing.fbe.empty()) fixtures::WriteFile(Files(name + ".FBE"), listing.fbe);
    }
    // Records are joined in the order given with nothing between them, so an area's place in the
    // vector decides its number: the first is 1. The whole file is rewritten, replacing what an
    // earlier call or a test left there.
    void WriteMessageAreas(const std::vector<fixtures::MessageArea>& areas) const {
        std::string bytes;
        for (const auto& area : areas)
            bytes += fixtures::MessageAreaRecord(area);
        fixtures::WriteFile(board.Data("MAREAS.DAT"), bytes);
    }
    // Works as WriteMessageAreas does, with the place in the vector again giving the area number.
    void WriteFileAreas(const std::vector<fixtures::FileArea>& areas) const {
        std::string bytes;
        for (const auto& area : areas)
            bytes += fixtures::FileAreaRecord(area);
        fixtures::WriteFile(board.Data("FAREAS.DAT"), bytes);
    }
    DataFileOutcome MessageAreas(std::vector<MessageArea>& areas) const {
        return ReadMessageAreas(tgConfig, tgConfigPath, areas);
    }
    DataFileOutcome FileAreas(std::vector<FileArea>& areas) const {
        return ReadFileAreas(tgConfig, tgConfigPath, areas);
    }
    // Reads the base from scratch, with no folder lookup or memory kept between calls. The watch
    // tests use it as the reference that their remembered reads must match.
    AreaOutcome Base(const MessageArea& area, const MessageRules& rules, MessageBase& base) const {
        return ReadMessageBase(tgConfigPath, area, rules, base);
    }
    // The listing counterpart of Base: a read from scratch that keeps nothing between calls.
    AreaOutcome Listing(const FileArea& area, const FileRules& rules, FileListing& listing) const {
        return ReadFileListing(tgConfigPath, area, rules, listing);
    }
};

// Makes an area as ReadMessageAreas would hand it out, so a base can be tested without a
// MAREAS.DAT. The format is taken as any byte, which lets a test ask for one that no reader knows,
// and the file name goes into a field of eight characters.
MessageArea AreaOfBase(const std::string& fileName, uint8_t format, bool realNames = false) {
    MessageArea area;
    area.number = 1;
    area.name = MakeShort<40>("General");
    area.msgPath = MakeShort<40>("C:\\MSGS\\");
    area.fileName = MakeShort<8>(fileName);
    area.format = format;
    area.realNames = realNames;
    return area;
}

// Sets only the time, names and subject. Text, number and the private and deleted flags keep the
// fixture's defaults, so two posts made here have the same text until a test changes one.
fixtures::Message Post(int32_t written, std::string from, std::string to, std::string subject) {
    fixtures::Message m;
    m.written = written;
    m.from = std::move(from);
    m.to = std::move(to);
    m.subject = std::move(subject);
    return m;
}

// Keeps the order of base.newest, so comparing the result checks which messages were taken and
// that the newest comes first.
std::vector<std::string> Subjects(const MessageBase& base) {
    std::vector<std::string> subjects;
    for (const MessageHeader& h : base.newest)
        subjects.emplace_back(View(h.subject));
    return subjects;
}

// Each record goes from fixture fields to bytes and back through the host struct. The text fields
// of a record all hold different values, so a field read at its neighbour's offset shows up as the
// wrong text instead of passing by chance.
TEST(AreaLayouts, MessageAndFileAreaRecordsReadEveryField) {
    fixtures::MessageArea m;
    m.name = "Local Chatter";
    m.msgPath = "D:\\TG\\MSGS\\";
    m.fileName = "CHATTER";
    m.infoFile = "CHATINFO";
    m.readAcs = "s20";
    m.postAcs = "s30";
    m.sysopAcs = "s250";
    m.netAcs = "s100";
    m.maxMsgs = 1200;
    m.maxDays = 45;
    // The two bytes differ, so a value read in the wrong byte order would come back as 0x0304 and
    // fail.
    m.status = 0x0403;
    m.format = 2;
    m.type = 3;
    m.anonymous = 4;
    m.post = 2;
    m.origin = "Chatter origin";
    m.createDate = 912345678;
    const auto ma = FromBytes<HostMessageAreaRecord>(fixtures::MessageAreaRecord(m));
    EXPECT_EQ(View(ma.name), "Local Chatter");
    EXPECT_EQ(View(ma.msgPath), "D:\\TG\\MSGS\\");
    EXPECT_EQ(View(ma.fileName), "CHATTER");
    EXPECT_EQ(View(ma.infoFile), "CHATINFO");
    EXPECT_EQ(View(ma.readAcs), "s20");
    EXPECT_EQ(View(ma.postAcs), "s30");
    EXPECT_EQ(View(ma.sysopAcs), "s250");
    EXPECT_EQ(View(ma.netAcs), "s100");
    EXPECT_EQ(Get(ma.maxMsgs), 1200);
    EXPECT_EQ(Get(ma.maxDays), 45);
    EXPECT_EQ(Get(ma.mStatus), 0x0403);
    EXPECT_EQ(ma.mbFormat, 2);
    EXPECT_EQ(ma.mbType, 3);
    EXPECT_EQ(ma.anonymous, 4);
    EXPECT_EQ(ma.mbPost, 2);
    EXPECT_EQ(View(ma.origin), "Chatter origin");
    EXPECT_EQ(Get(ma.createDate), 912345678);

    fixtures::FileArea f;
    f.description = "Utilities";
    f.fileName = "UTILS";
    f.infoFile = "UTILINFO";
    // The area's path and its filePath below name different drives and folders, so a mix-up
    // between the two cannot pass. The listing readers look in filePath.
    f.path = "E:\\UTILS\\";
    f.archiveType = "ARJ";
    f.status = 0x1B;
    f.sysopAcs = "s255";
    f.listAcs = "s10";
    f.nameAcs = "s200";
    f.ulAcs = "s40";
    f.dlAcs = "s50";
    f.cdLabel = "SIMTEL9603";
    f.createDate = 923456789;
    f.filePath = "C:\\TG\\LISTS\\";
    const auto fa = FromBytes<HostFileAreaRecord>(fixtures::FileAreaRecord(f));
    EXPECT_EQ(View(fa.description), "Utilities");
    EXPECT_EQ(View(fa.fileName), "UTILS");
    EXPECT_EQ(View(fa.infoFile), "UTILINFO");
    EXPECT_EQ(View(fa.path), "E:\\UTILS\\");
    EXPECT_EQ(View(fa.archiveType), "ARJ");
    EXPECT_EQ(fa.fStatus, 0x1B);
    EXPECT_EQ(View(fa.sysopAcs), "s255");
    EXPECT_EQ(View(fa.listAcs), "s10");
    EXPECT_EQ(View(fa.nameAcs), "s200");
    EXPECT_EQ(View(fa.ulAcs), "s40");
    EXPECT_EQ(View(fa.dlAcs), "s50");
    EXPECT_EQ(View(fa.cdLabel), "SIMTEL9603");
    EXPECT_EQ(Get(fa.createDate), 923456789);
    EXPECT_EQ(View(fa.filePath), "C:\\TG\\LISTS\\");
}

// Reads the second message of two, so that offsets which are zero for a first message (its text,
// its index entry) have to be right to pass.
TEST(AreaLayouts, JamHeadersAndIndexReadEveryField) {
    fixtures::Message m = Post(Day + 3600, "Ann", "All", "Hello");
    m.isPrivate = true;
    // Set apart from the number its place would give. The base starts at 40, so the second message
    // would be 41, and the fixture's checksum fields below do carry 41, while the header's own
    // messageNumber must read 77.
    m.number = 77;
    const fixtures::JamFiles jam = fixtures::JamBase({Post(Day, "A", "B", "C"), m}, 40);
    const auto base = FromBytes<JamBaseHeader>(jam.jhr.substr(0, JamBaseHeaderSize));
    EXPECT_EQ(std::memcmp(base.signature, "JAM", 4), 0);
    EXPECT_EQ(Get(base.created), 852076800);
    EXPECT_EQ(Get(base.modCounter), 2);
    EXPECT_EQ(Get(base.activeMessages), 2);
    EXPECT_EQ(Get(base.baseMessageNumber), 40);

    ASSERT_EQ(jam.jdx.size(), 2 * JamIndexEntrySize);
    const auto entry = FromBytes<JamIndexEntry>(jam.jdx.substr(JamIndexEntrySize));
    // The index entry holds the header's byte offset in the .JHR file, stored signed. It is made
    // unsigned here for use as a position in the file's bytes.
    const uint32_t at = uint32_t(Get(entry.headerOffset));
    EXPECT_EQ(Get(entry.receiverCrc), 0x0C0FFEE0 + 41);
    const auto h = FromBytes<JamMessageHeader>(jam.jhr.substr(at, JamMessageHeaderSize));
    EXPECT_EQ(std::memcmp(h.signature, "JAM", 4), 0);
    EXPECT_EQ(Get(h.revision), 1);
    EXPECT_EQ(Get(h.msgIdCrc), 0x5EED0000 + 41);
    EXPECT_EQ(Get(h.dateWritten), Day + 3600);
    // The fixture puts the receipt one minute after the writing: 3600 + 60 = 3660. The two dates
    // therefore differ and cannot be read for each other unnoticed.
    EXPECT_EQ(Get(h.dateReceived), Day + 3660);
    EXPECT_EQ(Get(h.messageNumber), 77);
    EXPECT_EQ(uint32_t(Get(h.attribute)), 0x00000001u | JamPrivate);
    // The second text begins where the first one ends. The first message has the default text, so
    // its length is taken from another post made the same way.
    EXPECT_EQ(Get(h.textOffset), int32_t(Post(0, "", "", "").text.size()));
    EXPECT_EQ(Get(h.textLength), int32_t(m.text.size()));
    // The subfields in their order: address, sender, receiver, MSGID, subject.
    const uint32_t length = uint32_t(Get(h.subfieldLength));
    // The second message is the last in the file, so its header and subfields must end exactly at
    // the file's end. This is asserted first because the walk below uses that end, not the stored
    // length, as its stop.
    ASSERT_EQ(at + JamMessageHeaderSize + length, jam.jhr.size());
    std::vector<std::pair<uint16_t, std::string>> fields;
    // Subfields lie back to back with no padding: each step passes one subfield header and its
    // data. The step is never smaller than the header, so the walk moves on even past a subfield
    // with no data.
    for (uint32_t p = at + JamMessageHeaderSize; p < jam.jhr.size();) {
        const auto sf = FromBytes<JamSubfieldHeader>(jam.jhr.substr(p, JamSubfieldHeaderSize));
        const uint32_t n = uint32_t(Get(sf.dataLength));
        fields.emplace_back(Get(sf.id), jam.jhr.substr(p + JamSubfieldHeaderSize, n));
        p += JamSubfieldHeaderSize + n;
    }
    const std::vector<std::pair<uint16_t, std::string>> expected = {
        {0, "1:234/5"}, {2, "Ann"}, {3, "All"}, {4, "1:234/5 4137"}, {6, "Hello"}};
    EXPECT_EQ(fields, expected);
}

TEST(AreaLayouts, SquishFramesHeadersAndIndexReadEveryField) {
    // The time has an even second on purpose. The packed DOS time counts seconds in pairs, so 16
    // is kept exactly as 8, while 17 would come back as 16.
    fixtures::Message m = Post(fixtures::DayStart(1997, 1, 9) + 13 * 3600 + 14 * 60 + 16, "Bob",
                               "Carol", "Squish subject");
    m.isPrivate = true;
    const fixtures::SquishFiles sq = fixtures::SquishBase({Post(Day, "A", "B", "C"), m});
    const auto base = FromBytes<SquishBaseHeader>(sq.sqd.substr(0, SquishBaseHeaderSize));
    EXPECT_EQ(Get(base.length), 256);
    EXPECT_EQ(Get(base.messages), 2);
    EXPECT_EQ(Get(base.highestMessage), 2);
    EXPECT_EQ(Get(base.nextUniqueId), 3);
    // The names in these headers are fixed byte fields read as C strings: the text ends at the
    // first zero byte, and what follows in the field is not compared.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(base.baseName)), "MSGS\\BASE");
    EXPECT_EQ(Get(base.firstFrame), 256);
    EXPECT_EQ(uint32_t(Get(base.endOfFile)), sq.sqd.size());
    EXPECT_EQ(Get(base.maxMessages), 500);
    EXPECT_EQ(Get(base.keepDays), 90);
    EXPECT_EQ(Get(base.frameHeaderSize), 28);

    // The second index entry starts one entry size into the .SQI, and its frameOffset is a
    // position in the .SQD. The base header's lastFrame must name the same position, which is
    // checked below.
    const auto entry = FromBytes<SquishIndexEntry>(sq.sqi.substr(SquishIndexEntrySize));
    const uint32_t at = uint32_t(Get(entry.frameOffset));
    EXPECT_EQ(Get(entry.uniqueId), 2);
    EXPECT_EQ(Get(entry.nameHash), 0x4A5A0002);
    EXPECT_EQ(Get(base.lastFrame), int32_t(at));
    const auto frame = FromBytes<SquishFrameHeader>(sq.sqd.substr(at, SquishFrameHeaderSize));
    EXPECT_EQ(uint32_t(Get(frame.id)), SquishFrameId);
    // Frames are linked both ways by file offset. Zero ends the chain after the last frame, and
    // the previous one is the first frame, at 256, directly behind the base header.
    EXPECT_EQ(Get(frame.nextFrame), 0);
    EXPECT_EQ(Get(frame.previousFrame), 256);
    // The frame length leaves out the frame header itself. As this frame is the last, it is the
    // file size less the frame's offset and less that header.
    EXPECT_EQ(uint32_t(Get(frame.frameLength)), sq.sqd.size() - at - SquishFrameHeaderSize);
    EXPECT_EQ(Get(frame.frameType), SquishFrameNormal);
    // The message header follows its frame header with no gap, so its position is the frame's
    // offset plus the frame header size.
    const auto h = FromBytes<SquishMessageHeader>(
        sq.sqd.substr(at + SquishFrameHeaderSize, SquishMessageHeaderSize));
    EXPECT_EQ(uint32_t(Get(h.attribute)), 0x0101u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.from)), "Bob");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.to)), "Carol");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.subject)), "Squish subject");
    EXPECT_EQ(h.originAddress[0], 1);
    EXPECT_EQ(h.originAddress[2], 234);
    // 1997-01-09 13:14:16: date (17 << 9 | 1 << 5 | 9), time (13 << 11 | 14 << 5 | 8).
    EXPECT_EQ(Get(h.dateWritten.date), 17 << 9 | 1 << 5 | 9);
    // Traced: 26624 for the hour, 448 for the minutes and 8 for the halved seconds make 27080.
    // That is below 32768, so the 16-bit value reads the same whether it is taken as signed or
    // unsigned.
    EXPECT_EQ(Get(h.dateWritten.time), 13 << 11 | 14 << 5 | 8);
    EXPECT_EQ(Get(h.uniqueId), 2);
    // The text date says the 1st of January while the packed date above says the 9th. The fixture
    // does not derive it from the written time, so it must not be used to check when a message was
    // written.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.ftsDate)), "01 Jan 97  00:00:00");
}

// One file with more lines than an extension record can hold, so that the chain from the listing
// to the first record and on to the second is covered.
TEST(AreaLayouts, FileRecordsAndLongDescriptionsReadEveryField) {
    fixtures::ListedFile f;
    f.name = "PKZ204G.EXE";
    f.description = "PKZIP 2.04g";
    f.moreLines = {"line 2", "line 3", "line 4", "line 5", "line 6", "line 7"};
    f.size = 202574;
    f.uploaded = 853000000;
    f.fileDate = 852000000;
    f.downloaded = 854000000;
    f.status = 0x2D;
    f.points = 5;
    f.downloads = 321;
    f.uploader = "Night Owl";
    f.passwordCrc = 0x12345678;
    const fixtures::ListingFiles l = fixtures::FileListing({f});
    const auto r = FromBytes<HostFileRecord>(l.fb);
    EXPECT_EQ(View(r.fileName), "PKZ204G.EXE");
    EXPECT_EQ(View(r.description), "PKZIP 2.04g");
    // An index into the .FBE counted from 0, so zero here means the first extension record and not
    // the lack of one.
    EXPECT_EQ(Get(r.extended), 0);
    EXPECT_EQ(Get(r.size), 202574);
    EXPECT_EQ(Get(r.uploadDate), 853000000);
    EXPECT_EQ(Get(r.fileDate), 852000000);
    EXPECT_EQ(Get(r.downloadDate), 854000000);
    EXPECT_EQ(r.status, 0x2D);
    EXPECT_EQ(Get(r.filePoints), 5);
    EXPECT_EQ(Get(r.downloads), 321);
    EXPECT_EQ(View(r.uploader), "Night Owl");
    EXPECT_EQ(Get(r.passwordCrc), 0x12345678);
    ASSERT_EQ(l.fbe.size(), 2 * FileExtensionRecordSize);
    const auto e0 = FromBytes<HostFileExtensionRecord>(l.fbe.substr(0, FileExtensionRecordSize));
    const auto e1 = FromBytes<HostFileExtensionRecord>(l.fbe.substr(FileExtensionRecordSize));
    EXPECT_EQ(View(e0.fileName), "PKZ204G.EXE");
    EXPECT_EQ(View(e0.lines[0]), "line 2");
    EXPECT_EQ(View(e0.lines[4]), "line 6");
    // The next index leads from record 0 to record 1, and -1 in record 1 ends the chain. Lines
    // left unused in the last record are empty.
    EXPECT_EQ(Get(e0.next), 1);
    EXPECT_EQ(View(e1.lines[0]), "line 7");
    EXPECT_EQ(Size(e1.lines[1]), 0u);
    EXPECT_EQ(Get(e1.next), -1);
}

// Five records go in and two come out. Hidden, private and members-only areas are dropped by the
// reader itself, so callers never hold an area they would have to filter.
TEST(AreaFiles, OnlyPublicVisibleOpenMessageAreasLeaveWithTheirFields) {
    AreaBoard b;
    fixtures::MessageArea open;
    open.name = "General";
    open.msgPath = "C:\\MSGS\\";
    open.fileName = "GENERAL";
    // Copies taken once the shared fields are set. Hidden, private and members then differ from
    // the open area in a name and a single setting, so if one gets through it is clear which rule
    // let it.
    fixtures::MessageArea hidden = open, privateArea = open, realNames = open, members = open;
    hidden.name = "Hidden";
    hidden.status = 0x0000;
    privateArea.name = "Private";
    privateArea.post = 2;
    realNames.name = "Real names";
    realNames.status = 0x0003;
    realNames.format = 2;
    realNames.type = 3;
    members.name = "Members";
    // A read requirement of any kind closes the area to these readers: s20 is enough to keep it
    // out, although its status and post setting are those of the open area.
    members.readAcs = "s20";
    b.WriteMessageAreas({open, hidden, privateArea, realNames, members});
    std::vector<MessageArea> areas;
    const DataFileOutcome outcome = b.MessageAreas(areas);
    ASSERT_EQ(outcome.state, DataFileState::Read);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].number, 1u);
    EXPECT_EQ(View(areas[0].name), "General");
    EXPECT_EQ(View(areas[0].msgPath), "C:\\MSGS\\");
    EXPECT_EQ(View(areas[0].fileName), "GENERAL");
    EXPECT_EQ(areas[0].format, MessageBaseJam);
    EXPECT_FALSE(areas[0].realNames);
    // The number is the record's place in MAREAS.DAT and not its place among the areas returned.
    // The fourth record stays 4 although two records before it were left out.
    EXPECT_EQ(areas[1].number, 4u);
    EXPECT_EQ(areas[1].format, MessageBaseSquish);
    EXPECT_EQ(areas[1].type, MessageAreaEchomail);
    EXPECT_TRUE(areas[1].realNames);
}

// A listAcs removes the area altogether, while a nameAcs only withholds the uploaders' names. Of
// the four records, the second and third come back.
TEST(AreaFiles, OnlyVisibleOpenFileAreasLeaveAndUploadersOnlyWithoutNameAcs) {
    AreaBoard b;
    fixtures::FileArea open;
    open.description = "Uploads";
    open.fileName = "UPLOADS";
    open.filePath = "C:\\FILES\\";
    fixtures::FileArea hidden = open, guarded = open, members = open;
    // A status other than zero can still mean hidden, as 0x01 does here. A test for zero alone
    // would let this area out.
    hidden.status = 0x01;
    guarded.nameAcs = "s100";
    members.listAcs = "s20";
    b.WriteFileAreas({hidden, open, guarded, members});
    std::vector<FileArea> areas;
    ASSERT_EQ(b.FileAreas(areas).state, DataFileState::Read);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].number, 2u);
    EXPECT_EQ(View(areas[0].description), "Uploads");
    EXPECT_EQ(View(areas[0].fileName), "UPLOADS");
    EXPECT_EQ(View(areas[0].filePath), "C:\\FILES\\");
    // The reader turns the nameAcs into this single flag, which the listing reader later goes by
    // when it decides whether to fill in uploaders.
    EXPECT_TRUE(areas[0].uploadersShown);
    EXPECT_EQ(areas[1].number, 3u);
    EXPECT_FALSE(areas[1].uploadersShown);
}

// Walks one board through three stages in order: no area files at all, files of a wrong size, then
// a file with one record too many. Each write replaces the file of the stage before.
TEST(AreaFiles, AreaFilesMissingMalformedAndPastTheHostsBound) {
    AreaBoard b;
    std::vector<MessageArea> messageAreas;
    std::vector<FileArea> fileAreas;
    EXPECT_EQ(b.MessageAreas(messageAreas).state, DataFileState::Missing);
    EXPECT_EQ(b.FileAreas(fileAreas).state, DataFileState::Missing);

    // One byte over a record here and one byte under for the file areas, so both a trailing
    // remnant and a file shorter than a single record are covered. The first gives 380 + 1 = 381
    // bytes, the number the reason must quote.
    fixtures::WriteFile(b.board.Data("MAREAS.DAT"), std::string(MessageAreaRecordSize + 1, '\0'));
    fixtures::WriteFile(b.board.Data("FAREAS.DAT"), std::string(FileAreaRecordSize - 1, '\0'));
    const DataFileOutcome badMessages = b.MessageAreas(messageAreas);
    EXPECT_EQ(badMessages.state, DataFileState::Malformed);
    EXPECT_EQ(MalformedReason(badMessages), "381 bytes, not a whole number of 380-byte records");
    EXPECT_EQ(b.FileAreas(fileAreas).state, DataFileState::Malformed);
    EXPECT_TRUE(messageAreas.empty());

    fixtures::MessageArea area;
    area.name = "Many";
    area.fileName = "MANY";
    // One record more than the bound, 2049 against 2048. Only the last has another name, so the
    // check on the final area returned shows that it was the end of the file that was cut.
    std::vector<fixtures::MessageArea> many(AreasMost + 1, area);
    many.back().name = "One too many";
    b.WriteMessageAreas(many);
    const DataFileOutcome bounded = b.MessageAreas(messageAreas);
    // Going past the bound is not a failure. The state is still Read and the first 2048 areas are
    // usable; the outcome carries the excess separately through PastBound.
    ASSERT_EQ(bounded.state, DataFileState::Read);
    EXPECT_TRUE(PastBound(bounded));
    EXPECT_EQ(PastBoundReason(bounded),
              "holds 2049 records; message areas end at 2048, the rest are left out");
    ASSERT_EQ(messageAreas.size(), AreasMost);
    EXPECT_EQ(View(messageAreas.back().name), "Many");
}

// Both formats read the same base the same way, through a path in another
// case than the files': newest first, private and deleted left out, the
// posts since a time counted, the walk ending where rules let it.
TEST(MessageBases, NewestPublicHeadersOfBothFormats) {
    std::vector<fixtures::Message> messages = {
        Post(Day - 7200, "Ann", "All", "Old news"),  Post(Day + 60, "Bob", "Ann", "Morning"),
        Post(Day + 120, "Cat", "Bob", "Secret one"), Post(Day + 180, "Dan", "All", "Gone"),
        Post(Day + 240, "Eve", "All", "Gone too"),   Post(Day + 300, "Fay", "Cat", "Evening")};
    messages[2].isPrivate = true;
    messages[3].deleted = true;
    messages[4].deleted = true;
    // The two deleted posts differ in how the board leaves them: this one keeps its index entry,
    // so the reader meets it on its walk and has to skip it by what its header says.
    messages[4].deletedStillIndexed = true;
    struct Case {
        uint8_t format;
        uint32_t numberOfMorning; // JAM keeps its numbers; Squish numbers by place
    };
    for (const Case c : {Case{MessageBaseJam, 101}, Case{MessageBaseSquish, 2}}) {
        SCOPED_TRACE(c.format);
        AreaBoard b;
        if (c.format == MessageBaseJam)
            b.WriteJam("General", fixtures::JamBase(messages, 100));
        else
            b.WriteSquish("General", fixtures::SquishBase(messages));
        const MessageArea area = AreaOfBase("GENERAL", c.format);
        MessageBase base;
        // Ten are wanted and only three are public, so the walk goes back to the base's start and
        // also takes the post from before Day. Only Morning and Evening count as posts since Day;
        // the private and deleted ones written after it do not.
        AreaOutcome outcome = b.Base(area, MessageRules{10, Day}, base);
        ASSERT_EQ(outcome.state, AreaFileState::Read) << outcome.reason;
        EXPECT_EQ(Subjects(base), (std::vector<std::string>{"Evening", "Morning", "Old news"}));
        EXPECT_EQ(base.postsSince, 2u);
        ASSERT_EQ(base.newest.size(), 3u);
        const MessageHeader& morning = base.newest[1];
        EXPECT_EQ(View(morning.from), "Bob");
        EXPECT_EQ(View(morning.to), "Ann");
        EXPECT_EQ(morning.written, Day + 60);
        // Morning is the second message. The JAM base was started at 100, giving 100 + 1 = 101,
        // and Squish gives the place itself, 2.
        EXPECT_EQ(morning.number, c.numberOfMorning);
        // The total is the base's own count and not the number of public messages, so the private
        // post is in it. JAM leaves out both deleted posts, 6 - 2 = 4, while Squish still counts
        // the one that kept its index entry, 6 - 1 = 5.
        EXPECT_EQ(base.messages, c.format == MessageBaseJam ? 4u : 5u);

        // One wanted: the walk stops at the first public message before the
        // time, so the old post is neither taken nor counted.
        outcome = b.Base(area, MessageRules{1, Day}, base);
        ASSERT_TRUE(outcome.Ok());
        EXPECT_EQ(Subjects(base), std::vector<std::string>{"Evening"});
        // Counting does not end when the wanted headers are filled: Morning is counted though only
        // Evening is returned. The time in the rules, not the list size, decides how far the walk
        // goes for this number.
        EXPECT_EQ(base.postsSince, 2u);

        // An area of real names gives the subjects and no names.
        outcome = b.Base(AreaOfBase("general", c.format, true), MessageRules{}, base);
        ASSERT_TRUE(outcome.Ok());
        // Default rules want at least three headers. The size is asserted so that the loop over
        // empty names cannot pass by having nothing to look at.
        ASSERT_EQ(base.newest.size(), 3u);
        for (const MessageHeader& h : base.newest) {
            EXPECT_EQ(Size(h.from), 0u);
            EXPECT_EQ(Size(h.to), 0u);
        }
        EXPECT_EQ(View(base.newest[0].subject), "Evening");
    }
}

// A base's files are found as a whole DOS path is found, though the
// readers look each folder up once: the same name first, else the first in
// byte order that equals it with letters folded, else the path as the
// whole lookup leaves it for a base that is not there.
TEST(MessageBases, FilesAreFoundAsTheWholePathWouldBe) {
    // Needs a file system that tells letter case apart, because TWICE and twice must exist side by
    // side.
    AreaBoard b;
    const fixtures::JamFiles jam = fixtures::JamBase({Post(Day, "Ann", "All", "Hi")});
    for (const char* name : {"TWICE", "twice", "Once"})
        b.WriteJam(name, jam);
    // TWICE and twice have exact matches. Twice has none and falls to TWICE, since capitals sort
    // before small letters in byte order. ONCE and once both lead to Once, and NONE to nothing.
    const char* const asked[] = {"TWICE", "twice", "Twice", "ONCE", "once", "NONE"};
    for (const char* name : asked) {
        SCOPED_TRACE(name);
        MessageBase base;
        const AreaOutcome outcome = b.Base(AreaOfBase(name, MessageBaseJam), {}, base);
        // The expected path is worked out with the general path lookup from the same anchor
        // folder, not written out by hand, so the test holds the two lookups to each other.
        HostPath anchor, whole;
        FolderOf(b.tgConfigPath, anchor);
        ResolveDosPath(std::string("C:\\MSGS\\") + name + ".JHR", anchor.text, whole);
        // For a JAM base the outcome names the .JHR file, so that is the extension resolved above.
        // The path is compared even for NONE, where no file exists.
        EXPECT_STREQ(outcome.hostPath.text, whole.text);
        EXPECT_EQ(outcome.state,
                  std::string(name) == "NONE" ? AreaFileState::Missing : AreaFileState::Read);
    }
}

// Tells apart two ways of having no messages. An empty base is Read and a base without files is
// Missing, and both count as Ok, so a board whose area has never had a post shows no error.
TEST(MessageBases, EmptyAndMissingBasesHoldNoMessages) {
    AreaBoard b;
    b.WriteJam("EMPTY", fixtures::JamBase({}));
    b.WriteSquish("EMPTYSQ", fixtures::SquishBase({}));
    MessageBase base;
    EXPECT_EQ(b.Base(AreaOfBase("EMPTY", MessageBaseJam), {}, base).state, AreaFileState::Read);
    EXPECT_TRUE(base.newest.empty());
    EXPECT_EQ(b.Base(AreaOfBase("EMPTYSQ", MessageBaseSquish), {}, base).state,
              AreaFileState::Read);
    EXPECT_TRUE(base.newest.empty());
    const AreaOutcome missing = b.Base(AreaOfBase("NOBASE", MessageBaseJam), {}, base);
    EXPECT_EQ(missing.state, AreaFileState::Missing);
    EXPECT_TRUE(missing.Ok());
    // The missing base is still named, by its DOS path with the header file's extension, so a
    // message about it can say what was looked for.
    EXPECT_EQ(View(missing.dosPath), "C:\\MSGS\\NOBASE.JHR");
}

// Each damage a named failure of its own area: the state, the file it names
// and a reason that says what is wrong. Each case damages a copy of one
// good base; a second, sound area is read after each to show it unharmed.
TEST(MessageBases, DamagedBasesAreNamedFailuresOfTheirAreaAlone) {
    const std::vector<fixtures::Message> messages = {Post(Day, "Ann", "All", "First"),
                                                     Post(Day + 60, "Bob", "All", "Second")};
    const fixtures::JamFiles jam = fixtures::JamBase(messages);
    const fixtures::SquishFiles squish = fixtures::SquishBase(messages);
    // The second header's place depends on the lengths of the names and subject before it, so it
    // is taken from the index instead of being written as a number. The cases below use it to hit
    // the newest message, where the walk from the index's end begins.
    const std::size_t lastJamHeader =
        std::size_t(Get(FromBytes<JamIndexEntry>(jam.jdx.substr(JamIndexEntrySize)).headerOffset));
    const std::size_t lastFrame = std::size_t(
        Get(FromBytes<SquishIndexEntry>(squish.sqi.substr(SquishIndexEntrySize)).frameOffset));
    struct Case {
        const char* name;
        uint8_t format;
        // Gets copies of both formats' files and changes the one its case is about, leaving the
        // other unnamed.
        std::function<void(fixtures::JamFiles&, fixtures::SquishFiles&)> damage;
        AreaFileState state;
        const char* file;
        // A part of the reason, searched for within it. Cases whose full text would quote an
        // offset give only the words before it, so a change in the fixture's layout does not break
        // them.
        const char* reason;
    };
    // The numbers follow from two messages: JAM index 2 x 8 + 4 = 20 bytes, Squish index 2 x 12 +
    // 1 = 25. A long put at byte 12 lands in the second entry of either index: past the 8-byte
    // first entry and 4 bytes in for JAM, at the very start for Squish.
    const Case cases[] = {
        {"jam index not whole", MessageBaseJam, [](auto& j, auto&) { j.jdx += "abcd"; },
         AreaFileState::Malformed, "BAD.JDX", "20 bytes, not a whole number of 8-byte entries"},
        {"jam base signature", MessageBaseJam, [](auto& j, auto&) { j.jhr[0] = 'j'; },
         AreaFileState::BadSignature, "BAD.JHR", "no JAM signature"},
        {"jam base header short", MessageBaseJam, [](auto& j, auto&) { j.jhr.resize(1000); },
         AreaFileState::CutShort, "BAD.JHR", "base header cut short at 1000 bytes"},
        {"jam index past the end", MessageBaseJam,
         [](auto& j, auto&) { fixtures::PutLong(j.jdx, 12, int32_t(j.jhr.size() + 5)); },
         AreaFileState::PastEnd, "BAD.JDX", "message 2 points to"},
        {"jam message signature", MessageBaseJam,
         [&](auto& j, auto&) { j.jhr[lastJamHeader + 2] = 'X'; }, AreaFileState::BadSignature,
         "BAD.JHR", "message 2's header at"},
        {"jam header cut short", MessageBaseJam,
         [&](auto& j, auto&) { j.jhr.resize(lastJamHeader + 40); }, AreaFileState::CutShort,
         "BAD.JHR", "message 2's header cut short"},
        {"jam subfields cut short", MessageBaseJam, [](auto& j, auto&) { j.jhr.pop_back(); },
         AreaFileState::CutShort, "BAD.JHR", "message 2's subfields cut short"},
        {"jam without index", MessageBaseJam, [](auto& j, auto&) { j.jdx = "-"; },
         AreaFileState::OpenFailed, "BAD.JDX", "no index beside its headers"},
        {"squish index not whole", MessageBaseSquish, [](auto&, auto& s) { s.sqi += "x"; },
         AreaFileState::Malformed, "BAD.SQI", "25 bytes, not a whole number of 12-byte entries"},
        {"squish base length", MessageBaseSquish,
         [](auto&, auto& s) { fixtures::PutWord(s.sqd, 0, 255); }, AreaFileState::BadSignature,
         "BAD.SQD", "base header length 255, not 256"},
        {"squish base header short", MessageBaseSquish, [](auto&, auto& s) { s.sqd.resize(100); },
         AreaFileState::CutShort, "BAD.SQD", "base header cut short at 100 bytes"},
        {"squish frame id", MessageBaseSquish, [&](auto&, auto& s) { s.sqd[lastFrame + 3] = 0; },
         AreaFileState::BadSignature, "BAD.SQD", "message 2's frame at"},
        {"squish index past the end", MessageBaseSquish,
         [](auto&, auto& s) { fixtures::PutLong(s.sqi, 12, 1 << 20); }, AreaFileState::PastEnd,
         "BAD.SQI", "message 2 points to 1048576, past the data's end at"},
        {"squish header cut short", MessageBaseSquish,
         [&](auto&, auto& s) { s.sqd.resize(lastFrame + 100); }, AreaFileState::CutShort, "BAD.SQD",
         "message 2's header cut short"},
        {"unknown format", 9, [](auto&, auto&) {}, AreaFileState::UnknownFormat, "BAD",
         "base format 9 is neither JAM nor Squish"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AreaBoard b;
        // Fresh copies for each case, so one case's damage never reaches the next.
        fixtures::JamFiles j = jam;
        fixtures::SquishFiles s = squish;
        c.damage(j, s);
        b.WriteJam("BAD", j);
        b.WriteSquish("BAD", s);
        // A damage function can only change bytes, so the single dash stands for no index at all.
        // The file is written with the others and then removed, leaving a .JHR without its .JDX.
        if (j.jdx == "-") ::unlink(b.Msgs("BAD.JDX").c_str());
        b.WriteJam("GOOD", jam);
        MessageBase base;
        const AreaOutcome outcome = b.Base(AreaOfBase("BAD", c.format), MessageRules{}, base);
        EXPECT_EQ(outcome.state, c.state) << AreaFileStateName(outcome.state);
        EXPECT_FALSE(outcome.Ok());
        // The outcome names the file at fault and not just the base: a bad pointer is laid to the
        // index that holds it, a bad signature to the file where it was found.
        EXPECT_EQ(std::string(View(outcome.dosPath)), std::string("C:\\MSGS\\") + c.file);
        EXPECT_NE(outcome.reason.find(c.reason), std::string::npos) << outcome.reason;
        // The first message is sound in every case that damages only the second, yet it is not
        // returned. A failed read leaves no partial list for a caller to show.
        EXPECT_TRUE(base.newest.empty());
        // Read into the same MessageBase the failed read was given, which also shows that nothing
        // of the failure stays behind in it.
        const AreaOutcome good = b.Base(AreaOfBase("GOOD", MessageBaseJam), MessageRules{}, base);
        EXPECT_EQ(good.state, AreaFileState::Read);
        EXPECT_EQ(Subjects(base), (std::vector<std::string>{"Second", "First"}));
    }
}

// Gives each file a description made from its name, so a description matched to the wrong record
// is easy to see.
fixtures::ListedFile Listed(std::string name, int32_t size, int32_t uploaded, uint16_t downloads,
                            std::string uploader = "Uploader") {
    fixtures::ListedFile f;
    f.name = std::move(name);
    // Uses f.name and not the parameter, which has just been moved from and no longer holds a
    // dependable value.
    f.description = "About " + f.name;
    f.size = size;
    f.uploaded = uploaded;
    f.downloads = downloads;
    f.uploader = std::move(uploader);
    return f;
}

// Makes an area as ReadFileAreas would hand it out. Passing false for uploadersShown stands for an
// area with a nameAcs, without needing a FAREAS.DAT.
FileArea ListingArea(const std::string& fileName, bool uploadersShown = true) {
    FileArea area;
    area.number = 1;
    area.description = MakeShort<40>("Uploads");
    area.filePath = MakeShort<40>("C:\\FILES\\");
    area.fileName = MakeShort<8>(fileName);
    area.uploadersShown = uploadersShown;
    return area;
}

// Keeps the list's order, so a comparison checks the ranking and the tie rules along with the
// choice of files.
std::vector<std::string> Names(const std::vector<FileEntry>& files) {
    std::vector<std::string> names;
    for (const FileEntry& f : files)
        names.emplace_back(View(f.fileName));
    return names;
}

TEST(FileListings, CountsNewestMostDownloadedAndLongDescriptions) {
    AreaBoard b;
    // BIG.ZIP's size does not fit a signed 32-bit value and goes into the record as a negative
    // number. The reader has to take the stored bits as unsigned, or the size and the sum both
    // come out wrong.
    std::vector<fixtures::ListedFile> files = {
        Listed("OLD.ZIP", 1000, Day - 86400, 50), Listed("NEWER.ZIP", 2000, Day + 100, 7),
        Listed("TIE_A.ZIP", 3000, Day + 500, 50), Listed("TIE_B.ZIP", 4000, Day + 500, 3),
        Listed("BIG.ZIP", int32_t(0xF0000000), Day - 10, 90, "Night Owl")};
    // Six lines with text spread over two extension records, then an empty one. The empty line at
    // the end must not come back, so exactly six are expected below.
    files[4].moreLines = {"two", "three", "four", "five", "six", "seven", ""};
    b.WriteListing("UPLOADS", fixtures::FileListing(files));
    FileListing listing;
    // Three newest, three most downloaded, and uploads counted since Day. There are five files, so
    // both lists have to leave some out.
    const AreaOutcome outcome = b.Listing(ListingArea("uploads"), FileRules{3, 3, Day}, listing);
    ASSERT_EQ(outcome.state, AreaFileState::Read) << outcome.reason;
    EXPECT_EQ(listing.files, 5u);
    // The sum is 10000 + 4026531840 = 4026541840, still under 4294967296, so the unsigned addition
    // in this expectation does not wrap.
    EXPECT_EQ(listing.bytes, 1000u + 2000 + 3000 + 4000 + 0xF0000000u);
    // NEWER.ZIP and the two ties were uploaded after Day. BIG.ZIP, ten seconds before it, is not
    // counted.
    EXPECT_EQ(listing.uploadsSince, 3u);
    // Equal times: the later record is the newer upload.
    EXPECT_EQ(Names(listing.newest),
              (std::vector<std::string>{"TIE_B.ZIP", "TIE_A.ZIP", "NEWER.ZIP"}));
    // Equal downloads: the earlier record first.
    EXPECT_EQ(Names(listing.mostDownloaded),
              (std::vector<std::string>{"BIG.ZIP", "OLD.ZIP", "TIE_A.ZIP"}));
    const FileEntry& big = listing.mostDownloaded[0];
    // Records are counted from 0 here, so the fifth file is 4. Area numbers, in contrast, start at
    // 1.
    EXPECT_EQ(big.record, 4u);
    EXPECT_EQ(View(big.description), "About BIG.ZIP");
    EXPECT_EQ(big.size, int64_t(0xF0000000u));
    EXPECT_EQ(big.uploaded, Day - 10);
    EXPECT_EQ(big.downloads, 90);
    EXPECT_EQ(View(big.uploader), "Night Owl");
    std::vector<std::string> lines;
    for (const auto& line : big.moreLines)
        lines.emplace_back(View(line));
    EXPECT_EQ(lines, (std::vector<std::string>{"two", "three", "four", "five", "six", "seven"}));
    EXPECT_TRUE(listing.newest[0].moreLines.empty());

    // No list wanted: the counts alone.
    ASSERT_TRUE(b.Listing(ListingArea("UPLOADS"), FileRules{0, 0, Day}, listing).Ok());
    // The counts take in the whole listing whatever the list sizes are, so asking for no lists
    // changes neither the files nor the uploads counted.
    EXPECT_EQ(listing.files, 5u);
    EXPECT_EQ(listing.uploadsSince, 3u);
    EXPECT_TRUE(listing.newest.empty());
    EXPECT_TRUE(listing.mostDownloaded.empty());

    b.Listing(ListingArea("UPLOADS", false), FileRules{3, 3, Day}, listing);
    // Without entries the loop below would check nothing and still pass, so the list has to hold
    // some first.
    ASSERT_FALSE(listing.mostDownloaded.empty());
    for (const auto* list : {&listing.newest, &listing.mostDownloaded})
        for (const FileEntry& f : *list)
            EXPECT_EQ(Size(f.uploader), 0u);
}

TEST(FileListings, DamagedListingsAreNamedFailures) {
    std::vector<fixtures::ListedFile> files = {Listed("A.ZIP", 1, Day, 1),
                                               Listed("B.ZIP", 2, Day + 1, 2)};
    // Only the second file has a long description, so the .FBE holds one record and B.ZIP points
    // to it. Both description cases below damage that link.
    files[1].moreLines = {"more"};
    const fixtures::ListingFiles good = fixtures::FileListing(files);
    struct Case {
        const char* name;
        std::function<void(fixtures::ListingFiles&)> damage;
        AreaFileState state;
        const char* file;
        const char* reason;
    };
    // The first case is 2 x 145 + 1 = 291 bytes. The second writes into B.ZIP's record, 59 bytes
    // past the start at 145, sending its description to record 3 where only one exists. The third
    // leaves the pointer alone and takes the whole .FBE away.
    const Case cases[] = {
        {"listing not whole", [](auto& l) { l.fb += "x"; }, AreaFileState::Malformed, "LIST.FB",
         "291 bytes, not a whole number of 145-byte records"},
        {"description past the end", [](auto& l) { fixtures::PutLong(l.fb, 145 + 59, 3); },
         AreaFileState::PastEnd, "LIST.FBE", "B.ZIP's description 3 lies past the last of 1"},
        {"no description file", [](auto& l) { l.fbe.clear(); }, AreaFileState::PastEnd, "LIST.FBE",
         "lies past the last of 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AreaBoard b;
        fixtures::ListingFiles l = good;
        c.damage(l);
        b.WriteListing("LIST", l);
        FileListing listing;
        const AreaOutcome outcome = b.Listing(ListingArea("LIST"), FileRules{}, listing);
        EXPECT_EQ(outcome.state, c.state) << AreaFileStateName(outcome.state);
        EXPECT_EQ(std::string(View(outcome.dosPath)), std::string("C:\\FILES\\") + c.file);
        EXPECT_NE(outcome.reason.find(c.reason), std::string::npos) << outcome.reason;
        // Even the counts stay at zero. A.ZIP is sound in each case, but a listing that fails
        // gives nothing of what was read before the failure.
        EXPECT_EQ(listing.files, 0u);
        EXPECT_TRUE(listing.newest.empty());
    }
    // A new board with no listing written, to show that a listing without files is Missing and not
    // one of the failures above.
    AreaBoard b;
    FileListing listing;
    EXPECT_EQ(b.Listing(ListingArea("NONE"), FileRules{}, listing).state, AreaFileState::Missing);
}

// A file of the base or listing rewritten where it lies (the same file, as
// a writer that appends or packs in place leaves it), or replaced by
// another, with its time set apart from every other version's so that
// the reader's look tells them apart without waiting.
void PutVersion(const std::string& path, const std::string& bytes, int version,
                bool replace = false) {
    if (replace)
        fixtures::WriteFile(path, bytes);
    else
        fixtures::WriteInPlace(path, bytes);
    // Set after the write, since writing would itself move the modification time. Only that time
    // changes; the access time is left alone. The same version number gives the same time again,
    // which is how the unchanged cases stay unchanged to the reader.
    const timespec when[2] = {{0, UTIME_OMIT}, {time_t(1700000000 + version), 0}};
    // An ASSERT in a helper ends only the helper and not the test that called it, though the test
    // is still marked as failed.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), when, 0), 0);
}

// Compares counts as well as headers, so a remembered total that drifted from the base shows up
// even when the newest headers are right.
void ExpectSameBase(const MessageBase& got, const MessageBase& want) {
    EXPECT_EQ(got.messages, want.messages);
    EXPECT_EQ(got.postsSince, want.postsSince);
    // Checked before the loop because it indexes both lists by the wanted size. On a mismatch the
    // function returns here and the caller goes on.
    ASSERT_EQ(got.newest.size(), want.newest.size());
    for (std::size_t i = 0; i < want.newest.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got.newest[i].number, want.newest[i].number);
        EXPECT_EQ(got.newest[i].written, want.newest[i].written);
        EXPECT_EQ(View(got.newest[i].from), View(want.newest[i].from));
        EXPECT_EQ(View(got.newest[i].to), View(want.newest[i].to));
        EXPECT_EQ(View(got.newest[i].subject), View(want.newest[i].subject));
    }
}

// The fixture's in-place appender leaves a base as the writer of the whole
// base would have written it, byte for byte, so tests and benchmarks that
// post to a base on disk post as a tosser would.
TEST(MessageBases, AppendedInPlaceIsTheWholeBaseWritten) {
    // The subjects grow from one to five letters, so every record has another length and an offset
    // worked out from a neighbour's size would not fit.
    std::vector<fixtures::Message> messages;
    for (int i = 0; i < 5; ++i)
        messages.push_back(Post(Day + i * 60, "From " + std::to_string(i), "All",
                                std::string(std::size_t(i + 1), 's')));
    messages[2].isPrivate = true;
    messages[3].deleted = true;
    // The deleted message that keeps its index entry is the fourth of five, so one more append has
    // to come after it and carry the offsets on correctly.
    messages[3].deletedStillIndexed = true;
    AreaBoard b;
    // The base starts with a single message written whole. The other four are added one at a time,
    // so each append builds on what the last one left on disk.
    const std::vector<fixtures::Message> first(messages.begin(), messages.begin() + 1);
    b.WriteJam("APPEND", fixtures::JamBase(first, 7));
    b.WriteSquish("APPEND", fixtures::SquishBase(first));
    for (std::size_t i = 1; i < messages.size(); ++i) {
        fixtures::AppendJamMessage(b.Msgs("APPEND"), messages[i]);
        fixtures::AppendSquishMessage(b.Msgs("APPEND"), messages[i]);
    }
    // The starting number must be the 7 used for the first write. With another one the message
    // numbers would differ and the comparison would fail for that reason alone.
    const fixtures::JamFiles jam = fixtures::JamBase(messages, 7);
    const fixtures::SquishFiles squish = fixtures::SquishBase(messages);
    EXPECT_EQ(fixtures::RecordBytes(fixtures::ReadFile(b.Msgs("APPEND.JHR"))),
              fixtures::RecordBytes(jam.jhr));
    EXPECT_EQ(fixtures::RecordBytes(fixtures::ReadFile(b.Msgs("APPEND.JDX"))),
              fixtures::RecordBytes(jam.jdx));
    EXPECT_EQ(fixtures::ReadFile(b.Msgs("APPEND.JDT")), jam.jdt);
    EXPECT_EQ(fixtures::RecordBytes(fixtures::ReadFile(b.Msgs("APPEND.SQD"))),
              fixtures::RecordBytes(squish.sqd));
    EXPECT_EQ(fixtures::RecordBytes(fixtures::ReadFile(b.Msgs("APPEND.SQI"))),
              fixtures::RecordBytes(squish.sqi));
}

// A watch's read of a base after each way the board changes it gives what
// a read anew gives, and reads only the headers appended when the base has
// only grown, none when it is as it was. The packed cases are where a
// read on would be wrong: messages taken out and the rest renumbered, in
// place, smaller or (posts tossed in meanwhile) larger than before.
TEST(MessageBases, AWatchReadsOnlyWhatWasAppendedAndAPackedBaseAnew) {
    // Twelve posts 4000 seconds apart, the last at Day + 4000. One is deleted and one private, so
    // a read that carries on from memory also has to keep its skipping and counting right.
    std::vector<fixtures::Message> before;
    for (int i = 0; i < 12; ++i)
        before.push_back(Post(Day - 40000 + i * 4000, "Poster " + std::to_string(i), "All",
                              "Subject " + std::string(std::size_t(i % 4 + 1), 'x')));
    before[3].deleted = true;
    before[9].isPrivate = true;
    // Adds posts behind the existing ones and returns a new vector; the argument is a copy, so
    // before itself stays as it was. The times start at Day + 9000, later than every post in
    // before.
    auto more = [](std::vector<fixtures::Message> messages, int count, bool isPrivate = false) {
        for (int i = 0; i < count; ++i) {
            messages.push_back(Post(Day + 9000 + i * 60, "New " + std::to_string(i), "Reader",
                                    "Fresh " + std::to_string(i)));
            messages.back().isPrivate = isPrivate;
        }
        return messages;
    };
    // Drops the deleted messages as a packer would. One of the twelve goes, so 11 remain and those
    // behind it move up a place. With three posts added there are 14, more than before, so growth
    // alone cannot prove an append.
    auto packed = [](std::vector<fixtures::Message> messages) {
        std::vector<fixtures::Message> kept;
        for (fixtures::Message& m : messages)
            if (!m.deleted) kept.push_back(m);
        return kept;
    };
    struct Case {
        const char* name;
        std::vector<fixtures::Message> after;
        bool replace;    // another file in the base's place
        // The limits for appended posts allow one header more than was added: 2 for one post, 4
        // for three. Zero has a second use below, marking the case where the files keep their old
        // time.
        int mostHeaders; // the most headers the read may take; -1 any
    };
    std::vector<fixtures::Message> deletedAndMore = more(before, 1);
    // Index 11 is the last post of before; the new one is at 12. The base has grown, but a message
    // the first read had already taken is gone, so reading only the end would still show it.
    deletedAndMore[11].deleted = true;
    std::vector<fixtures::Message> sameSize = before;
    // The subject at index 10 was Subject xxx, from 10 % 4 + 1 = 3 letters. The same length keeps
    // both files at their old size, so only the modification time tells the reader of the change.
    sameSize[10].subject = "Subject yyy"; // the same length, rewritten where it lay
    const Case cases[] = {
        {"unchanged", before, false, 0},
        {"one post", more(before, 1), false, 2},
        {"three posts, one private",
         [&] {
             // The second call counts from 0 again, so the private post has the same time as the
             // first new one, Day + 9000, while lying last in the base.
             std::vector<fixtures::Message> m = more(before, 2);
             return more(m, 1, true);
         }(),
         false, 4},
        {"packed", packed(before), false, -1},
        {"packed, then posts", more(packed(before), 3), false, -1},
        {"a message deleted and a post", deletedAndMore, false, -1},
        {"rewritten, the same size", sameSize, false, -1},
        {"replaced, one more", more(before, 1), true, -1},
    };
    for (const uint8_t format : {MessageBaseJam, MessageBaseSquish}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(format == MessageBaseJam ? "JAM: " : "Squish: ") + c.name);
            AreaBoard b;
            const std::string base = b.Msgs("WATCHED");
            // Writes one version of the base under its time. Only headers and index are put on
            // disk, no message text file, and the reads below succeed without it.
            auto put = [&](const std::vector<fixtures::Message>& messages, int version,
                           bool replace) {
                if (format == MessageBaseJam) {
                    const fixtures::JamFiles jam = fixtures::JamBase(messages);
                    PutVersion(base + ".JHR", jam.jhr, version, replace);
                    PutVersion(base + ".JDX", jam.jdx, version, replace);
                } else {
                    const fixtures::SquishFiles squish = fixtures::SquishBase(messages);
                    PutVersion(base + ".SQD", squish.sqd, version, replace);
                    PutVersion(base + ".SQI", squish.sqi, version, replace);
                }
            };
            const MessageArea area = AreaOfBase("watched", format);
            // Five wanted out of more than five public posts, with a time that reaches back into
            // the old ones. The result therefore mixes what the memory holds with what was
            // appended.
            const MessageRules rules{5, Day - 20000};
            put(before, 1, false);
            // The folders and memory live through all three reads of a case and must be the same
            // objects each time. They are new for each case, so nothing is remembered from one
            // board to the next.
            AreaFolders folders;
            MessageBaseMemory memory;
            MessageBase read;
            ASSERT_TRUE(ReadMessageBaseOn(b.tgConfigPath, area, rules, folders, memory, read).Ok());
            // The unchanged case puts the same bytes back under version 1 and so under the same
            // time. Every other case gets version 2, a time one second later, for both files.
            put(c.after, c.mostHeaders == 0 ? 1 : 2, c.replace);
            const AreaOutcome outcome =
                ReadMessageBaseOn(b.tgConfigPath, area, rules, folders, memory, read);
            ASSERT_EQ(outcome.state, AreaFileState::Read) << outcome.reason;
            // The reference is read from the same disk state with no memory, after the remembered
            // read. Being right is thus checked in every case, and being cheap only where a limit
            // is given.
            MessageBase anew;
            ASSERT_TRUE(b.Base(area, rules, anew).Ok());
            ExpectSameBase(read, anew);
            if (c.mostHeaders >= 0) {
                // The number covers the latest read alone and does not add up: it falls back to 0
                // after the next read of an untouched base.
                EXPECT_LE(memory.headersRead, uint32_t(c.mostHeaders));
            }
            // And the read after that, of a base left as it is, reads nothing.
            ASSERT_TRUE(ReadMessageBaseOn(b.tgConfigPath, area, rules, folders, memory, read).Ok());
            EXPECT_EQ(memory.headersRead, 0u);
            ExpectSameBase(read, anew);
        }
    }
}

// The same for a listing: an upload appended is read alone, with its long
// description; a download counted in place, a description edited or the
// listing replaced reads it anew.
TEST(FileListings, AWatchReadsOnlyTheRecordsAppended) {
    // All eight uploads lie before Day, the last at Day - 2000, so only an appended file can raise
    // the count of uploads since Day. The downloads run 0, 3, 6, 2, 5, 1, 4, 0, leaving one tie
    // for the ranking.
    std::vector<fixtures::ListedFile> before;
    for (int i = 0; i < 8; ++i)
        before.push_back(Listed("FILE" + std::to_string(i) + ".ZIP", 1000 + i,
                                Day - 9000 + i * 1000, uint16_t(i * 3 % 7)));
    before[2].moreLines = {"second line"};
    auto more = [](std::vector<fixtures::ListedFile> files, std::vector<std::string> lines) {
        files.push_back(Listed("NEW.ZIP", 5000, Day + 500, 0));
        files.back().moreLines = std::move(lines);
        return files;
    };
    std::vector<fixtures::ListedFile> downloaded = before;
    // Raises a file from 3 downloads to the most downloaded by changing a record already read. The
    // file keeps its size, so a reader that looked only for growth would go on showing the old
    // ranking.
    downloaded[1].downloads = 60;
    std::vector<fixtures::ListedFile> edited = before;
    // Only letter case changes, inside an extension record that keeps its place and size. The text
    // shown from memory would be out of date if the listing were not read anew.
    edited[2].moreLines = {"second LINE"};
    struct Case {
        const char* name;
        std::vector<fixtures::ListedFile> after;
        bool replace;
        int mostRecords; // -1 any
    };
    const Case cases[] = {
        {"unchanged", before, false, 0},
        {"an upload", more(before, {}), false, 2},
        {"an upload with a long description", more(before, {"its", "lines"}), false, 2},
        {"a download counted", downloaded, false, -1},
        {"a description edited", edited, false, -1},
        {"replaced, one more", more(before, {}), true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AreaBoard b;
        const FileArea area = ListingArea("WATCHED");
        const FileRules rules{4, 4, Day};
        // Writes the .FB on every call, with the version's time. The .FBE keeps its old time when
        // its bytes are the same, so the plain upload case changes one file only.
        auto put = [&](const std::vector<fixtures::ListedFile>& files, int version, bool replace) {
            const fixtures::ListingFiles l = fixtures::FileListing(files);
            PutVersion(b.Files("WATCHED.FB"), l.fb, version, replace);
            // The host writes the long descriptions only when they change.
            if (replace || fixtures::ReadFile(b.Files("WATCHED.FBE")) != l.fbe)
                PutVersion(b.Files("WATCHED.FBE"), l.fbe, version, replace);
        };
        put(before, 1, false);
        AreaFolders folders;
        FileListingMemory memory;
        FileListing read;
        ASSERT_TRUE(ReadFileListingOn(b.tgConfigPath, area, rules, folders, memory, read).Ok());
        // As with the message bases, a limit of 0 marks the unchanged case, which must keep
        // version 1 to be seen as untouched.
        put(c.after, c.mostRecords == 0 ? 1 : 2, c.replace);
        const AreaOutcome outcome =
            ReadFileListingOn(b.tgConfigPath, area, rules, folders, memory, read);
        ASSERT_EQ(outcome.state, AreaFileState::Read) << outcome.reason;
        FileListing anew;
        ASSERT_TRUE(b.Listing(area, rules, anew).Ok());
        EXPECT_EQ(read.files, anew.files);
        EXPECT_EQ(read.bytes, anew.bytes);
        EXPECT_EQ(read.uploadsSince, anew.uploadsSince);
        // Runs the same comparison over both lists. Names settles which files and in what order,
        // and the inner loop adds what may change in place: downloads and long descriptions.
        for (const auto& [got, want] : {std::pair{&read.newest, &anew.newest},
                                        std::pair{&read.mostDownloaded, &anew.mostDownloaded}}) {
            EXPECT_EQ(Names(*got), Names(*want));
            // Bounded by both sizes, because the comparison of names above does not stop the test
            // when the lists differ in length.
            for (std::size_t i = 0; i < got->size() && i < want->size(); ++i) {
                EXPECT_EQ((*got)[i].downloads, (*want)[i].downloads);
                ASSERT_EQ((*got)[i].moreLines.size(), (*want)[i].moreLines.size());
                for (std::size_t l = 0; l < (*got)[i].moreLines.size(); ++l)
                    EXPECT_EQ(View((*got)[i].moreLines[l]), View((*want)[i].moreLines[l]));
            }
        }
        if (c.mostRecords >= 0) {
            EXPECT_LE(memory.recordsRead, uint64_t(c.mostRecords));
        }
        ASSERT_TRUE(ReadFileListingOn(b.tgConfigPath, area, rules, folders, memory, read).Ok());
        // Zero records after a third read shows that the memory was brought up to date by the
        // second one, also in the cases where it had to start over.
        EXPECT_EQ(memory.recordsRead, 0u);
    }
}

// Secrets planted where the readers must not let them out: a private area,
// a hidden area, private and deleted messages of both formats, the names of
// an area of real names, an uploader behind a nameacs, and the message
// texts. Everything the readers return is gathered and searched.
TEST(AreaPrivacy, NoPlantedSecretLeavesTheReaders) {
    AreaBoard b;
    fixtures::MessageArea open;
    open.name = "Open area";
    open.fileName = "OPEN";
    fixtures::MessageArea squishOpen = open;
    squishOpen.name = "Open squish";
    squishOpen.fileName = "OPENSQ";
    squishOpen.format = 2;
    fixtures::MessageArea privateArea = open, hiddenArea = open, realNames = open;
    privateArea.name = "QZPRIVATEAREAQZ";
    privateArea.fileName = "PRIV";
    privateArea.post = 2;
    hiddenArea.name = "QZHIDDENAREAQZ";
    hiddenArea.fileName = "HIDDEN";
    hiddenArea.status = 0x0000;
    realNames.name = "Real names";
    realNames.fileName = "REAL";
    realNames.status = 0x0003;
    b.WriteMessageAreas({open, squishOpen, privateArea, hiddenArea, realNames});

    // The tag, J or S, is built into the marked names and subjects, so a leak shows in the failure
    // output which format's reader let it through.
    auto marked = [](const char* tag) {
        std::vector<fixtures::Message> messages = {
            Post(Day, "Public Poster", "All", "Public subject"),
            Post(Day + 1, std::string("QZPRIVFROM") + tag, std::string("QZPRIVTO") + tag,
                 std::string("QZPRIVSUBJ") + tag),
            Post(Day + 2, std::string("QZDELFROM") + tag, "All", std::string("QZDELSUBJ") + tag),
            Post(Day + 3, std::string("QZDELIDX") + tag, "All", std::string("QZDELIDX") + tag)};
        messages[1].isPrivate = true;
        messages[2].deleted = true;
        messages[3].deleted = true;
        messages[3].deletedStillIndexed = true;
        // Set on every message, the public one included, because message text must not be returned
        // even where the header may be.
        for (auto& m : messages)
            m.text = "QZTEXTQZ words of the body\r";
        return messages;
    };
    b.WriteJam("OPEN", fixtures::JamBase(marked("J")));
    b.WriteSquish("OPENSQ", fixtures::SquishBase(marked("S")));
    // The private and hidden areas get real bases on disk. If such an area were ever returned, the
    // loop below would read its messages as well and their marks would turn up too.
    b.WriteJam("PRIV", fixtures::JamBase({Post(Day, "QZINPRIVATE", "All", "QZINPRIVATE")}));
    b.WriteJam("HIDDEN", fixtures::JamBase({Post(Day, "QZINHIDDEN", "All", "QZINHIDDEN")}));
    // The names are marked but the subject is not: in an area of real names the subject may be
    // shown, and it is looked for among the public texts below.
    b.WriteJam("REAL", fixtures::JamBase({Post(Day, "QZREALFROM", "QZREALTO", "Real subject")}));

    fixtures::FileArea openFiles;
    openFiles.description = "Open files";
    openFiles.fileName = "OPENF";
    fixtures::FileArea guarded = openFiles, hiddenFiles = openFiles;
    guarded.description = "Guarded files";
    guarded.fileName = "GUARDED";
    guarded.nameAcs = "s100";
    hiddenFiles.description = "QZHIDDENFILESQZ";
    hiddenFiles.fileName = "HIDDENF";
    hiddenFiles.status = 0x00;
    b.WriteFileAreas({openFiles, guarded, hiddenFiles});
    b.WriteListing("OPENF", fixtures::FileListing({Listed("OPEN.ZIP", 10, Day, 1, "Shown One")}));
    // Only the uploader is marked. The area and its file name are meant to come out, and GUARD.ZIP
    // is looked for below to show that the listing was really read.
    b.WriteListing("GUARDED",
                   fixtures::FileListing({Listed("GUARD.ZIP", 10, Day, 1, "QZUPLOADERQZ")}));
    b.WriteListing("HIDDENF",
                   fixtures::FileListing({Listed("QZHIDDENFILEQZ", 10, Day, 1, "QZHIDUPQZ")}));

    // Gathers what the readers give in one string, following the path a caller would: first the
    // areas, then the base or listing of each area that was returned.
    std::string returned;
    std::vector<MessageArea> messageAreas;
    ASSERT_EQ(b.MessageAreas(messageAreas).state, DataFileState::Read);
    for (const MessageArea& area : messageAreas) {
        returned += std::string(View(area.name)) + "\n";
        MessageBase base;
        // A hundred wanted is far more than any base here holds, so a secret cannot be kept out
        // just because the list was full.
        const AreaOutcome outcome = b.Base(area, MessageRules{100, Day}, base);
        EXPECT_TRUE(outcome.Ok()) << outcome.reason;
        // The reason is searched too, since it is text a reader makes and could quote something
        // from the files.
        returned += outcome.reason + "\n";
        for (const MessageHeader& h : base.newest)
            returned += std::string(View(h.from)) + "|" + std::string(View(h.to)) + "|" +
                        std::string(View(h.subject)) + "\n";
    }
    std::vector<FileArea> fileAreas;
    ASSERT_EQ(b.FileAreas(fileAreas).state, DataFileState::Read);
    for (const FileArea& area : fileAreas) {
        returned += std::string(View(area.description)) + "\n";
        FileListing listing;
        EXPECT_TRUE(b.Listing(area, FileRules{}, listing).Ok());
        for (const auto* list : {&listing.newest, &listing.mostDownloaded})
            for (const FileEntry& f : *list)
                returned += std::string(View(f.fileName)) + "|" + std::string(View(f.description)) +
                            "|" + std::string(View(f.uploader)) + "\n";
    }
    // What may leave did: the search below looks at real output.
    for (const char* shown : {"Open area", "Open squish", "Real names", "Public Poster",
                              "Public subject", "Real subject", "Shown One", "GUARD.ZIP"})
        EXPECT_NE(returned.find(shown), std::string::npos) << shown;
    // Comes after the check for the public texts, because a search of empty output would find no
    // secret either. On failure the whole output is printed, so the mark that got out can be read
    // there.
    EXPECT_EQ(returned.find("QZ"), std::string::npos) << returned;
}

} // namespace
