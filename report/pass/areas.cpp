// The board's message and file areas, for the pass: MAREAS.DAT, FAREAS.DAT,
// and each area's base or listing through board/'s readers, which let out
// only what callers may see. Every failure here is a warning naming the
// file or the area, never the pass's: a damaged base costs its own area
// only, and a board that keeps no areas reports as it always did.
#include "passfiles.h"

#include "boardareas.h"
#include "calendar.h"
#include "reporttext.h"

#include <algorithm>

using namespace board;

namespace report {

namespace gathering {

namespace {

// Board seconds of 00:00 of the machine's local date at unixSeconds.
int32_t BoardDayStart(int64_t unixSeconds) {
    const int64_t day = DayNumber(LocalDateOf(unixSeconds));
    return int32_t(std::clamp<int64_t>(day * secondsPerDay, INT32_MIN, INT32_MAX));
}

// The areas file listed as looked for; a failure of it leaves its areas
// out with a warning, since the rest of the report stands without them.
bool TakeAreasOutcome(Pass& pass, const char* name, const DataFileOutcome& outcome) {
    ReportFile& entry = Look(pass, name, std::string(View(outcome.dosPath)), outcome.hostPath.text);
    entry.present = outcome.Present();
    entry.modified = outcome.modified;
    const std::string where =
        "vqreport: " + std::string(name) + ": host path " + PrintableAscii(entry.hostPath) + ": ";
    if (PastBound(outcome)) pass.snapshot.warnings.push_back(where + PastBoundReason(outcome));
    switch (outcome.state) {
    case DataFileState::Read:
        return true;
    case DataFileState::Missing:
        return false;
    case DataFileState::Malformed:
        pass.snapshot.warnings.push_back(where + MalformedReason(outcome) +
                                         "; its areas are left out");
        return false;
    default:
        pass.snapshot.warnings.push_back(
            where + Reason(outcome.failure.cause != 0 ? outcome.failure.cause : EIO) +
            "; its areas are left out");
        entry.present = false;
        return false;
    }
}

void WarnArea(Pass& pass, const char* kind, uint32_t number, const std::string& name,
              const AreaOutcome& outcome) {
    pass.snapshot.warnings.push_back("vqreport: " + std::string(kind) + " area " +
                                     std::to_string(number) + " (" + PrintableAscii(name) + "): " +
                                     PrintableAscii(outcome.reason) + "; its figures are left out");
}

const char* BaseFormatName(uint8_t format) {
    return format == MessageBaseJam ? "jam" : format == MessageBaseSquish ? "squish" : "unknown";
}

const char* AreaTypeName(uint8_t type) {
    switch (type) {
    case MessageAreaLocal:
        return "local";
    case MessageAreaNetmail:
        return "netmail";
    case MessageAreaEchomail:
        return "echomail";
    default:
        return "unknown";
    }
}

ReportUpload UploadOf(const FileEntry& entry) {
    ReportUpload upload;
    upload.fileName = std::string(View(entry.fileName));
    upload.description = std::string(View(entry.description));
    upload.uploader = std::string(View(entry.uploader));
    upload.size = entry.size;
    upload.uploaded = entry.uploaded;
    upload.downloads = entry.downloads;
    return upload;
}

// The newest NewFilesKept of files, newest first; a stable sort keeps the
// areas' order at equal times.
void KeepNewestFiles(std::vector<ReportUpload>& files) {
    std::stable_sort(files.begin(), files.end(), [](const ReportUpload& a, const ReportUpload& b) {
        return a.uploaded > b.uploaded;
    });
    if (files.size() > NewFilesKept) files.resize(NewFilesKept);
}

// What the last pass left of the area numbered, taken out of kept. Areas
// keep their order from pass to pass, so the search goes on from the last
// one found.
template <typename Memory>
Memory TakeMemory(std::vector<Memory>& kept, std::size_t& from, uint32_t number) {
    for (std::size_t i = from; i < kept.size(); ++i) {
        if (kept[i].area.number != number) continue;
        from = i + 1;
        return std::move(kept[i]);
    }
    return Memory{};
}

// A base's or a listing's file, for the watcher to hear.
void WatchAreaFile(Pass& pass, const AreaFileMark& mark) {
    if (!mark.hostPath.empty()) pass.snapshot.areaFiles.push_back(mark.hostPath);
}

void ReadMessageAreaBases(Pass& pass, AreaFolders& folders, AreaMemory& memory) {
    std::vector<MessageBaseMemory> kept = std::move(memory.bases);
    memory.bases.clear();
    std::size_t from = 0;
    std::vector<MessageArea> areas;
    const DataFileOutcome outcome = ReadMessageAreas(pass.tgConfig, pass.tgConfigPath, areas);
    if (!TakeAreasOutcome(pass, "MAREAS.DAT", outcome)) return;
    pass.snapshot.messageAreasPresent = true;
    MessageRules rules;
    rules.newest = AreaPostsKept;
    rules.since = pass.snapshot.areasToday;
    for (const MessageArea& area : areas) {
        ReportMessageArea shown;
        shown.number = area.number;
        shown.name = std::string(View(area.name));
        shown.format = BaseFormatName(area.format);
        shown.type = AreaTypeName(area.type);
        shown.realNames = area.realNames;
        MessageBase base;
        memory.bases.push_back(TakeMemory(kept, from, area.number));
        MessageBaseMemory& remembered = memory.bases.back();
        const AreaOutcome read =
            ReadMessageBaseOn(pass.tgConfigPath, area, rules, folders, remembered, base);
        memory.headersReadLastPass += remembered.headersRead;
        WatchAreaFile(pass, remembered.headers);
        WatchAreaFile(pass, remembered.index);
        if (!read.Ok()) {
            shown.damaged = true;
            WarnArea(pass, "message", area.number, shown.name, read);
        } else {
            shown.messages = base.messages;
            shown.postsToday = base.postsSince;
            for (const MessageHeader& header : base.newest) {
                ReportPost post;
                post.number = header.number;
                post.written = header.written;
                post.from = std::string(View(header.from));
                post.to = std::string(View(header.to));
                post.subject = std::string(View(header.subject));
                shown.newest.push_back(std::move(post));
            }
        }
        pass.snapshot.messageAreas.push_back(std::move(shown));
    }
}

void ReadFileAreaListings(Pass& pass, AreaFolders& folders, AreaMemory& memory) {
    std::vector<FileListingMemory> kept = std::move(memory.listings);
    memory.listings.clear();
    std::size_t from = 0;
    std::vector<ReportUpload> newFiles;
    std::vector<FileArea> areas;
    const DataFileOutcome outcome = ReadFileAreas(pass.tgConfig, pass.tgConfigPath, areas);
    if (!TakeAreasOutcome(pass, "FAREAS.DAT", outcome)) return;
    pass.snapshot.fileAreasPresent = true;
    FileRules rules;
    // Enough of each listing for the areas' own lists and for the board's.
    rules.newest = std::max(std::size_t(pass.options.top), NewFilesKept);
    rules.mostDownloaded = std::size_t(pass.options.top);
    rules.since = pass.snapshot.areasToday;
    for (const FileArea& area : areas) {
        ReportFileArea shown;
        shown.number = area.number;
        shown.name = std::string(View(area.description));
        shown.uploadersShown = area.uploadersShown;
        FileListing listing;
        memory.listings.push_back(TakeMemory(kept, from, area.number));
        FileListingMemory& remembered = memory.listings.back();
        const AreaOutcome read =
            ReadFileListingOn(pass.tgConfigPath, area, rules, folders, remembered, listing);
        memory.recordsReadLastPass += remembered.recordsRead;
        WatchAreaFile(pass, remembered.listing);
        WatchAreaFile(pass, remembered.descriptions);
        if (!read.Ok()) {
            shown.damaged = true;
            WarnArea(pass, "file", area.number, shown.name, read);
        } else {
            shown.files = listing.files;
            shown.bytes = listing.bytes;
            shown.uploadsToday = listing.uploadsSince;
            if (!listing.newest.empty()) shown.newestUpload = listing.newest.front().uploaded;
            std::size_t taken = 0;
            for (const FileEntry& entry : listing.newest) {
                if (entry.uploaded < pass.snapshot.newFilesSince) continue;
                if (taken < std::size_t(pass.options.top))
                    shown.newUploads.push_back(UploadOf(entry));
                if (taken < NewFilesKept) newFiles.push_back(UploadOf(entry));
                ++taken;
            }
            KeepNewestFiles(newFiles);
            for (const FileEntry& entry : listing.mostDownloaded) {
                if (entry.downloads > 0) shown.mostDownloaded.push_back(UploadOf(entry));
            }
        }
        pass.snapshot.fileAreas.push_back(std::move(shown));
    }
    pass.snapshot.newFiles = std::move(newFiles);
}

} // namespace

int ReadAreas(Pass& pass, AreaMemory* memory) {
    AreaMemory once;
    AreaMemory& areas = memory != nullptr ? *memory : once;
    areas.headersReadLastPass = areas.recordsReadLastPass = 0;
    pass.snapshot.areasToday = BoardDayStart(pass.snapshot.generated);
    // --days 1 is today alone.
    const int64_t back = int64_t(pass.options.days - 1) * secondsPerDay;
    pass.snapshot.newFilesSince =
        int32_t(std::max<int64_t>(INT32_MIN, int64_t(pass.snapshot.areasToday) - back));
    // Looked up once for both kinds of area: they often share folders.
    AreaFolders folders;
    ReadMessageAreaBases(pass, folders, areas);
    ReadFileAreaListings(pass, folders, areas);
    AddFeedAreaWarnings(pass.snapshot, pass.options, pass.snapshot.warnings);
    return ReportOk;
}

} // namespace gathering

void AddFeedAreaWarnings(const BoardSnapshot& snapshot, const ReportOptions& options,
                         std::vector<std::string>& lines) {
    if (!snapshot.messageAreasPresent) return;
    std::string where = "vqreport: MAREAS.DAT: ";
    for (const ReportFile& file : snapshot.files) {
        if (file.name == "MAREAS.DAT") where += "host path " + PrintableAscii(file.hostPath) + ": ";
    }
    for (const uint32_t number : options.feedAreas) {
        const auto& areas = snapshot.messageAreas;
        if (std::any_of(areas.begin(), areas.end(),
                        [number](const ReportMessageArea& area) { return area.number == number; }))
            continue;
        // Not there and not public read alike: the line tells neither apart.
        lines.push_back(where + "no message area " + std::to_string(number) +
                        " that callers may read; the feed has none of its posts");
    }
}

} // namespace report
