// The board's message and file areas record by record: MAREAS.DAT and
// FAREAS.DAT, the headers and indexes of its JAM and Squish message bases,
// and its file listings. Every field sits at the host's published offset,
// checked by the compiler; the message texts have no layout here, since
// nothing of ours reads them.
#pragma once

#include "littleendian.h"
#include "shortstring.h"

#include <cstddef>
#include <cstdint>

namespace board {

// MAREAS.DAT: one record a message area, area n in record n - 1.
constexpr uint32_t MessageAreaRecordSize = 380;
constexpr uint16_t MessageAreaRealNames = 0x0001;
constexpr uint16_t MessageAreaVisible = 0x0002;
constexpr uint8_t MessageBaseJam = 1, MessageBaseSquish = 2;
constexpr uint8_t MessageAreaLocal = 1, MessageAreaNetmail = 2, MessageAreaEchomail = 3;
constexpr uint8_t MessageAreaPostPublic = 1, MessageAreaPostPrivate = 2;

struct HostMessageAreaRecord {
    ShortString<40> name;
    ShortString<40> msgPath; // the base's folder, a DOS path ending in "\"
    ShortString<8> fileName; // the base's name without extension
    ShortString<8> infoFile;
    ShortString<40> readAcs;
    ShortString<40> postAcs;
    ShortString<40> sysopAcs;
    ShortString<40> netAcs;
    Le16 maxMsgs;
    Le16 maxDays;
    Le16 mStatus;     // MessageAreaRealNames, MessageAreaVisible, filters, ...
    uint8_t mbFormat; // MessageBaseJam, MessageBaseSquish
    uint8_t mbType;   // MessageAreaLocal, MessageAreaNetmail, MessageAreaEchomail
    uint8_t anonymous;
    uint8_t mbPost; // MessageAreaPostPublic, MessageAreaPostPrivate
    ShortString<50> origin;
    uint8_t coloursAddressScan[6];
    Le32 createDate; // board seconds
    Le32 qwkIndex;
    uint8_t textColour;
    uint8_t reserved[40];
};
static_assert(sizeof(HostMessageAreaRecord) == MessageAreaRecordSize &&
              alignof(HostMessageAreaRecord) == 1);
static_assert(offsetof(HostMessageAreaRecord, msgPath) == 41);
static_assert(offsetof(HostMessageAreaRecord, fileName) == 82);
static_assert(offsetof(HostMessageAreaRecord, infoFile) == 91);
static_assert(offsetof(HostMessageAreaRecord, readAcs) == 100);
static_assert(offsetof(HostMessageAreaRecord, postAcs) == 141);
static_assert(offsetof(HostMessageAreaRecord, sysopAcs) == 182);
static_assert(offsetof(HostMessageAreaRecord, netAcs) == 223);
static_assert(offsetof(HostMessageAreaRecord, maxMsgs) == 264);
static_assert(offsetof(HostMessageAreaRecord, maxDays) == 266);
static_assert(offsetof(HostMessageAreaRecord, mStatus) == 268);
static_assert(offsetof(HostMessageAreaRecord, mbFormat) == 270);
static_assert(offsetof(HostMessageAreaRecord, mbType) == 271);
static_assert(offsetof(HostMessageAreaRecord, anonymous) == 272);
static_assert(offsetof(HostMessageAreaRecord, mbPost) == 273);
static_assert(offsetof(HostMessageAreaRecord, origin) == 274);
static_assert(offsetof(HostMessageAreaRecord, coloursAddressScan) == 325);
static_assert(offsetof(HostMessageAreaRecord, createDate) == 331);
static_assert(offsetof(HostMessageAreaRecord, qwkIndex) == 335);
static_assert(offsetof(HostMessageAreaRecord, textColour) == 339);
static_assert(offsetof(HostMessageAreaRecord, reserved) == 340);

// FAREAS.DAT: one record a file area, area n in record n - 1.
constexpr uint32_t FileAreaRecordSize = 411;
constexpr uint8_t FileAreaVisible = 0x02;

struct HostFileAreaRecord {
    ShortString<40> description;
    ShortString<8> fileName; // the listing's name without extension
    ShortString<8> infoFile;
    ShortString<40> path; // where the area's files are
    ShortString<3> archiveType;
    uint8_t unnamed;
    uint8_t fStatus; // FileAreaVisible, no ratio, CD-ROM, GIF picture sizes
    ShortString<40> sysopAcs;
    ShortString<40> listAcs;
    ShortString<40> nameAcs; // who may see the uploaders' names
    ShortString<40> ulAcs;
    ShortString<40> dlAcs;
    uint8_t scanType;
    ShortString<11> cdLabel;
    Le32 createDate;          // board seconds
    ShortString<40> filePath; // the folder of the listing
    uint8_t reserved[42];
};
static_assert(sizeof(HostFileAreaRecord) == FileAreaRecordSize && alignof(HostFileAreaRecord) == 1);
static_assert(offsetof(HostFileAreaRecord, fileName) == 41);
static_assert(offsetof(HostFileAreaRecord, infoFile) == 50);
static_assert(offsetof(HostFileAreaRecord, path) == 59);
static_assert(offsetof(HostFileAreaRecord, archiveType) == 100);
static_assert(offsetof(HostFileAreaRecord, unnamed) == 104);
static_assert(offsetof(HostFileAreaRecord, fStatus) == 105);
static_assert(offsetof(HostFileAreaRecord, sysopAcs) == 106);
static_assert(offsetof(HostFileAreaRecord, listAcs) == 147);
static_assert(offsetof(HostFileAreaRecord, nameAcs) == 188);
static_assert(offsetof(HostFileAreaRecord, ulAcs) == 229);
static_assert(offsetof(HostFileAreaRecord, dlAcs) == 270);
static_assert(offsetof(HostFileAreaRecord, scanType) == 311);
static_assert(offsetof(HostFileAreaRecord, cdLabel) == 312);
static_assert(offsetof(HostFileAreaRecord, createDate) == 324);
static_assert(offsetof(HostFileAreaRecord, filePath) == 328);
static_assert(offsetof(HostFileAreaRecord, reserved) == 369);

// JAM: the .JHR file begins with the base header; each message header
// follows with its subfields; the .JDX index holds one entry a message.
constexpr uint32_t JamBaseHeaderSize = 1024;
constexpr uint32_t JamMessageHeaderSize = 76;
constexpr uint32_t JamSubfieldHeaderSize = 8;
constexpr uint32_t JamIndexEntrySize = 8;
constexpr uint8_t JamSignature[4] = {'J', 'A', 'M', 0};
constexpr uint32_t JamPrivate = 0x00000004;
constexpr uint32_t JamDeleted = 0x80000000;
constexpr uint32_t JamIndexDeleted = 0xFFFFFFFF;
constexpr uint16_t JamSenderName = 2, JamReceiverName = 3, JamSubject = 6;

struct JamBaseHeader {
    uint8_t signature[4]; // "JAM\0"
    Le32 created;
    Le32 modCounter;
    Le32 activeMessages;
    Le32 passwordCrc;
    Le32 baseMessageNumber;
    uint8_t reserved[1000];
};
static_assert(sizeof(JamBaseHeader) == JamBaseHeaderSize && alignof(JamBaseHeader) == 1);
static_assert(offsetof(JamBaseHeader, created) == 4);
static_assert(offsetof(JamBaseHeader, modCounter) == 8);
static_assert(offsetof(JamBaseHeader, activeMessages) == 12);
static_assert(offsetof(JamBaseHeader, passwordCrc) == 16);
static_assert(offsetof(JamBaseHeader, baseMessageNumber) == 20);

struct JamMessageHeader {
    uint8_t signature[4]; // "JAM\0"
    Le16 revision;
    Le16 reserved;
    Le32 subfieldLength; // bytes of subfields after this header
    Le32 timesRead;
    Le32 msgIdCrc;
    Le32 replyCrc;
    Le32 replyTo;
    Le32 firstReply;
    Le32 nextReply;
    Le32 dateWritten; // board seconds
    Le32 dateReceived;
    Le32 dateProcessed;
    Le32 messageNumber;
    Le32 attribute; // JamPrivate, JamDeleted, ...
    Le32 attribute2;
    Le32 textOffset;
    Le32 textLength;
    Le32 passwordCrc;
    Le32 cost;
};
static_assert(sizeof(JamMessageHeader) == JamMessageHeaderSize && alignof(JamMessageHeader) == 1);
static_assert(offsetof(JamMessageHeader, revision) == 4);
static_assert(offsetof(JamMessageHeader, subfieldLength) == 8);
static_assert(offsetof(JamMessageHeader, timesRead) == 12);
static_assert(offsetof(JamMessageHeader, msgIdCrc) == 16);
static_assert(offsetof(JamMessageHeader, replyCrc) == 20);
static_assert(offsetof(JamMessageHeader, replyTo) == 24);
static_assert(offsetof(JamMessageHeader, firstReply) == 28);
static_assert(offsetof(JamMessageHeader, nextReply) == 32);
static_assert(offsetof(JamMessageHeader, dateWritten) == 36);
static_assert(offsetof(JamMessageHeader, dateReceived) == 40);
static_assert(offsetof(JamMessageHeader, dateProcessed) == 44);
static_assert(offsetof(JamMessageHeader, messageNumber) == 48);
static_assert(offsetof(JamMessageHeader, attribute) == 52);
static_assert(offsetof(JamMessageHeader, attribute2) == 56);
static_assert(offsetof(JamMessageHeader, textOffset) == 60);
static_assert(offsetof(JamMessageHeader, textLength) == 64);
static_assert(offsetof(JamMessageHeader, passwordCrc) == 68);
static_assert(offsetof(JamMessageHeader, cost) == 72);

struct JamSubfieldHeader {
    Le16 id;
    Le16 highId;
    Le32 dataLength;
};
static_assert(sizeof(JamSubfieldHeader) == JamSubfieldHeaderSize);
static_assert(offsetof(JamSubfieldHeader, dataLength) == 4);

struct JamIndexEntry {
    Le32 receiverCrc;
    Le32 headerOffset; // JamIndexDeleted for a deleted message
};
static_assert(sizeof(JamIndexEntry) == JamIndexEntrySize);
static_assert(offsetof(JamIndexEntry, headerOffset) == 4);

// Squish: the .SQD file begins with the base header; each message is a
// frame header, the message header, then its control and text (never
// read); the .SQI index holds one entry a message, oldest first.
constexpr uint32_t SquishBaseHeaderSize = 256;
constexpr uint32_t SquishFrameHeaderSize = 28;
constexpr uint32_t SquishMessageHeaderSize = 238;
constexpr uint32_t SquishIndexEntrySize = 12;
constexpr uint32_t SquishFrameId = 0xAFAE4453;
constexpr uint16_t SquishFrameNormal = 0, SquishFrameFree = 1;
constexpr uint32_t SquishPrivate = 0x0001;

struct SquishBaseHeader {
    Le16 length; // of this header: SquishBaseHeaderSize
    Le16 reserved1;
    Le32 messages;
    Le32 highestMessage;
    Le32 skipMessages;
    Le32 highWater;
    Le32 nextUniqueId;
    uint8_t baseName[80];
    Le32 firstFrame;
    Le32 lastFrame;
    Le32 firstFree;
    Le32 lastFree;
    Le32 endOfFile;
    Le32 maxMessages;
    Le16 keepDays;
    Le16 frameHeaderSize; // SquishFrameHeaderSize
    uint8_t reserved2[124];
};
static_assert(sizeof(SquishBaseHeader) == SquishBaseHeaderSize && alignof(SquishBaseHeader) == 1);
static_assert(offsetof(SquishBaseHeader, messages) == 4);
static_assert(offsetof(SquishBaseHeader, highestMessage) == 8);
static_assert(offsetof(SquishBaseHeader, skipMessages) == 12);
static_assert(offsetof(SquishBaseHeader, highWater) == 16);
static_assert(offsetof(SquishBaseHeader, nextUniqueId) == 20);
static_assert(offsetof(SquishBaseHeader, baseName) == 24);
static_assert(offsetof(SquishBaseHeader, firstFrame) == 104);
static_assert(offsetof(SquishBaseHeader, lastFrame) == 108);
static_assert(offsetof(SquishBaseHeader, firstFree) == 112);
static_assert(offsetof(SquishBaseHeader, lastFree) == 116);
static_assert(offsetof(SquishBaseHeader, endOfFile) == 120);
static_assert(offsetof(SquishBaseHeader, maxMessages) == 124);
static_assert(offsetof(SquishBaseHeader, keepDays) == 128);
static_assert(offsetof(SquishBaseHeader, frameHeaderSize) == 130);

struct SquishFrameHeader {
    Le32 id; // SquishFrameId
    Le32 nextFrame;
    Le32 previousFrame;
    Le32 frameLength;
    Le32 messageLength;
    Le32 controlLength;
    Le16 frameType; // SquishFrameNormal, SquishFrameFree
    Le16 reserved;
};
static_assert(sizeof(SquishFrameHeader) == SquishFrameHeaderSize);
static_assert(offsetof(SquishFrameHeader, nextFrame) == 4);
static_assert(offsetof(SquishFrameHeader, previousFrame) == 8);
static_assert(offsetof(SquishFrameHeader, frameLength) == 12);
static_assert(offsetof(SquishFrameHeader, messageLength) == 16);
static_assert(offsetof(SquishFrameHeader, controlLength) == 20);
static_assert(offsetof(SquishFrameHeader, frameType) == 24);

// A DOS date and time: the date word first (day 5 bits, month 4, years
// since 1980 7), then the time word (seconds / 2 5 bits, minutes 6, hours 5).
struct DosStamp {
    Le16 date;
    Le16 time;
};
static_assert(sizeof(DosStamp) == 4);

struct SquishMessageHeader {
    Le32 attribute; // SquishPrivate, ...
    uint8_t from[36];
    uint8_t to[36];
    uint8_t subject[72];
    uint8_t originAddress[8];
    uint8_t destinationAddress[8];
    DosStamp dateWritten;
    DosStamp dateArrived;
    Le16 utcOffset;
    Le32 replyTo;
    Le32 replies[9];
    Le32 uniqueId;
    uint8_t ftsDate[20];
};
static_assert(sizeof(SquishMessageHeader) == SquishMessageHeaderSize &&
              alignof(SquishMessageHeader) == 1);
static_assert(offsetof(SquishMessageHeader, from) == 4);
static_assert(offsetof(SquishMessageHeader, to) == 40);
static_assert(offsetof(SquishMessageHeader, subject) == 76);
static_assert(offsetof(SquishMessageHeader, originAddress) == 148);
static_assert(offsetof(SquishMessageHeader, destinationAddress) == 156);
static_assert(offsetof(SquishMessageHeader, dateWritten) == 164);
static_assert(offsetof(SquishMessageHeader, dateArrived) == 168);
static_assert(offsetof(SquishMessageHeader, utcOffset) == 172);
static_assert(offsetof(SquishMessageHeader, replyTo) == 174);
static_assert(offsetof(SquishMessageHeader, replies) == 178);
static_assert(offsetof(SquishMessageHeader, uniqueId) == 214);
static_assert(offsetof(SquishMessageHeader, ftsDate) == 218);

struct SquishIndexEntry {
    Le32 frameOffset;
    Le32 uniqueId;
    Le32 nameHash;
};
static_assert(sizeof(SquishIndexEntry) == SquishIndexEntrySize);
static_assert(offsetof(SquishIndexEntry, uniqueId) == 4);
static_assert(offsetof(SquishIndexEntry, nameHash) == 8);

// A file listing: .FB one record a file, .FBE the rest of long descriptions.
constexpr uint32_t FileRecordSize = 145;
constexpr uint32_t FileExtensionRecordSize = 257;
constexpr int FileExtensionLines = 5;

struct HostFileRecord {
    ShortString<12> fileName;
    ShortString<45> description; // its first line
    Le32 extended;               // record number in .FBE, -1 none
    Le32 size;                   // bytes
    Le32 uploadDate;             // board seconds
    Le32 fileDate;
    Le32 downloadDate;
    uint8_t status; // free, no time, validated, available, offline, hatched
    Le16 filePoints;
    Le16 downloads;
    ShortString<36> uploader; // a handle
    Le32 passwordCrc;
    uint8_t reserved[20];
};
static_assert(sizeof(HostFileRecord) == FileRecordSize && alignof(HostFileRecord) == 1);
static_assert(offsetof(HostFileRecord, description) == 13);
static_assert(offsetof(HostFileRecord, extended) == 59);
static_assert(offsetof(HostFileRecord, size) == 63);
static_assert(offsetof(HostFileRecord, uploadDate) == 67);
static_assert(offsetof(HostFileRecord, fileDate) == 71);
static_assert(offsetof(HostFileRecord, downloadDate) == 75);
static_assert(offsetof(HostFileRecord, status) == 79);
static_assert(offsetof(HostFileRecord, filePoints) == 80);
static_assert(offsetof(HostFileRecord, downloads) == 82);
static_assert(offsetof(HostFileRecord, uploader) == 84);
static_assert(offsetof(HostFileRecord, passwordCrc) == 121);
static_assert(offsetof(HostFileRecord, reserved) == 125);

struct HostFileExtensionRecord {
    ShortString<12> fileName;
    ShortString<45> lines[FileExtensionLines];
    Le32 next; // record number of the next, -1 the last
    uint8_t reserved[10];
};
static_assert(sizeof(HostFileExtensionRecord) == FileExtensionRecordSize);
static_assert(offsetof(HostFileExtensionRecord, lines) == 13);
static_assert(offsetof(HostFileExtensionRecord, next) == 243);

} // namespace board
