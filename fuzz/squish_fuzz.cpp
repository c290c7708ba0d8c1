// Fuzz target: a Squish base. The input is a control byte (bit 0 an area
// of real names), the headers wanted, then the .SQI and .SQD files as
// SplitInput cuts them. What the reader gives must be public messages of
// normal frames at the places the index names, and no name in an area of
// real names.
#include "fuzzboard.h"

#include "boardareas.h"

#include <string>

using namespace board;

namespace {

uint32_t LongAt(const std::string& bytes, std::size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool realNames = (data[0] & 1) != 0;
    const std::size_t wanted = data[1] % 32;
    const TwoFiles files = SplitInput(data + 2, size - 2);
    const std::string& sqi = files.first;
    const std::string& sqd = files.second;
    const std::string folder = FuzzAreaFolder();
    fixtures::WriteFile(folder + "/FUZZ.SQI", sqi);
    fixtures::WriteFile(folder + "/FUZZ.SQD", sqd);

    MessageArea area;
    area.number = 1;
    area.msgPath = MakeShort<40>("C:\\AREAS\\");
    area.fileName = MakeShort<8>("Fuzz");
    area.format = MessageBaseSquish;
    area.realNames = realNames;
    MessageBase base;
    const AreaOutcome outcome =
        ReadMessageBase(FuzzBoardTgConfig().path, area, MessageRules{wanted, 0}, base);
    if (!outcome.Ok()) {
        FUZZ_CHECK(!outcome.reason.empty());
        FUZZ_CHECK(base.newest.empty() && base.messages == 0);
        return 0;
    }
    FUZZ_CHECK(outcome.state == AreaFileState::Read);
    FUZZ_CHECK(base.newest.size() <= wanted);
    uint32_t previous = UINT32_MAX;
    for (const MessageHeader& header : base.newest) {
        // Newest first: places in the index, each one earlier.
        FUZZ_CHECK(header.number >= 1 && header.number < previous);
        previous = header.number;
        const std::size_t entry = std::size_t(header.number - 1) * SquishIndexEntrySize;
        FUZZ_CHECK(entry + SquishIndexEntrySize <= sqi.size());
        const uint64_t frame = LongAt(sqi, entry);
        FUZZ_CHECK(frame + SquishFrameHeaderSize + SquishMessageHeaderSize <= sqd.size());
        FUZZ_CHECK(LongAt(sqd, frame) == SquishFrameId);
        FUZZ_CHECK(sqd[frame + 24] == 0 && sqd[frame + 25] == 0);
        FUZZ_CHECK((LongAt(sqd, frame + SquishFrameHeaderSize) & SquishPrivate) == 0);
        if (realNames) FUZZ_CHECK(Size(header.from) == 0 && Size(header.to) == 0);
    }
    return 0;
}
