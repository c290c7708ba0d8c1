// Fuzz target: a JAM base. The input is a control byte (bit 0 an area of
// real names), the headers wanted, then the .JDX and .JHR files as
// SplitInput cuts them; the .JDT beside them holds words no header has.
// What the reader gives must be public headers the index names, no name in
// an area of real names, and never a word of the texts.
#include "fuzzboard.h"

#include "boardareas.h"

#include <cstring>
#include <string>

using namespace board;

namespace {

constexpr const char* TextWords = "QZTEXTWORDSQZ";

uint32_t LongAt(const std::string& bytes, std::size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// Whether the index names a public header with this message number.
bool PublicHeaderNamed(const std::string& jdx, const std::string& jhr, uint32_t number) {
    for (std::size_t at = 0; at + 8 <= jdx.size(); at += 8) {
        const uint64_t offset = LongAt(jdx, at + 4);
        if (offset + 76 > jhr.size() || std::memcmp(jhr.data() + offset, "JAM", 4) != 0) continue;
        if (LongAt(jhr, offset + 48) != number) continue;
        if ((LongAt(jhr, offset + 52) & (JamPrivate | JamDeleted)) == 0) return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool realNames = (data[0] & 1) != 0;
    const std::size_t wanted = data[1] % 32;
    const TwoFiles files = SplitInput(data + 2, size - 2);
    const std::string& jdx = files.first;
    const std::string& jhr = files.second;
    const std::string folder = FuzzAreaFolder();
    fixtures::WriteFile(folder + "/FUZZ.JDX", jdx);
    fixtures::WriteFile(folder + "/FUZZ.JHR", jhr);
    fixtures::WriteFile(folder + "/FUZZ.JDT", std::string(TextWords) + "\r");

    MessageArea area;
    area.number = 1;
    area.msgPath = MakeShort<40>("C:\\AREAS\\");
    area.fileName = MakeShort<8>("fuzz");
    area.format = MessageBaseJam;
    area.realNames = realNames;
    MessageBase base;
    const AreaOutcome outcome =
        ReadMessageBase(FuzzBoardTgConfig().path, area, MessageRules{wanted, 1000000000}, base);
    if (!outcome.Ok()) {
        FUZZ_CHECK(!outcome.reason.empty());
        FUZZ_CHECK(base.newest.empty() && base.messages == 0);
        return 0;
    }
    FUZZ_CHECK(outcome.state == AreaFileState::Read);
    FUZZ_CHECK(base.newest.size() <= wanted);
    const bool wordsInHeaders = jhr.find(TextWords) != std::string::npos;
    for (const MessageHeader& header : base.newest) {
        FUZZ_CHECK(PublicHeaderNamed(jdx, jhr, header.number));
        if (realNames) FUZZ_CHECK(Size(header.from) == 0 && Size(header.to) == 0);
        for (std::string_view text : {View(header.from), View(header.to), View(header.subject)})
            FUZZ_CHECK(wordsInHeaders || text.find(TextWords) == std::string_view::npos);
    }
    return 0;
}
