// Fuzz target: LASTON.DAT. The input, cut to whole 145-byte records (none
// is a file too), is the board's caller log; the caller log is drawn for
// each case of today's calls (none, one, more) with the day's window on the
// board's date, then the viewer runs whole over it.
#include "fuzzboard.h"

#include "scriptedconsole.h"
#include "textscreen.h"
#include "view.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const fixtures::Board& board = FuzzBoard();
    fixtures::WriteFile(board.Data("LASTON.DAT"),
                        WholeRecords(data, size, sizeof(LastOnRecord), 0));

    LoadFreshViewer();
    for (uint16_t calls : {0, 1, 2, 61}) {
        fixtures::HistoryDay day;
        day.date = fixtures::DateText(FuzzYear, FuzzMonth, FuzzDay);
        day.calls = calls;
        std::memcpy(&viewer.today, fixtures::HistoryRecord(day).data(), sizeof viewer.today);
        ClearScreen();
        GotoXY(1, 9);
        DrawCallerLog();
        CheckScreenState();
        DrawTotalCalls();
        CheckScreenState();
        // Entries past the sixtieth are counted, never drawn: the count
        // stops one past the last place.
        FUZZ_CHECK(calls < 2 || viewer.logEntryCount <= 61);
    }
    RunViewer("C+");
    return 0;
}
