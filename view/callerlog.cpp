// Today's caller log: LASTON.DAT read once per refresh, today's callers in
// up to four columns of fifteen, and the system's total number of calls on
// row 3. Entries past the sixtieth are not drawn, so the screen never
// scrolls, while every record still sets the total.
#include "view.h"

#include "recordfile.h"
#include "textscreen.h"
#include "vqscreen.h"

namespace {

constexpr int MaxEntries = 60;

int OpenLastOn(RecordFile& file, HostPath& path) {
    NameDataFile("laston.dat", path);
    return OpenRecordFile(file, path.text, sizeof(LastOnRecord), viewer.openMode, "DrawCallerLog");
}

// Reads to the end; true when at least one record was read.
bool ReadToLastRecord(RecordFile& file) {
    bool any = false;
    while (!AtEndOfFile(file)) {
        ReadRecord(file, &viewer.lastOn);
        any = true;
    }
    return any;
}

void PlaceEntry(uint8_t entry) {
    const int column = 1 + (entry - 1) / 15 * 20;
    const int row = 10 + (entry - 1) % 15;
    GotoXY(column, row);
}

bool InDayWindow(int32_t t) {
    // The window's end in 32 bits, wrapping as the host's times do.
    const int32_t end = int32_t(uint32_t(viewer.dayStart) + uint32_t(secondsPerDay));
    return viewer.dayStart <= t && t < end;
}

// The listing of more calls: from the first record inside today's window
// to the end of the file, the records behind it untested.
void ListTodaysCallers(RecordFile& file) {
    viewer.logEntryCount = 1;
    bool found = false;
    bool any = false;
    while (!found && !AtEndOfFile(file)) {
        ReadRecord(file, &viewer.lastOn);
        any = true;
        found = InDayWindow(Get(viewer.lastOn.logonTime));
    }
    if (!found) {
        if (any) viewer.totalCalls = Get(viewer.lastOn.callerNumber);
        return;
    }
    for (;;) {
        if (viewer.logEntryCount <= MaxEntries) {
            PlaceEntry(viewer.logEntryCount);
            DrawCallerEntry();
            ++viewer.logEntryCount;
        }
        viewer.totalCalls = Get(viewer.lastOn.callerNumber);
        if (AtEndOfFile(file)) break;
        ReadRecord(file, &viewer.lastOn);
    }
}

} // namespace

bool FindLastCaller() {
    RecordFile file;
    HostPath path;
    ExitOnOpenError(OpenedFile::LastOnFile, OpenLastOn(file, path));
    const bool any = ReadToLastRecord(file);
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
        ListTodaysCallers(file);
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
