// The viewer's spine: command line, start-up order, the refresh cycle with
// its countdown and keys, the failure exits and the shutdown. The screen's
// pieces are drawn by the statistics, node monitor and caller log routines
// at fixed points of the cycle.
#include "view.h"

#include "console.h"
#include "recordfile.h"
#include "runerror.h"
#include "textscreen.h"
#include "vqscreen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

ViewerState viewer;

namespace {

constexpr uint16_t DefaultInterval = 7200;
constexpr uint16_t LongestInterval = 43200;

enum class Treatment : uint8_t { LineEndFirst, ClearFirst };

// Ends the program with the product line and the message. The terminal is
// given back before the lines are written, so they stay visible below the
// user's screen, on standard error.
[[noreturn]] void FailureExit(const char* message, int exitCode, Treatment treatment) {
    const bool drawn = console.screenMode;
    if (drawn) {
        if (treatment == Treatment::ClearFirst) {
            SetForeground(7);
            ClearScreen();
        } else {
            EndLine();
        }
    }
    ShowCursor();
    ConsoleGiveBack();
    if (!drawn && treatment == Treatment::LineEndFirst) std::fputs("\n", stderr);
    std::fprintf(stderr, "VANTORIQ v%s - Error\n%s\n", ViewerVersion, message);
    std::fflush(stderr);
    std::exit(exitCode);
}

void ReadRecordZero(OpenedFile which, const char* path, uint32_t size, void* record,
                    const char* location) {
    RecordFile file;
    ExitOnOpenError(which, OpenRecordFile(file, path, size, viewer.openMode, location));
    SeekRecord(file, 0);
    ReadRecord(file, record);
    CloseRecordFile(file);
}

} // namespace

bool IsYes(uint8_t flag) {
    return flag == FlagYes;
}

Text TgText(const TgConfig& record, std::size_t offset) {
    Text text{};
    const std::size_t length = record.bytes[offset];
    Append(text,
           std::string_view(reinterpret_cast<const char*>(record.bytes + offset + 1), length));
    return text;
}

void ReadCommandLine(int argc, char** argv) {
    if (argc < 2) {
        viewer.updateInterval = DefaultInterval;
        return;
    }
    int32_t value = 0;
    // An interval of 0 or 1 never waits, so no key could end it; a negative
    // one has no meaning. Both are refused with the other bad numbers.
    if (TextToNumber(argv[1], value) != 0 || value < 2)
        FailureExit("Bad commandline parameter", 3, Treatment::LineEndFirst);
    viewer.updateInterval = value > LongestInterval ? LongestInterval : uint16_t(value);
}

void ExitOnOpenError(OpenedFile file, int openResult) {
    if (openResult == DosOk) return;
    switch (file) {
    case OpenedFile::ViewerConfig:
        FailureExit("Error accessing VANTORIQ.CFG", 1, Treatment::LineEndFirst);
    case OpenedFile::TgConfigFile:
        FailureExit("Error accessing CONFIG.TG", 2, Treatment::LineEndFirst);
    case OpenedFile::HistoryFile:
        FailureExit("Error accessing HISTORY.DAT", 5, Treatment::ClearFirst);
    case OpenedFile::LastOnFile:
        FailureExit("Error accessing LASTON.DAT", 6, Treatment::ClearFirst);
    case OpenedFile::NodesFile:
        FailureExit("Error accessing NODES.DAT", 7, Treatment::ClearFirst);
    }
    std::abort();
}

void LoadViewerConfig() {
    ReadRecordZero(OpenedFile::ViewerConfig, ConfigFileName, sizeof(ConfigRecord), &viewer.config,
                   "LoadViewerConfig");
}

void LoadTgConfig() {
    ResolveDosPath(View(Join(viewer.config.configTgPath, "config.tg")), ".", viewer.tgConfigPath);
    ReadRecordZero(OpenedFile::TgConfigFile, viewer.tgConfigPath.text, TgConfigSize,
                   &viewer.tgConfig, "LoadTgConfig");
}

void NameDataFile(const char* name, HostPath& path) {
    HostPath anchor;
    FolderOf(viewer.tgConfigPath, anchor);
    ResolveDosPath(View(Join(TgText(viewer.tgConfig, TgDataPathOffset), name)), anchor.text, path);
}

bool ShareInstalled() {
    return FileLocksSupported(ConfigFileName);
}

void CheckFileSharing() {
    if (!ShareInstalled()) FailureExit("SHARE not detected", 3, Treatment::LineEndFirst);
    viewer.openMode = OpenReadDenyWrite;
}

void StartUp(int argc, char** argv) {
    ConsoleStart(ConsoleOptions{});
    viewer.openMode = OpenReadWrite;
    ReadCommandLine(argc, argv);
    SaveScreen();
    HideCursor();
    SetBackground(0);
    viewer.quitRequested = false;
    viewer.currentNode = 1;
    viewer.todayIndex = -1;
    LoadViewerConfig();
    if (IsYes(viewer.config.detectShare)) CheckFileSharing();
    LoadTgConfig();
    if (IsYes(viewer.config.performNodeMonitoring)) CountNodes();
    CountHistoryRecords();
}

void RefreshCycle() {
    if (IsYes(viewer.config.performNodeMonitoring)) ReadCurrentNode();
    ReadTodayHistory();
    ClearScreen();
    DrawStatistics();
    if (IsYes(viewer.config.performNodeMonitoring)) DrawNodeLine();
    DrawCallerLog();
    DrawTotalCalls();
    GotoXY(64, 1);
    if (IsYes(viewer.config.displayUpdateField))
        WriteColored(Join("|", viewer.config.categoryColor, "Update In: "), false);
    WaitingPhase();
}

void HandleKey(uint8_t key) {
    switch (key) {
    case 'C':
    case 'c':
        LoadViewerConfig();
        LoadTgConfig();
        if (IsYes(viewer.config.detectShare)) CheckFileSharing();
        return;
    case 'U':
    case 'u':
        viewer.waitCounter = viewer.updateInterval;
        return;
    case '+':
        if (IsYes(viewer.config.performNodeMonitoring)) StepNode(StepDirection::Forward);
        return;
    case '-':
        if (IsYes(viewer.config.performNodeMonitoring)) StepNode(StepDirection::Backward);
        return;
    default:
        viewer.waitCounter = viewer.updateInterval;
        viewer.quitRequested = true;
        return;
    }
}

void WaitingPhase() {
    viewer.waitCounter = 1;
    while (viewer.updateInterval > viewer.waitCounter) {
        if (KeyPressed()) {
            HandleKey(ReadKey());
            continue;
        }
        if (IsYes(viewer.config.displayUpdateField)) {
            GotoXY(75, 1);
            BlankField(5);
            const int32_t left = int32_t(viewer.updateInterval) - viewer.waitCounter + 1;
            WriteColored(Join("|", viewer.config.informationColor, NumberToText(left)), false);
        }
        Delay(1000);
        ++viewer.waitCounter;
    }
}

void Shutdown() {
    SetForeground(7);
    ShowCursor();
    ClearScreen();
    RestoreScreen();
    ConsoleGiveBack();
}
