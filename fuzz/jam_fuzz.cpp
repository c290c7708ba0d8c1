// Fuzz target: a JAM base, read whole and read on after it grew, as
// FuzzMessageBase cuts the input into .JDX and .JHR files; the .JDT beside
// them holds words no header has. What the reader gives must be public
// headers the index names, and never a word of the texts.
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
    fixtures::WriteFile(FuzzAreaFolder() + "/FUZZ.JDT", std::string(TextWords) + "\r");
    FuzzMessageBase(
        data, size, MessageBaseJam, ".JDX", ".JHR",
        [](const MessageHeader& header, const std::string& jdx, const std::string& jhr) {
            if (!PublicHeaderNamed(jdx, jhr, header.number)) return false;
            // The texts' words only where the headers hold them too.
            if (jhr.find(TextWords) != std::string::npos) return true;
            for (std::string_view text :
                 {View(header.from), View(header.to), View(header.subject)}) {
                if (text.find(TextWords) != std::string_view::npos) return false;
            }
            return true;
        });
    return 0;
}
