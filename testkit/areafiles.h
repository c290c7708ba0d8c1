// Writers of the board's message and file areas for tests, fuzzers and the
// sample board: MAREAS.DAT and FAREAS.DAT records, JAM and Squish bases with
// their texts, and file listings with long descriptions, every field placed
// by its published offset (independently of the readers' record types, so a
// wrong offset there shows up as a wrong value read back).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

struct MessageArea {
    std::string name;
    std::string msgPath = "C:\\MSGS\\";
    std::string fileName;
    std::string infoFile = "";
    std::string readAcs = "", postAcs = "", sysopAcs = "s255", netAcs = "";
    uint16_t maxMsgs = 500, maxDays = 90;
    uint16_t status = 0x0002; // bit 0 real names, bit 1 visible, ...
    uint8_t format = 1;       // 1 JAM, 2 Squish
    uint8_t type = 1;         // 1 local, 2 netmail, 3 echomail
    uint8_t anonymous = 1;
    uint8_t post = 1; // 1 public, 2 private
    std::string origin = "Harbour BBS";
    int32_t createDate = 0;
};
std::string MessageAreaRecord(const MessageArea& area);

struct FileArea {
    std::string description;
    std::string fileName;
    std::string infoFile = "";
    std::string path = "C:\\FILES\\";
    std::string archiveType = "ZIP";
    uint8_t status = 0x02; // bit 0 no ratio, bit 1 visible, 3 CD-ROM, 4 GIF picture sizes
    std::string sysopAcs = "s255", listAcs = "", nameAcs = "", ulAcs = "", dlAcs = "";
    std::string cdLabel = "";
    int32_t createDate = 0;
    std::string filePath = "C:\\FILES\\";
};
std::string FileAreaRecord(const FileArea& area);

// A message of either format; a JAM number of 0 takes its place in the base.
struct Message {
    uint32_t number = 0;
    int32_t written = 0; // board seconds
    std::string from, to, subject;
    std::string text = "Hello there.\r";
    bool isPrivate = false;
    bool deleted = false;
    // JAM: whether the index still points at a deleted message's header
    // (some writers leave it), else its entry is -1. Squish: a deleted
    // message is a freed frame the index still names when this is set,
    // else it is left out.
    bool deletedStillIndexed = false;
};

struct JamFiles {
    std::string jhr, jdx, jdt;
};
JamFiles JamBase(const std::vector<Message>& messages, uint32_t baseNumber = 1);

struct SquishFiles {
    std::string sqd, sqi;
};
SquishFiles SquishBase(const std::vector<Message>& messages);
// One message appended to a base on disk where it lies, as a tosser
// appends (base is the path without its extension): JAM's header, index
// entry and text at their files' ends and the base header's counts;
// Squish's frame at the end linked from the last, its index entry and the
// base header's counts and links.
void AppendJamMessage(const std::string& base, const Message& message);
void AppendSquishMessage(const std::string& base, const Message& message);
// Offsets in the images for tests that damage them.
constexpr std::size_t JamBaseHeaderBytes = 1024, JamHeaderBytes = 76;
constexpr std::size_t SquishBaseHeaderBytes = 256, SquishFrameBytes = 28,
                      SquishMessageHeaderBytes = 238;

struct ListedFile {
    std::string name;
    std::string description;
    std::vector<std::string> moreLines; // into .FBE, five a record
    int32_t size = 0;
    int32_t uploaded = 0; // board seconds
    int32_t fileDate = 0;
    int32_t downloaded = 0;
    uint8_t status = 0x0C; // validated, available
    uint16_t points = 0;
    uint16_t downloads = 0;
    std::string uploader;
    int32_t passwordCrc = 0;
};

struct ListingFiles {
    std::string fb, fbe;
};
ListingFiles FileListing(const std::vector<ListedFile>& files);

} // namespace fixtures
