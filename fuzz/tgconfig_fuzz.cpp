// Fuzz target: CONFIG.TG. The input, padded to a whole 7076-byte record, is
// the board's CONFIG.TG (longer input is cut): its data path is resolved as a DOS path and its
// board name drawn. When the data path leads to the three data files the
// viewer runs whole over the board; otherwise (the viewer would stop at the
// first open with its own exit) only the statistics panel is drawn.
#include "fuzzboard.h"

#include "dospath.h"
#include "scriptedconsole.h"
#include "textscreen.h"
#include "view.h"

#include <cstring>
#include <sys/stat.h>

namespace {

bool IsRegularFile(const char* path) {
    struct stat status {};
    return stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const fixtures::Board& board = FuzzBoard();
    // The viewer reads only the first ~1300 bytes; the rest is padding.
    std::string record(reinterpret_cast<const char*>(data),
                       size < board::TgConfigSize ? size : board::TgConfigSize);
    record.resize(board::TgConfigSize, '\0');
    fixtures::WriteFile(board.Path("CONFIG.TG"), record);

    LoadFreshViewer();
    FUZZ_CHECK(std::memcmp(viewer.tgConfig.bytes, record.data(), board::TgConfigSize) == 0);

    bool found = true;
    for (const char* name : {"history.dat", "nodes.dat", "laston.dat"}) {
        HostPath path;
        NameDataFile(name, path);
        found = found && IsRegularFile(path.text);
    }
    if (found) {
        RunViewer("C+");
        return 0;
    }
    fixtures::HistoryDay day;
    day.date = fixtures::DateText(FuzzYear, FuzzMonth, FuzzDay);
    std::memcpy(&viewer.today, fixtures::HistoryRecord(day).data(), sizeof viewer.today);
    ClearScreen();
    DrawStatistics();
    CheckScreenState();
    return 0;
}
