// The menu and input routines of the editor: a menu entry with its hot key,
// a prompt, a command letter and an edited line. Keys are read through the
// console's ReadKey, so tests can feed them from a script.
#include "vqscreen.h"

#include "console.h"

void WriteMenuLine(uint8_t bracketColor, uint8_t hotKeyColor, uint8_t labelColor,
                   const ShortString<2>& brackets, const Text& label, bool lineEnd) {
    const std::string_view marks = View(brackets);
    const std::string_view text = View(label);
    SetForeground(bracketColor);
    ScreenWrite(marks.substr(0, 1));
    SetForeground(hotKeyColor);
    ScreenWrite(text.substr(0, 1));
    SetForeground(bracketColor);
    ScreenWrite(marks.substr(marks.empty() ? 0 : 1, 1));
    SetForeground(labelColor);
    ScreenPutChar(' ');
    ScreenWrite(text.substr(text.empty() ? 0 : 1));
    if (lineEnd) EndLine();
}

void WritePrompt(uint8_t textColor, uint8_t answerColor, const Text& text) {
    SetForeground(textColor);
    ScreenWrite(View(text));
    SetForeground(answerColor);
}

void ChooseKey(uint8_t& key, const Text& allowed) {
    const std::string_view letters = View(allowed);
    do {
        key = UpCase(ReadKey());
    } while (letters.find(char(key)) == std::string_view::npos);
    if (key == KeyEnter || key >= 32) ScreenPutChar(key);
    EndLine();
}

void ReadLine(uint8_t maxLength, Text& text) {
    text.length = 0;
    for (;;) {
        const uint8_t key = ReadKey();
        if (key == KeyBackspace && text.length > 0) {
            ScreenWrite("\b \b");
            --text.length;
        } else if (key >= 32 && text.length < maxLength) {
            AppendChar(text, key);
            ScreenPutChar(key);
        } else if (key == KeyEnter) {
            return;
        } else if (key == KeyEscape) {
            text.length = 0;
            return;
        }
    }
}
