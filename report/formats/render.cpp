// The table of formats: every format is one entry with one writer over the
// same snapshot, so they all say the same of the board, and what differs
// between them is said once, here.
#include "bulletin.h"
#include "formats.h"
#include "reportoptions.h"
#include "snapshot.h"

#include <cstring>

namespace report {

const FormatEntry ReportFormats[] = {
    {"text", ReportFormat::Text, WriteText, "text (default)", false, false, false, true, false,
     nullptr},
    {"json", ReportFormat::Json, WriteJson, "json", false, false, false, false, false, nullptr},
    {"csv", ReportFormat::Csv, WriteCsv, "csv (the history)", false, true, true, false, false,
     nullptr},
    {"html", ReportFormat::Html, WriteHtml, "html (a public web page)", true, false, false, false,
     false, nullptr},
    {"prometheus", ReportFormat::Prometheus, WritePrometheus, "prometheus (metrics)", false, false,
     false, false, false, WritePrometheusFailure},
    {"ans", ReportFormat::Ans, WriteAnsBulletin, "ans (a bulletin with ANSI colour)", true, false,
     false, false, true, nullptr},
    {"msg", ReportFormat::Msg, WriteMsgBulletin, "msg (a bulletin with the board's colour codes)",
     true, false, false, false, true, nullptr},
};
const std::size_t ReportFormatCount = std::size(ReportFormats);

const FormatEntry& FormatOf(ReportFormat format) {
    for (const FormatEntry& entry : ReportFormats) {
        if (entry.format == format) return entry;
    }
    return ReportFormats[0];
}

const FormatEntry* FormatNamed(const char* name) {
    for (const FormatEntry& entry : ReportFormats) {
        if (std::strcmp(entry.name, name) == 0) return &entry;
    }
    return nullptr;
}

void SettleFormat(ReportOptions& options) {
    const FormatEntry& entry = FormatOf(options.format);
    options.publicOnly = options.publicOnly || entry.alwaysPublic;
    options.everyDay = entry.everyDayByDefault && !options.daysGiven;
    options.failureInFile = entry.writeFailure != nullptr;
    options.recentCalls = entry.drawsBulletin && options.bulletin == Bulletin::Callers;
    options.dosNamedOutput = entry.drawsBulletin;
    options.palette = entry.drawsBulletin;
}

void RenderReport(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out) {
    FormatOf(options.format).write(snapshot, options, out);
}

} // namespace report
