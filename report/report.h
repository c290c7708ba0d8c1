// vqreport: the whole board in one report. One pass gathers a snapshot of
// the board's files into plain records; one writer per format turns the
// snapshot into bytes; the program writes them to standard output or keeps
// a file fresh. Host texts stay CP437 bytes in the snapshot: each writer
// turns them into its own form, so no control byte reaches any output.
#pragma once

#include "boardrecords.h"
#include "configrecord.h"
#include "recordfile.h"
#include "textscreen.h"

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace report {

constexpr const char* ReportSchema = "vantoriq.report/1";

// Exit codes (sysexits.h values, so shell scripts can tell them apart).
constexpr int ReportOk = 0;
constexpr int ReportUsage = 64;
constexpr int ReportDataError = 65;  // an input malformed
constexpr int ReportNoInput = 66;    // an input missing or unreadable
constexpr int ReportCantCreate = 73; // the output file cannot be created
constexpr int ReportIoError = 74;

enum class ReportFormat : uint8_t { Text, Json, Csv, Html, Prometheus, Ans, Msg };
// What a bulletin format draws (--bulletin).
enum class Bulletin : uint8_t { Today, Callers, Top, Usage };
enum class ColorMode : uint8_t { Auto, Always, Never };
constexpr int PollWhereUnheard = -1;

struct ReportOptions {
    std::string board; // --board; empty: the CONFIG.TG that ./vantoriq.cfg names
    ReportFormat format = ReportFormat::Text;
    int days = 14; // --days, 1 to 3660 (csv without --days: every day)
    bool daysGiven = false;
    bool publicOnly = false;           // --public, or a format that is always public
    std::vector<std::string> excludes; // --exclude, matched without regard to case
    int top = 10;                      // --top, 1 to 100: entries of each top list
    std::string boardId;               // --board-id; empty: made from the board's name
    ColorMode color = ColorMode::Auto;
    int refreshSeconds = 0; // --refresh (html); 0: none
    std::string output;     // --output FILE; empty: standard output
    bool watch = false;     // --watch (needs --output)
    // --poll (needs --watch): 0 never, 1 to 3600 every folder that often;
    // PollWhereUnheard: every 2 s where inotify cannot hear the writers.
    int pollSeconds = PollWhereUnheard;
    bool follow = false;                 // --follow: one JSON line per change on standard output
    bool sinceStart = false;             // --since-start (needs --follow): today's calls first
    std::string exec;                    // --exec PROGRAM (needs --follow) as given; empty: none
    std::string execPath;                // settled: the file it runs (a path, or found on PATH)
    uint8_t execTypes = 0;               // --exec-type, bits of EventKind; 0: every type
    Bulletin bulletin = Bulletin::Today; // --bulletin (ans, msg)
    // --mqtt URL: the board's state and events on a broker (implies watching).
    std::string mqtt;       // as given; empty: none
    bool mqttTls = false;   // mqtts://
    std::string mqttHost;   // settled from the URL
    int mqttPort = 0;       // 1883, or 8883 with TLS, unless the URL says
    std::string mqttPrefix; // the topics' first levels, no slash at either end
    std::string mqttCaFile; // --mqtt-cafile FILE; empty: the system's authorities
    std::string mqttAuth;   // --mqtt-auth FILE: "user:password", private to its owner

    // Settled from the format's entry (SettleFormat), so no later code
    // asks which format it is.
    bool everyDay = false;       // the whole history, not the newest days
    bool failureInFile = false;  // a failed watch pass rewrites FILE to say so, with a heartbeat
    bool recentCalls = false;    // the newest calls of LASTON.DAT kept, whatever their day
    bool dosNamedOutput = false; // --output's name must be a DOS 8.3 name
    bool palette = false;        // the sysop's palette read for drawing
    // Settled by the program before a writer runs.
    bool utf8 = true;           // the locale's character set is UTF-8
    bool colored = false;       // colour escapes wanted (a format that has them)
    bool streamHistory = false; // the days are written as they are read, not kept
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
    board::NodeState state = board::NodeState::Unknown;
    bool hidden = false; // flags bit 0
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
    std::string name;     // "CONFIG.TG", "HISTORY.DAT", "NODES.DAT", ..., "TIMELOG.DAT"
    std::string dosPath;  // as the configuration names it
    std::string hostPath; // as it was found on this machine
    bool present = false;
    int64_t modified = 0; // mtime, Unix seconds
};

// One place in a top list of USERS.DAT: the handle and the figure only,
// nothing else of the user's record.
struct ReportTopUser {
    std::string handle; // CP437 bytes
    int64_t count = 0;  // what the list ranks by
    uint16_t files = 0; // uploaders and downloaders: the files behind the kilobytes
};

enum ReportTopList : uint8_t {
    TopListCallers,
    TopListUploaders,
    TopListDownloaders,
    TopListPosters,
    ReportTopListCount
};
// "callers", "uploaders", "downloaders", "posters".
const char* ReportTopListName(int list);

// USERS.DAT as the report shows it. The lists were drawn up under the
// pass's options: --public and --exclude already applied.
struct ReportUsers {
    uint32_t count = 0; // users not deleted
    uint32_t newLast7Days = 0;
    uint32_t newLast30Days = 0;
    std::vector<ReportTopUser> top[ReportTopListCount];
};

// An active event of EVENTS.DAT.
struct ReportEvent {
    uint32_t record = 0;
    std::string description; // CP437 bytes
    std::string type;        // "ACS", "chat", "exit", "OS" or "unknown"
    uint16_t startMinute = 0;
    std::string days;        // "every day", "Mon Wed Fri", "monthly on day 15", "never"
    bool daily = false;      // runs every day of the week
    uint16_t duration = 0;   // minutes
    bool busyDuring = false; // the phone is off the hook while it runs
    bool forced = false;
    uint16_t node = 0;     // 0: every node
    int32_t lastRun = 0;   // board seconds; 0: never ran
    bool hasNext = false;  // it has a day to run on
    int64_t nextStart = 0; // Unix seconds of its next start
    // The command or errorlevel: for the sysop's text and JSON only.
    std::string sysopOnlyExecData; // CP437 bytes
};

// TIMELOG.DAT: the unit of a count is unknown, so every writer shows them
// relative to one another (JSON gives them raw).
struct ReportTimeLog {
    int32_t startDate = 0;         // board seconds
    uint32_t hours[24] = {};       // busyperhour as stored
    uint32_t weekdays[7][24] = {}; // weekday (0 Sunday) by hour, slots summed
};

struct BoardSnapshot {
    int64_t generated = 0;          // Unix time of the pass
    std::string generatedText;      // ISO 8601 local time with its offset
    std::string boardName;          // CP437 bytes
    ReportDay today;                // the newest HISTORY.DAT record
    bool todayCurrent = false;      // its date is the machine's local date
    int64_t todayLocalMidnight = 0; // Unix time of local 00:00 of that date (when parsed)
    std::vector<ReportDay> history; // the newest records asked for, oldest first
    // With streamHistory, history holds only the newest day; these say
    // which records the rows are read from when they are written.
    uint64_t historyFirst = 0;          // record number of the first day asked for
    uint64_t historyCount = 0;          // days asked for
    int32_t totalCalls = 0;             // caller number of the newest LASTON.DAT record
    bool hasCalls = false;              // LASTON.DAT held a record
    bool nodesPresent = false;          // NODES.DAT exists
    std::vector<ReportNode> nodes;      // every record, hidden ones included
    std::vector<ReportCaller> callers;  // today's, in file order, after --exclude; hidden kept
    bool newCallsKnown = false;         // with memory: LASTON.DAT was only read on
    std::vector<ReportCaller> newCalls; // the calls appended since a good pass, any day
    bool usersPresent = false;          // USERS.DAT exists (missing: its sections left out)
    ReportUsers users;
    bool eventsPresent = false;       // EVENTS.DAT exists
    std::vector<ReportEvent> events;  // the active ones, in file order
    bool hasNextEvent = false;        // an active event has a day to run on
    std::size_t nextEvent = 0;        // into events
    int64_t nextEventSecondsLeft = 0; // from generated to its start
    bool timeLogPresent = false;      // TIMELOG.DAT exists
    ReportTimeLog timeLog;
    std::vector<ReportFile> files; // each file looked for, in the order read
    // The sysop's palette and glyphs, read for the bulletins: vantoriq.cfg's,
    // or the editor's defaults where --board has none beside CONFIG.TG.
    ConfigRecord palette{};
    int callerDaysKept = 0; // CONFIG.TG's lastcallers: the days LASTON.DAT keeps
    // With recentCalls: the newest calls of LASTON.DAT (newest last, at
    // most MostRecentCalls, after --exclude; hidden kept).
    std::vector<ReportCaller> recentCallers;
    uint64_t callRecords = 0;          // the whole records of LASTON.DAT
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

// What --follow tells, one JSON object a line. The record carries what
// every teller needs (the line, and the fields a command gets in its
// environment), so a further one publishes the same events.
enum class EventKind : uint8_t { Call, Node, Today, Day, Event, Error, Recovered };
constexpr EventKind EventKinds[] = {EventKind::Call,     EventKind::Node,  EventKind::Today,
                                    EventKind::Day,      EventKind::Event, EventKind::Error,
                                    EventKind::Recovered};
// Its "type": "call", "node", "today", "day", "event", "error", "recovered".
const char* EventKindName(EventKind kind);
// The kind named, false when none is.
bool EventKindNamed(const char* name, EventKind& kind);
constexpr uint8_t EventKindBit(EventKind kind) {
    return uint8_t(1u << unsigned(kind));
}

struct FollowEvent {
    EventKind kind = EventKind::Call;
    std::string time;    // ISO 8601 local time with its offset
    std::string board;   // the board's name, UTF-8
    std::string summary; // in words, UTF-8
    int node = 0;        // the node it is about; 0: none
    std::string handle;  // the caller it is about, UTF-8; empty: none
    std::string json;    // the whole object on one line, no line end
};

// The events from one good pass to the next, in order: new calls (the
// records numbered past before's newest), nodes, the day's counters or a
// new day. --public and --exclude apply as in the report.
void EventsBetween(const BoardSnapshot& before, const BoardSnapshot& after,
                   const ReportOptions& options, std::vector<FollowEvent>& events);
// A call line for each of today's calls listed (--since-start).
void TodaysCallEvents(const BoardSnapshot& snapshot, const ReportOptions& options,
                      std::vector<FollowEvent>& events);
// A file that cannot be read, and the same file read again.
FollowEvent ErrorEvent(const ReportError& error, const std::string& boardName, int64_t now);
FollowEvent RecoveredEvent(const ReportError& error, const std::string& boardName, int64_t now);

// What --watch keeps of LASTON.DAT from one pass to the next, so a caller log
// that has only grown is read from where the last pass stopped. Valid for the
// options it was gathered with; a one-off report keeps none.
struct CallerLogMemory {
    bool known = false;   // a pass read the file into it
    std::string hostPath; // the file read
    uint64_t device = 0;  // and which file it was
    uint64_t inode = 0;
    int32_t windowStart = 0;  // the day's window the callers were chosen in
    uint64_t records = 0;     // the whole records read
    std::string newestRecord; // the bytes of the last of them: a file rewritten in place differs
    int32_t totalCalls = 0;
    std::vector<ReportCaller> callers; // today's, as the snapshot lists them
    // The calls read on to, whatever their day, kept from pass to pass until
    // a good one has told them; unknown once the file was read anew.
    std::vector<ReportCaller> appended;
    bool appendedKnown = false;
    uint64_t recordsReadLastPass = 0; // what the last pass cost, for tests and benchmarks
};

// The pass over the board. Returns ReportOk with snapshot filled, or an exit
// code with error set; it never ends the process, so a program that owns a
// terminal or keeps a watch may call it. With memory, LASTON.DAT is read on
// from where the last pass with it stopped when the file has only grown.
int GatherSnapshot(const ReportOptions& options, BoardSnapshot& snapshot, ReportError& error,
                   CallerLogMemory* memory = nullptr);

// The days of HISTORY.DAT that a streamed csv writes, read run by run
// from the record the snapshot names: Open, then Next until days comes
// back empty. A failure is the pass's, with the file named.
struct HistoryRows {
    RecordFile file;
    ReportFile entry;
    uint64_t left = 0;
};
int OpenHistoryRows(const BoardSnapshot& snapshot, HistoryRows& rows, ReportError& error);
int NextHistoryRows(HistoryRows& rows, std::vector<ReportDay>& days, ReportError& error);

// Whether a record shows under the options (--public leaves hidden ones out).
bool NodeListed(const ReportNode& node, const ReportOptions& options);
bool CallerListed(const ReportCaller& caller, const ReportOptions& options);

// The newest calls a bulletin of last callers may show.
constexpr std::size_t MostRecentCalls = 256;

// The writers: each appends the whole report to out.
void WriteText(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out);
void WriteJson(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out);
void WriteCsv(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out);
void WriteHtml(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out);
void WritePrometheus(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out);
void WriteAnsBulletin(const BoardSnapshot& snapshot, const ReportOptions& options,
                      std::string& out);
void WriteMsgBulletin(const BoardSnapshot& snapshot, const ReportOptions& options,
                      std::string& out);

// ---- Bulletins: drawn once on a text screen model, written out in two
// encodings. A bulletin uses columns 1-79 and rows 1-23 only.
constexpr int BulletinColumns = 79;
constexpr int BulletinRows = 23;
// Draws the bulletin the options name on screen (cleared first) and
// returns the rows it used. Texts from callers never form a colour code and
// no cell holds a control byte afterwards.
int DrawBulletin(const BoardSnapshot& snapshot, const ReportOptions& options, TextScreen& screen);
// What the SAUCE trailer of an .ANS file says.
struct SauceInfo {
    std::string title; // CP437 bytes, up to 35 kept
    std::string group; // the board's name, up to 20 kept
    std::string date;  // "CCYYMMDD"
};
// Rows 1..rows, columns 1..79 of screen as ANSI: one SGR sequence at each
// attribute change, CR LF line ends, blanks on black at a line's end left
// out, a final reset, the end-of-file byte and the SAUCE record.
void EncodeAnsi(const TextScreen& screen, int rows, const SauceInfo& sauce, std::string& out);
// The same cells as the board's backquote codes: "`XY" at each attribute
// change, CR LF line ends, no escape byte.
void EncodeMsg(const TextScreen& screen, int rows, std::string& out);
// The name of a bulletin as --bulletin takes it.
const char* BulletinName(Bulletin bulletin);
// Whether name is a DOS 8.3 file name (1-8 characters, a dot and 1-3 more).
bool IsDosShortName(const std::string& name);
// --output as it names a file here: a DOS path (a drive letter or
// backslashes) is resolved like the board's paths from CONFIG.TG's folder,
// and an existing file of its name in any case is the file replaced.
std::string OutputHostPath(const BoardSnapshot& snapshot, const ReportOptions& options);
// One CSV text cell, quoted as RFC 4180 asks; a text that a spreadsheet
// would take for a formula gets a leading apostrophe. Numbers never go here.
void AppendCsvTextCell(std::string& out, const std::string& text);
// The metrics of a pass that failed: telegard_up 0, the time of this
// report and of the last good pass, and no figure of the board, which
// would be stale.
void WritePrometheusFailure(int64_t reportTime, int64_t lastSuccess, const std::string& boardId,
                            std::string& out);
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
// here and its writer.
struct FormatEntry {
    const char* name; // as --format takes it
    ReportFormat format;
    void (*write)(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out);
    const char* help;       // its words in --help's list of formats
    bool alwaysPublic;      // shown to the board's callers: hidden ones left out
    bool everyDayByDefault; // the whole history unless --days
    bool streamsHistory;    // its rows go out as HISTORY.DAT is read
    bool hasColors;         // --color applies
    bool drawsBulletin;     // --bulletin applies; FILE must have a DOS 8.3 name
    // A failed watch pass rewrites FILE with this, and the watch rewrites
    // it at least every minute (nullptr: the last good FILE stays).
    void (*writeFailure)(int64_t now, int64_t lastSuccess, const std::string& boardId,
                         std::string& out);
};
extern const FormatEntry ReportFormats[];
extern const std::size_t ReportFormatCount;
const FormatEntry& FormatOf(ReportFormat format);
// The entry named, or nullptr.
const FormatEntry* FormatNamed(const char* name);
// Settles what follows from the format: public, every day, the failure file.
void SettleFormat(ReportOptions& options);

// The writer of options.format.
void RenderReport(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out);
// The report of the snapshot where the options send it: standard output, or
// FILE replaced (never one of boardFiles); a streamed csv is written as its
// days are read. ReportOk, or the failure's exit with error set.
int WriteReport(const BoardSnapshot& snapshot, const ReportOptions& options,
                const std::vector<ReportFile>& boardFiles, ReportError& error);

// The board's files that --output must never be: each file the pass read
// or looked for, and ./vantoriq.cfg when no --board named the board.
std::vector<ReportFile> BoardFilesOf(const BoardSnapshot& snapshot, const ReportOptions& options);

// Writes bytes to path atomically (an unnamed file in the same folder,
// flushed, named only for its rename over path, mode 0644); temporaries of
// path that killed runs left are removed first. path that exists and is no
// regular file (a link to one is replaced, not followed), or that is one of
// boardFiles, is refused with ReportCantCreate before anything is written.
// Returns ReportOk, or ReportCantCreate / ReportIoError with error set; the
// old file then stays.
int WriteOutputFile(const std::string& path, const std::string& bytes,
                    const std::vector<ReportFile>& boardFiles, ReportError& error);

// The same replace in steps, for a report written as it is made: Begin
// checks FILE and opens the new file (nothing of it has a name yet where
// the file system makes unnamed files), Append adds bytes, Finish puts it
// in FILE's place. A failed step leaves nothing behind and FILE as it was;
// Abandon drops the new file. Termination signals wait while a temporary
// name exists.
struct OutputFile {
    std::string path;
    int fd = -1;
    std::string temporary; // the new file's name while it has one
    bool holding = false;  // the termination signals are held
    sigset_t heldMask{};   // the mask to give back
};
int BeginOutputFile(const std::string& path, const std::vector<ReportFile>& boardFiles,
                    OutputFile& file, ReportError& error);
int AppendOutputFile(OutputFile& file, const std::string& bytes, ReportError& error);
int FinishOutputFile(OutputFile& file, ReportError& error);
void AbandonOutputFile(OutputFile& file);

// The command line: ReportOk and command Run with options filled, or Help
// or Version for --help or --version (nothing else is then read); else
// ReportUsage with error set to the reason (the caller adds the usage line).
enum class ParsedCommand : uint8_t { Run, Help, Version };
int ParseReportOptions(int argc, char** argv, ReportOptions& options, ParsedCommand& command,
                       ReportError& error);
// "Usage: vqreport [--board PATH] ...", each format named from the table.
std::string ReportUsageLine();
// The usage line and the rest of --help.
std::string ReportHelpText();
// Settles the format's policy (SettleFormat), utf8 and colored: the
// locale's character set (after setlocale), and colour for a format that
// has it on standard output by --color, a terminal and NO_COLOR; and
// whether the history streams.
void SettleOutputOptions(ReportOptions& options);

// Whether the watch computes events: for the stream, or for the broker.
inline bool EventsWanted(const ReportOptions& options) {
    return options.follow || !options.mqtt.empty();
}

// One report: gather, render, write to standard output or options.output.
int RunOnce(const ReportOptions& options);
// --watch: rewrites options.output whenever a board file changes and at
// local midnight, until SIGTERM or SIGINT (then ReportOk).
// With --follow, writes JSON lines to standard output instead, and runs
// --exec's program once per event.
int RunWatch(const ReportOptions& options);

} // namespace report
