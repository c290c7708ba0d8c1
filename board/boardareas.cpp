// The area readers: MAREAS.DAT and FAREAS.DAT in large blocks, each record
// judged where it lies before a field is copied; a base reached through its
// index from the end, one header read for each message taken, by one walk
// for both formats; a listing read whole in blocks, the few files kept then
// given their long descriptions. For a watch, a base or a listing that has
// only grown is read from where the last read stopped, one unchanged not at
// all.
#include "boardareas.h"

#include "boardfiles.h"
#include "filesystem.h"
#include "runerror.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace board {

namespace {

template <std::size_t N> ShortString<N> TextAt(const uint8_t* record, std::size_t offset) {
    ShortString<N> field{};
    const std::size_t length = record[offset] <= N ? record[offset] : N;
    Append(field, std::string_view(reinterpret_cast<const char*>(record + offset + 1), length));
    return field;
}

// A NUL-padded text (Squish's names and subject): up to its first NUL.
template <std::size_t N, std::size_t M> ShortString<N> PaddedText(const uint8_t (&bytes)[M]) {
    const auto* end = static_cast<const uint8_t*>(std::memchr(bytes, 0, M));
    const std::size_t length = end ? std::size_t(end - bytes) : M;
    return MakeShort<N>(std::string_view(reinterpret_cast<const char*>(bytes), length));
}

constexpr std::size_t MessageNameAt = offsetof(HostMessageAreaRecord, name);
constexpr std::size_t MessagePathAt = offsetof(HostMessageAreaRecord, msgPath);
constexpr std::size_t MessageFileAt = offsetof(HostMessageAreaRecord, fileName);
constexpr std::size_t MessageStatusAt = offsetof(HostMessageAreaRecord, mStatus);
constexpr std::size_t MessageFormatAt = offsetof(HostMessageAreaRecord, mbFormat);
constexpr std::size_t MessageTypeAt = offsetof(HostMessageAreaRecord, mbType);
constexpr std::size_t MessagePostAt = offsetof(HostMessageAreaRecord, mbPost);
constexpr std::size_t MessageReadAcsAt = offsetof(HostMessageAreaRecord, readAcs);

constexpr std::size_t FileDescriptionAt = offsetof(HostFileAreaRecord, description);
constexpr std::size_t FileListingAt = offsetof(HostFileAreaRecord, fileName);
constexpr std::size_t FileStatusAt = offsetof(HostFileAreaRecord, fStatus);
constexpr std::size_t FileListAcsAt = offsetof(HostFileAreaRecord, listAcs);
constexpr std::size_t FileNameAcsAt = offsetof(HostFileAreaRecord, nameAcs);
constexpr std::size_t FileListingPathAt = offsetof(HostFileAreaRecord, filePath);

// An access text is the host's expression, which is not evaluated here: a
// non-empty one is taken as "not everyone", and what leaves goes to
// everyone (a web page, a bulletin before logon).
bool MessageAreaShown(const uint8_t* record) {
    return record[MessagePostAt] == MessageAreaPostPublic &&
           (FieldWord(record, MessageStatusAt) & MessageAreaVisible) != 0 &&
           record[MessageReadAcsAt] == 0;
}

bool FileAreaShown(const uint8_t* record) {
    return (record[FileStatusAt] & FileAreaVisible) != 0 && record[FileListAcsAt] == 0;
}

MessageArea MessageAreaOf(const uint8_t* record, uint32_t number) {
    MessageArea area;
    area.number = number;
    area.name = TextAt<40>(record, MessageNameAt);
    area.msgPath = TextAt<40>(record, MessagePathAt);
    area.fileName = TextAt<8>(record, MessageFileAt);
    area.format = record[MessageFormatAt];
    area.type = record[MessageTypeAt];
    area.realNames = (FieldWord(record, MessageStatusAt) & MessageAreaRealNames) != 0;
    return area;
}

FileArea FileAreaOf(const uint8_t* record, uint32_t number) {
    FileArea area;
    area.number = number;
    area.description = TextAt<40>(record, FileDescriptionAt);
    area.filePath = TextAt<40>(record, FileListingPathAt);
    area.fileName = TextAt<8>(record, FileListingAt);
    // Only the length byte of the access text is looked at: an ACS we cannot
    // evaluate counts as "not everyone" whatever it says.
    area.uploadersShown = record[FileNameAcsAt] == 0;
    return area;
}

// One pass over an area file: shown(record) picks the areas callers may
// see, of(record, number) copies what they may see of one.
template <typename Area, typename Shown, typename Of>
DataFileOutcome ReadAreas(const TgConfig& tgConfig, const HostPath& tgConfigPath, const char* name,
                          uint32_t recordSize, const char* recordsAre, std::vector<Area>& areas,
                          Shown shown, Of of) {
    areas.clear();
    auto file = std::make_unique<RecordFile>();
    DataFileOutcome outcome =
        OpenOptionalDataFile(tgConfig, tgConfigPath, name, recordSize, RecordCount::Whole, *file);
    outcome.mostRecords = AreasMost;
    outcome.recordsAre = recordsAre;
    if (outcome.state != DataFileState::Read) return outcome;
    uint32_t record = 0;
    while (record < AreasMost) {
        RecordRun run;
        if (const FileResult taken = TryTakeWholeRecords(*file, run); !taken.Ok()) {
            NoteReadFailure(outcome, taken);
            areas.clear();
            return outcome;
        }
        if (run.count == 0) break;
        run.count = std::min<std::size_t>(run.count, AreasMost - record);
        for (std::size_t i = 0; i < run.count; ++i, ++record) {
            const uint8_t* bytes = RunRecord(run, i, recordSize);
            if (shown(bytes)) areas.push_back(of(bytes, record + 1));
        }
    }
    TryCloseRecordFile(*file);
    return outcome;
}

// What one read of an area's files needs to find them: the board's
// CONFIG.TG and the folders found so far.
struct AreaLookup {
    const HostPath& tgConfigPath;
    AreaFolders& folders;
};

bool IsDosSeparator(char c) {
    return c == '\\' || c == '/';
}

char Folded(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool SameFoldedName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Folded(a[i]) != Folded(b[i])) return false;
    }
    return true;
}

// The folder as the pass found it, looked up the first time it is asked for.
AreaFolder& FolderFor(AreaLookup& lookup, std::string_view dosFolder) {
    for (AreaFolder& known : lookup.folders.folders) {
        if (known.dosFolder == dosFolder) return known;
    }
    AreaFolder folder;
    folder.dosFolder = std::string(dosFolder);
    HostPath anchor, found;
    FolderOf(lookup.tgConfigPath, anchor);
    folder.found = ResolveDosPath(dosFolder, anchor.text, found);
    struct stat st {};
    folder.found = folder.found && ::stat(found.text, &st) == 0 && S_ISDIR(st.st_mode);
    folder.hostFolder = found.text;
    lookup.folders.folders.push_back(std::move(folder));
    return lookup.folders.folders.back();
}

