// vqconfig: the menu editor of "vantoriq.cfg". Loads the file (creating it
// with defaults when there is none), edits it one command at a time
// and writes it back only on Q; exit code 0, or the run-time error number.
// "--help" and "--version" are answered before the terminal or the file.
#include "configeditor.h"
#include "console.h"
#include "programinfo.h"
#include "runerror.h"

namespace {

EditorState editor; // the record buffers and the file: too big for the stack

constexpr const char* HelpText =
    "Usage: vqconfig\n"
    "       vqconfig --help | --version\n"
    "Edits vantoriq.cfg in the current directory (creating it with defaults\n"
    "when there is none) and writes it only on Q.\n"
    "\n"
    "Options:\n"
    "  --help     this text\n"
    "  --version  the program's name and version\n"
    "\n"
    "Keys at \"Command:\", in either case:\n"
    "  A          path of CONFIG.TG\n"
    "  B C E F G H I K L M\n"
    "             colours: two digits 01-15, then Enter\n"
    "  D / J      separator character / new-user flag character\n"
    "  N O P R    toggle Y/N\n"
    "  T          reset every setting to its default\n"
    "  Q          save and quit\n"
    "  Ctrl-C     quit at once without saving\n"
    "  Cursor and function keys count as the letters of their PC scan codes\n"
    "  (Up is H, Page Down is Q).\n"
    "\n"
    "Exit codes:\n"
    "  0          saved after Q (or --help, --version)\n"
    "  100        vantoriq.cfg shorter than 78 bytes (1.05: run vqconvert)\n"
    "  5          vantoriq.cfg cannot be opened, created or written (the\n"
    "             line below says where and why); not a terminal,\n"
    "             TERM unknown or unset, or a terminal that cannot place\n"
    "             the cursor\n"
    "  other      the run-time error stop with its DOS error number\n"
    "  Ctrl-C ends the editor as SIGINT does.\n";

} // namespace

int main(int argc, char** argv) {
    if (const InfoRequest request = ProgramInfoRequest(argc, argv); request != InfoRequest::None)
        return WriteProgramInfo(request, "vqconfig", HelpText, DosDiskWriteError);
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
