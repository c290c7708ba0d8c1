// Fuzz target: a Squish base, read whole and read on after it grew, as
// FuzzMessageBase cuts the input into .SQI and .SQD files. What the reader
// gives must be public messages of normal frames at the places the index
// names.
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
    FuzzMessageBase(
        data, size, MessageBaseSquish, ".SQI", ".SQD",
        [](const MessageHeader& header, const std::string& sqi, const std::string& sqd) {
            // Numbered by place in the index: a normal frame there,
            // of a message not private.
            if (header.number < 1) return false;
            const std::size_t entry = std::size_t(header.number - 1) * SquishIndexEntrySize;
            if (entry + SquishIndexEntrySize > sqi.size()) return false;
            const uint64_t frame = LongAt(sqi, entry);
            return frame + SquishFrameHeaderSize + SquishMessageHeaderSize <= sqd.size() &&
                   LongAt(sqd, frame) == SquishFrameId && sqd[frame + 24] == 0 &&
                   sqd[frame + 25] == 0 &&
                   (LongAt(sqd, frame + SquishFrameHeaderSize) & SquishPrivate) == 0;
        });
    return 0;
}
