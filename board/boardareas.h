// The board's message and file areas as what callers may see of them:
// MAREAS.DAT and FAREAS.DAT from the data folder, each area's JAM or Squish
// base and its file listing through the area's DOS paths. Private and
// hidden areas, private and deleted messages never leave these readers, nor
// any name of an area of real names, nor an uploader the area keeps from
// callers; message texts are never read at all. A damaged base is a failure
// of its own area, named, and never of the others.
#pragma once

#include "arearecords.h"
#include "boardrecords.h"
#include "dospath.h"
#include "optionalfile.h"
#include "shortstring.h"

#include <cstdint>
#include <string>
#include <vector>

namespace board {

constexpr const char* MessageAreasFileName = "mareas.dat";
constexpr const char* FileAreasFileName = "fareas.dat";
// The host keeps at most this many areas of each kind: records past it are
// left unread, and the outcome says so.
constexpr uint32_t AreasMost = 2048;

// A message area that anyone may read: public posting, visible, and no
// readacs.
struct MessageArea {
    uint32_t number = 0; // its record number in MAREAS.DAT, from 1
    ShortString<40> name{};
    ShortString<40> msgPath{}; // the base's folder, a DOS path
    ShortString<8> fileName{}; // the base's name without extension
    uint8_t format = 0;        // MessageBaseJam, MessageBaseSquish or a byte we do not know
    uint8_t type = 0;          // MessageAreaLocal, MessageAreaNetmail, MessageAreaEchomail
    bool realNames = false;    // no name of this area's messages leaves its reader
};

// A file area that anyone may list: visible, and no listacs.
struct FileArea {
    uint32_t number = 0; // its record number in FAREAS.DAT, from 1
    ShortString<40> description{};
    ShortString<40> filePath{};  // the listing's folder, a DOS path
    ShortString<8> fileName{};   // the listing's name without extension
    bool uploadersShown = false; // nameacs is empty: anyone may see who uploaded
};

// The areas callers may see, in the file's order; the others are skipped
// without a copy of any of their fields. Missing is no failure; a size that
// is no whole number of records is Malformed; past AreasMost the outcome
// tells (PastBound) and the rest are left unread.
DataFileOutcome ReadMessageAreas(const TgConfig& tgConfig, const HostPath& tgConfigPath,
                                 std::vector<MessageArea>& areas);
DataFileOutcome ReadFileAreas(const TgConfig& tgConfig, const HostPath& tgConfigPath,
                              std::vector<FileArea>& areas);

// How one area's base or listing went.
enum class AreaFileState : uint8_t {
    Read,          // read (or a base with no file yet: nothing posted)
    Missing,       // the base or listing is not there: no messages or files
    UnknownFormat, // the area names a base format that is neither JAM nor Squish
    Malformed,     // an index or listing that is no whole number of records
    BadSignature,  // a base or message header whose signature is wrong
    CutShort,      // a header that the file ends inside
    PastEnd,       // an index entry or link that points past its file's end
    OpenFailed,    // present but could not be opened (failure says why)
    ReadFailed,    // opened, then a read failed (failure says why)
};

// The outcome of one area's files: which file failed and why, in one line
// of ASCII ("MSGS\GENERAL.JDX: 20 bytes, not a whole number of 8-byte
// entries"). Holds names and sizes, never contents.
struct AreaOutcome {
    AreaFileState state = AreaFileState::Read;
    Text dosPath{};      // the file the state is about, as the area names it
    HostPath hostPath{}; // as looked for on this machine
    FileResult failure{};
    std::string reason;
    bool Ok() const { return state == AreaFileState::Read || state == AreaFileState::Missing; }
};
// "read", "missing", "unknown format", "malformed", ...
const char* AreaFileStateName(AreaFileState state);

// A message as callers may see it: its header, never its text. The names
// are empty in an area of real names.
struct MessageHeader {
    uint32_t number = 0; // JAM's message number; Squish's place in its index, from 1
    int32_t written = 0; // board seconds
    ShortString<100> from{};
    ShortString<100> to{};
    ShortString<100> subject{};
};

struct MessageRules {
    std::size_t newest = 10;   // headers wanted, newest first
    int32_t since = INT32_MAX; // posts written at or after this are counted
};

struct MessageBase {
    uint32_t messages = 0;             // active messages as the base's header counts them
    uint32_t postsSince = 0;           // public messages written at or after rules.since
    std::vector<MessageHeader> newest; // public messages, newest first
};

// The area's base through its index, from the newest message back: only
// as far as rules ask (the newest wanted, then until a message older than
// rules.since). Private and deleted messages are passed over. base is left
// empty unless the outcome is Ok.
AreaOutcome ReadMessageBase(const HostPath& tgConfigPath, const MessageArea& area,
                            const MessageRules& rules, MessageBase& base);

// A file as callers may see it; the uploader only where the area shows it.
constexpr int FileDescriptionLinesMost = 1 + 4 * FileExtensionLines;
struct FileEntry {
    uint32_t record = 0; // in the listing, from 0
    ShortString<12> fileName{};
    ShortString<45> description{};          // the first line
    std::vector<ShortString<45>> moreLines; // from .FBE, at most FileDescriptionLinesMost - 1
    int64_t size = 0;                       // bytes
    int32_t uploaded = 0;                   // board seconds
    uint16_t downloads = 0;
    ShortString<36> uploader{}; // empty unless the area shows uploaders
};

struct FileRules {
    std::size_t newest = 10;         // uploads wanted, newest first
    std::size_t mostDownloaded = 10; // files wanted, most downloads first
    int32_t since = INT32_MAX;       // uploads at or after this are counted
};

struct FileListing {
    uint32_t files = 0;
    uint64_t bytes = 0;
    uint32_t uploadsSince = 0;
    std::vector<FileEntry> newest;         // the latest upload first, ties by the later record
    std::vector<FileEntry> mostDownloaded; // the most first, ties by the earlier record
};

// The area's listing read whole in large blocks, then the long descriptions
// of the files kept, from .FBE. listing is left empty unless the outcome is
// Ok.
AreaOutcome ReadFileListing(const HostPath& tgConfigPath, const FileArea& area,
                            const FileRules& rules, FileListing& listing);

// One of an area's files as a read found it: where it is on this machine
// (also where one missing would be), and which file of what size, so the
// next read tells one unchanged or only grown from one rewritten or
// replaced.
struct AreaFileMark {
    std::string hostPath;
    bool present = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t bytes = 0;
    int64_t modifiedNs = 0;
    bool racy = false; // written too shortly before for its time to tell a later write
};

// The areas' folders as one pass finds them: each DOS folder looked up once
// and the files in it by name, so a hundred bases in one folder cost one
// lookup of the folder, not a hundred of the whole path. Valid for one pass.
struct AreaFolder {
    std::string dosFolder; // as the areas name it, ending in a separator
    bool found = false;    // it names a folder on this machine
    std::string hostFolder;
    bool listed = false;            // its names were asked for
    bool listable = false;          // and could be read
    std::vector<std::string> names; // in byte order
};
struct AreaFolders {
    std::vector<AreaFolder> folders;
};

// What a watch keeps of a base from one read to the next: its files as
// read, the rules and what they gave, and the last index entry read, which
// must be found again unchanged for the base to count as only grown.
struct MessageBaseMemory {
    bool known = false; // the last read was good and is what base holds
    MessageArea area{}; // as it was read: its folder, name and format
    MessageRules rules{};
    AreaFileMark headers, index; // .JHR and .JDX, or .SQD and .SQI
    uint64_t entries = 0;        // the index entries read
    uint8_t lastEntry[12]{};     // the bytes of the last of them
    uint32_t lastNumber = 0;     // JAM: the message number of its header (0: none read)
    uint32_t baseNumber = 0;     // JAM: the base header's first message number
    AreaOutcome outcome;         // of the last good read
    MessageBase base;
    uint32_t headersRead = 0; // message headers the last read took, for tests and benchmarks
};

// ReadMessageBase for a watch: a base whose files are as memory saw them is
// not read again; one whose index has grown (the same files, none smaller)
// is read from the entry after the last one read (found again unchanged
// first), the new public messages set before those remembered. Any other
// change (shrunk, replaced, rewritten in place, messages taken out: the
// board's packing) reads it anew. memory holds the outcome's base after a
// good read, and its files' paths whatever happened, for a watcher.
AreaOutcome ReadMessageBaseOn(const HostPath& tgConfigPath, const MessageArea& area,
                              const MessageRules& rules, AreaFolders& folders,
                              MessageBaseMemory& memory, MessageBase& base);

// What a watch keeps of a listing from one read to the next: the same for
// the .FB and .FBE files, the last record read, and the listing as read.
struct FileListingMemory {
    bool known = false;
    FileArea area{};
    FileRules rules{};
    AreaFileMark listing, descriptions; // .FB and .FBE
    uint64_t records = 0;
    std::string lastRecord; // the bytes of the last record read
    AreaOutcome outcome;
    FileListing read;
    uint64_t recordsRead = 0; // listing records the last read took, for tests and benchmarks
};

// ReadFileListing for a watch, as ReadMessageBaseOn does for a base: a
// listing unchanged is not read, one that has grown (its long descriptions
// unchanged or grown too) is read from its last record on, any other change
// (a download counted in place, a description edited) reads it anew.
AreaOutcome ReadFileListingOn(const HostPath& tgConfigPath, const FileArea& area,
                              const FileRules& rules, AreaFolders& folders,
                              FileListingMemory& memory, FileListing& listing);

} // namespace board
