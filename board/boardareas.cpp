// The area readers: MAREAS.DAT and FAREAS.DAT in large blocks, each record
// judged where it lies before a field is copied; a base reached through its
// index from the end, one header read for each message taken; a listing read
// whole in blocks, the few files kept then given their long descriptions.
#include "boardareas.h"

#include "boardfiles.h"
#include "filesystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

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

constexpr std::size_t FileDescriptionAt = offsetof(HostFileAreaRecord, description);
constexpr std::size_t FileListingAt = offsetof(HostFileAreaRecord, fileName);
constexpr std::size_t FileStatusAt = offsetof(HostFileAreaRecord, fStatus);
constexpr std::size_t FileNameAcsAt = offsetof(HostFileAreaRecord, nameAcs);
constexpr std::size_t FileListingPathAt = offsetof(HostFileAreaRecord, filePath);

bool MessageAreaShown(const uint8_t* record) {
    return record[MessagePostAt] == MessageAreaPostPublic &&
           (FieldWord(record, MessageStatusAt) & MessageAreaVisible) != 0;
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

// An area's file: its DOS folder, its name and the extension joined as DOS
// joins them, looked up as the data files are.
void FindAreaFile(const HostPath& tgConfigPath, const ShortString<40>& folder,
                  const ShortString<8>& name, const char* extension, AreaOutcome& outcome) {
    outcome.dosPath = Join(folder, name, extension);
    HostPath anchor;
    FolderOf(tgConfigPath, anchor);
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
// writing), with its size. Missing tells a file that is not there.
struct OpenedAreaFile {
    std::unique_ptr<RecordFile> file = std::make_unique<RecordFile>();
    uint64_t bytes = 0;
    bool missing = false;
};

bool OpenAreaFile(const HostPath& tgConfigPath, const ShortString<40>& folder,
                  const ShortString<8>& name, const char* extension, uint32_t recordSize,
                  OpenedAreaFile& opened, AreaOutcome& outcome) {
    FindAreaFile(tgConfigPath, folder, name, extension, outcome);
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
    if (const FileResult sized = TryRecordFileBytes(*opened.file, opened.bytes); !sized.Ok()) {
        TryCloseRecordFile(*opened.file);
        outcome = FileFailed(outcome, AreaFileState::ReadFailed, sized);
        return false;
    }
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

struct BaseWalk {
    const MessageRules& rules;
    MessageBase& base;
    bool realNames;
    bool done = false;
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
    } else if (!recent) {
        walk.done = true;
    }
}

AreaOutcome ReadJamBase(const HostPath& tgConfigPath, const MessageArea& area,
                        const MessageRules& rules, MessageBase& base) {
    AreaOutcome outcome;
    OpenedAreaFile headers;
    if (!OpenAreaFile(tgConfigPath, area.msgPath, area.fileName, ".JHR", 1, headers, outcome))
        return outcome;
    RecordRun run;
    if (const FileResult read = BytesAt(*headers.file, 0, JamBaseHeaderSize, run); !read.Ok())
        return FileFailed(outcome, AreaFileState::ReadFailed, read);
    if (run.count < JamBaseHeaderSize)
        return Failed(outcome, AreaFileState::CutShort,
                      "base header cut short at " + std::to_string(run.count) + " bytes");
    JamBaseHeader baseHeader;
    std::memcpy(&baseHeader, run.first, sizeof baseHeader);
    if (std::memcmp(baseHeader.signature, JamSignature, 4) != 0)
        return Failed(outcome, AreaFileState::BadSignature, "no JAM signature");
    const AreaOutcome headerFile = outcome;

    AreaOutcome indexOutcome;
    OpenedAreaFile index;
    if (!OpenAreaFile(tgConfigPath, area.msgPath, area.fileName, ".JDX", JamIndexEntrySize, index,
                      indexOutcome)) {
        if (!index.missing) return indexOutcome;
        return Failed(indexOutcome, AreaFileState::OpenFailed, "no index beside its headers");
    }
    if (index.bytes % JamIndexEntrySize != 0)
        return Failed(indexOutcome, AreaFileState::Malformed,
                      NotWhole(index.bytes, JamIndexEntrySize, "entries"));

    base.messages = uint32_t(Get(baseHeader.activeMessages));
    BaseWalk walk{rules, base, area.realNames};
    uint64_t entries = index.bytes / JamIndexEntrySize;
    while (entries > 0 && !walk.done) {
        const std::size_t block = std::min<uint64_t>(entries, RecordsPerBlock(*index.file));
        const uint64_t first = entries - block;
        RecordRun indexRun;
        if (const FileResult read = TryReadRecordsAt(*index.file, first, block, indexRun);
            !read.Ok())
            return FileFailed(indexOutcome, AreaFileState::ReadFailed, read);
        if (indexRun.count < block)
            return Failed(indexOutcome, AreaFileState::CutShort, "index shrank while read");
        // The block is the index file's buffer; the headers are read into
        // the header file's, so the entries stay where they are.
        for (std::size_t i = block; i-- > 0 && !walk.done;) {
            const uint8_t* entry = RunRecord(indexRun, i, JamIndexEntrySize);
            const uint32_t offset =
                uint32_t(FieldLong(entry, offsetof(JamIndexEntry, headerOffset)));
            if (offset == JamIndexDeleted) continue;
            const std::string which = "message " + std::to_string(first + i + 1);
            if (uint64_t(offset) + JamMessageHeaderSize > headers.bytes) {
                if (uint64_t(offset) >= headers.bytes)
                    return Failed(indexOutcome, AreaFileState::PastEnd,
                                  which + " points to " + std::to_string(offset) +
                                      ", past the headers' end at " +
                                      std::to_string(headers.bytes));
                return Failed(headerFile, AreaFileState::CutShort,
                              which + "'s header cut short at the end of the file");
            }
            RecordRun headerRun;
            if (const FileResult read = BytesAt(
                    *headers.file, offset, JamMessageHeaderSize + JamSubfieldBytesRead, headerRun);
                !read.Ok())
                return FileFailed(headerFile, AreaFileState::ReadFailed, read);
            if (headerRun.count < JamMessageHeaderSize)
                return Failed(headerFile, AreaFileState::CutShort,
                              which + "'s header cut short at the end of the file");
            JamMessageHeader header;
            std::memcpy(&header, headerRun.first, sizeof header);
            if (std::memcmp(header.signature, JamSignature, 4) != 0)
                return Failed(headerFile, AreaFileState::BadSignature,
                              which + "'s header at " + std::to_string(offset) +
                                  " has no JAM signature");
            const uint32_t subfields = uint32_t(Get(header.subfieldLength));
            if (uint64_t(offset) + JamMessageHeaderSize + subfields > headers.bytes)
                return Failed(headerFile, AreaFileState::CutShort,
                              which + "'s subfields cut short at the end of the file");
            const uint32_t attribute = uint32_t(Get(header.attribute));
            if ((attribute & (JamPrivate | JamDeleted)) != 0) continue;
            MessageHeader message;
            message.number = uint32_t(Get(header.messageNumber));
            message.written = Get(header.dateWritten);
            const uint32_t looked = std::min<uint64_t>(
                {subfields, JamSubfieldBytesRead, headerRun.count - JamMessageHeaderSize});
            const uint8_t* field = headerRun.first + JamMessageHeaderSize;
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
            MeetMessage(walk, message);
        }
        entries = first;
    }
    TryCloseRecordFile(*index.file);
    TryCloseRecordFile(*headers.file);
    return headerFile;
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

AreaOutcome ReadSquishBase(const HostPath& tgConfigPath, const MessageArea& area,
                           const MessageRules& rules, MessageBase& base) {
    AreaOutcome outcome;
    OpenedAreaFile data;
    if (!OpenAreaFile(tgConfigPath, area.msgPath, area.fileName, ".SQD", 1, data, outcome))
        return outcome;
    RecordRun run;
    if (const FileResult read = BytesAt(*data.file, 0, SquishBaseHeaderSize, run); !read.Ok())
        return FileFailed(outcome, AreaFileState::ReadFailed, read);
    if (run.count < SquishBaseHeaderSize)
        return Failed(outcome, AreaFileState::CutShort,
                      "base header cut short at " + std::to_string(run.count) + " bytes");
    SquishBaseHeader baseHeader;
    std::memcpy(&baseHeader, run.first, sizeof baseHeader);
    // The base header's only mark is its own length.
    if (Get(baseHeader.length) != SquishBaseHeaderSize)
        return Failed(outcome, AreaFileState::BadSignature,
                      "base header length " + std::to_string(Get(baseHeader.length)) + ", not " +
                          std::to_string(SquishBaseHeaderSize));
    const AreaOutcome dataFile = outcome;

    AreaOutcome indexOutcome;
    OpenedAreaFile index;
    if (!OpenAreaFile(tgConfigPath, area.msgPath, area.fileName, ".SQI", SquishIndexEntrySize,
                      index, indexOutcome)) {
        if (!index.missing) return indexOutcome;
        return Failed(indexOutcome, AreaFileState::OpenFailed, "no index beside its data");
    }
    if (index.bytes % SquishIndexEntrySize != 0)
        return Failed(indexOutcome, AreaFileState::Malformed,
                      NotWhole(index.bytes, SquishIndexEntrySize, "entries"));

    base.messages = uint32_t(Get(baseHeader.messages));
    BaseWalk walk{rules, base, area.realNames};
    constexpr uint32_t headerBytes = SquishFrameHeaderSize + SquishMessageHeaderSize;
    uint64_t entries = index.bytes / SquishIndexEntrySize;
    while (entries > 0 && !walk.done) {
        const std::size_t block = std::min<uint64_t>(entries, RecordsPerBlock(*index.file));
        const uint64_t first = entries - block;
        RecordRun indexRun;
        if (const FileResult read = TryReadRecordsAt(*index.file, first, block, indexRun);
            !read.Ok())
            return FileFailed(indexOutcome, AreaFileState::ReadFailed, read);
        if (indexRun.count < block)
            return Failed(indexOutcome, AreaFileState::CutShort, "index shrank while read");
        for (std::size_t i = block; i-- > 0 && !walk.done;) {
            const uint8_t* entry = RunRecord(indexRun, i, SquishIndexEntrySize);
            const uint32_t offset =
                uint32_t(FieldLong(entry, offsetof(SquishIndexEntry, frameOffset)));
            const std::string which = "message " + std::to_string(first + i + 1);
            if (uint64_t(offset) + headerBytes > data.bytes) {
                if (uint64_t(offset) >= data.bytes)
                    return Failed(indexOutcome, AreaFileState::PastEnd,
                                  which + " points to " + std::to_string(offset) +
                                      ", past the data's end at " + std::to_string(data.bytes));
                return Failed(dataFile, AreaFileState::CutShort,
                              which + "'s header cut short at the end of the file");
            }
            RecordRun frameRun;
            if (const FileResult read = BytesAt(*data.file, offset, headerBytes, frameRun);
                !read.Ok())
                return FileFailed(dataFile, AreaFileState::ReadFailed, read);
            if (frameRun.count < headerBytes)
                return Failed(dataFile, AreaFileState::CutShort,
                              which + "'s header cut short at the end of the file");
            SquishFrameHeader frame;
            SquishMessageHeader header;
            std::memcpy(&frame, frameRun.first, sizeof frame);
            std::memcpy(&header, frameRun.first + SquishFrameHeaderSize, sizeof header);
            if (uint32_t(Get(frame.id)) != SquishFrameId)
                return Failed(dataFile, AreaFileState::BadSignature,
                              which + "'s frame at " + std::to_string(offset) +
                                  " has no Squish frame id");
            // A freed frame is a deleted message the index still names.
            if (Get(frame.frameType) != SquishFrameNormal) continue;
            if ((uint32_t(Get(header.attribute)) & SquishPrivate) != 0) continue;
            MessageHeader message;
            message.number = uint32_t(first + i + 1);
            message.written = SecondsOfDosStamp(header.dateWritten);
            message.from = PaddedText<100>(header.from);
            message.to = PaddedText<100>(header.to);
            message.subject = PaddedText<100>(header.subject);
            MeetMessage(walk, message);
        }
        entries = first;
    }
    TryCloseRecordFile(*index.file);
    TryCloseRecordFile(*data.file);
    return dataFile;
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

// Whether a record could enter a full list without copying it: compared
// with the weakest kept, by the same order.
bool MayEnterNewest(const std::vector<KeptFile>& kept, std::size_t most, int32_t uploaded,
                    uint32_t number) {
    if (most == 0) return false;
    if (kept.size() < most) return true;
    const FileEntry& weakest = kept.front().entry;
    return uploaded > weakest.uploaded || (uploaded == weakest.uploaded && number > weakest.record);
}
bool MayEnterDownloaded(const std::vector<KeptFile>& kept, std::size_t most, uint16_t downloads) {
    if (most == 0) return false;
    if (kept.size() < most) return true;
    // A tie never wins: the earlier record was kept first.
    return downloads > kept.front().entry.downloads;
}

// The long descriptions of the kept files, following each chain through
// .FBE; a chain longer than a description holds, or one that loops, stops.
AreaOutcome ReadLongDescriptions(const HostPath& tgConfigPath, const FileArea& area,
                                 std::vector<KeptFile*>& files) {
    AreaOutcome outcome;
    const bool wanted = std::any_of(files.begin(), files.end(),
                                    [](const KeptFile* kept) { return kept->extended >= 0; });
    if (!wanted) return outcome;
    OpenedAreaFile more;
    if (!OpenAreaFile(tgConfigPath, area.filePath, area.fileName, ".FBE", FileExtensionRecordSize,
                      more, outcome) &&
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

} // namespace

DataFileOutcome ReadMessageAreas(const TgConfig& tgConfig, const HostPath& tgConfigPath,
                                 std::vector<MessageArea>& areas) {
    return ReadAreas(tgConfig, tgConfigPath, MessageAreasFileName, MessageAreaRecordSize,
                     "message areas", areas, MessageAreaShown, MessageAreaOf);
}

DataFileOutcome ReadFileAreas(const TgConfig& tgConfig, const HostPath& tgConfigPath,
                              std::vector<FileArea>& areas) {
    return ReadAreas(
        tgConfig, tgConfigPath, FileAreasFileName, FileAreaRecordSize, "file areas", areas,
        [](const uint8_t* record) { return (record[FileStatusAt] & FileAreaVisible) != 0; },
        FileAreaOf);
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
    base = MessageBase{};
    AreaOutcome outcome;
    if (area.format == MessageBaseJam)
        outcome = ReadJamBase(tgConfigPath, area, rules, base);
    else if (area.format == MessageBaseSquish)
        outcome = ReadSquishBase(tgConfigPath, area, rules, base);
    else {
        outcome.dosPath = Join(area.msgPath, area.fileName);
        outcome =
            Failed(outcome, AreaFileState::UnknownFormat,
                   "base format " + std::to_string(area.format) + " is neither JAM nor Squish");
    }
    if (!outcome.Ok() || outcome.state == AreaFileState::Missing) base = MessageBase{};
    return outcome;
}

AreaOutcome ReadFileListing(const HostPath& tgConfigPath, const FileArea& area,
                            const FileRules& rules, FileListing& listing) {
    listing = FileListing{};
    AreaOutcome outcome;
    OpenedAreaFile fb;
    if (!OpenAreaFile(tgConfigPath, area.filePath, area.fileName, ".FB", FileRecordSize, fb,
                      outcome))
        return outcome;
    if (fb.bytes % FileRecordSize != 0)
        return Failed(outcome, AreaFileState::Malformed,
                      NotWhole(fb.bytes, FileRecordSize, "records"));
    std::vector<KeptFile> newest, downloaded;
    newest.reserve(rules.newest);
    downloaded.reserve(rules.mostDownloaded);
    uint32_t number = 0;
    for (;;) {
        RecordRun run;
        if (const FileResult taken = TryTakeWholeRecords(*fb.file, run); !taken.Ok())
            return FileFailed(outcome, AreaFileState::ReadFailed, taken);
        if (run.count == 0) break;
        for (std::size_t i = 0; i < run.count; ++i, ++number) {
            const uint8_t* record = RunRecord(run, i, FileRecordSize);
            ++listing.files;
            listing.bytes += uint32_t(FieldLong(record, EntrySizeAt));
            const int32_t uploaded = FieldLong(record, EntryUploadedAt);
            if (uploaded >= rules.since) ++listing.uploadsSince;
            if (MayEnterNewest(newest, rules.newest, uploaded, number))
                Keep(newest, rules.newest, record, number, area.uploadersShown, UploadedBefore);
            if (MayEnterDownloaded(downloaded, rules.mostDownloaded,
                                   FieldWord(record, EntryDownloadsAt)))
                Keep(downloaded, rules.mostDownloaded, record, number, area.uploadersShown,
                     DownloadedBefore);
        }
    }
    TryCloseRecordFile(*fb.file);
    std::sort_heap(newest.begin(), newest.end(), UploadedBefore);
    std::sort_heap(downloaded.begin(), downloaded.end(), DownloadedBefore);
    std::vector<KeptFile*> kept;
    for (KeptFile& file : newest)
        kept.push_back(&file);
    for (KeptFile& file : downloaded)
        kept.push_back(&file);
    if (AreaOutcome more = ReadLongDescriptions(tgConfigPath, area, kept); !more.Ok()) {
        listing = FileListing{};
        return more;
    }
    for (KeptFile& file : newest)
        listing.newest.push_back(std::move(file.entry));
    for (KeptFile& file : downloaded)
        listing.mostDownloaded.push_back(std::move(file.entry));
    return outcome;
}

} // namespace board