// The name in the folder as the lookup of a whole path would take it: the
// same name, else the first in byte order that equals it with letters
// folded. The folder's names are read once, the first time one is asked
// for; a folder that cannot be listed is asked name by name. Empty when it
// holds none.
std::string NameInFolder(AreaFolder& folder, std::string_view name) {
    if (!folder.listed) {
        folder.listed = true;
        if (DIR* dir = ::opendir(folder.hostFolder.c_str())) {
            folder.listable = true;
            while (const dirent* entry = ::readdir(dir))
                folder.names.emplace_back(entry->d_name);
            ::closedir(dir);
        }
        std::sort(folder.names.begin(), folder.names.end());
    }
    const std::string exact = folder.hostFolder + "/" + std::string(name);
    if (!folder.listable) {
        struct stat st {};
        return ::lstat(exact.c_str(), &st) == 0 ? exact : "";
    }
    if (std::binary_search(folder.names.begin(), folder.names.end(), name)) return exact;
    for (const std::string& known : folder.names) {
        if (SameFoldedName(known, name)) return folder.hostFolder + "/" + known;
    }
    return "";
}

// An area's file: its DOS folder, its name and the extension joined as DOS
// joins them, looked up as the data files are. A folder ending in a
// separator is looked up once for the pass, and the file in it; a file
// not there is looked up whole, as the data files are, and so is every
// other path.
void FindAreaFile(AreaLookup& lookup, const ShortString<40>& folder, const ShortString<8>& name,
                  const char* extension, AreaOutcome& outcome) {
    outcome.dosPath = Join(folder, name, extension);
    const std::string_view dosFolder = View(folder);
    const Text fileName = Join(name, extension);
    const std::string_view file = View(fileName);
    const bool plainName = !file.empty() && file != "." && file != ".." &&
                           std::none_of(file.begin(), file.end(), IsDosSeparator) &&
                           file.find('\0') == std::string_view::npos;
    if (!dosFolder.empty() && IsDosSeparator(dosFolder.back()) && plainName) {
        AreaFolder& found = FolderFor(lookup, dosFolder);
        if (found.found) {
            const std::string path = NameInFolder(found, file);
            if (!path.empty() && path.size() < sizeof outcome.hostPath.text) {
                std::memcpy(outcome.hostPath.text, path.c_str(), path.size() + 1);
                return;
            }
        }
    }
    HostPath anchor;
    FolderOf(lookup.tgConfigPath, anchor);
    ResolveDosPath(View(outcome.dosPath), anchor.text, outcome.hostPath);
}

std::string DosName(const AreaOutcome& outcome) {
    return std::string(View(outcome.dosPath));
}

AreaOutcome Failed(AreaOutcome outcome, AreaFileState state, const std::string& why) {
    outcome.state = state;
    outcome.reason = DosName(outcome) + ": " + why;
    return outcome;
}

AreaOutcome FileFailed(AreaOutcome outcome, AreaFileState state, const FileResult& failure) {
    outcome.failure = failure;
    return Failed(outcome, state, FileFailureReason(failure));
}

// An area file opened read-only, no lock (the board is never kept from
// writing), with its size and which file it is. Missing tells a file that
// is not there. The buffer is left as it is: it is filled before it is read.
struct OpenedAreaFile {
    std::unique_ptr<RecordFile> file{new RecordFile};
    uint64_t bytes = 0;
    bool missing = false;
    AreaFileMark mark;
};

