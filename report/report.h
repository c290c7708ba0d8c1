// vqreport: the whole board in one report. One pass gathers a snapshot of
// the board's four files into plain records; one writer per format turns the
// snapshot into bytes; the program writes them to standard output or keeps
// a file fresh. Host texts stay CP437 bytes in the snapshot: each writer
// turns them into its own form, so no control byte reaches any output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr const char* ReportSchema = "vantoriq.report/1";

// Exit codes (sysexits.h values, so shell scripts can tell them apart).
constexpr int ReportOk = 0;
constexpr int ReportUsage = 64;
constexpr int ReportDataError = 65;  // an input malformed
constexpr int ReportNoInput = 66;    // an input missing or unreadable
constexpr int ReportCantCreate = 73; // the output file cannot be created
constexpr int ReportIoError = 74;

enum class ReportFormat : uint8_t { Text, Json, Csv, Html, Prometheus };
enum class ColorMode : uint8_t { Auto, Always, Never };

struct ReportOptions {
    std::string board; // --board; empty: the CONFIG.TG that ./vantoriq.cfg names
    ReportFormat format = ReportFormat::Text;
    int days = 14; // --days, 1 to 3660 (csv without --days: every day)
    bool daysGiven = false;
    bool publicOnly = false;           // --public (html always)
    std::vector<std::string> excludes; // --exclude, matched without regard to case
    ColorMode color = ColorMode::Auto;
    int refreshSeconds = 0; // --refresh (html); 0: none
    std::string output;     // --output FILE; empty: standard output
    bool watch = false;     // --watch (needs --output)

    // Settled by the program before a writer runs.
    bool utf8 = true;     // the locale's character set is UTF-8
    bool colored = false; // text format: colour escapes wanted
};

// One day of HISTORY.DAT.
struct ReportDay {
    std::string storedDate; // the record's date text as stored (CP437 bytes)
    std::string date;       // "YYYY-MM-DD", or storedDate when it does not parse
    bool dateParsed = false;
    int32_t dayStart = 0; // board seconds of 00:00 of the date (the viewer's day window)
    uint16_t minutesActive = 0;
    uint32_t usageHundredths = 0; // the viewer's usage figure in hundredths of a per cent
    uint16_t calls = 0;
    uint16_t newUsers = 0;
    uint16_t publicPosts = 0;
    uint16_t privatePosts = 0;
    uint16_t netmailPosts = 0;
    uint16_t errors = 0;
    uint16_t uploads = 0;
    uint16_t downloads = 0;
    int32_t uploadKb = 0;
    int32_t downloadKb = 0;
};

// One record of NODES.DAT.
struct ReportNode {
    int node = 0;           // record n is node n + 1
    uint8_t statusCode = 0; // the host's statusid
    std::string status;     // waiting, offline, event, online, reset or unknown
    bool hidden = false;    // flags bit 0
    // Meaningful while online:
    std::string handle;   // CP437 bytes
    std::string activity; // the host's status text, CP437 bytes
    int32_t speed = 0;    // bps; 0 is a local logon
    int32_t since = 0;    // board seconds (logontime)
};

// One record of LASTON.DAT whose logon lies in the day's window.
struct ReportCaller {
    int32_t caller = 0;
    std::string handle; // CP437 bytes
    int node = 0;
    int32_t logon = 0;  // board seconds
    int32_t logoff = 0; // board seconds
    int32_t speed = 0;
    bool newUser = false;
    bool hidden = false;
};

// A board file the pass read (or looked for).
struct ReportFile {
    std::string name;     // "CONFIG.TG", "HISTORY.DAT", "NODES.DAT", "LASTON.DAT"
    std::string dosPath;  // as the configuration names it
    std::string hostPath; // as it was found on this machine
    bool present = false;
    int64_t modified = 0; // mtime, Unix seconds
};

struct BoardSnapshot {
    int64_t generated = 0;             // Unix time of the pass
    std::string generatedText;         // ISO 8601 local time with its offset
    std::string boardName;             // CP437 bytes
    ReportDay today;                   // the newest HISTORY.DAT record
    bool todayCurrent = false;         // its date is the machine's local date
    int64_t todayLocalMidnight = 0;    // Unix time of local 00:00 of that date (when parsed)
    std::vector<ReportDay> history;    // the newest records asked for, oldest first
    int32_t totalCalls = 0;            // caller number of the newest LASTON.DAT record
    bool hasCalls = false;             // LASTON.DAT held a record
    bool nodesPresent = false;         // NODES.DAT exists
    std::vector<ReportNode> nodes;     // every record, hidden ones included
    std::vector<ReportCaller> callers; // today's, in file order, after --exclude; hidden kept
    std::vector<ReportFile> files;     // each file looked for, in the order read
    std::vector<std::string> warnings; // lines for standard error: what was left out, and why
};

// What failed, as a value: the pass and the output give one back and only
// main (or the watch) decides what follows.
struct ReportError {
    int exitCode = ReportOk;
    std::string message; // one line: the file, its DOS path, its host path, the reason
    // The pass's failures also keep the parts apart (empty for others).
    std::string file;     // "CONFIG.TG", "HISTORY.DAT", ...
    std::string dosPath;  // as the configuration names it (CP437 bytes)
    std::string hostPath; // as it was looked for on this machine
    std::string reason;   // the system's reason, or what was wrong with the file
};

// The pass over the board. Returns ReportOk with snapshot filled, or an exit
// code with error set; it never ends the process, so a program that owns a
// terminal or keeps a watch may call it.
int GatherSnapshot(const ReportOptions& options, BoardSnapshot& snapshot, ReportError& error);

// Whether a record shows under the options (--public leaves hidden ones out).
bool NodeListed(const ReportNode& node, const ReportOptions& options);
bool CallerListed(const ReportCaller& caller, const ReportOptions& options);

// The writers: each appends the whole report to out.
void WriteText(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out);
void WriteJson(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out);
void WriteCsv(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out);
void WriteHtml(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out);
void WritePrometheus(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out);
// One CSV text cell, quoted as RFC 4180 asks; a text that a spreadsheet
// would take for a formula gets a leading apostrophe. Numbers never go here.
void AppendCsvTextCell(std::string& out, const std::string& text);
// The writer of options.format.
void RenderReport(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out);

// Writes bytes to path atomically (a temporary file in the same folder,
// flushed, renamed over path, mode 0644). Returns ReportOk, or
// ReportCantCreate / ReportIoError with error set; the old file then stays.
int WriteOutputFile(const std::string& path, const std::string& bytes, ReportError& error);

// The command line: ReportOk and command Run with options filled, or Help
// or Version for --help or --version (nothing else is then read); else
// ReportUsage with error set to the reason (the caller adds the usage line).
enum class ParsedCommand : uint8_t { Run, Help, Version };
int ParseReportOptions(int argc, char** argv, ReportOptions& options, ParsedCommand& command,
                       ReportError& error);
extern const char* const ReportUsageLine; // "Usage: vqreport [--board PATH] ..."
extern const char* const ReportHelpText;
// Settles utf8 and colored: the locale's character set (after setlocale),
// and colour for the text format on standard output by --color, a
// terminal and NO_COLOR.
void SettleOutputOptions(ReportOptions& options);

// One report: gather, render, write to standard output or options.output.
int RunOnce(const ReportOptions& options);
// --watch: rewrites options.output whenever a board file changes and at
// local midnight, until SIGTERM or SIGINT (then ReportOk).
int RunWatch(const ReportOptions& options);
