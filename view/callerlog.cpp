// Today's caller log: LASTON.DAT read once per refresh, today's callers in
// up to four columns of fifteen, and the system's total number of calls on
// row 3. Entries past the sixtieth are not drawn, so the screen never
// scrolls, while every record still sets the total. The scan looks at the
// records where the reader holds them and copies only the ones it draws,
// and the last, so a refresh costs little more than reading the file; the
// cases of one call and of no call read the last record alone.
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

FileResult OpenLastOn(RecordFile& file, HostPath& path) {
    NameDataFile("laston.dat", path);
    return OpenRecordFile(file, path.text, sizeof(LastOnRecord), viewer.openMode, "DrawCallerLog");
}

constexpr std::size_t RecordSize = sizeof(LastOnRecord);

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

// The listing of more calls: from the first record inside today's window
// to the end of the file, the records behind it untested. Records before
// it are looked at in place, only for their logon time.
void ListTodaysCallers(RecordFile& file, const HostPath& path) {
    const DayWindow window = DayWindowFrom(viewer.dayStart);
    viewer.logEntryCount = 1;
    bool found = false;
    bool any = false;
    while (!AtEndOfFile(file)) {
        const RecordRun run = TakeRecords(file, path);
        any = true;
        for (std::size_t i = 0; i < run.count; ++i) {
            const uint8_t* record = RunRecord(run, i, RecordSize);
            if (!found) found = InDayWindow(window, FieldLong(record, LastOnLogonTimeAt));
            if (!found) continue;
            Keep(record);
            if (viewer.logEntryCount <= MaxEntries) {
                PlaceEntry(viewer.logEntryCount);
                DrawCallerEntry();
                ++viewer.logEntryCount;
            }
            viewer.totalCalls = Get(viewer.lastOn.callerNumber);
        }
        if (!found) Keep(RunRecord(run, run.count - 1, RecordSize));
    }
    if (!found && any) viewer.totalCalls = Get(viewer.lastOn.callerNumber);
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
    viewer.dayStart = DayWindowOf(viewer.today.date).start;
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