int64_t ModifiedNs(const struct stat& st) {
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// A file's time is as coarse as its file system keeps it (a clock tick,
// two seconds on FAT): a write this soon after another may leave the time
// as it was, so a file written this recently is never taken as unchanged.
constexpr int64_t RacyNs = int64_t(2) * 1000000000;

void Mark(const struct stat& st, AreaFileMark& mark) {
    mark.present = true;
    mark.device = uint64_t(st.st_dev);
    mark.inode = uint64_t(st.st_ino);
    mark.bytes = uint64_t(st.st_size);
    mark.modifiedNs = ModifiedNs(st);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    mark.racy = mark.modifiedNs > int64_t(now.tv_sec) * 1000000000 + now.tv_nsec - RacyNs;
}

// What stat says of an area file now.
AreaFileMark LookAtAreaFile(const std::string& hostPath) {
    AreaFileMark mark;
    mark.hostPath = hostPath;
    struct stat st {};
    if (::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) Mark(st, mark);
    return mark;
}

// The file as the read before found it, and found then long enough after
// its last write for its time to tell.
bool Unchanged(const AreaFileMark& was, const AreaFileMark& now) {
    return !was.racy && now.present == was.present && now.device == was.device &&
           now.inode == was.inode && now.bytes == was.bytes && now.modifiedNs == was.modifiedNs;
}

// The same file as before, no smaller (a file that was not there and now
// is has grown from nothing).
bool NoSmaller(const AreaFileMark& was, const AreaFileMark& now) {
    if (!was.present) return true;
    return now.present && now.device == was.device && now.inode == was.inode &&
           now.bytes >= was.bytes;
}

// The same file as before, larger.
bool Grown(const AreaFileMark& was, const AreaFileMark& now) {
    return NoSmaller(was, now) && now.present && (!was.present || now.bytes > was.bytes);
}

bool OpenAreaFile(AreaLookup& lookup, const ShortString<40>& folder, const ShortString<8>& name,
                  const char* extension, uint32_t recordSize, OpenedAreaFile& opened,
                  AreaOutcome& outcome) {
    FindAreaFile(lookup, folder, name, extension, outcome);
    opened.mark = AreaFileMark{};
    opened.mark.hostPath = outcome.hostPath.text;
    const FileResult result = OpenRecordFile(*opened.file, outcome.hostPath.text, recordSize,
                                             OpenReadOnly, "ReadAreaFile");
    if (!result.Ok()) {
        TryCloseRecordFile(*opened.file);
        if (result.cause == ENOENT || result.cause == ENOTDIR) {
            opened.missing = true;
            outcome.state = AreaFileState::Missing;
        } else {
            outcome = FileFailed(outcome, AreaFileState::OpenFailed, result);
        }
        return false;
    }
    struct stat st {};
    if (::fstat(opened.file->fd, &st) != 0) {
        const FileResult sized{DosErrorFromErrno(errno), errno};
        TryCloseRecordFile(*opened.file);
        outcome = FileFailed(outcome, AreaFileState::ReadFailed, sized);
        return false;
    }
    opened.bytes = uint64_t(st.st_size);
    Mark(st, opened.mark);
    return true;
}

std::string NotWhole(uint64_t bytes, uint32_t recordSize, const char* records) {
    return std::to_string(bytes) + " bytes, not a whole number of " + std::to_string(recordSize) +
           "-byte " + records;
}

// count bytes at offset, into the file's buffer (it was opened with records
// of one byte). Fewer than asked only at the end of the file.
FileResult BytesAt(RecordFile& file, uint64_t offset, std::size_t count, RecordRun& run) {
    return TryReadRecordsAt(file, offset, count, run);
}

// A subfield's data as a text, cut to what the text holds.
ShortString<100> SubfieldText(const uint8_t* data, uint32_t length) {
    return MakeShort<100>(
        std::string_view(reinterpret_cast<const char*>(data), std::min<uint32_t>(length, 100)));
}

// The most subfield bytes looked at for the three texts: past them lie
// only kludges and paths (which no reader of ours wants).
constexpr uint32_t JamSubfieldBytesRead = 16 * 1024;

// A walk of a base from its newest message back. A walk to the end of what
// was read before (whole) takes every message to the stop; a walk of the
// whole index ends once the newest are taken and a message lies before
// rules.since.
struct BaseWalk {
    const MessageRules& rules;
    MessageBase& base;
    bool realNames;
    bool whole = false;
    bool done = false;
    uint32_t kept = 0; // messages met that the base header counts (not deleted)
};

// One message met on the way back: taken, counted, or the end of the walk.
void MeetMessage(BaseWalk& walk, MessageHeader header) {
    const bool recent = header.written >= walk.rules.since;
    if (recent) ++walk.base.postsSince;
    if (walk.base.newest.size() < walk.rules.newest) {
        if (walk.realNames) {
            header.from = {};
            header.to = {};
        }
        walk.base.newest.push_back(header);
    } else if (!recent && !walk.whole) {
        walk.done = true;
    }
}

// Board seconds of a DOS date and time (local time, no zone step).
int32_t SecondsOfDosStamp(const DosStamp& stamp) {
    const uint16_t date = Get(stamp.date), time = Get(stamp.time);
    CalendarDate day{1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F};
    if (day.month < 1 || day.month > 12 || day.day < 1) return 0;
    const int64_t seconds = DayNumber(day) * secondsPerDay + int64_t(time >> 11) * 3600 +
                            int64_t((time >> 5) & 0x3F) * 60 + int64_t(time & 0x1F) * 2;
    return int32_t(uint32_t(uint64_t(seconds)));
}

// An area's base open for one read: its header file (.JHR or .SQD) and its
// index (.JDX or .SQI), the outcome each one's failure is named by, and
// what the base header says.
struct OpenedBase {
    bool jam = true;
    uint32_t entrySize = JamIndexEntrySize;
    OpenedAreaFile headers, index;
    AreaOutcome headerFile, indexFile;
    uint64_t entries = 0;
    uint32_t messages = 0;   // the base header's count
    uint32_t baseNumber = 0; // JAM's first message number
    uint32_t headersRead = 0;
    // The bytes of the header file the last header read brought into its
    // buffer: from windowStart, windowBytes of them.
    uint64_t windowStart = 0;
    std::size_t windowBytes = 0;
};

// The bytes of a message header at offset, count of them or fewer at the
// file's end. The walk goes back through headers that lie one before the
// other: one read brings the next few in, ending where this one ends.
constexpr uint64_t HeaderWindowBytes = 32 * 1024;
FileResult HeaderBytes(OpenedBase& base, uint64_t offset, std::size_t count, RecordRun& run) {
    const uint64_t end = std::max(offset, std::min<uint64_t>(offset + count, base.headers.bytes));
    if (base.windowBytes == 0 || offset < base.windowStart ||
        end > base.windowStart + base.windowBytes) {
        const uint64_t first = end > HeaderWindowBytes ? end - HeaderWindowBytes : 0;
        base.windowBytes = 0;
        if (const FileResult read =
                BytesAt(*base.headers.file, first, std::size_t(end - first), run);
            !read.Ok())
            return read;
        base.windowStart = first;
        base.windowBytes = run.count;
    }
    const std::size_t at = std::size_t(offset - base.windowStart);
    const std::size_t held = base.windowBytes > at ? base.windowBytes - at : 0;
    run = RecordRun{base.headers.file->buffer + std::min(at, base.windowBytes),
                    std::min<std::size_t>(held, std::size_t(end - offset))};
    return FileResult{};
}

// Opens the base's files and judges its base header and its index's size:
// the header file's outcome (Read, or Missing: nothing was ever posted), or
// the failure. Both files' paths are found whatever happens.
AreaOutcome OpenBase(AreaLookup& lookup, const MessageArea& area, OpenedBase& base) {
    base.jam = area.format == MessageBaseJam;
    base.entrySize = base.jam ? JamIndexEntrySize : SquishIndexEntrySize;
    const char* const indexExtension = base.jam ? ".JDX" : ".SQI";
    FindAreaFile(lookup, area.msgPath, area.fileName, indexExtension, base.indexFile);
    base.index.mark.hostPath = base.indexFile.hostPath.text;
    AreaOutcome& outcome = base.headerFile;
    if (!OpenAreaFile(lookup, area.msgPath, area.fileName, base.jam ? ".JHR" : ".SQD", 1,
                      base.headers, outcome))
        return outcome;
    const uint32_t baseHeaderSize = base.jam ? JamBaseHeaderSize : SquishBaseHeaderSize;
    RecordRun run;
    if (const FileResult read = BytesAt(*base.headers.file, 0, baseHeaderSize, run); !read.Ok())
        return FileFailed(outcome, AreaFileState::ReadFailed, read);
    if (run.count < baseHeaderSize)
        return Failed(outcome, AreaFileState::CutShort,
                      "base header cut short at " + std::to_string(run.count) + " bytes");
    if (base.jam) {
        JamBaseHeader header;
        std::memcpy(&header, run.first, sizeof header);
        if (std::memcmp(header.signature, JamSignature, 4) != 0)
            return Failed(outcome, AreaFileState::BadSignature, "no JAM signature");
        base.messages = uint32_t(Get(header.activeMessages));
        base.baseNumber = uint32_t(Get(header.baseMessageNumber));
    } else {
        SquishBaseHeader header;
        std::memcpy(&header, run.first, sizeof header);
        // The base header's only mark is its own length.
        if (Get(header.length) != SquishBaseHeaderSize)
            return Failed(outcome, AreaFileState::BadSignature,
                          "base header length " + std::to_string(Get(header.length)) + ", not " +
                              std::to_string(SquishBaseHeaderSize));
        base.messages = uint32_t(Get(header.messages));
    }
    if (!OpenAreaFile(lookup, area.msgPath, area.fileName, indexExtension, base.entrySize,
                      base.index, base.indexFile)) {
        if (!base.index.missing) return base.indexFile;
        return Failed(base.indexFile, AreaFileState::OpenFailed,
                      base.jam ? "no index beside its headers" : "no index beside its data");
    }
    if (base.index.bytes % base.entrySize != 0)
        return Failed(base.indexFile, AreaFileState::Malformed,
                      NotWhole(base.index.bytes, base.entrySize, "entries"));
    base.entries = base.index.bytes / base.entrySize;
    return outcome;
}

// Where an index entry leads: a public message, one passed over that the
// base header still counts (private; Squish's freed frame), one deleted, or
// a failure of the base.
enum class EntryLeads : uint8_t { Message, PassedOver, Deleted, Failure };

// A header that starts inside the header file and runs past its end.
AreaOutcome HeaderCutShort(const OpenedBase& base, const std::string& which) {
    return Failed(base.headerFile, AreaFileState::CutShort,
                  which + "'s header cut short at the end of the file");
}

// Whether an index entry's offset leaves room for headerBytes before the
// header file's end. An offset past the end is the index's fault; one that
// starts inside but runs over is the header file's. fileEnd names that end
// in the index's failure ("headers'", "data's").
bool HeaderFits(const OpenedBase& base, uint32_t offset, uint32_t headerBytes,
                const std::string& which, std::string_view fileEnd, AreaOutcome& failure) {
    const uint64_t bytes = base.headers.bytes;
    if (uint64_t(offset) + headerBytes <= bytes) return true;
    if (uint64_t(offset) >= bytes)
        failure = Failed(base.indexFile, AreaFileState::PastEnd,
                         which + " points to " + std::to_string(offset) + ", past the " +
                             std::string(fileEnd) + " end at " + std::to_string(bytes));
    else
        failure = HeaderCutShort(base, which);
    return false;
}

// JAM: the entry's header in .JHR and its three texts. message.number is
// the header's whenever the header was read.
EntryLeads JamMessageAt(OpenedBase& base, const uint8_t* entry, uint64_t place,
                        MessageHeader& message, AreaOutcome& failure) {
    const uint32_t offset = uint32_t(FieldLong(entry, offsetof(JamIndexEntry, headerOffset)));
    if (offset == JamIndexDeleted) return EntryLeads::Deleted;
    const uint64_t bytes = base.headers.bytes;
    const std::string which = "message " + std::to_string(place + 1);
    if (!HeaderFits(base, offset, JamMessageHeaderSize, which, "headers'", failure))
        return EntryLeads::Failure;
    ++base.headersRead;
    // Subfields are seldom longer than this: only a longer one costs a
    // second read.
    constexpr uint32_t firstRead = JamMessageHeaderSize + 1024;
    RecordRun run;
    if (const FileResult read = HeaderBytes(base, offset, firstRead, run); !read.Ok()) {
        failure = FileFailed(base.headerFile, AreaFileState::ReadFailed, read);
        return EntryLeads::Failure;
    }
    if (run.count >= JamMessageHeaderSize &&
        uint32_t(FieldLong(run.first, offsetof(JamMessageHeader, subfieldLength))) >
            firstRead - JamMessageHeaderSize) {
        if (const FileResult read =
                HeaderBytes(base, offset, JamMessageHeaderSize + JamSubfieldBytesRead, run);
            !read.Ok()) {
            failure = FileFailed(base.headerFile, AreaFileState::ReadFailed, read);
            return EntryLeads::Failure;
        }
    }
    if (run.count < JamMessageHeaderSize) {
        failure = HeaderCutShort(base, which);
        return EntryLeads::Failure;
    }
    JamMessageHeader header;
    std::memcpy(&header, run.first, sizeof header);
    if (std::memcmp(header.signature, JamSignature, 4) != 0) {
        failure =
            Failed(base.headerFile, AreaFileState::BadSignature,
                   which + "'s header at " + std::to_string(offset) + " has no JAM signature");
        return EntryLeads::Failure;
    }
    const uint32_t subfields = uint32_t(Get(header.subfieldLength));
    if (uint64_t(offset) + JamMessageHeaderSize + subfields > bytes) {
        failure = Failed(base.headerFile, AreaFileState::CutShort,
                         which + "'s subfields cut short at the end of the file");
        return EntryLeads::Failure;
    }
    message.number = uint32_t(Get(header.messageNumber));
    const uint32_t attribute = uint32_t(Get(header.attribute));
    if ((attribute & JamDeleted) != 0) return EntryLeads::Deleted;
    if ((attribute & JamPrivate) != 0) return EntryLeads::PassedOver;
    message.written = Get(header.dateWritten);
    const uint32_t looked =
        std::min<uint64_t>({subfields, JamSubfieldBytesRead, run.count - JamMessageHeaderSize});
    const uint8_t* field = run.first + JamMessageHeaderSize;
    for (uint32_t at = 0; at + JamSubfieldHeaderSize <= looked;) {
        const uint16_t id = FieldWord(field + at, offsetof(JamSubfieldHeader, id));
        const uint32_t length =
            uint32_t(FieldLong(field + at, offsetof(JamSubfieldHeader, dataLength)));
        const uint32_t data = at + JamSubfieldHeaderSize;
        if (length > looked - data) break;
        if (id == JamSenderName) message.from = SubfieldText(field + data, length);
        if (id == JamReceiverName) message.to = SubfieldText(field + data, length);
        if (id == JamSubject) message.subject = SubfieldText(field + data, length);
        at = data + length;
    }
    return EntryLeads::Message;
}

// Squish: the entry's frame in .SQD and the message header after it. The
// message is numbered by its place in the index.
EntryLeads SquishMessageAt(OpenedBase& base, const uint8_t* entry, uint64_t place,
                           MessageHeader& message, AreaOutcome& failure) {
    constexpr uint32_t headerBytes = SquishFrameHeaderSize + SquishMessageHeaderSize;
    const uint32_t offset = uint32_t(FieldLong(entry, offsetof(SquishIndexEntry, frameOffset)));
    const std::string which = "message " + std::to_string(place + 1);
    if (!HeaderFits(base, offset, headerBytes, which, "data's", failure))
        return EntryLeads::Failure;
    ++base.headersRead;
    RecordRun run;
    if (const FileResult read = HeaderBytes(base, offset, headerBytes, run); !read.Ok()) {
        failure = FileFailed(base.headerFile, AreaFileState::ReadFailed, read);
        return EntryLeads::Failure;
    }
    if (run.count < headerBytes) {
        failure = HeaderCutShort(base, which);
        return EntryLeads::Failure;
    }
    SquishFrameHeader frame;
    SquishMessageHeader header;
    std::memcpy(&frame, run.first, sizeof frame);
    std::memcpy(&header, run.first + SquishFrameHeaderSize, sizeof header);
    if (uint32_t(Get(frame.id)) != SquishFrameId) {
        failure =
            Failed(base.headerFile, AreaFileState::BadSignature,
                   which + "'s frame at " + std::to_string(offset) + " has no Squish frame id");
        return EntryLeads::Failure;
    }
    message.number = uint32_t(place + 1);
    // A freed frame is a deleted message the index still names.
    if (Get(frame.frameType) != SquishFrameNormal) return EntryLeads::PassedOver;
    if ((uint32_t(Get(header.attribute)) & SquishPrivate) != 0) return EntryLeads::PassedOver;
    message.written = SecondsOfDosStamp(header.dateWritten);
    message.from = PaddedText<100>(header.from);
    message.to = PaddedText<100>(header.to);
    message.subject = PaddedText<100>(header.subject);
    return EntryLeads::Message;
}

// The index from entry end - 1 back to entry stop, newest first, in large
// blocks, each entry's message met by the walk until it is done. The
// newest entry's bytes and its header's number go to memory. The outcome is
// the header file's, or the failure.
AreaOutcome WalkIndex(OpenedBase& base, uint64_t stop, uint64_t end, BaseWalk& walk,
                      MessageBaseMemory& memory) {
    const auto messageAt = base.jam ? JamMessageAt : SquishMessageAt;
    // The newest are usually near the end: a small first block, each next
    // one larger, up to the buffer.
    std::size_t wanted = 256;
    while (end > stop && !walk.done) {
        const std::size_t block =
            std::min<uint64_t>({end - stop, wanted, RecordsPerBlock(*base.index.file)});
        wanted *= 4;
        const uint64_t first = end - block;
        RecordRun run;
        if (const FileResult read = TryReadRecordsAt(*base.index.file, first, block, run);
            !read.Ok())
            return FileFailed(base.indexFile, AreaFileState::ReadFailed, read);
        if (run.count < block)
            return Failed(base.indexFile, AreaFileState::CutShort, "index shrank while read");
        // The block is the index file's buffer; the headers are read into
        // the header file's, so the entries stay where they are.
        for (std::size_t i = block; i-- > 0 && !walk.done;) {
            const uint8_t* entry = RunRecord(run, i, base.entrySize);
            const uint64_t place = first + i;
            MessageHeader message;
            AreaOutcome failure;
            const EntryLeads leads = messageAt(base, entry, place, message, failure);
            if (leads == EntryLeads::Failure) return failure;
            if (place + 1 == base.entries) {
                std::memcpy(memory.lastEntry, entry, base.entrySize);
                memory.lastNumber = message.number;
            }
            if (leads != EntryLeads::Deleted) ++walk.kept;
            if (leads == EntryLeads::Message) MeetMessage(walk, message);
        }
        end = first;
    }
    return base.headerFile;
}

bool SameBase(const MessageArea& a, const MessageArea& b) {
    return View(a.msgPath) == View(b.msgPath) && View(a.fileName) == View(b.fileName) &&
           a.format == b.format && a.realNames == b.realNames;
}

bool SameRules(const MessageRules& a, const MessageRules& b) {
    return a.newest == b.newest && a.since == b.since;
}

// The most messages a base may have grown by to be read on; past it, a
// read anew costs no more and trusts nothing of before.
constexpr uint64_t GrownMost = 4096;

// A base read whole, from its newest message back, into memory.
AreaOutcome ReadBaseAnew(AreaLookup& lookup, const MessageArea& area, const MessageRules& rules,
                         MessageBaseMemory& memory) {
    memory = MessageBaseMemory{};
    memory.area = area;
    memory.rules = rules;
    OpenedBase opened;
    AreaOutcome outcome = OpenBase(lookup, area, opened);
    memory.headers = opened.headers.mark;
    memory.index = opened.index.mark;
    if (outcome.state == AreaFileState::Read) {
        memory.base.messages = opened.messages;
        BaseWalk walk{rules, memory.base, area.realNames};
        outcome = WalkIndex(opened, 0, opened.entries, walk, memory);
    }
    memory.headersRead = opened.headersRead;
    if (!outcome.Ok()) {
        memory.base = MessageBase{};
        return outcome;
    }
    if (outcome.state == AreaFileState::Missing) memory.base = MessageBase{};
    memory.entries = opened.entries;
    memory.baseNumber = opened.baseNumber;
    memory.outcome = outcome;
    memory.known = true;
    return outcome;
}

// A base that has only grown, read from the entry after the last one read:
// false when it is not the base memory knows (that entry changed, the
// base renumbered, a message taken out meanwhile), and it is to be read
// anew. True with outcome, the base merged into memory when it is Ok.
bool ReadBaseOn(AreaLookup& lookup, const MessageArea& area, const MessageRules& rules,
                MessageBaseMemory& memory, AreaOutcome& outcome) {
    OpenedBase opened;
    outcome = OpenBase(lookup, area, opened);
    memory.headersRead = 0;
    if (outcome.state != AreaFileState::Read) return false;
    if (!NoSmaller(memory.headers, opened.headers.mark) ||
        !Grown(memory.index, opened.index.mark) || opened.entries < memory.entries ||
        opened.entries - memory.entries > GrownMost || opened.baseNumber != memory.baseNumber)
        return false;
    if (memory.entries > 0) {
        // The last entry read, and for JAM its header, found again as they were.
        RecordRun run;
        const FileResult read = TryReadRecordsAt(*opened.index.file, memory.entries - 1, 1, run);
        if (!read.Ok() || run.count != 1 ||
            std::memcmp(run.first, memory.lastEntry, opened.entrySize) != 0)
            return false;
        if (opened.jam && memory.lastNumber != 0) {
            MessageHeader again;
            AreaOutcome failure;
            uint8_t entry[JamIndexEntrySize];
            std::memcpy(entry, memory.lastEntry, sizeof entry);
            if (JamMessageAt(opened, entry, memory.entries - 1, again, failure) ==
                    EntryLeads::Failure ||
                again.number != memory.lastNumber)
                return false;
        }
    }
    MessageBase grown;
    BaseWalk walk{rules, grown, area.realNames};
    walk.whole = true;
    MessageBaseMemory newest = memory;
    outcome = WalkIndex(opened, memory.entries, opened.entries, walk, newest);
    const uint32_t headersRead = opened.headersRead;
    if (!outcome.Ok()) {
        memory = MessageBaseMemory{};
        memory.area = area;
        memory.rules = rules;
        memory.headers = opened.headers.mark;
        memory.index = opened.index.mark;
        memory.headersRead = headersRead;
        return true;
    }
    // A message taken out meanwhile (the base header counts fewer than
    // were there and came): what was remembered may be gone.
    if (uint64_t(opened.messages) != uint64_t(memory.base.messages) + walk.kept) return false;
    for (const MessageHeader& header : memory.base.newest) {
        if (grown.newest.size() >= rules.newest) break;
        grown.newest.push_back(header);
    }
    grown.postsSince += memory.base.postsSince;
    grown.messages = opened.messages;
    memory = std::move(newest);
    memory.base = std::move(grown);
    memory.headers = opened.headers.mark;
    memory.index = opened.index.mark;
    memory.entries = opened.entries;
    memory.outcome = outcome;
    memory.headersRead = headersRead;
    return true;
}

constexpr std::size_t EntryNameAt = offsetof(HostFileRecord, fileName);
constexpr std::size_t EntryDescriptionAt = offsetof(HostFileRecord, description);
constexpr std::size_t EntryExtendedAt = offsetof(HostFileRecord, extended);
constexpr std::size_t EntrySizeAt = offsetof(HostFileRecord, size);
constexpr std::size_t EntryUploadedAt = offsetof(HostFileRecord, uploadDate);
constexpr std::size_t EntryDownloadsAt = offsetof(HostFileRecord, downloads);
constexpr std::size_t EntryUploaderAt = offsetof(HostFileRecord, uploader);

// A kept file, with the link to its long description until that is read.
struct KeptFile {
    FileEntry entry;
    int32_t extended = -1;
};

bool UploadedBefore(const KeptFile& a, const KeptFile& b) {
    if (a.entry.uploaded != b.entry.uploaded) return a.entry.uploaded > b.entry.uploaded;
    return a.entry.record > b.entry.record;
}
bool DownloadedBefore(const KeptFile& a, const KeptFile& b) {
    if (a.entry.downloads != b.entry.downloads) return a.entry.downloads > b.entry.downloads;
    return a.entry.record < b.entry.record;
}

KeptFile KeptFileOf(const uint8_t* record, uint32_t number, bool uploadersShown) {
    KeptFile kept;
    kept.entry.record = number;
    kept.entry.fileName = TextAt<12>(record, EntryNameAt);
    kept.entry.description = TextAt<45>(record, EntryDescriptionAt);
    kept.entry.size = uint32_t(FieldLong(record, EntrySizeAt));
    kept.entry.uploaded = FieldLong(record, EntryUploadedAt);
    kept.entry.downloads = FieldWord(record, EntryDownloadsAt);
    if (uploadersShown) kept.entry.uploader = TextAt<36>(record, EntryUploaderAt);
    kept.extended = FieldLong(record, EntryExtendedAt);
    return kept;
}

// Keeps the best `most` by before(): a heap with the weakest on top.
template <typename Before>
void Keep(std::vector<KeptFile>& kept, std::size_t most, const uint8_t* record, uint32_t number,
          bool uploadersShown, Before before) {
    if (most == 0) return;
    KeptFile candidate = KeptFileOf(record, number, uploadersShown);
    if (kept.size() < most) {
        kept.push_back(std::move(candidate));
        std::push_heap(kept.begin(), kept.end(), before);
    } else if (before(candidate, kept.front())) {
        std::pop_heap(kept.begin(), kept.end(), before);
        kept.back() = std::move(candidate);
        std::push_heap(kept.begin(), kept.end(), before);
    }
}

// The long descriptions of the kept files, following each chain through
// .FBE; a chain longer than a description holds, or one that loops, stops.
AreaOutcome ReadLongDescriptions(AreaLookup& lookup, const FileArea& area,
                                 std::vector<KeptFile*>& files) {
    AreaOutcome outcome;
    const bool wanted = std::any_of(files.begin(), files.end(),
                                    [](const KeptFile* kept) { return kept->extended >= 0; });
    if (!wanted) return outcome;
    OpenedAreaFile more;
    if (!OpenAreaFile(lookup, area.filePath, area.fileName, ".FBE", FileExtensionRecordSize, more,
                      outcome) &&
        !more.missing)
        return outcome;
    outcome.state = AreaFileState::Read;
    const uint64_t records = more.missing ? 0 : more.bytes / FileExtensionRecordSize;
    for (KeptFile* kept : files) {
        int32_t link = kept->extended;
        while (link >= 0 &&
               kept->entry.moreLines.size() + FileExtensionLines <= FileDescriptionLinesMost - 1) {
            if (uint64_t(link) >= records)
                return Failed(outcome, AreaFileState::PastEnd,
                              std::string(View(kept->entry.fileName)) + "'s description " +
                                  std::to_string(link) + " lies past the last of " +
                                  std::to_string(records));
            RecordRun run;
            if (const FileResult read = TryReadRecordsAt(*more.file, uint64_t(link), 1, run);
                !read.Ok())
                return FileFailed(outcome, AreaFileState::ReadFailed, read);
            if (run.count == 0)
                return Failed(outcome, AreaFileState::CutShort, "shrank while read");
            for (int line = 0; line < FileExtensionLines; ++line)
                kept->entry.moreLines.push_back(TextAt<45>(
                    run.first, offsetof(HostFileExtensionRecord, lines) + std::size_t(line) * 46));
            link = FieldLong(run.first, offsetof(HostFileExtensionRecord, next));
        }
        // Blank lines at the end of the last record are no part of it.
        auto& lines = kept->entry.moreLines;
        while (!lines.empty() && Size(lines.back()) == 0)
            lines.pop_back();
    }
    if (!more.missing) TryCloseRecordFile(*more.file);
    return AreaOutcome{};
}

// A listing's scan: its figures and the files kept so far, heaps with the
// weakest on top, and the best keys of the block for them.
struct ListingScan {
    const FileRules& rules;
    bool uploadersShown;
    FileListing& listing;
    std::vector<KeptFile> newest, downloaded;
    std::vector<uint64_t> newestKeys, downloadedKeys; // the block's best
};

// UploadedBefore and DownloadedBefore as one number each, the larger first,
// the record number in its low half.
uint64_t NewestKey(int32_t uploaded, uint32_t number) {
    return uint64_t(uint32_t(uploaded) ^ 0x80000000u) << 32 | number;
}
uint64_t DownloadedKey(uint16_t downloads, uint32_t number) {
    return uint64_t(downloads) << 32 | (0xFFFFFFFFu - number);
}
uint64_t NewestKeyOf(const FileEntry& entry) {
    return NewestKey(entry.uploaded, entry.record);
}
uint64_t DownloadedKeyOf(const FileEntry& entry) {
    return DownloadedKey(entry.downloads, entry.record);
}

// The key a record must beat to enter a list, once the list is full. Every
// key is a possible one (an upload at the oldest time of record 0 is 0), so
// a list not yet full has no floor at all.
struct Floor {
    bool set = false;
    uint64_t key = 0;
};

// The best `most` keys met, a heap with the least on top; only those above
// the floor are offered.
void OfferKey(std::vector<uint64_t>& best, std::size_t most, Floor floor, uint64_t key) {
    if (floor.set && key <= floor.key) return;
    if (best.size() < most) {
        best.push_back(key);
        std::push_heap(best.begin(), best.end(), std::greater<uint64_t>());
    } else if (key > best.front()) {
        std::pop_heap(best.begin(), best.end(), std::greater<uint64_t>());
        best.back() = key;
        std::push_heap(best.begin(), best.end(), std::greater<uint64_t>());
    }
}

// A list's floor: its weakest once full.
template <typename KeyOfEntry>
Floor FloorOf(const std::vector<KeptFile>& kept, std::size_t most, KeyOfEntry keyOfEntry) {
    if (kept.size() < most || most == 0) return Floor{};
    return Floor{true, keyOfEntry(kept.front().entry)};
}

// One block: the figures, and the files that may enter the lists. Each
// record costs a comparison or two; only the block's best few are copied
// out. The block is gone through from its end, so a listing in upload
// order (its newest last) fills the newest first and the rest fall short
// at once.
void ScanBlock(ListingScan& scan, const RecordRun& run, uint64_t at) {
    FileListing& listing = scan.listing;
    const std::size_t newestMost = scan.rules.newest, downloadedMost = scan.rules.mostDownloaded;
    const Floor newestFloor = FloorOf(scan.newest, newestMost, NewestKeyOf);
    const Floor downloadedFloor = FloorOf(scan.downloaded, downloadedMost, DownloadedKeyOf);
    std::vector<uint64_t>& newest = scan.newestKeys;
    std::vector<uint64_t>& downloaded = scan.downloadedKeys;
    newest.clear();
    downloaded.clear();
    for (std::size_t i = run.count; i-- > 0;) {
        const uint8_t* record = RunRecord(run, i, FileRecordSize);
        const uint32_t number = uint32_t(at + i);
        listing.bytes += uint32_t(FieldLong(record, EntrySizeAt));
        const int32_t uploaded = FieldLong(record, EntryUploadedAt);
        if (uploaded >= scan.rules.since) ++listing.uploadsSince;
        if (newestMost > 0) OfferKey(newest, newestMost, newestFloor, NewestKey(uploaded, number));
        if (downloadedMost > 0)
            OfferKey(downloaded, downloadedMost, downloadedFloor,
                     DownloadedKey(FieldWord(record, EntryDownloadsAt), number));
    }
    listing.files += uint32_t(run.count);
    for (const uint64_t key : newest) {
        const uint32_t number = uint32_t(key);
        Keep(scan.newest, newestMost, RunRecord(run, number - at, FileRecordSize), number,
             scan.uploadersShown, UploadedBefore);
    }
    for (const uint64_t key : downloaded) {
        const uint32_t number = 0xFFFFFFFFu - uint32_t(key);
        Keep(scan.downloaded, downloadedMost, RunRecord(run, number - at, FileRecordSize), number,
             scan.uploadersShown, DownloadedBefore);
    }
}

// The records of the listing from first on, in large blocks; the last one's
// bytes and the count read go to memory.
AreaOutcome ScanListing(OpenedAreaFile& fb, const AreaOutcome& outcome, uint64_t first,
                        ListingScan& scan, FileListingMemory& memory) {
    for (uint64_t at = first;;) {
        RecordRun run;
        if (const FileResult read = TryReadRecordsAt(*fb.file, at, RecordsPerBlock(*fb.file), run);
            !read.Ok())
            return FileFailed(outcome, AreaFileState::ReadFailed, read);
        if (run.count == 0) break;
        memory.recordsRead += run.count;
        ScanBlock(scan, run, at);
        memory.lastRecord.assign(
            reinterpret_cast<const char*>(RunRecord(run, run.count - 1, FileRecordSize)),
            FileRecordSize);
        at += run.count;
        memory.records = at;
    }
    return outcome;
}

// The kept files put in order and given their long descriptions (those
// that still want them), into the scan's listing.
AreaOutcome FinishListing(AreaLookup& lookup, const FileArea& area, ListingScan& scan,
                          const AreaOutcome& outcome) {
    std::sort_heap(scan.newest.begin(), scan.newest.end(), UploadedBefore);
    std::sort_heap(scan.downloaded.begin(), scan.downloaded.end(), DownloadedBefore);
    std::vector<KeptFile*> kept;
    for (KeptFile& file : scan.newest)
        kept.push_back(&file);
    for (KeptFile& file : scan.downloaded)
        kept.push_back(&file);
    if (AreaOutcome more = ReadLongDescriptions(lookup, area, kept); !more.Ok()) return more;
    FileListing& listing = scan.listing;
    listing.newest.clear();
    listing.mostDownloaded.clear();
    for (KeptFile& file : scan.newest)
        listing.newest.push_back(std::move(file.entry));
    for (KeptFile& file : scan.downloaded)
        listing.mostDownloaded.push_back(std::move(file.entry));
    return outcome;
}

bool SameListing(const FileArea& a, const FileArea& b) {
    return View(a.filePath) == View(b.filePath) && View(a.fileName) == View(b.fileName) &&
           a.uploadersShown == b.uploadersShown;
}

bool SameRules(const FileRules& a, const FileRules& b) {
    return a.newest == b.newest && a.mostDownloaded == b.mostDownloaded && a.since == b.since;
}

// A listing's .FB opened and judged whole, and where its .FBE is: the
// outcome, Read or the failure.
bool OpenListing(AreaLookup& lookup, const FileArea& area, OpenedAreaFile& fb, AreaOutcome& outcome,
                 FileListingMemory& memory) {
    AreaOutcome descriptions;
    FindAreaFile(lookup, area.filePath, area.fileName, ".FBE", descriptions);
    // Looked at before anything is read: a change after it is seen next time.
    memory.descriptions = LookAtAreaFile(descriptions.hostPath.text);
    const bool opened =
        OpenAreaFile(lookup, area.filePath, area.fileName, ".FB", FileRecordSize, fb, outcome);
    memory.listing = fb.mark;
    if (!opened) return false;
    if (fb.bytes % FileRecordSize != 0) {
        outcome = Failed(outcome, AreaFileState::Malformed,
                         NotWhole(fb.bytes, FileRecordSize, "records"));
        return false;
    }
    return true;
}

// A listing read whole into memory.
AreaOutcome ReadListingAnew(AreaLookup& lookup, const FileArea& area, const FileRules& rules,
                            FileListingMemory& memory) {
    memory = FileListingMemory{};
    memory.area = area;
    memory.rules = rules;
    AreaOutcome outcome;
    OpenedAreaFile fb;
    if (!OpenListing(lookup, area, fb, outcome, memory)) {
        if (outcome.Ok()) {
            memory.outcome = outcome;
            memory.known = true;
        }
        return outcome;
    }
    ListingScan scan{rules, area.uploadersShown, memory.read, {}, {}, {}, {}};
    scan.newest.reserve(rules.newest);
    scan.downloaded.reserve(rules.mostDownloaded);
    outcome = ScanListing(fb, outcome, 0, scan, memory);
    TryCloseRecordFile(*fb.file);
    if (outcome.Ok()) outcome = FinishListing(lookup, area, scan, outcome);
    if (!outcome.Ok()) {
        memory.read = FileListing{};
        return outcome;
    }
    memory.outcome = outcome;
    memory.known = true;
    return outcome;
}

// A listing that has only grown, read from its last record on: false when
// that record is not what it was (the listing rewritten), and it is to be
// read anew. True with outcome, the listing merged into memory when Ok.
bool ReadListingOn(AreaLookup& lookup, const FileArea& area, const FileRules& rules,
                   FileListingMemory& memory, AreaOutcome& outcome) {
    FileListingMemory grown = memory;
    OpenedAreaFile fb;
    if (!OpenListing(lookup, area, fb, outcome, grown)) return false;
    if (!Grown(memory.listing, grown.listing) ||
        !(Unchanged(memory.descriptions, grown.descriptions) ||
          Grown(memory.descriptions, grown.descriptions)) ||
        fb.bytes / FileRecordSize < memory.records)
        return false;
    if (memory.records > 0) {
        RecordRun run;
        const FileResult read = TryReadRecordsAt(*fb.file, memory.records - 1, 1, run);
        if (!read.Ok() || run.count != 1 ||
            std::memcmp(run.first, memory.lastRecord.data(), FileRecordSize) != 0)
            return false;
    }
    // The files kept so far, described already, and the new ones after them.
    ListingScan scan{rules, area.uploadersShown, grown.read, {}, {}, {}, {}};
    for (FileEntry& entry : grown.read.newest)
        scan.newest.push_back(KeptFile{std::move(entry), -1});
    for (FileEntry& entry : grown.read.mostDownloaded)
        scan.downloaded.push_back(KeptFile{std::move(entry), -1});
    std::make_heap(scan.newest.begin(), scan.newest.end(), UploadedBefore);
    std::make_heap(scan.downloaded.begin(), scan.downloaded.end(), DownloadedBefore);
    grown.recordsRead = 0;
    outcome = ScanListing(fb, outcome, memory.records, scan, grown);
    TryCloseRecordFile(*fb.file);
    if (outcome.Ok()) outcome = FinishListing(lookup, area, scan, outcome);
    if (!outcome.Ok()) {
        memory = FileListingMemory{};
        memory.area = area;
        memory.rules = rules;
        memory.listing = grown.listing;
        memory.descriptions = grown.descriptions;
        return true;
    }
    grown.outcome = outcome;
    memory = std::move(grown);
    return true;
}

} // namespace

