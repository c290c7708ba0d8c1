// The report's one pass over the board: vantoriq.cfg (or --board), CONFIG.TG,
// HISTORY.DAT, NODES.DAT and LASTON.DAT (todayscallers.cpp), then USERS.DAT,
// EVENTS.DAT and TIMELOG.DAT, which a board may lack (optionalfiles.cpp),
// and the message and file areas (areas.cpp),
// each opened read-only, read and closed in turn, into one snapshot. A
// failure is a value naming the file, its paths and the reason; the pass
// never ends the process.
#include "gather.h"
#include "passfiles.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"

#include "boardfiles.h"
#include "boardrecords.h"
#include "recordfile.h"
#include "reporttext.h"
#include "vqscreen.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace board;

namespace report {

using namespace gathering;

namespace {

// The host numbers its nodes in a byte: records past node 255 are no node's,
// however large a damaged file has grown.
constexpr std::size_t MostNodes = 255;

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
    day.dayStart = DateToSeconds(r.date);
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

void SettleToday(BoardSnapshot& snapshot) {
    const CalendarDate local = LocalDateOf(snapshot.generated);
    CalendarDate date{};
    ShortString<8> stored{};
    Assign(stored, snapshot.today.storedDate);
    if (!ParseBoardDate(stored, date)) return;
    snapshot.todayCurrent =
        date.year == local.year && date.month == local.month && date.day == local.day;
    std::tm midnight{};
    midnight.tm_year = date.year - 1900;
    midnight.tm_mon = date.month - 1;
    midnight.tm_mday = date.day;
    midnight.tm_isdst = -1;
    snapshot.todayLocalMidnight = int64_t(mktime(&midnight));
}

} // namespace

int GatherSnapshot(const ReportOptions& options, BoardSnapshot& snapshot, ReportError& error,
                   PassMemory* memory) {
    snapshot = BoardSnapshot{};
    error = ReportError{};
    snapshot.generated = int64_t(std::time(nullptr));
    snapshot.generatedText = LocalTimeText(snapshot.generated);
    Pass pass{options, snapshot, error, {}, {}, {}};
    int code = ReadTgConfig(pass);
    if (code == ReportOk) code = ReadHistory(pass);
    if (code == ReportOk) code = ReadNodes(pass);
    if (code == ReportOk)
        code = ReadCallers(pass, memory != nullptr ? &memory->callerLog : nullptr);
    if (code == ReportOk) code = ReadUsers(pass);
    if (code == ReportOk) code = ReadEvents(pass);
    if (code == ReportOk) code = ReadTimeLog(pass);
    if (code == ReportOk) code = ReadAreas(pass, memory != nullptr ? &memory->areas : nullptr);
    if (code != ReportOk) return code;
    SettleToday(snapshot);
    return ReportOk;
}

int OpenHistoryRows(const BoardSnapshot& snapshot, const ReportOptions& options, HistoryRows& rows,
                    ReportError& error) {
    error = ReportError{};
    for (const ReportFile& file : snapshot.files) {
        if (file.name == "HISTORY.DAT") rows.entry = file;
    }
    // The days the output asks for, of those the pass found: a pass made
    // for other outputs may have asked for fewer.
    const uint64_t whole = snapshot.historyFirst + snapshot.historyCount;
    const uint64_t asked = options.everyDay ? whole : uint64_t(options.days);
    const uint64_t from = whole > asked ? whole - asked : 0;
    rows.left = whole - from;
    const FileResult opened = OpenRecordFile(rows.file, rows.entry.hostPath.c_str(),
                                             sizeof(HistoryRecord), OpenReadOnly, "WriteReport");
    if (!opened.Ok()) return Fail(error, ReportNoInput, rows.entry, Reason(opened.cause));
    const uint64_t first = std::min<uint64_t>(from, INT32_MAX);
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

bool NodeListed(const ReportNode& node, const ReportOptions& options) {
    return !(node.hidden && options.publicOnly);
}

} // namespace report
