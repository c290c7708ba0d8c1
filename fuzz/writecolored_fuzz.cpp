// Fuzz target: the colour-code writer on the text screen. Four bytes set the
// starting attribute, cursor and line-end flag; the rest is cut into display
// texts of up to 255 characters. The screen it leaves is compared, cell for
// cell with attributes, cursor and attribute, with a plain writer that
// follows the colour-code rule: every "|" and the up to two characters
// behind it vanish, and only "00"-"15" and "16"-"23" change a colour.
#include "fuzzboard.h"

#include "textscreen.h"
#include "vqscreen.h"

#include <cstring>
#include <string_view>

namespace {

void ApplyCode(std::string_view code) {
    for (int value = 0; value <= 23; ++value) {
        const char digits[2] = {char('0' + value / 10), char('0' + value % 10)};
        if (code != std::string_view(digits, 2)) continue;
        if (value <= 15)
            SetForeground(uint8_t(value));
        else
            SetBackground(uint8_t(value - 16));
        return;
    }
}

void WriteByTheRule(std::string_view text, bool lineEnd) {
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] != '|') {
            ScreenPutChar(uint8_t(text[at++]));
            continue;
        }
        const std::size_t length = text.size() - at - 1 < 2 ? text.size() - at - 1 : 2;
        ApplyCode(text.substr(at + 1, length));
        at += 1 + length;
    }
    if (lineEnd) EndLine();
}

struct Start {
    uint8_t attribute;
    int column;
    int row;
    bool lineEnd;
};

void Begin(const Start& start) {
    ResetTextScreen();
    console.attribute = start.attribute;
    GotoXY(start.column, start.row);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const Start start{data[0], 1 + data[1] % ScreenColumns, 1 + data[2] % ScreenRows,
                      (data[3] & 1) != 0};
    const std::string_view input(reinterpret_cast<const char*>(data + 4), size - 4);

    Begin(start);
    for (std::size_t at = 0; at < input.size() || at == 0; at += 255) {
        Text text{};
        Append(text, input.substr(at, 255));
        WriteColored(text, start.lineEnd);
        CheckScreenState();
        if (input.empty()) break;
    }
    static TextScreen written;
    written = console;

    Begin(start);
    for (std::size_t at = 0; at < input.size() || at == 0; at += 255) {
        WriteByTheRule(input.substr(at, 255), start.lineEnd);
        if (input.empty()) break;
    }
    FUZZ_CHECK(std::memcmp(written.memory, console.memory, ScreenBytes) == 0);
    FUZZ_CHECK(written.attribute == console.attribute);
    FUZZ_CHECK(written.column == console.column && written.row == console.row);
    FUZZ_CHECK(written.bellCount == console.bellCount);
    return 0;
}