DataFileOutcome ReadMessageAreas(const TgConfig& tgConfig, const HostPath& tgConfigPath,
                                 std::vector<MessageArea>& areas) {
    return ReadAreas(tgConfig, tgConfigPath, MessageAreasFileName, MessageAreaRecordSize,
                     "message areas", areas, MessageAreaShown, MessageAreaOf);
}

DataFileOutcome ReadFileAreas(const TgConfig& tgConfig, const HostPath& tgConfigPath,
                              std::vector<FileArea>& areas) {
    return ReadAreas(tgConfig, tgConfigPath, FileAreasFileName, FileAreaRecordSize, "file areas",
                     areas, FileAreaShown, FileAreaOf);
}

const char* AreaFileStateName(AreaFileState state) {
    switch (state) {
    case AreaFileState::Read:
        return "read";
    case AreaFileState::Missing:
        return "missing";
    case AreaFileState::UnknownFormat:
        return "unknown format";
    case AreaFileState::Malformed:
        return "malformed";
    case AreaFileState::BadSignature:
        return "bad signature";
    case AreaFileState::CutShort:
        return "cut short";
    case AreaFileState::PastEnd:
        return "past the end";
    case AreaFileState::OpenFailed:
        return "open failed";
    case AreaFileState::ReadFailed:
        return "read failed";
    }
    return "unknown";
}

