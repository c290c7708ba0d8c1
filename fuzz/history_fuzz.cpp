// Fuzz target: HISTORY.DAT. The input, cut to whole 103-byte records, is the
// board's history file; the viewer runs over it from start-up to shutdown,
// so the count, the read of today's record, the statistics panel and the
// caller log that today's date and calls steer all see hostile records.
#include "fuzzboard.h"

#include "view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const fixtures::Board& board = FuzzBoard();
    fixtures::WriteFile(board.Data("HISTORY.DAT"),
                        WholeRecords(data, size, sizeof(HistoryRecord), 1));
    RunViewer("+-C");
    return 0;
}
