// Fuzz target: a file listing. The input is a control byte (bit 0 the
// uploaders shown, bit 1 the listing as it comes, else cut to whole
// records), the newest and most downloaded wanted, then the .FBE and .FB
// files as SplitInput cuts them; the high bits of the control byte where
// both are cut for a read before they grow, which a watch then reads on.
// The counts and both lists must equal the ones worked out the slow way:
// every record parsed, each list sorted whole.
#include "fuzzboard.h"

#include "boardareas.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace board;

namespace {

int32_t LongAt(const std::string& bytes, std::size_t at) {
    return int32_t(uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
                   uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24);
}

struct Slow {
    uint32_t record;
    int32_t uploaded;
    uint16_t downloads;
};

// The counts and both lists against the ones worked out the slow way.
void CheckListing(const std::string& fb, const FileRules& rules, bool shown,
                  const AreaOutcome& outcome, const FileListing& listing) {
    if (fb.size() % FileRecordSize != 0) {
        FUZZ_CHECK(outcome.state == AreaFileState::Malformed);
        FUZZ_CHECK(listing.files == 0);
        return;
    }
    if (!outcome.Ok()) {
        FUZZ_CHECK(!outcome.reason.empty());
        FUZZ_CHECK(listing.files == 0 && listing.newest.empty());
        return;
    }
    std::vector<Slow> all;
    uint64_t bytes = 0;
    uint32_t since = 0;
    for (std::size_t at = 0; at < fb.size(); at += FileRecordSize) {
        const Slow s{uint32_t(at / FileRecordSize), LongAt(fb, at + 67),
                     uint16_t(uint8_t(fb[at + 82]) | uint8_t(fb[at + 83]) << 8)};
        all.push_back(s);
        bytes += uint32_t(LongAt(fb, at + 63));
        since += s.uploaded >= rules.since;
    }
    FUZZ_CHECK(listing.files == all.size());
    FUZZ_CHECK(listing.bytes == bytes);
    FUZZ_CHECK(listing.uploadsSince == since);
    std::vector<Slow> newest = all, downloaded = all;
    std::sort(newest.begin(), newest.end(), [](const Slow& a, const Slow& b) {
        return a.uploaded != b.uploaded ? a.uploaded > b.uploaded : a.record > b.record;
    });
    std::stable_sort(downloaded.begin(), downloaded.end(),
                     [](const Slow& a, const Slow& b) { return a.downloads > b.downloads; });
    newest.resize(std::min(newest.size(), rules.newest));
    downloaded.resize(std::min(downloaded.size(), rules.mostDownloaded));
    FUZZ_CHECK(listing.newest.size() == newest.size());
    FUZZ_CHECK(listing.mostDownloaded.size() == downloaded.size());
    for (std::size_t i = 0; i < newest.size(); ++i)
        FUZZ_CHECK(listing.newest[i].record == newest[i].record);
    for (std::size_t i = 0; i < downloaded.size(); ++i)
        FUZZ_CHECK(listing.mostDownloaded[i].record == downloaded[i].record);
    for (const auto* list : {&listing.newest, &listing.mostDownloaded}) {
        for (const FileEntry& f : *list) {
            FUZZ_CHECK(shown || Size(f.uploader) == 0);
            FUZZ_CHECK(f.moreLines.size() < std::size_t(FileDescriptionLinesMost));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const bool shown = (data[0] & 1) != 0;
    const bool raw = (data[0] & 2) != 0;
    const FileRules rules{std::size_t(data[1] % 16), std::size_t(data[2] % 16), 1000000000};
    TwoFiles files = SplitInput(data + 3, size - 3);
    const std::string& fbe = files.first;
    if (!raw) files.second.resize(files.second.size() / FileRecordSize * FileRecordSize);
    const std::string& fb = files.second;
    const std::string folder = FuzzAreaFolder();
    fixtures::WriteFile(folder + "/FUZZ.FBE", fbe);
    fixtures::WriteFile(folder + "/FUZZ.FB", fb);

    FileArea area;
    area.number = 1;
    area.filePath = MakeShort<40>("C:\\AREAS\\");
    area.fileName = MakeShort<8>("fuzz");
    area.uploadersShown = shown;
    FileListing listing;
    AreaOutcome outcome = ReadFileListing(FuzzBoardTgConfig().path, area, rules, listing);
    CheckListing(fb, rules, shown, outcome, listing);

    // The same files as a watch meets them: the listing and its long
    // descriptions first cut short (data[0]'s high bits say where), then
    // grown to the whole where they lie.
    const std::size_t eighths = data[0] >> 5;
    fixtures::WriteFile(folder + "/FUZZ.FBE", fbe.substr(0, fbe.size() * eighths / 8));
    fixtures::WriteFile(folder + "/FUZZ.FB",
                        fb.substr(0, fb.size() / FileRecordSize * eighths / 8 * FileRecordSize));
    AreaFolders folders;
    FileListingMemory memory;
    ReadFileListingOn(FuzzBoardTgConfig().path, area, rules, folders, memory, listing);
    fixtures::WriteInPlace(folder + "/FUZZ.FBE", fbe);
    fixtures::WriteInPlace(folder + "/FUZZ.FB", fb);
    outcome = ReadFileListingOn(FuzzBoardTgConfig().path, area, rules, folders, memory, listing);
    CheckListing(fb, rules, shown, outcome, listing);
    return 0;
}