AreaOutcome ReadMessageBase(const HostPath& tgConfigPath, const MessageArea& area,
                            const MessageRules& rules, MessageBase& base) {
    AreaFolders folders;
    MessageBaseMemory once;
    return ReadMessageBaseOn(tgConfigPath, area, rules, folders, once, base);
}

AreaOutcome ReadMessageBaseOn(const HostPath& tgConfigPath, const MessageArea& area,
                              const MessageRules& rules, AreaFolders& folders,
                              MessageBaseMemory& memory, MessageBase& base) {
    base = MessageBase{};
    memory.headersRead = 0;
    AreaLookup lookup{tgConfigPath, folders};
    if (area.format != MessageBaseJam && area.format != MessageBaseSquish) {
        memory = MessageBaseMemory{};
        AreaOutcome outcome;
        outcome.dosPath = Join(area.msgPath, area.fileName);
        return Failed(outcome, AreaFileState::UnknownFormat,
                      "base format " + std::to_string(area.format) + " is neither JAM nor Squish");
    }
    if (memory.known && SameBase(memory.area, area) && SameRules(memory.rules, rules)) {
        const AreaFileMark headers = LookAtAreaFile(memory.headers.hostPath);
        const AreaFileMark index = LookAtAreaFile(memory.index.hostPath);
        if (Unchanged(memory.headers, headers) && Unchanged(memory.index, index)) {
            base = memory.base;
            return memory.outcome;
        }
        AreaOutcome outcome;
        if (NoSmaller(memory.headers, headers) && Grown(memory.index, index) &&
            ReadBaseOn(lookup, area, rules, memory, outcome)) {
            if (outcome.Ok()) base = memory.base;
            return outcome;
        }
    }
    const AreaOutcome outcome = ReadBaseAnew(lookup, area, rules, memory);
    if (outcome.Ok()) base = memory.base;
    return outcome;
}

