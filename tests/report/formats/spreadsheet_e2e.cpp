// vqreport's CSV opened by a real spreadsheet: LibreOffice reads the file
// with formulas evaluated, as a sysop's double click would, and writes the
// sheet back out; a history date that looks like a formula must come back
// as the text it was, never as what the formula gives.
#include "publishboard.h"
#include "publishrun.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const std::string vqreport = VQREPORT_PATH;
constexpr const char* soffice = "/usr/bin/soffice";

// The first field of each line of a CSV that holds no comma inside a field,
// its quotes taken off.
std::vector<std::string> FirstFields(const std::string& csv) {
    std::vector<std::string> fields;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) {
        std::string field = line.substr(0, line.find(','));
        if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
            field = field.substr(1, field.size() - 2);
        fields.push_back(field);
    }
    return fields;
}

TEST(Spreadsheet, LibreOfficeRunsNoHistoryDateAsAFormula) {
    // Not installed by scripts/deps.sh, CI included: the suite is large.
    if (!ToolPresent(soffice))
        GTEST_SKIP() << soffice << " missing: LibreOffice is not installed, and scripts/deps.sh "
                     << "leaves it out (too large); install libreoffice-calc-nogui to run this";
    PublishBoard board = MakePublishBoard();
    std::vector<fixtures::HistoryDay> days;
    for (const char* date : {"=1+2", "+1", "-1", "@SUM(1)", "=A1"}) {
        fixtures::HistoryDay day;
        day.date = date;
        day.calls = 5;
        day.uploadKb = -3;
        days.push_back(day);
    }
    fixtures::WriteHistory(board.board, days);
    const std::string folder = MakeTempFolder();
    const ProcessResult report = RunCommand({vqreport, "--board", board.board.root, "--format",
                                             "csv", "--output", folder + "/history.csv"},
                                            board.board.root);
    ASSERT_EQ(report.exitCode, 0) << report.err;

    // Comma separated, UTF-8 (76), from the first line; the last field
    // asks for formulas to be evaluated. A profile of its own, so no other
    // instance is disturbed.
    const ProcessResult convert = RunCommand(
        {soffice, "-env:UserInstallation=file://" + folder + "/profile", "--headless",
         "--infilter=Text - txt - csv (StarCalc):44,34,76,1,,1033,false,false,false,false,false,,"
         "true",
         "--convert-to", "csv", "--outdir", folder + "/sheet", folder + "/history.csv"},
        folder, 180);
    const std::string sheet = ReadWholeFile(folder + "/sheet/history.csv");
    RemoveFolder(folder);
    fixtures::RemoveBoard(board.board);
    ASSERT_EQ(convert.exitCode, 0) << convert.out << convert.err;
    ASSERT_FALSE(sheet.empty()) << convert.out << convert.err;

    const std::vector<std::string> dates = FirstFields(sheet);
    EXPECT_EQ(dates, (std::vector<std::string>{"date", "'=1+2", "'+1", "'-1", "'@SUM(1)", "'=A1"}))
        << sheet;
    // The numbers stay numbers: a negative figure is not made text.
    EXPECT_NE(sheet.find("-3"), std::string::npos) << sheet;
    EXPECT_EQ(sheet.find("'-3"), std::string::npos) << sheet;
}

} // namespace
