// The report's fixture board and the CSV reader of its tests.
#include "reportboard.h"
#include "formats.h"
#include "gather.h"
#include "reporterror.h"
#include "reportoptions.h"

using namespace report;

// Gives each test a board folder of its own: SetUp makes it and reads the date, the writers fill
// it, Gather runs the pass over it into the fixture's snapshot and error, and Render turns that
// snapshot into text. TearDown removes the folder. ReadCsv and NoControlBytes use none of this
// state and look only at the text passed in.
void ReportBoardTest::SetUp() {
    board = fixtures::MakeBoard("Report Test BBS");
    today = fixtures::LocalToday();
}

void ReportBoardTest::TearDown() {
    fixtures::RemoveBoard(board);
}

void ReportBoardTest::WriteDays(const std::vector<fixtures::HistoryDay>& days) {
    fixtures::WriteHistory(board, days);
}

void ReportBoardTest::WriteCalls(const std::vector<fixtures::Call>& calls) {
    fixtures::WriteCalls(board, calls);
}

fixtures::HistoryDay ReportBoardTest::Today(uint16_t calls) const {
    fixtures::HistoryDay day;
    day.date = fixtures::DateText(today.year, today.month, today.day);
    day.calls = calls;
    return day;
}

int ReportBoardTest::Gather(ReportOptions options) {
    if (options.board.empty()) options.board = board.root;
    SettleFormat(options);
    return GatherSnapshot(options, snapshot, error);
}

std::string ReportBoardTest::Render(ReportFormat format, ReportOptions options) {
    options.format = format;
    // Gather works on a copy, so what it settles never gets back here; RenderReport needs this one
    // settled too.
    SettleFormat(options);
    std::string out;
    if (Gather(options) != ReportOk) {
        // Not an ASSERT, since gtest allows those only in functions returning void; the caller
        // gets an empty string.
        ADD_FAILURE() << error.message;
        return out;
    }
    RenderReport(snapshot, options, out);
    return out;
}

// The text a,"b""c" with a CRLF gives one row of two fields, a and b"c. Empty text is true with no
// rows.
bool ReadCsv(const std::string& text, std::vector<std::vector<std::string>>& rows) {
    rows.clear();
    std::vector<std::string> row;
    std::string field;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '"') {
            // A quoted field: "" is a quote; it ends at a lone quote.
            ++i;
            for (;;) {
                if (i >= text.size()) return false;
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                if (text[i] == '"') return false; // a quote inside an unquoted field
                field += text[i++];
            }
        }
        if (i < text.size() && text[i] == ',') {
            row.push_back(field);
            field.clear();
            ++i;
            continue;
        }
        // The record ends with CRLF, and so does the file.
        if (i + 1 >= text.size() || text[i] != '\r' || text[i + 1] != '\n') return false;
        row.push_back(field);
        field.clear();
        rows.push_back(row);
        row.clear();
        i += 2;
    }
    // A text that stops after a comma, such as "a,", leaves its row open and is refused here.
    return row.empty() && field.empty();
}

bool NoControlBytes(const std::string& text, const std::string& allowed) {
    for (char ch : text) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control bytes
        // without this cast.
        const uint8_t byte = uint8_t(ch);
        if ((byte < 0x20 && allowed.find(ch) == std::string::npos) || byte == 0x7F) return false;
    }
    return true;
}