AreaOutcome ReadFileListing(const HostPath& tgConfigPath, const FileArea& area,
                            const FileRules& rules, FileListing& listing) {
    AreaFolders folders;
    FileListingMemory once;
    return ReadFileListingOn(tgConfigPath, area, rules, folders, once, listing);
}

AreaOutcome ReadFileListingOn(const HostPath& tgConfigPath, const FileArea& area,
                              const FileRules& rules, AreaFolders& folders,
                              FileListingMemory& memory, FileListing& listing) {
    listing = FileListing{};
    memory.recordsRead = 0;
    AreaLookup lookup{tgConfigPath, folders};
    if (memory.known && SameListing(memory.area, area) && SameRules(memory.rules, rules)) {
        const AreaFileMark fb = LookAtAreaFile(memory.listing.hostPath);
        const AreaFileMark fbe = LookAtAreaFile(memory.descriptions.hostPath);
        if (Unchanged(memory.listing, fb) && Unchanged(memory.descriptions, fbe)) {
            listing = memory.read;
            return memory.outcome;
        }
        AreaOutcome outcome;
        if (Grown(memory.listing, fb) && ReadListingOn(lookup, area, rules, memory, outcome)) {
            if (outcome.Ok()) listing = memory.read;
            return outcome;
        }
    }
    const AreaOutcome outcome = ReadListingAnew(lookup, area, rules, memory);
    if (outcome.Ok()) listing = memory.read;
    return outcome;
}

} // namespace board
