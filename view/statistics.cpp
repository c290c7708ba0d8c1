// Today's statistics: HISTORY.DAT counted once at start-up (its last record
// is today for the whole run), read again in every cycle, and drawn as the
// title lines, the board's name, two separators and the three-row panel.
#include "view.h"

#include "boardfiles.h"
#include "recordfile.h"
#include "textscreen.h"
#include "vqscreen.h"

#include <cstddef>
#include <cstdint>

using namespace board;

namespace {

Text N(Le16 field) {
    return NumberToText(Get(field));
}
Text N(Le32 field) {
    return NumberToText(Get(field));
}

// The date as far as its length byte says, as the configuration texts are
// read: a length above 8 runs on into the fields behind it, up to the end
// of the record and never past it.
Text DateShown(const HistoryRecord& record) {
    static_assert(offsetof(HistoryRecord, date) == 0);
    const auto* bytes = reinterpret_cast<const char*>(&record);
    const std::size_t room = sizeof(HistoryRecord) - 1;
    const std::size_t length = record.date.length < room ? record.date.length : room;
    Text text{};
    Append(text, std::string_view(bytes + 1, length));
    return text;
}

} // namespace

Text UsageFigure(uint16_t minutesActive) {
    const uint32_t hundredths = UsageHundredths(minutesActive);
    Text text = NumberToText(int32_t(hundredths / 100));
    AppendChar(text, '.');
    AppendChar(text, uint8_t('0' + hundredths % 100 / 10));
    AppendChar(text, uint8_t('0' + hundredths % 10));
    return text;
}

void CountHistoryRecords() {
    NameDataFile("history.dat", viewer.historyPath);
    viewer.historyDosPath = DataFileDosPath(viewer.tgConfig, "history.dat");
    RecordFile file;
    ExitOnOpenError(OpenedFile::HistoryFile,
                    OpenRecordFile(file, viewer.historyPath.text, sizeof(HistoryRecord),
                                   viewer.openMode, "CountHistoryRecords"));
    int32_t count = 0;
    while (count < INT32_MAX && !AtEndOfFile(file)) {
        ReadRecord(file, &viewer.today);
        ++count;
    }
    CloseRecordFile(file);
    viewer.todayIndex = count - 1;
}

void ReadTodayHistory() {
    RecordFile file;
    ExitOnOpenError(OpenedFile::HistoryFile,
                    OpenRecordFile(file, viewer.historyPath.text, sizeof(HistoryRecord),
                                   viewer.openMode, "ReadTodayHistory"));
    // An empty file (no today at start-up) or one cut since: the stop says
    // how short the file is.
    const std::string_view dosPath = View(viewer.historyDosPath);
    FileResult read = TrySeekRecord(file, viewer.todayIndex);
    if (read.Ok()) read = TryReadRecord(file, &viewer.today);
    StopOnReadFailure(file, read, dosPath, viewer.historyPath.text);
    CloseRecordFile(file);
}

void DrawSeparator() {
    WriteColored(Join("|", viewer.config.separatorColor), false);
    for (int i = 0; i < 80; ++i)
        ScreenPutChar(viewer.config.separatorChar);
}

void DrawStatistics() {
    const ConfigRecord& c = viewer.config;
    const HistoryRecord& h = viewer.today;
    WriteColored(Join("|", c.programInfoColor, ViewerTitle), true);
    WriteColored(Join("|", c.programInfoColor, ViewerSubtitle), true);
    WriteColored(Join("|", c.programInfoColor, "Stats For: "), false);
    WriteColored(Join("|", c.bbsNameColor, TgConfigText(viewer.tgConfig, TgBbsNameOffset)), true);
    DrawSeparator();
    WriteColored(Join("|", c.categoryColor, "Date: |", c.informationColor, DateShown(h), "|",
                      c.categoryColor, "  Mins Active: |", c.informationColor, N(h.minutesActive),
                      "|", c.categoryColor, "  Calls: |", c.informationColor, N(h.calls), "|",
                      c.categoryColor, "  New Users: |", c.informationColor, N(h.newUsers), "|",
                      c.categoryColor, "  Errors: |", c.informationColor, N(h.errors)),
                 true);
    WriteColored(Join("|", c.categoryColor, "Public Posts: |", c.informationColor, N(h.publicPosts),
                      "|", c.categoryColor, "  Private Posts: |", c.informationColor,
                      N(h.privatePosts), "|", c.categoryColor, "  Netmail Posts: |",
                      c.informationColor, N(h.netmailPosts)),
                 true);
    WriteColored(Join("|", c.categoryColor, "Uploads: |", c.informationColor, N(h.uploads), "|",
                      c.categoryColor, "/|", c.informationColor, N(h.uploadKb), "|",
                      c.categoryColor, "K", "  Downloads: |", c.informationColor, N(h.downloads),
                      "|", c.categoryColor, "/|", c.informationColor, N(h.downloadKb), "|",
                      c.categoryColor, "K", "  Usage Today: |", c.informationColor),
                 false);
    const Text usage = UsageFigure(Get(h.minutesActive));
    for (char ch : View(usage))
        ScreenPutChar(uint8_t(ch));
    WriteColored(Join("|", c.categoryColor, "%"), true);
    DrawSeparator();
}
