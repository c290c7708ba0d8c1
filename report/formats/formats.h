// The formats: one table of entries (name, writer, help line, what the
// format asks of the pass and of the watch) and one writer per format.
#pragma once

#include "reportoptions.h"
#include "reportstream.h"
#include "snapshot.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace report {

// The writers: each writes the whole report to out. Those whose rows grow
// with the day write a block at a time; the others' documents are bounded
// (by the host's limits or by --days) and are made whole. The forms with a
// string give the whole document there.
using ReportWriter = void (*)(const BoardSnapshot& snapshot, const ReportOptions& options,
                              ReportStream& out);
void WriteText(const BoardSnapshot& snapshot, const ReportOptions& options, ReportStream& out);
void WriteJson(const BoardSnapshot& snapshot, const ReportOptions& options, ReportStream& out);
// A host text (CP437) as the page shows it: UTF-8, control bytes as the
// PC's glyphs, the five markup characters escaped.
void AppendHtmlText(std::string& out, std::string_view cp437);
void WriteHtml(const BoardSnapshot& snapshot, const ReportOptions& options, ReportStream& out);
void WriteText(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out);
void WriteHtml(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out);
void WriteCsv(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out);
void WritePrometheus(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out);
void WriteAtom(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out);
// A feed of the posts alone, the new files alone, or both (--format atom).
enum class AtomFeed : uint8_t { Posts, Uploads, Both };
void WriteAtomFeed(const BoardSnapshot& snapshot, const ReportOptions& options, AtomFeed feed,
                   std::string& out);
// The entries of the feed at most: the newest posts and files of every area.
constexpr std::size_t AtomEntriesMost = 50;
// A host text (CP437) as UTF-8 with the five markup characters escaped,
// for the page and the feed alike.
void AppendMarkupText(std::string& out, const std::string& cp437);
// The whole document of a writer in out.
void WriteWhole(ReportWriter write, const BoardSnapshot& snapshot, const ReportOptions& options,
                std::string& out);
// One CSV text cell, quoted as RFC 4180 asks; a text that a spreadsheet
// would take for a formula gets a leading apostrophe. Numbers never go here.
void AppendCsvTextCell(std::string& out, const std::string& text);
// The metrics of a pass that failed: telegard_up 0, the time of this
// report and of the last good pass, and no figure of the board, which
// would be stale.
void WritePrometheusFailure(int64_t reportTime, int64_t lastSuccess, const std::string& boardId,
                            std::string& out);
// The metrics of several boards as one document: each family's HELP and
// TYPE once, then the samples of every board, as the exposition format
// asks. One document comes out as it went in.
void MergePrometheus(const std::vector<std::string>& documents, std::string& out);
// The board's id in the metrics: --board-id, or the board's name (CP437)
// in lower case with every character but a letter or digit as '_'.
std::string BoardIdOf(const std::string& boardName, const ReportOptions& options);
// Whether text may be a board id: 1 to 64 letters, digits, '_' and '-'.
bool BoardIdValid(const std::string& text);
// The csv writer's pieces, for a history written as it is read.
void WriteCsvHeader(std::string& out);
void WriteCsvRow(const ReportDay& day, std::string& out);
// A format is one entry: its name, its writer, its words in --help and
// what it asks of the pass and of the watch. Adding a format is one entry
// here and its writer; an entry names only what it asks, the rest is off.
struct FormatEntry {
    const char* name = nullptr; // as --format takes it
    ReportFormat format = ReportFormat::Text;
    ReportWriter write = nullptr;
    const char* help = nullptr;     // its words in --help's list of formats
    bool alwaysPublic = false;      // shown to the board's callers: hidden ones left out
    bool everyDayByDefault = false; // the whole history unless --days
    bool streamsHistory = false;    // its rows go out as HISTORY.DAT is read
    bool hasColors = false;         // --color applies
    bool drawsBulletin = false;     // --bulletin applies; FILE must have a DOS 8.3 name
    bool listsCallers = false;      // lists today's callers (the bulletin of today does too)
    // A failed watch pass rewrites FILE with this, and the watch rewrites
    // it at least every minute (nullptr: the last good FILE stays).
    void (*writeFailure)(int64_t now, int64_t lastSuccess, const std::string& boardId,
                         std::string& out) = nullptr;
};
extern const FormatEntry ReportFormats[];
extern const std::size_t ReportFormatCount;
const FormatEntry& FormatOf(ReportFormat format);
// The entry named, or nullptr.
const FormatEntry* FormatNamed(const char* name);
// Settles what follows from the format: public, every day, the failure file.
void SettleFormat(ReportOptions& options);

// The writer of options.format, to out a block at a time.
void StreamReport(const BoardSnapshot& snapshot, const ReportOptions& options, ReportStream& out);
// The writer of options.format, the whole document in out.
void RenderReport(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out);

} // namespace report
