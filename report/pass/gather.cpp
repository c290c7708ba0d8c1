// The report's one pass over the board: vantoriq.cfg (or --board), CONFIG.TG,
// HISTORY.DAT, NODES.DAT and LASTON.DAT, then USERS.DAT, EVENTS.DAT and
// TIMELOG.DAT, which a board may lack, each opened read-only, read and
// closed in turn, into one snapshot. Of USERS.DAT only handles and counters
// reach it. LASTON.DAT is newest last: it is read
// from its end back to the first block wholly before today's window (or, for
// a watch, only what was appended since its last pass), so a caller log of
// any size costs the reading of today's calls and little memory. A failure
// is a value naming the file, its paths and the reason; the pass never ends
// the process.
#include "gather.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"

#include "boardevents.h"
#include "boardfiles.h"
#include "boardrecords.h"
#include "boardtimelog.h"
#include "boardusers.h"
#include "filesystem.h"
#include "recordfile.h"
#include "reporttext.h"
#include "runerror.h"
#include "vqscreen.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using namespace board;

namespace report {

namespace {

// The host counts a day's calls in a word: a day's window with more
// records than that is no day's log, and its first ones stand for it.
constexpr std::size_t MostCallersListed = 65535;
// The host numbers its nodes in a byte: records past node 255 are no node's,
// however large a damaged file has grown.
constexpr std::size_t MostNodes = 255;

// The failure of a file: its name, its DOS path where it has one (a host
// path is never called one), the path on this machine, the reason.
int Fail(ReportError& error, int code, const ReportFile& file, const std::string& reason) {
    error.exitCode = code;
    error.file = file.name;
    error.dosPath = file.dosPath;
    error.hostPath = file.hostPath;
    error.reason = reason;
    error.message = "vqreport: " + file.name + ": ";
    if (!file.dosPath.empty()) {
        error.message += "DOS path " + PrintableAscii(file.dosPath) + ", host path ";
    }
    error.message += PrintableAscii(file.hostPath) + ": " + PrintableAscii(reason);
    return code;
}

std::string Reason(int cause) {
    return cause == ENOTSUP ? "not a plain file" : std::strerror(cause);
}

// A read that failed after the open: the system's reason, or a record
// that was not there whole (a file cut short while it was read).
int ReadFailed(ReportError& error, const ReportFile& file, const FileResult& read) {
    return Fail(error, ReportIoError, file,
                read.cause != 0 ? "read failed (" + Reason(read.cause) + ")"
                                : std::string("read failed (a record cut short)"));
}

// Opens a board file for reading only: no write permission is needed and
// no lock is taken, so the host is never kept from writing. Only a plain
// file opens. Returns 0 or the errno; records the file's time.
int OpenForReading(RecordFile& file, ReportFile& entry, uint32_t recordSize) {
    const FileResult opened =
        OpenRecordFile(file, entry.hostPath.c_str(), recordSize, OpenReadOnly, "GatherSnapshot");
    if (!opened.Ok()) return opened.cause != 0 ? opened.cause : EIO;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return errno;
    entry.present = true;
    entry.modified = int64_t(info.st_mtime);
    return 0;
}

// The size of an open board file; ReportOk, or the failure's exit.
int FileBytes(const RecordFile& file, const ReportFile& entry, uint64_t& bytes,
              ReportError& error) {
    const FileResult sized = TryRecordFileBytes(file, bytes);
    return sized.Ok() ? ReportOk : ReadFailed(error, entry, sized);
}

// Reads record 0 of a one-record file; ReportOk, or the failure's exit.
int ReadSingleRecord(ReportFile& entry, uint32_t size, void* record, ReportError& error) {
    RecordFile file;
    if (const int cause = OpenForReading(file, entry, size); cause != 0)
        return Fail(error, ReportNoInput, entry, Reason(cause));
    uint64_t bytes = 0;
    if (const int code = FileBytes(file, entry, bytes, error); code != ReportOk) return code;
    if (bytes < size)
        return Fail(error, ReportDataError, entry,
                    "too short: " + std::to_string(bytes) + " bytes, a record is " +
                        std::to_string(size));
    if (const FileResult read = TryReadRecord(file, record); !read.Ok())
        return ReadFailed(error, entry, read);
    return ReportOk;
}

std::string CurrentFolder() {
    char folder[PATH_MAX];
    return ::getcwd(folder, sizeof folder) != nullptr ? std::string(folder) : std::string(".");
}

ReportDay DayOf(const HistoryRecord& r) {
    ReportDay day;
    day.storedDate = std::string(View(r.date));
    CalendarDate date{};
    day.dateParsed = ParseBoardDate(r.date, date);
    if (day.dateParsed) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
        day.date = text;
    } else {
        day.date = day.storedDate;
    }
    day.dayStart = DayWindowOf(r.date).start;
    day.minutesActive = Get(r.minutesActive);
    day.usageHundredths = UsageHundredths(day.minutesActive);
    day.calls = Get(r.calls);
    day.newUsers = Get(r.newUsers);
    day.publicPosts = Get(r.publicPosts);
    day.privatePosts = Get(r.privatePosts);
    day.netmailPosts = Get(r.netmailPosts);
    day.errors = Get(r.errors);
    day.uploads = Get(r.uploads);
    day.downloads = Get(r.downloads);
    day.uploadKb = Get(r.uploadKb);
    day.downloadKb = Get(r.downloadKb);
    return day;
}

ReportNode NodeOf(const HostNodeRecord& r, int number) {
    ReportNode node;
    node.node = number;
    node.statusCode = r.statusId;
    node.state = NodeStateOf(r.statusId);
    node.hidden = (r.flags & NodeFlagHidden) != 0;
    if (node.state == NodeState::Online) {
        node.handle = std::string(View(r.handle));
        node.activity = std::string(View(r.status));
        node.speed = Get(r.bpsRate);
        node.since = Get(r.logonTime);
    }
    return node;
}

ReportCaller CallerOf(const HostLastOnRecord& r) {
    ReportCaller caller;
    caller.caller = Get(r.caller);
    caller.handle = std::string(View(r.handle));
    caller.node = r.node;
    caller.logon = Get(r.logonTime);
    caller.logoff = Get(r.logoffTime);
    caller.speed = Get(r.logonSpeed);
    caller.newUser = r.newUser != 0;
    caller.hidden = r.hidden != 0;
    return caller;
}

bool Excluded(const std::string& handle, const ReportOptions& options) {
    for (const std::string& excluded : options.excludes) {
        if (SameHandle(handle, excluded)) return true;
    }
    return false;
}

struct Pass {
    const ReportOptions& options;
    BoardSnapshot& snapshot;
    ReportError& error;
    TgConfig tgConfig;
    HostPath tgConfigPath;
    HistoryRecord todayRecord;
};

ReportFile& Look(Pass& pass, const char* name, std::string dosPath, const char* hostPath) {
    ReportFile file;
    file.name = name;
    file.dosPath = std::move(dosPath);
    file.hostPath = hostPath;
    pass.snapshot.files.push_back(file);
    return pass.snapshot.files.back();
}

// vantoriq.cfg failed: what helps, after the reason. A missing one means
// the report was started outside the viewer's folder; one of 70 bytes is
// the version before, which vqconvert upgrades.
int ExplainConfigFailure(ReportError& error, const ReportFile& config, int code) {
    std::string reason = error.reason;
    const std::string olderSize =
        "too short: " + std::to_string(sizeof(ConfigRecordV105)) + " bytes";
    if (code == ReportNoInput && reason == std::strerror(ENOENT)) {
        reason += "; give --board PATH, or run vqconfig in this folder";
    } else if (code == ReportDataError && reason.rfind(olderSize, 0) == 0) {
        reason += "; a 1.05 configuration: run vqconvert in this folder";
    }
    return Fail(error, code, config, reason);
}

// With --board, the sysop's palette is the vantoriq.cfg beside CONFIG.TG
// when there is one; else the editor's defaults. Only the bulletins draw
// with it, so one that cannot be read is a warning, not a failure.
void ReadPaletteBeside(Pass& pass) {
    SetDefaults(pass.snapshot.palette);
    HostPath folder;
    FolderOf(pass.tgConfigPath, folder);
    HostPath path;
    if (!ResolveDosPath(std::string(folder.text) + "/" + ConfigFileName, folder.text, path)) return;
    ReportFile config;
    config.name = ConfigFileName;
    config.hostPath = path.text;
    ConfigRecord record{};
    ReportError failed;
    if (ReadSingleRecord(config, sizeof record, &record, failed) != ReportOk) {
        pass.snapshot.warnings.push_back(failed.message +
                                         "; the bulletins take the default colours");
        return;
    }
    pass.snapshot.palette = record;
}

// --board named a folder without CONFIG.TG: the usual slip is the folder
// above the board's, so one level down is looked at (the first folder in
// byte order that holds it, its name in any case), and the message says
// where it is. Only a missing CONFIG.TG is looked past.
void NameTgConfigBelow(Pass& pass) {
    if (pass.error.reason != std::strerror(ENOENT)) return;
    HostPath named;
    struct stat st {};
    if (!ResolveDosPath(pass.options.board, ".", named) || ::stat(named.text, &st) != 0 ||
        !S_ISDIR(st.st_mode))
        return;
    std::string folder = named.text;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // Said as typed, unless it is a DOS path: then where it was found.
    std::string shown = LooksLikeDosPath(pass.options.board) ? folder : pass.options.board;
    while (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return;
    std::string first;
    std::string found;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || (!first.empty() && name >= first)) continue;
        const std::string below = (folder == "/" ? "" : folder) + "/" + name;
        HostPath config;
        if (::stat(below.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            !ResolveDosPath(below + "/" + "config.tg", ".", config) ||
            ::stat(config.text, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        first = name;
        const std::string resolved = config.text;
        found = (shown == "/" ? "" : shown) + "/" + name + resolved.substr(resolved.rfind('/'));
    }
    ::closedir(listing);
    if (found.empty()) return;
    pass.error.message =
        "vqreport: no CONFIG.TG in " + PrintableAscii(shown) + "; found " + PrintableAscii(found);
}

int ReadTgConfig(Pass& pass) {
    std::string dosPath;
    if (pass.options.board.empty()) {
        ReportFile config;
        config.name = ConfigFileName;
        config.hostPath = CurrentFolder() + "/" + ConfigFileName;
        ConfigRecord record{};
        if (const int code = ReadSingleRecord(config, sizeof record, &record, pass.error);
            code != ReportOk)
            return ExplainConfigFailure(pass.error, config, code);
        FindTgConfig(record, pass.tgConfigPath);
        dosPath = std::string(View(Join(record.configTgPath, "config.tg")));
        pass.snapshot.palette = record;
    } else {
        FindNamedTgConfig(pass.options.board, pass.tgConfigPath);
        if (LooksLikeDosPath(pass.options.board)) dosPath = pass.options.board;
        if (pass.options.palette) ReadPaletteBeside(pass);
    }
    ReportFile& entry = Look(pass, "CONFIG.TG", dosPath, pass.tgConfigPath.text);
    if (const int code = ReadSingleRecord(entry, TgConfigSize, &pass.tgConfig, pass.error);
        code != ReportOk) {
        if (!pass.options.board.empty() && code == ReportNoInput) NameTgConfigBelow(pass);
        return code;
    }
    // The field as the host keeps it: a length byte beyond it would reach
    // the board's telephone number.
    ShortString<80> bbsName{};
    std::memcpy(&bbsName, pass.tgConfig.bytes + offsetof(HostTgConfig, bbsName), sizeof bbsName);
    pass.snapshot.boardName = std::string(View(bbsName));
    pass.snapshot.callerDaysKept = pass.tgConfig.bytes[offsetof(HostTgConfig, lastCallers)];
    return ReportOk;
}

// Opens a data file; ReportOk, or the failure's exit. missingIsAbsent: a
// file that does not exist is no failure (absent then says so).
int OpenDataFile(Pass& pass, RecordFile& file, const char* name, const char* dosName,
                 uint32_t recordSize, bool missingIsAbsent, bool& absent) {
    HostPath path;
    FindDataFile(pass.tgConfig, pass.tgConfigPath, dosName, path);
    ReportFile& entry =
        Look(pass, name, std::string(View(DataFileDosPath(pass.tgConfig, dosName))), path.text);
    absent = false;
    if (const int cause = OpenForReading(file, entry, recordSize); cause != 0) {
        TryCloseRecordFile(file);
        if (missingIsAbsent && (cause == ENOENT || cause == ENOTDIR)) {
            absent = true;
            return ReportOk;
        }
        return Fail(pass.error, ReportNoInput, entry, Reason(cause));
    }
    return ReportOk;
}

// The records of an open file run by run, each read failure the pass's.
int NextRun(Pass& pass, RecordFile& file, RecordRun& run) {
    const FileResult taken = TryTakeWholeRecords(file, run);
    return taken.Ok() ? ReportOk : ReadFailed(pass.error, pass.snapshot.files.back(), taken);
}

int ReadHistory(Pass& pass) {
    RecordFile file;
    bool absent = false;
    if (const int code = OpenDataFile(pass, file, "HISTORY.DAT", "history.dat",
                                      sizeof(HistoryRecord), false, absent);
        code != ReportOk)
        return code;
    const uint64_t asked =
        pass.options.everyDay ? uint64_t(INT32_MAX) : uint64_t(pass.options.days);
    const ReportFile& entry = pass.snapshot.files.back();
    uint64_t bytes = 0;
    if (const int code = FileBytes(file, entry, bytes, pass.error); code != ReportOk) return code;
    const uint64_t whole = bytes / sizeof(HistoryRecord);
    pass.snapshot.historyFirst = whole > asked ? whole - asked : 0;
    pass.snapshot.historyCount = whole - pass.snapshot.historyFirst;
    // Days written as they are read are not kept: only the newest, today.
    const uint64_t wanted = pass.options.streamHistory ? 1 : asked;
    uint64_t first = whole > wanted ? whole - wanted : 0;
    if (first > uint64_t(INT32_MAX)) first = uint64_t(INT32_MAX);
    if (const FileResult sought = TrySeekRecord(file, int32_t(first)); !sought.Ok())
        return ReadFailed(pass.error, entry, sought);
    std::vector<ReportDay>& days = pass.snapshot.history;
    HistoryRecord record{};
    bool any = false;
    for (;;) {
        RecordRun run;
        if (const int code = NextRun(pass, file, run); code != ReportOk) return code;
        if (run.count == 0) break;
        for (std::size_t i = 0; i < run.count; ++i) {
            std::memcpy(&record, RunRecord(run, i, sizeof record), sizeof record);
            days.push_back(DayOf(record));
        }
        any = true;
    }
    if (!any) return Fail(pass.error, ReportDataError, entry, "holds no whole record");
    // The file grew while it was read: the newest days asked for.
    if (days.size() > wanted) days.erase(days.begin(), days.end() - std::ptrdiff_t(wanted));
    pass.todayRecord = record;
    pass.snapshot.today = days.back();
    return ReportOk;
}

int ReadNodes(Pass& pass) {
    RecordFile file;
    bool absent = false;
    if (const int code = OpenDataFile(pass, file, "NODES.DAT", "nodes.dat", sizeof(HostNodeRecord),
                                      true, absent);
        code != ReportOk || absent)
        return code;
    pass.snapshot.nodesPresent = true;
    const ReportFile& entry = pass.snapshot.files.back();
    std::vector<ReportNode>& nodes = pass.snapshot.nodes;
    HostNodeRecord record{};
    while (nodes.size() < MostNodes) {
        RecordRun run;
        if (const int code = NextRun(pass, file, run); code != ReportOk) return code;
        if (run.count == 0) break;
        for (std::size_t i = 0; i < run.count && nodes.size() < MostNodes; ++i) {
            std::memcpy(&record, RunRecord(run, i, sizeof record), sizeof record);
            nodes.push_back(NodeOf(record, int(nodes.size()) + 1));
        }
    }
    uint64_t bytes = 0;
    if (const int code = FileBytes(file, entry, bytes, pass.error); code != ReportOk) return code;
    if (const uint64_t records = bytes / sizeof record; records > MostNodes) {
        pass.snapshot.warnings.push_back(
            "vqreport: NODES.DAT: host path " + PrintableAscii(entry.hostPath) + ": holds " +
            std::to_string(records) + " records; nodes end at 255, the rest are left out");
    }
    return ReportOk;
}

// A record of today's window becomes a caller unless --exclude names it.
bool TakeCaller(Pass& pass, const uint8_t* bytes, ReportCaller& caller) {
    HostLastOnRecord record{};
    std::memcpy(&record, bytes, sizeof record);
    caller = CallerOf(record);
    return !Excluded(caller.handle, pass.options);
}

void RememberNewest(CallerLogMemory& log, const RecordRun& run) {
    constexpr std::size_t size = sizeof(HostLastOnRecord);
    const uint8_t* newest = RunRecord(run, run.count - 1, size);
    log.newestRecord.assign(reinterpret_cast<const char*>(newest), size);
    log.totalCalls = FieldLong(newest, LastOnCallerAt);
}

// The caller log read from its end backwards, a block at a time, up to and
// including the first whole block in which every call lies before today's
// window: the file is newest last, so today's calls are the last ones and
// what lies further back is left unread. Found going back, each caller is
// older than those kept; past the cap the newest go, so the first ones of
// the day stay listed, as a scan from the start would keep them.
int ReadFromTheEnd(Pass& pass, RecordFile& file, uint64_t records, const DayWindow& window,
                   CallerLogMemory& log) {
    constexpr std::size_t size = sizeof(HostLastOnRecord);
    log.callers.clear();
    log.records = records;
    log.newestRecord.clear();
    log.totalCalls = 0;
    // An empty file is read once all the same: one whose size says nothing
    // of what it holds (a /proc file) then fails as any read would.
    if (records == 0) {
        RecordRun run;
        if (const FileResult read = TryReadRecordsAt(file, 0, 1, run); !read.Ok())
            return ReadFailed(pass.error, pass.snapshot.files.back(), read);
    }
    std::deque<ReportCaller> found;
    const uint64_t perBlock = RecordsPerBlock(file);
    for (uint64_t end = records; end > 0;) {
        const uint64_t first = end > perBlock ? end - perBlock : 0;
        RecordRun run;
        if (const FileResult read = TryReadRecordsAt(file, first, std::size_t(end - first), run);
            !read.Ok())
            return ReadFailed(pass.error, pass.snapshot.files.back(), read);
        // Fewer than the file held a moment ago: it was cut while read.
        if (run.count != end - first)
            return ReadFailed(pass.error, pass.snapshot.files.back(),
                              FileResult{DosDiskReadError, 0});
        log.recordsReadLastPass += run.count;
        if (end == records) RememberNewest(log, run);
        bool allBefore = true;
        for (std::size_t i = run.count; i-- > 0;) {
            const uint8_t* bytes = RunRecord(run, i, size);
            const int32_t logon = FieldLong(bytes, LastOnLogonTimeAt);
            if (logon >= window.start) allBefore = false;
            ReportCaller caller;
            if (!InDayWindow(window, logon) || !TakeCaller(pass, bytes, caller)) continue;
            found.push_front(std::move(caller));
            if (found.size() > MostCallersListed) found.pop_back();
        }
        if (allBefore) break;
        end = first;
    }
    log.callers.assign(std::make_move_iterator(found.begin()),
                       std::make_move_iterator(found.end()));
    return ReportOk;
}

// The calls appended since the last pass, read on from the newest one it
// read, which is read again: when it is no longer what it was, the file was
// rewritten in place and unchanged is false, the log untouched.
int ReadOn(Pass& pass, RecordFile& file, uint64_t records, const DayWindow& window,
           CallerLogMemory& log, bool& unchanged) {
    constexpr std::size_t size = sizeof(HostLastOnRecord);
    unchanged = true;
    for (uint64_t at = log.records - 1; at < records;) {
        RecordRun run;
        if (const FileResult read = TryReadRecordsAt(file, at, std::size_t(records - at), run);
            !read.Ok())
            return ReadFailed(pass.error, pass.snapshot.files.back(), read);
        log.recordsReadLastPass += run.count;
        std::size_t i = 0;
        if (at == log.records - 1) {
            unchanged = run.count > 0 && std::memcmp(run.first, log.newestRecord.data(), size) == 0;
            if (!unchanged) return ReportOk;
            i = 1;
        }
        // Cut while read: what is there is what there is.
        if (run.count == 0) {
            records = at;
            break;
        }
        for (; i < run.count; ++i) {
            const uint8_t* bytes = RunRecord(run, i, size);
            ReportCaller caller;
            if (!TakeCaller(pass, bytes, caller)) continue;
            if (InDayWindow(window, FieldLong(bytes, LastOnLogonTimeAt)) &&
                log.callers.size() < MostCallersListed)
                log.callers.push_back(caller);
            log.appended.push_back(std::move(caller));
        }
        RememberNewest(log, run);
        at += run.count;
    }
    log.records = records;
    return ReportOk;
}

// The newest calls whatever their day, for a bulletin of last callers: the
// file's tail, at most MostRecentCalls records, newest last.
int ReadRecentCalls(Pass& pass, RecordFile& file, uint64_t records) {
    constexpr std::size_t size = sizeof(HostLastOnRecord);
    const uint64_t first = records > MostRecentCalls ? records - MostRecentCalls : 0;
    pass.snapshot.recentCallers.clear();
    for (uint64_t at = first; at < records;) {
        RecordRun run;
        if (const FileResult read = TryReadRecordsAt(file, at, std::size_t(records - at), run);
            !read.Ok())
            return ReadFailed(pass.error, pass.snapshot.files.back(), read);
        if (run.count == 0) break; // cut while read: what is there is what there is
        for (std::size_t i = 0; i < run.count; ++i) {
            ReportCaller caller;
            if (TakeCaller(pass, RunRecord(run, i, size), caller))
                pass.snapshot.recentCallers.push_back(std::move(caller));
        }
        at += run.count;
    }
    return ReportOk;
}

// Whether the file is the one the log remembers, only grown by whole
// records. A cut tail still there after the wait is no growth to trust:
// the file is read anew.
bool OnlyGrown(const CallerLogMemory& log, const ReportFile& entry, const struct stat& info,
               uint64_t records, bool cutTail) {
    return log.records > 0 && !cutTail && log.hostPath == entry.hostPath &&
           log.device == uint64_t(info.st_dev) && log.inode == uint64_t(info.st_ino) &&
           records >= log.records;
}

int ReadCallers(Pass& pass, CallerLogMemory* memory) {
    RecordFile file;
    bool absent = false;
    CallerLogMemory oneOff;
    CallerLogMemory& log = memory != nullptr ? *memory : oneOff;
    const bool remembered = log.known;
    log.known = false; // until this pass has read the file whole
    log.recordsReadLastPass = 0;
    if (const int code = OpenDataFile(pass, file, "LASTON.DAT", "laston.dat",
                                      sizeof(HostLastOnRecord), false, absent);
        code != ReportOk)
        return code;
    const ReportFile& entry = pass.snapshot.files.back();
    uint64_t records = 0;
    bool cutTail = false;
    if (const FileResult counted = TryCountWholeRecords(file, records, cutTail); !counted.Ok())
        return ReadFailed(pass.error, entry, counted);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        return ReadFailed(pass.error, entry, FileResult{DosErrorFromErrno(errno), errno});
    const DayWindow window = DayWindowOf(pass.todayRecord.date);
    bool readOn = remembered && OnlyGrown(log, entry, info, records, cutTail);
    if (readOn) {
        if (const int code = ReadOn(pass, file, records, window, log, readOn); code != ReportOk)
            return code;
    }
    if (!readOn) {
        // Read anew: which calls are new is not known from here.
        log.appended.clear();
        log.appendedKnown = false;
    }
    pass.snapshot.newCallsKnown = memory != nullptr && log.appendedKnown;
    if (pass.snapshot.newCallsKnown) pass.snapshot.newCalls = log.appended;
    // A new day chooses today's callers afresh, from the end of the file.
    if (!readOn || log.windowStart != window.start) {
        if (const int code = ReadFromTheEnd(pass, file, records, window, log); code != ReportOk)
            return code;
    }
    if (pass.options.recentCalls) {
        if (const int code = ReadRecentCalls(pass, file, records); code != ReportOk) return code;
    }
    pass.snapshot.callRecords = records;
    log.known = true;
    log.hostPath = entry.hostPath;
    log.device = uint64_t(info.st_dev);
    log.inode = uint64_t(info.st_ino);
    log.windowStart = window.start;
    pass.snapshot.hasCalls = log.records > 0;
    pass.snapshot.totalCalls = log.totalCalls;
    if (memory != nullptr)
        pass.snapshot.callers = log.callers;
    else
        pass.snapshot.callers = std::move(log.callers);
    return ReportOk;
}

// An optional file's outcome: listed among the files looked for (the watch
// follows its folder and name, present or not), and a failure turned into
// the pass's, with the file's DOS and host paths.
int TakeOutcome(Pass& pass, const char* name, const DataFileOutcome& outcome) {
    ReportFile& entry = Look(pass, name, std::string(View(outcome.dosPath)), outcome.hostPath.text);
    entry.present = outcome.Present();
    entry.modified = outcome.modified;
    if (PastBound(outcome))
        pass.snapshot.warnings.push_back("vqreport: " + std::string(name) + ": host path " +
                                         PrintableAscii(entry.hostPath) + ": " +
                                         PastBoundReason(outcome));
    switch (outcome.state) {
    case DataFileState::Read:
    case DataFileState::Missing:
        return ReportOk;
    case DataFileState::Malformed:
        return Fail(pass.error, ReportDataError, entry, MalformedReason(outcome));
    case DataFileState::OpenFailed:
        entry.present = false;
        return Fail(pass.error, ReportNoInput, entry,
                    Reason(outcome.failure.cause != 0 ? outcome.failure.cause : EIO));
    default:
        return ReadFailed(pass.error, entry, outcome.failure);
    }
}

CalendarDate LocalDateOf(int64_t unixSeconds) {
    const time_t t = time_t(unixSeconds);
    std::tm local{};
    localtime_r(&t, &local);
    return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

static_assert(int(TopListCallers) == int(TopCallers) &&
              int(TopListUploaders) == int(TopUploaders) &&
              int(TopListDownloaders) == int(TopDownloaders) &&
              int(TopListPosters) == int(TopPosters) &&
              int(ReportTopListCount) == int(TopListCount));

int ReadUsers(Pass& pass) {
    UserListRules rules;
    rules.length = pass.options.top;
    rules.publicOnly = pass.options.publicOnly;
    rules.excludes = pass.options.excludes;
    rules.today = LocalDateOf(pass.snapshot.generated);
    UsersSummary summary;
    const DataFileOutcome outcome = ReadUsersFile(pass.tgConfig, pass.tgConfigPath, rules, summary);
    if (const int code = TakeOutcome(pass, "USERS.DAT", outcome); code != ReportOk) return code;
    pass.snapshot.usersPresent = outcome.state == DataFileState::Read;
    ReportUsers& users = pass.snapshot.users;
    users.count = summary.users;
    users.newLast7Days = summary.newLast7Days;
    users.newLast30Days = summary.newLast30Days;
    // The handle and the figure, and nothing more of the user.
    for (int l = 0; l < ReportTopListCount; ++l) {
        for (const TopUser& entry : summary.top[l]) {
            ReportTopUser shown;
            shown.handle = std::string(View(entry.user.handle));
            shown.count = entry.count;
            if (l == TopListUploaders) shown.files = entry.user.uploads;
            if (l == TopListDownloaders) shown.files = entry.user.downloads;
            users.top[l].push_back(std::move(shown));
        }
    }
    return ReportOk;
}

ReportEvent ReportEventOf(const BoardEvent& event, int64_t now) {
    ReportEvent shown;
    shown.record = event.record;
    shown.description = std::string(View(event.description));
    shown.type = EventTypeName(event.type);
    shown.startMinute = event.startMinute;
    shown.days = EventDaysText(event);
    shown.damaged = EventDamaged(event);
    shown.daily = !shown.damaged && !event.monthly && event.weekdays == 0x7F;
    shown.duration = event.duration;
    shown.busyDuring = event.busyDuring;
    shown.forced = event.forced;
    shown.node = event.node;
    shown.lastRun = event.lastRun;
    shown.sysopOnlyExecData = std::string(View(event.sysopOnlyExecData));
    const NextEvent next = FindNextEvent({event}, now);
    shown.hasNext = next.found;
    shown.nextStart = now + next.secondsLeft;
    return shown;
}

int ReadEvents(Pass& pass) {
    std::vector<BoardEvent> events;
    const DataFileOutcome outcome = ReadEventsFile(pass.tgConfig, pass.tgConfigPath, events);
    if (const int code = TakeOutcome(pass, "EVENTS.DAT", outcome); code != ReportOk) return code;
    pass.snapshot.eventsPresent = outcome.state == DataFileState::Read;
    std::vector<BoardEvent> active;
    for (const BoardEvent& event : events) {
        if (event.active) active.push_back(event);
    }
    const int64_t now = pass.snapshot.generated;
    for (const BoardEvent& event : active)
        pass.snapshot.events.push_back(ReportEventOf(event, now));
    const NextEvent next = FindNextEvent(active, now);
    pass.snapshot.hasNextEvent = next.found;
    pass.snapshot.nextEvent = next.index;
    pass.snapshot.nextEventSecondsLeft = next.secondsLeft;
    return ReportOk;
}

int ReadTimeLog(Pass& pass) {
    TimeLog log;
    const DataFileOutcome outcome = ReadTimeLogFile(pass.tgConfig, pass.tgConfigPath, log);
    if (const int code = TakeOutcome(pass, "TIMELOG.DAT", outcome); code != ReportOk) return code;
    pass.snapshot.timeLogPresent = outcome.state == DataFileState::Read;
    if (!pass.snapshot.timeLogPresent) return ReportOk;
    ReportTimeLog& shown = pass.snapshot.timeLog;
    shown.startDate = log.startDate;
    for (int hour = 0; hour < 24; ++hour) {
        shown.hours[hour] = log.perHour[hour];
        for (int day = 0; day < 7; ++day)
            shown.weekdays[day][hour] = log.byWeekday[day][hour];
    }
    return ReportOk;
}

void SettleToday(BoardSnapshot& snapshot) {
    const time_t now = time_t(snapshot.generated);
    std::tm local{};
    localtime_r(&now, &local);
    CalendarDate date{};
    ShortString<8> stored{};
    Assign(stored, snapshot.today.storedDate);
    if (!ParseBoardDate(stored, date)) return;
    snapshot.todayCurrent = date.year == local.tm_year + 1900 && date.month == local.tm_mon + 1 &&
                            date.day == local.tm_mday;
    std::tm midnight{};
    midnight.tm_year = date.year - 1900;
    midnight.tm_mon = date.month - 1;
    midnight.tm_mday = date.day;
    midnight.tm_isdst = -1;
    snapshot.todayLocalMidnight = int64_t(mktime(&midnight));
}

} // namespace

int GatherSnapshot(const ReportOptions& options, BoardSnapshot& snapshot, ReportError& error,
                   CallerLogMemory* memory) {
    snapshot = BoardSnapshot{};
    error = ReportError{};
    snapshot.generated = int64_t(std::time(nullptr));
    snapshot.generatedText = LocalTimeText(snapshot.generated);
    Pass pass{options, snapshot, error, {}, {}, {}};
    int code = ReadTgConfig(pass);
    if (code == ReportOk) code = ReadHistory(pass);
    if (code == ReportOk) code = ReadNodes(pass);
    if (code == ReportOk) code = ReadCallers(pass, memory);
    if (code == ReportOk) code = ReadUsers(pass);
    if (code == ReportOk) code = ReadEvents(pass);
    if (code == ReportOk) code = ReadTimeLog(pass);
    if (code != ReportOk) return code;
    SettleToday(snapshot);
    return ReportOk;
}

int OpenHistoryRows(const BoardSnapshot& snapshot, HistoryRows& rows, ReportError& error) {
    error = ReportError{};
    for (const ReportFile& file : snapshot.files) {
        if (file.name == "HISTORY.DAT") rows.entry = file;
    }
    rows.left = snapshot.historyCount;
    const FileResult opened = OpenRecordFile(rows.file, rows.entry.hostPath.c_str(),
                                             sizeof(HistoryRecord), OpenReadOnly, "WriteReport");
    if (!opened.Ok()) return Fail(error, ReportNoInput, rows.entry, Reason(opened.cause));
    const uint64_t first = std::min<uint64_t>(snapshot.historyFirst, INT32_MAX);
    if (const FileResult sought = TrySeekRecord(rows.file, int32_t(first)); !sought.Ok())
        return ReadFailed(error, rows.entry, sought);
    return ReportOk;
}

int NextHistoryRows(HistoryRows& rows, std::vector<ReportDay>& days, ReportError& error) {
    days.clear();
    if (rows.left == 0) return ReportOk;
    RecordRun run;
    if (const FileResult taken = TryTakeWholeRecords(rows.file, run); !taken.Ok())
        return ReadFailed(error, rows.entry, taken);
    HistoryRecord record{};
    for (std::size_t i = 0; i < run.count && rows.left > 0; ++i, --rows.left) {
        std::memcpy(&record, RunRecord(run, i, sizeof record), sizeof record);
        days.push_back(DayOf(record));
    }
    return ReportOk;
}

const char* ReportTopListName(int list) {
    return list >= 0 && list < ReportTopListCount ? TopListName(TopList(list)) : "";
}

bool NodeListed(const ReportNode& node, const ReportOptions& options) {
    return !(node.hidden && options.publicOnly);
}

bool CallerListed(const ReportCaller& caller, const ReportOptions& options) {
    return !(caller.hidden && options.publicOnly);
}

} // namespace report
