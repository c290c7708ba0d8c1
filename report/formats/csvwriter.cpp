// --format csv: the history for spreadsheets, RFC 4180: a header row, one
// row a day oldest first, CRLF line ends, a field quoted when it holds a
// comma, a quote or a line end (only a date kept as stored can). A text
// that a spreadsheet would run as a formula is made text first.
#include "formats.h"
#include "reportoptions.h"
#include "snapshot.h"

#include "reporttext.h"

#include <string_view>

namespace report {

namespace {

void Number(std::string& out, long long value) {
    out += ',';
    out += std::to_string(value);
}

} // namespace

void AppendCsvTextCell(std::string& out, const std::string& text) {
    // A spreadsheet runs a cell that begins with one of these as a formula;
    // the apostrophe keeps it text.
    const bool formula =
        !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
    const std::string cell = formula ? "'" + text : text;
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        out += cell;
        return;
    }
    out += '"';
    for (char ch : cell) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
}

void WriteCsvHeader(std::string& out) {
    out += "date,minutes_active,usage_percent,calls,new_users,public_posts,private_posts,"
           "netmail_posts,errors,uploads,upload_kb,downloads,download_kb\r\n";
}

void WriteCsv(const BoardSnapshot& snapshot, const ReportOptions&, std::string& out) {
    WriteCsvHeader(out);
    for (const ReportDay& d : snapshot.history)
        WriteCsvRow(d, out);
}

void WriteCsvRow(const ReportDay& d, std::string& out) {
    AppendCsvTextCell(out, HostUtf8(d.date));
    Number(out, d.minutesActive);
    out += ',';
    out += UsageText(d.usageHundredths);
    Number(out, d.calls);
    Number(out, d.newUsers);
    Number(out, d.publicPosts);
    Number(out, d.privatePosts);
    Number(out, d.netmailPosts);
    Number(out, d.errors);
    Number(out, d.uploads);
    Number(out, d.uploadKb);
    Number(out, d.downloads);
    Number(out, d.downloadKb);
    out += "\r\n";
}

} // namespace report
