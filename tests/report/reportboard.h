// A fixture board for the report's tests: the fixture writers' files in a
// fresh folder, the pass run on it, and each format rendered; plus a small
// RFC 4180 reader, so the CSV is read back as a spreadsheet would.
#pragma once

#include "hostfiles.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ReportBoardTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // HISTORY.DAT of these days, oldest first, and LASTON.DAT (NODES.DAT
    // is fixtures::WriteNodes on board).
    void WriteDays(const std::vector<fixtures::HistoryDay>& days);
    void WriteCalls(const std::vector<fixtures::Call>& calls);
    // A day of today's local date with the figures given.
    fixtures::HistoryDay Today(uint16_t calls) const;

    // The pass with --board naming the board's folder.
    int Gather(report::ReportOptions options = {});
    std::string Render(report::ReportFormat format, report::ReportOptions options = {});

    fixtures::Board board;
    fixtures::Day today{};
    report::BoardSnapshot snapshot;
    report::ReportError error;
};

using fixtures::CallAt;

// Rows of fields; false when the text is no RFC 4180 document with CRLF line ends.
bool ReadCsv(const std::string& text, std::vector<std::vector<std::string>>& rows);

// True when text holds no byte below 32 but the ones allowed, and no DEL.
bool NoControlBytes(const std::string& text, const std::string& allowed);
