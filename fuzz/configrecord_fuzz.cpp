// Fuzz target: vantoriq.cfg. The input, cut to whole 78-byte records, is the
// board's configuration: the viewer runs whole with it (every colour field,
// character and flag steers what it draws), and the editor loads it, draws
// its menu screen and toggles a flag. A CONFIG.TG path that finds no
// CONFIG.TG is replaced by the board's, since the viewer's own
// answer to it is its exit 2 before anything is drawn.
#include "fuzzboard.h"

#include "configeditor.h"
#include "configrecord.h"
#include "dospath.h"
#include "scriptedconsole.h"
#include "textscreen.h"
#include "view.h"

#include <cstring>
#include <sys/stat.h>

namespace {

bool FindsTgConfig(const ConfigRecord& record) {
    HostPath path;
    ResolveDosPath(View(Join(record.configTgPath, "config.tg")), ".", path);
    struct stat status {};
    return stat(path.text, &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_size >= off_t(board::TgConfigSize);
}

EditorState editor;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const fixtures::Board& board = FuzzBoard();
    std::string bytes = WholeRecords(data, size, sizeof(ConfigRecord), 1);
    ConfigRecord record;
    std::memcpy(&record, bytes.data(), sizeof record);
    if (!FindsTgConfig(record)) {
        Assign(record.configTgPath, "C:\\");
        std::memcpy(bytes.data(), &record, sizeof record);
    }
    fixtures::WriteFile(board.Path("vantoriq.cfg"), bytes);
    RunViewer("+-U+");

    ResetTextScreen();
    ResetScriptedConsole();
    LoadOrCreateConfig(editor);
    FUZZ_CHECK(std::memcmp(&editor.record, bytes.data(), sizeof editor.record) == 0);
    DrawConfigMenu(editor.record);
    CheckScreenState();
    const uint8_t before = editor.record.spaceBeforeNames;
    ScriptKeys("N");
    RunCommand(editor);
    CheckScreenState();
    // Y and N swap; any other byte stays as the file had it.
    FUZZ_CHECK(editor.record.spaceBeforeNames == (before == FlagYes  ? FlagNo
                                                  : before == FlagNo ? FlagYes
                                                                     : before));
    FUZZ_CHECK(ScriptedKeysLeft() == 0);
    return 0;
}
