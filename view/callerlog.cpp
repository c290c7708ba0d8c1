// Today's caller log: LASTON.DAT read once per refresh, today's callers in
// up to four columns of fifteen, and the system's total number of calls on
// row 3. Entries past the sixtieth are not drawn, so the screen never
// scrolls, while the last record still sets the total. A listing remembers
// where today's callers began and the newest record's bytes, so while the
// file only grows the next one reads what was appended and the entries it
// draws; the cases of one call and of no call read the last record alone.
// What is drawn is what a scan from the first record draws.
#include "view.h"

#include "boardfiles.h"
#include "recordfile.h"
#include "runerror.h"
#include "textscreen.h"
#include "vqscreen.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>

using namespace board;

namespace {

constexpr int MaxEntries = 60;
constexpr std::size_t RecordSize = sizeof(LastOnRecord);

FileResult OpenLastOn(RecordFile& file, HostPath& path) {
    NameDataFile("laston.dat", path);
    return OpenRecordFile(file, path.text, sizeof(LastOnRecord), viewer.openMode, "DrawCallerLog");
}

void Keep(const uint8_t* record) {
    std::memcpy(&viewer.lastOn, record, RecordSize);
}

// The file as it is open now: which file, and how large.
struct stat Status(const RecordFile& file) {
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) RunError(DosErrorFromErrno(errno), file.location);
    return info;
}

// The record number to seek to, for a file far past what a record number
// reaches (no board's log is): any earlier record read on to the end gives
// the same last record.
int32_t SeekableRecord(uint64_t record) {
    return record > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(record);
}

// The records read ahead, as the reader holds them. A part of a record at
// the end that stays cut is the read error it always was, now with the
// file's size beside it.
RecordRun TakeRecords(RecordFile& file, const HostPath& path) {
    const RecordRun run = TakeWholeRecords(file);
    if (run.count == 0)
        CutShortStop(file, View(DataFileDosPath(viewer.tgConfig, "laston.dat")), path.text);
    return run;
}

// Reads to the end; true when at least one record was read. The buffer
// then holds the last, copied once a run rather than once a record.
bool ReadToLastRecord(RecordFile& file, const HostPath& path) {
    bool any = false;
    while (!AtEndOfFile(file)) {
        const RecordRun run = TakeRecords(file, path);
        Keep(RunRecord(run, run.count - 1, RecordSize));
        any = true;
    }
    return any;
}

void PlaceEntry(uint8_t entry) {
    const int column = 1 + (entry - 1) / 15 * 20;
    const int row = 10 + (entry - 1) % 15;
    GotoXY(column, row);
}

void DrawNextEntry(const uint8_t* record) {
    if (viewer.logEntryCount > MaxEntries) return;
    Keep(record);
    PlaceEntry(viewer.logEntryCount);
    DrawCallerEntry();
    ++viewer.logEntryCount;
}

// The listing of more calls as a walk over the records in file order: up
// to the first record inside today's window each is looked at in place,
// only for its logon time; from it on each is listed untested.
struct Walk {
    DayWindow window;
    uint64_t next; // the number of the next record
    bool any;      // a record was taken: the buffer holds the last
    bool todayFound;
    uint64_t firstToday;
};

bool InWindow(const Walk& walk, const RecordRun& run, std::size_t i) {
    return InDayWindow(walk.window, FieldLong(RunRecord(run, i, RecordSize), LastOnLogonTimeAt));
}

void TakeRun(Walk& walk, const RecordRun& run) {
    std::size_t i = 0;
    while (!walk.todayFound && i < run.count) {
        if (InWindow(walk, run, i)) {
            walk.todayFound = true;
            walk.firstToday = walk.next + i;
        } else {
            ++i;
        }
    }
    // Past the sixtieth entry only the last record counts, for the total.
    for (; i < run.count && viewer.logEntryCount <= MaxEntries; ++i)
        DrawNextEntry(RunRecord(run, i, RecordSize));
    Keep(RunRecord(run, run.count - 1, RecordSize));
    walk.next += run.count;
    walk.any = true;
}

void WalkToTheEnd(RecordFile& file, const HostPath& path, Walk& walk) {
    while (!AtEndOfFile(file))
        TakeRun(walk, TakeRecords(file, path));
}

// Whether the file open now is the one remembered, grown by nothing but
// records behind the newest remembered, for the same day window.
bool OnlyGrown(const CallerLogMemory& memory, const HostPath& path, const struct stat& info) {
    return memory.known && memory.windowStart == viewer.dayStart &&
           std::strcmp(memory.path.text, path.text) == 0 &&
           memory.device == uint64_t(info.st_dev) && memory.inode == uint64_t(info.st_ino) &&
           uint64_t(info.st_size) >= memory.records * RecordSize;
}

