// The snapshot: what one pass over a board's files gathered, as plain
// values with no open file. Host texts stay CP437 bytes: each writer turns
// them into its own form, so no control byte reaches any output.
#pragma once

#include "boardrecords.h"
#include "configrecord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace report {

constexpr const char* ReportSchema = "vantoriq.report/1";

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
    // CP437 bytes as LASTON.DAT keeps them, so a day of callers is one block
    // of memory with no text of its own.
    ShortString<36> handle{};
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
    std::string days;        // "every day", "Mon Wed Fri", "monthly on day 15", "never", "damaged"
    bool damaged = false;    // its time or day cannot be: it never runs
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

// A post as callers may see it: a public message's header, never its
// text. from and to are empty in an area of real names.
struct ReportPost {
    uint32_t number = 0;
    int32_t written = 0; // board seconds
    std::string from;    // CP437 bytes
    std::string to;
    std::string subject;
};

// A public, visible message area of MAREAS.DAT and what its base holds.
struct ReportMessageArea {
    uint32_t number = 0; // its record in MAREAS.DAT, from 1
    std::string name;    // CP437 bytes
    std::string format;  // "jam", "squish" or "unknown"
    std::string type;    // "local", "netmail", "echomail" or "unknown"
    bool realNames = false;
    bool damaged = false; // its base could not be read: a warning says why, no figure is known
    uint32_t messages = 0;
    uint32_t postsToday = 0;
    std::vector<ReportPost> newest; // the newest public posts, newest first
};

// A file of a listing as callers may see it.
struct ReportUpload {
    std::string fileName;    // CP437 bytes
    std::string description; // the first line
    std::string uploader;    // empty unless the area shows who uploaded
    int64_t size = 0;        // bytes
    int32_t uploaded = 0;    // board seconds
    uint16_t downloads = 0;
};

// A visible file area of FAREAS.DAT and what its listing holds.
struct ReportFileArea {
    uint32_t number = 0; // its record in FAREAS.DAT, from 1
    std::string name;    // the area's description, CP437 bytes
    bool uploadersShown = false;
    bool damaged = false; // its listing could not be read: a warning says why
    uint32_t files = 0;
    uint64_t bytes = 0;
    uint32_t uploadsToday = 0;
    int32_t newestUpload = INT32_MIN;         // board seconds of the listing's newest upload
    std::vector<ReportUpload> newUploads;     // since newFilesSince, newest first, at most --top
    std::vector<ReportUpload> mostDownloaded; // downloaded at least once, most first, at most --top
};

// The newest posts kept of each message area.
constexpr std::size_t AreaPostsKept = 10;
// The new uploads of all file areas together a bulletin of new files may show.
constexpr std::size_t NewFilesKept = 17;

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
    uint64_t historyFirst = 0;         // record number of the first day asked for
    uint64_t historyCount = 0;         // days asked for
    int32_t totalCalls = 0;            // caller number of the newest LASTON.DAT record
    bool hasCalls = false;             // LASTON.DAT held a record
    bool nodesPresent = false;         // NODES.DAT exists
    std::vector<ReportNode> nodes;     // every record, hidden ones included
    std::vector<ReportCaller> callers; // today's, in file order, after --exclude; hidden kept
    // With newestCallersKept: callers holds only the newest listed ones,
    // and this many listed callers of the day came before them.
    std::size_t olderCallersLeftOut = 0;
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
    uint64_t callRecords = 0; // the whole records of LASTON.DAT
    // MAREAS.DAT and FAREAS.DAT: the areas callers may see, in the files'
    // order; a board without the file has none of its sections.
    bool messageAreasPresent = false;
    std::vector<ReportMessageArea> messageAreas;
    bool fileAreasPresent = false;
    std::vector<ReportFileArea> fileAreas;
    int32_t areasToday = 0; // board seconds of the local day's start: "today" of posts and uploads
    int32_t newFilesSince = 0; // board seconds: new files reach back --days days
    // The host paths of the areas' bases and listings as looked for, for a
    // watcher; never shown.
    std::vector<std::string> areaFiles;
    // The new uploads of every file area, newest first (at equal times in
    // the areas' order), at most NewFilesKept, whatever --top.
    std::vector<ReportUpload> newFiles;
    std::vector<std::string> warnings; // lines for standard error: what was left out, and why
};

// The newest calls a bulletin of last callers may show.
constexpr std::size_t MostRecentCalls = 256;

} // namespace report
