// The table of formats: every format is one entry with one writer over the
// same snapshot, so they all say the same of the board, and what differs
// between them is said once, here.
#include "bulletin.h"
#include "formats.h"
#include "reportoptions.h"
#include "snapshot.h"

#include <cstring>

namespace report {

namespace {

// A writer of a bounded document, in the table's form.
template <void (*Write)(const BoardSnapshot&, const ReportOptions&, std::string&)>
void Whole(const BoardSnapshot& snapshot, const ReportOptions& options, ReportStream& out) {
    // A bounded writer appends straight to the block and never offers it, so even past
    // ReportBlockBytes the document stays there until the stream's owner calls FinishStream.
    Write(snapshot, options, out.block);
}

} // namespace

// The order matters at the front: FormatOf falls back on the first entry, so text has to stay
// there. A field an entry doesn't name takes its default.
const FormatEntry ReportFormats[] = {
    {.name = "text",
     .format = ReportFormat::Text,
     .write = WriteText,
     .help = "text (default)",
     .hasColors = true,
     .listsCallers = true},
    {.name = "json",
     .format = ReportFormat::Json,
     .write = WriteJson,
     .help = "json",
     .listsCallers = true},
    {.name = "csv",
     .format = ReportFormat::Csv,
     .write = Whole<WriteCsv>,
     .help = "csv (the history)",
     .everyDayByDefault = true,
     .streamsHistory = true},
    {.name = "html",
     .format = ReportFormat::Html,
     .write = WriteHtml,
     .help = "html (a public web page)",
     .alwaysPublic = true,
     .listsCallers = true},
    {.name = "prometheus",
     .format = ReportFormat::Prometheus,
     .write = Whole<WritePrometheus>,
     .help = "prometheus (metrics)",
     .writeFailure = WritePrometheusFailure},
    {.name = "ans",
     .format = ReportFormat::Ans,
     .write = Whole<WriteAnsBulletin>,
     .help = "ans (a bulletin with ANSI colour)",
     .alwaysPublic = true,
     .drawsBulletin = true},
    {.name = "msg",
     .format = ReportFormat::Msg,
     .write = Whole<WriteMsgBulletin>,
     .help = "msg (a bulletin with the board's colour codes)",
     .alwaysPublic = true,
     .drawsBulletin = true},
    {.name = "atom",
     .format = ReportFormat::Atom,
     .write = Whole<WriteAtom>,
     .help = "atom (a feed of the newest posts and files)",
     .alwaysPublic = true},
};
const std::size_t ReportFormatCount = std::size(ReportFormats);

// Gives an entry for any value, the text one when none matches, so callers use the result
// unchecked.
const FormatEntry& FormatOf(ReportFormat format) {
    for (const FormatEntry& entry : ReportFormats) {
        if (entry.format == format) return entry;
    }
    return ReportFormats[0];
}

// The match is exact and case-sensitive, and name must not be null. Unlike FormatOf, an unknown
// name gives null, which the caller has to test for.
const FormatEntry* FormatNamed(const char* name) {
    for (const FormatEntry& entry : ReportFormats) {
        if (std::strcmp(entry.name, name) == 0) return &entry;
    }
    return nullptr;
}

// Needs format, bulletin, daysGiven and publicOnly set beforehand, and has to run before the
// options it derives are read.
void SettleFormat(ReportOptions& options) {
    const FormatEntry& entry = FormatOf(options.format);
    // A format can only tighten this: html turns false into true, while text leaves a true as it
    // was. The settings below are overwritten instead.
    options.publicOnly = options.publicOnly || entry.alwaysPublic;
    // For csv this is true until a number of days is given; for the other formats it is false
    // either way.
    options.everyDay = entry.everyDayByDefault && !options.daysGiven;
    options.failureInFile = entry.writeFailure != nullptr;
    options.recentCalls = entry.drawsBulletin && options.bulletin == Bulletin::Callers;
    // The bulletin of today shows the day's count and its newest callers.
    const bool todayBulletin = entry.drawsBulletin && options.bulletin == Bulletin::Today;
    // With ans and Bulletin::Today this is true and the count below is TodaysCallersShownMost;
    // json also gets true, but a count of 0.
    options.callersListed = entry.listsCallers || todayBulletin;
    options.newestCallersKept = todayBulletin ? TodaysCallersShownMost : 0;
    options.dosNamedOutput = entry.drawsBulletin;
    options.palette = entry.drawsBulletin;
}

// The last rows may still be in out.block on return, so the caller follows with FinishStream and
// only then reads out.failed.
void StreamReport(const BoardSnapshot& snapshot, const ReportOptions& options, ReportStream& out) {
    FormatOf(options.format).write(snapshot, options, out);
}

void WriteWhole(ReportWriter write, const BoardSnapshot& snapshot, const ReportOptions& options,
                std::string& out) {
    ReportStream whole;
    // Moving out in and back keeps text it already held ahead of the document, without copying it.
    whole.block = std::move(out);
    write(snapshot, options, whole);
    out = std::move(whole.block);
}

void RenderReport(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out) {
    WriteWhole(FormatOf(options.format).write, snapshot, options, out);
}

} // namespace report
