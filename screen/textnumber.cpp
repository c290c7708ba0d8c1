// The text-to-number conversion shared by the command line and the date
// fields: the whole text must be one number, else the caller learns where
// the first offending character stands.
#include "vqscreen.h"

namespace {
int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

int Refuse(std::size_t index, int32_t& value) {
    value = 0;
    return int(index) + 1;
}
} // namespace

int TextToNumber(std::string_view text, int32_t& value) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at < text.size() && text[at] == '$') {
        ++at;
        if (at == text.size()) return Refuse(at, value);
        uint32_t pattern = 0;
        for (std::size_t digits = 0; at < text.size(); ++at, ++digits) {
            const int digit = HexDigit(text[at]);
            if (digit < 0 || digits == 8) return Refuse(at, value);
            pattern = pattern << 4 | uint32_t(digit);
        }
        value = int32_t(negative ? 0u - pattern : pattern);
        return 0;
    }
    if (at == text.size()) return Refuse(at, value);
    // The magnitude may reach 2^31 only for a negative number.
    const uint64_t limit = negative ? uint64_t(1) << 31 : (uint64_t(1) << 31) - 1;
    uint64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return Refuse(at, value);
        magnitude = magnitude * 10 + uint64_t(text[at] - '0');
        if (magnitude > limit) return Refuse(at, value);
    }
    value = negative ? int32_t(0 - int64_t(magnitude)) : int32_t(magnitude);
    return 0;
}
