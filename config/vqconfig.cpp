// vqconfig: the menu editor of "vantoriq.cfg". Loads the file (creating it
// with defaults when it cannot be opened), edits it one command at a time
// and writes it back only on Q; exit code 0, or the run-time error number.
#include "configeditor.h"
#include "console.h"

namespace {
EditorState editor; // the record buffers and the file: too big for the stack
}

int main() {
    ConsoleOptions options;
    options.breakKeyEnds = true; // ^C is the PC's Ctrl-Break: out at once, nothing saved
    ConsoleStart(options);
    editor.quit = false;
    LoadOrCreateConfig(editor);
    DrawConfigMenu(editor.record);
    while (!editor.quit)
        RunCommand(editor);
    SaveConfig(editor);
    ConsoleGiveBack();
    return 0;
}
