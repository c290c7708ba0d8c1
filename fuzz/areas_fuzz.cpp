// Fuzz target: MAREAS.DAT and FAREAS.DAT. The input is a control byte (bit
// 0 the bytes as they come, else cut to whole records) and then both files'
// bytes. The areas read must be exactly the public, visible records worked
// out the slow way, and each area's base and listing, through whatever
// paths the records name, must be read or fail with a reason.
#include "fuzzboard.h"

#include "boardareas.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace board;

namespace {

std::string Bytes(const uint8_t* data, std::size_t size, bool raw, uint32_t recordSize) {
    return raw ? std::string(reinterpret_cast<const char*>(data), size)
               : WholeRecords(data, size, recordSize, 0);
}

template <std::size_t N> std::string_view TextOf(const std::string& bytes, std::size_t at) {
    const std::size_t length = std::min<std::size_t>(uint8_t(bytes[at]), N);
    return std::string_view(bytes).substr(at + 1, length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool raw = (data[0] & 1) != 0;
    ++data;
    --size;
    const FuzzTgConfig& config = FuzzBoardTgConfig();
    const std::string messageBytes = Bytes(data, size, raw, MessageAreaRecordSize);
    const std::string fileBytes = Bytes(data, size, raw, FileAreaRecordSize);
    fixtures::WriteFile(FuzzBoard().Data("MAREAS.DAT"), messageBytes);
    fixtures::WriteFile(FuzzBoard().Data("FAREAS.DAT"), fileBytes);

    std::vector<MessageArea> messageAreas;
    const DataFileOutcome messages = ReadMessageAreas(config.record, config.path, messageAreas);
    if (messageBytes.size() % MessageAreaRecordSize != 0) {
        FUZZ_CHECK(messages.state == DataFileState::Malformed);
        FUZZ_CHECK(messageAreas.empty());
    } else {
        FUZZ_CHECK(messages.state == DataFileState::Read);
        std::size_t shown = 0;
        for (std::size_t n = 0; n < messageBytes.size() / MessageAreaRecordSize; ++n) {
            const std::size_t at = n * MessageAreaRecordSize;
            const uint16_t status =
                uint16_t(uint8_t(messageBytes[at + 268]) | uint8_t(messageBytes[at + 269]) << 8);
            // Public posting, visible, and no readacs.
            if (uint8_t(messageBytes[at + 273]) != 1 || (status & 2) == 0 ||
                messageBytes[at + 100] != 0)
                continue;
            FUZZ_CHECK(shown < messageAreas.size());
            const MessageArea& area = messageAreas[shown++];
            FUZZ_CHECK(area.number == n + 1);
            FUZZ_CHECK(View(area.name) == TextOf<40>(messageBytes, at));
            FUZZ_CHECK(View(area.msgPath) == TextOf<40>(messageBytes, at + 41));
            FUZZ_CHECK(View(area.fileName) == TextOf<8>(messageBytes, at + 82));
            FUZZ_CHECK(area.realNames == ((status & 1) != 0));
        }
        FUZZ_CHECK(shown == messageAreas.size());
    }
    std::vector<FileArea> fileAreas;
    const DataFileOutcome files = ReadFileAreas(config.record, config.path, fileAreas);
    if (fileBytes.size() % FileAreaRecordSize != 0) {
        FUZZ_CHECK(files.state == DataFileState::Malformed);
        FUZZ_CHECK(fileAreas.empty());
    } else {
        FUZZ_CHECK(files.state == DataFileState::Read);
        std::size_t shown = 0;
        for (std::size_t n = 0; n < fileBytes.size() / FileAreaRecordSize; ++n) {
            const std::size_t at = n * FileAreaRecordSize;
            // Visible, and no listacs.
            if ((uint8_t(fileBytes[at + 105]) & 2) == 0 || fileBytes[at + 147] != 0) continue;
            FUZZ_CHECK(shown < fileAreas.size());
            const FileArea& area = fileAreas[shown++];
            FUZZ_CHECK(area.number == n + 1);
            FUZZ_CHECK(View(area.description) == TextOf<40>(fileBytes, at));
            FUZZ_CHECK(View(area.fileName) == TextOf<8>(fileBytes, at + 41));
            FUZZ_CHECK(View(area.filePath) == TextOf<40>(fileBytes, at + 328));
            FUZZ_CHECK(area.uploadersShown == (fileBytes[at + 188] == 0));
        }
        FUZZ_CHECK(shown == fileAreas.size());
    }
    // The bases and listings the areas name, wherever that is: read, missing
    // or a failure that says what failed.
    for (std::size_t i = 0; i < messageAreas.size() && i < 4; ++i) {
        MessageBase base;
        const AreaOutcome outcome =
            ReadMessageBase(config.path, messageAreas[i], MessageRules{}, base);
        FUZZ_CHECK(outcome.Ok() || !outcome.reason.empty());
        FUZZ_CHECK(outcome.Ok() || base.newest.empty());
    }
    for (std::size_t i = 0; i < fileAreas.size() && i < 4; ++i) {
        FileListing listing;
        const AreaOutcome outcome =
            ReadFileListing(config.path, fileAreas[i], FileRules{}, listing);
        FUZZ_CHECK(outcome.Ok() || !outcome.reason.empty());
        FUZZ_CHECK(outcome.Ok() || listing.files == 0);
    }
    return 0;
}
