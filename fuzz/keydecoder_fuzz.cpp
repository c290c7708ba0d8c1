// Fuzz target: the key decoder, fed as the terminal feeds it. The first byte
// chooses UTF-8 (bit 0) and terminfo key strings taken from the input (bit
// 1); the rest comes in reads of 1 to 64 bytes, each followed by the lone-
// Escape timeout when a sequence waits, and the codes are taken after each
// read. Checks: every 0 is followed by a scan code of an extended key, no
// control code appears without a control byte to stand for, and the queue
// stays within its bounds.
#include "fuzzboard.h"

#include "keydecoder.h"

#include <string_view>

namespace {

constexpr uint8_t ScanCodes[] = {ScanF1,     ScanF1 + 1, ScanF1 + 2,   ScanF1 + 3, ScanF1 + 4,
                                 ScanF1 + 5, ScanF1 + 6, ScanF1 + 7,   ScanF1 + 8, ScanF1 + 9,
                                 ScanHome,   ScanUp,     ScanPageUp,   ScanLeft,   ScanRight,
                                 ScanEnd,    ScanDown,   ScanPageDown, ScanInsert, ScanDelete,
                                 ScanF11,    ScanF12};

bool IsScanCode(uint8_t code) {
    for (uint8_t scan : ScanCodes)
        if (scan == code) return true;
    return false;
}

struct Reader {
    const uint8_t* data;
    std::size_t size;
    std::size_t at;
    uint8_t Next() { return at < size ? data[at++] : 0; }
    bool More() const { return at < size; }
};

struct Tally {
    bool scanCodeNext;
    std::size_t controlBytes; // bytes sent that may stand for a control code
    std::size_t controlCodes; // control codes taken, scan codes aside
};

void TakeCodes(KeyDecoder& decoder, Tally& tally) {
    while (KeyCodeReady(decoder)) {
        FUZZ_CHECK(decoder.queueLength > 0 && decoder.queueLength <= KeyQueueCapacity);
        const uint8_t code = TakeKeyCode(decoder);
        if (tally.scanCodeNext) {
            FUZZ_CHECK(IsScanCode(code));
            tally.scanCodeNext = false;
        } else if (code == 0) {
            tally.scanCodeNext = true;
        } else if (code < 32) {
            ++tally.controlCodes;
        }
    }
    FUZZ_CHECK(TakeKeyCode(decoder) == 0);
    FUZZ_CHECK(tally.controlCodes <= tally.controlBytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Reader in{data, size, 0};
    const uint8_t flags = in.Next();
    static KeyDecoder decoder;
    decoder = NewKeyDecoder((flags & 1) != 0);
    if (flags & 2) {
        for (int count = in.Next() % 5; count > 0; --count) {
            char bytes[16];
            const int length = in.Next() % 16;
            for (int i = 0; i < length; ++i)
                bytes[i] = char(in.Next());
            AddKeySequence(decoder, std::string_view(bytes, std::size_t(length)),
                           ScanCodes[in.Next() % sizeof ScanCodes]);
        }
    }
    Tally tally{};
    while (in.More()) {
        for (int length = in.Next() % 64 + 1; length > 0 && in.More(); --length) {
            const uint8_t byte = in.Next();
            if ((byte >= 1 && byte < 32) || byte == 0x7F) ++tally.controlBytes;
            DecodeKeyByte(decoder, byte);
        }
        if (KeyDecoderWaiting(decoder)) DecodeKeyTimeout(decoder);
        FUZZ_CHECK(!KeyDecoderWaiting(decoder));
        TakeCodes(decoder, tally);
    }
    FUZZ_CHECK(!tally.scanCodeNext);
    return 0;
}
