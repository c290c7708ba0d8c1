// Fuzz target: the text-to-number conversion. Its answer is compared with a
// plain reading of the grammar vqscreen.h gives (blanks, a sign, then decimal
// digits within 32 bits or "$" and one to eight hexadecimal digits): a
// number gives 0 and its value, anything else a position on or just past
// the text and the value 0. Every number read back from its own decimal
// text gives itself.
#include "fuzzboard.h"

#include "vqscreen.h"

#include <string_view>

namespace {

int Hex(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// True and the value when the text is a number.
bool ReadByTheGrammar(std::string_view text, int64_t& value) {
    std::size_t at = text.find_first_not_of(' ');
    if (at == std::string_view::npos) return false;
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
    const bool hex = at < text.size() && text[at] == '$';
    if (hex) ++at;
    const std::string_view digits = text.substr(at);
    if (digits.empty() || (hex && digits.size() > 8)) return false;
    int64_t magnitude = 0;
    for (char ch : digits) {
        const int digit = hex ? Hex(ch) : (ch >= '0' && ch <= '9' ? ch - '0' : -1);
        if (digit < 0) return false;
        magnitude = magnitude * (hex ? 16 : 10) + digit;
        if (!hex && magnitude > (int64_t(1) << 31)) return false;
    }
    if (hex) {
        // A 32-bit pattern, negated in 32 bits when a "-" leads.
        uint32_t pattern = uint32_t(magnitude);
        if (negative) pattern = 0u - pattern;
        value = int32_t(pattern);
        return true;
    }
    value = negative ? -magnitude : magnitude;
    return value >= INT32_MIN && value <= INT32_MAX;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int32_t value = 12345;
    const int position = TextToNumber(text, value);
    int64_t expected = 0;
    const bool number = ReadByTheGrammar(text, expected);
    FUZZ_CHECK(number == (position == 0));
    if (number) {
        FUZZ_CHECK(value == expected);
        int32_t again = 1;
        FUZZ_CHECK(TextToNumber(View(NumberToText(value)), again) == 0 && again == value);
    } else {
        FUZZ_CHECK(value == 0);
        FUZZ_CHECK(position >= 1 && std::size_t(position) <= size + 1);
    }
    return 0;
}
