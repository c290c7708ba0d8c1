// The viewer's spine: command line, start-up order, the refresh cycle with
// its countdown and keys, the failure exits and the shutdown. The screen's
// pieces are drawn by the statistics, node monitor and caller log routines
// at fixed points of the cycle.
#include "view.h"

#include "boardfiles.h"
#include "console.h"
#include "filesystem.h"
#include "printable.h"
#include "recordfile.h"
#include "runerror.h"
#include "textscreen.h"
#include "vqscreen.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>

using namespace board;

ViewerState viewer;

namespace {

constexpr uint16_t DefaultInterval = 7200;
constexpr uint16_t LongestInterval = 43200;

enum class Treatment : uint8_t { LineEndFirst, ClearFirst };

// The third line of a failure exit about a file: the file as the board
// names it, the host path it was looked for as, the system's reason and,
// where one helps, the remedy. The names come from the board's files, so
// a byte that is no printable ASCII goes out as "?", never raw.
struct FileDetail {
    char text[2 * sizeof(HostPath) + 512];
};

void AppendPrintable(FileDetail& detail, std::string_view text) {
    ::AppendPrintable(detail.text, sizeof detail.text, text);
}

// The file's name as the board gives it, and where it was looked for (a
// relative host path behind the current directory, so it can be found).
// A file that was never named (NODES.DAT while monitoring was off at
// start-up) has its plain name; a name no host path can hold, none.
FileDetail DescribeFile(std::string_view dosPath, const char* hostPath,
                        const char* plainName = nullptr) {
    FileDetail detail{};
    if (dosPath.empty() && plainName != nullptr) {
        AppendPrintable(detail, plainName);
        AppendPrintable(detail, " (not looked for at start-up): ");
        return detail;
    }
    AppendPrintable(detail, dosPath);
    if (hostPath[0] == '\0') {
        AppendPrintable(detail, " (no host path can hold it): ");
        return detail;
    }
    AppendPrintable(detail, " (looked for as ");
    if (hostPath[0] != '/') {
        HostPath here;
        if (::getcwd(here.text, sizeof here.text) != nullptr) {
            AppendPrintable(detail, here.text);
            AppendPrintable(detail, "/");
        }
        if (std::strncmp(hostPath, "./", 2) == 0) hostPath += 2;
    }
    AppendPrintable(detail, hostPath);
    AppendPrintable(detail, "): ");
    return detail;
}

void AppendReason(FileDetail& detail, const char* reason, const char* remedy) {
    AppendPrintable(detail, reason);
    if (remedy != nullptr) {
        AppendPrintable(detail, "; ");
        AppendPrintable(detail, remedy);
    }
}

bool PermissionFailure(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

FileDetail OpenFailureDetail(OpenedFile which, FileResult opened) {
    Text dosPath{};
    HostPath lastOn;
    const char* hostPath = "";
    const char* plainName = nullptr;
    switch (which) {
    case OpenedFile::ViewerConfig:
        dosPath = MakeShort<255>(ConfigFileName);
        hostPath = ConfigFileName;
        break;
    case OpenedFile::TgConfigFile:
        dosPath = Join(viewer.config.configTgPath, "config.tg");
        hostPath = viewer.tgConfigPath.text;
        break;
    case OpenedFile::HistoryFile:
        dosPath = viewer.historyDosPath;
        hostPath = viewer.historyPath.text;
        plainName = "HISTORY.DAT";
        break;
    case OpenedFile::NodesFile:
        dosPath = viewer.nodesDosPath;
        hostPath = viewer.nodesPath.text;
        plainName = "NODES.DAT";
        break;
    case OpenedFile::LastOnFile:
        // Named anew at each refresh, from the data path in use now.
        dosPath = DataFileDosPath(viewer.tgConfig, "laston.dat");
        NameDataFile("laston.dat", lastOn);
        hostPath = lastOn.text;
        break;
    }
    FileDetail detail = DescribeFile(View(dosPath), hostPath, plainName);
    const char* remedy = nullptr;
    if (PermissionFailure(opened.cause) && viewer.openMode == OpenReadWrite) {
        // vantoriq.cfg is opened for writing before the sharing setting is
        // known; the board's files only read once it is on.
        remedy = which == OpenedFile::ViewerConfig
                     ? "the viewer opens it for reading and writing: let this user write it"
                     : "set Detect SHARE/Lock Files to Y to open the files read-only";
    }
    AppendReason(detail, FileFailureReason(opened), remedy);
    return detail;
}

// Ends the program with the product line and the message, and the detail
// line when there is one. The terminal is given back before the lines are
// written, so they stay visible below the user's screen, on standard error.
[[noreturn]] void FailureExit(const char* message, int exitCode, Treatment treatment,
                              const FileDetail* detail = nullptr) {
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
    std::fprintf(stderr, "%s\n%s\n", ViewerErrorLine, message);
    if (detail != nullptr) std::fprintf(stderr, "%s\n", detail->text);
    std::fflush(stderr);
    std::exit(exitCode);
}

// How the file's size falls short of whole records, when it does: part of
// a record at its end, or no record at all. A file of whole records (fewer
// than were asked for) gives nullptr: its size explains nothing.
const char* Shortfall(uint64_t bytes, uint32_t recordSize, char* text, std::size_t room) {
    if (bytes % recordSize != 0)
        std::snprintf(text, room, "%llu bytes, not a whole number of %u-byte records",
                      static_cast<unsigned long long>(bytes), recordSize);
    else if (bytes == 0)
        std::snprintf(text, room, "0 bytes, no whole %u-byte record", recordSize);
    else
        return nullptr;
    return text;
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

void ExitOnOpenError(OpenedFile file, FileResult openResult) {
    if (openResult.Ok()) return;
    // Taken before the terminal is given back, whose own calls may set errno.
    const FileDetail detail = OpenFailureDetail(file, openResult);
    switch (file) {
    case OpenedFile::ViewerConfig:
        FailureExit("Error accessing VANTORIQ.CFG", 1, Treatment::LineEndFirst, &detail);
    case OpenedFile::TgConfigFile:
        FailureExit("Error accessing CONFIG.TG", 2, Treatment::LineEndFirst, &detail);
    case OpenedFile::HistoryFile:
        FailureExit("Error accessing HISTORY.DAT", 5, Treatment::ClearFirst, &detail);
    case OpenedFile::LastOnFile:
        FailureExit("Error accessing LASTON.DAT", 6, Treatment::ClearFirst, &detail);
    case OpenedFile::NodesFile:
        FailureExit("Error accessing NODES.DAT", 7, Treatment::ClearFirst, &detail);
    }
    std::abort();
}

void CutShortStop(const RecordFile& file, std::string_view dosPath, const char* hostPath) {
    uint64_t bytes = 0;
    char shortfall[96];
    const char* reason = nullptr;
    if (TryRecordFileBytes(file, bytes).Ok())
        reason = Shortfall(bytes, file.recordSize, shortfall, sizeof shortfall);
    if (reason == nullptr) RunError(DosDiskReadError, file.location);
    FileDetail detail = DescribeFile(dosPath, hostPath);
    AppendReason(detail, reason, nullptr);
    RunErrorExplained(DosDiskReadError, file.location, detail.text);
}

void StopOnReadFailure(const RecordFile& file, FileResult result, std::string_view dosPath,
                       const char* hostPath) {
    if (result.Ok()) return;
    if (result.dosError == DosDiskReadError) CutShortStop(file, dosPath, hostPath);
    RunError(result.dosError, file.location);
}

void LoadViewerConfig() {
    RecordFile file;
    ExitOnOpenError(OpenedFile::ViewerConfig,
                    OpenRecordFile(file, ConfigFileName, sizeof(ConfigRecord), viewer.openMode,
                                   "LoadViewerConfig"));
    ReadConfigRecord(file, viewer.config);
    CloseRecordFile(file);
}

void LoadTgConfig() {
    FindTgConfig(viewer.config, viewer.tgConfigPath);
    ReadRecordZero(OpenedFile::TgConfigFile, viewer.tgConfigPath.text, TgConfigSize,
                   &viewer.tgConfig, "LoadTgConfig");
}

void NameDataFile(const char* name, HostPath& path) {
    FindDataFile(viewer.tgConfig, viewer.tgConfigPath, name, path);
}

bool ShareInstalled() {
    return QueryFileLocks(ConfigFileName).Ok();
}

void CheckFileSharing() {
    if (!ShareInstalled()) {
        // Asked again for the reason: only this failure needs it.
        const FileResult query = QueryFileLocks(ConfigFileName);
        FileDetail detail = DescribeFile(ConfigFileName, ConfigFileName);
        AppendReason(detail,
                     query.cause != 0 ? std::strerror(query.cause)
                                      : "the file system answers no lock query",
                     "set Detect SHARE/Lock Files to N where files cannot be locked");
        FailureExit("SHARE not detected", 3, Treatment::LineEndFirst, &detail);
    }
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