// The walk taken up from where the last listing left it, once the newest
// record it read is found unchanged where it stood, and today's first
// record still first inside the window; false when not (the walk
// untouched), and the file must be read from its first record. What it
// reads: the newest record, the one before today's first and the entries
// drawn from records read before (again, rather than kept, so the memory
// stays one record), and then what was appended.
bool ResumeWalk(RecordFile& file, const CallerLogMemory& memory, Walk& walk) {
    RecordRun run;
    if (!TryReadRecordsAt(file, memory.records - 1, 1, run).Ok() || run.count != 1 ||
        std::memcmp(run.first, &memory.newest, RecordSize) != 0)
        return false;
    if (memory.todayFound) {
        const uint64_t before = memory.firstToday > 0 ? 1 : 0;
        const uint64_t drawn = memory.records - memory.firstToday;
        const std::size_t count = std::size_t(before + (drawn < MaxEntries ? drawn : MaxEntries));
        if (!TryReadRecordsAt(file, memory.firstToday - before, count, run).Ok() ||
            run.count != count || (before == 1 && InWindow(walk, run, 0)) ||
            !InWindow(walk, run, before))
            return false;
        for (std::size_t i = before; i < run.count; ++i)
            DrawNextEntry(RunRecord(run, i, RecordSize));
    }
    std::memcpy(&viewer.lastOn, &memory.newest, RecordSize);
    walk.next = memory.records;
    walk.any = true;
    walk.todayFound = memory.todayFound;
    walk.firstToday = memory.firstToday;
    SeekRecord(file, int32_t(memory.records));
    return true;
}

void Remember(const HostPath& path, const struct stat& info, const Walk& walk) {
    CallerLogMemory& memory = viewer.logMemory;
    // A record a seek cannot reach is no place to go on from.
    memory.known = walk.any && walk.next <= uint64_t(INT32_MAX);
    memory.path = path;
    memory.device = uint64_t(info.st_dev);
    memory.inode = uint64_t(info.st_ino);
    memory.records = walk.next;
    memory.windowStart = viewer.dayStart;
    memory.todayFound = walk.todayFound;
    memory.firstToday = walk.firstToday;
    memory.newest = viewer.lastOn;
}

void ListTodaysCallers(RecordFile& file, const HostPath& path) {
    viewer.logEntryCount = 1;
    Walk walk{};
    walk.window = DayWindowFrom(viewer.dayStart);
    const struct stat info = Status(file);
    // Changed under the same name: nothing was drawn or taken yet, so the
    // walk starts over from the first record.
    if (OnlyGrown(viewer.logMemory, path, info) && !ResumeWalk(file, viewer.logMemory, walk))
        SeekRecord(file, 0);
    WalkToTheEnd(file, path, walk);
    if (walk.any) viewer.totalCalls = Get(viewer.lastOn.callerNumber);
    Remember(path, info, walk);
}

} // namespace

bool FindLastCaller() {
    RecordFile file;
    HostPath path;
    ExitOnOpenError(OpenedFile::LastOnFile, OpenLastOn(file, path));
    // From the last whole record: a part of one behind it is waited for,
    // or stops the viewer, as a read from the first record would.
    const uint64_t records = uint64_t(Status(file).st_size) / RecordSize;
    if (records > 1) SeekRecord(file, SeekableRecord(records - 1));
    const bool any = ReadToLastRecord(file, path);
    CloseRecordFile(file);
    return any;
}

void DrawCallerLog() {
    const ConfigRecord& c = viewer.config;
    WriteColored(Join("|", c.callerLogHeaderColor), false);
    WriteColored(Join("Log of callers for today:"), true);
    viewer.dayStart = DateToSeconds(viewer.today.date);
    switch (Get(viewer.today.calls)) {
    case 1:
        // An empty file has no last caller: the header stands alone rather
        // than an entry drawn from a stale buffer.
        if (FindLastCaller()) {
            GotoXY(1, 10);
            DrawCallerEntry();
            viewer.totalCalls = Get(viewer.lastOn.callerNumber);
        }
        return;
    case 0:
        if (FindLastCaller()) viewer.totalCalls = Get(viewer.lastOn.callerNumber);
        WriteColored(Join("|", c.callerLogNameColor, "No calls today!"), true);
        return;
    default: {
        RecordFile file;
        HostPath path;
        ExitOnOpenError(OpenedFile::LastOnFile, OpenLastOn(file, path));
        ListTodaysCallers(file, path);
        CloseRecordFile(file);
        return;
    }
    }
}

void DrawCallerEntry() {
    const ConfigRecord& c = viewer.config;
    const LastOnRecord& r = viewer.lastOn;
    Assign(viewer.nameBuffer, View(r.callerName));
    if (r.newUserFlag == 0 && IsYes(c.spaceBeforeNames)) {
        ShortString<20> spaced{};
        AppendChar(spaced, ' ');
        Append(spaced, viewer.nameBuffer);
        viewer.nameBuffer = spaced;
    }
    if (r.newUserFlag != 0) WriteColored(Join("|", c.newUserFlagColor, c.newUserFlagChar), false);
    WriteColored(Join("|", c.callerLogNameColor, viewer.nameBuffer), false);
}

void DrawTotalCalls() {
    const ConfigRecord& c = viewer.config;
    GotoXY(55, 3);
    WriteColored(Join("|", c.categoryColor, "Total System Calls: |", c.informationColor,
                      NumberToText(viewer.totalCalls)),
                 true);
}
