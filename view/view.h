// The stats viewer: the host's records as the viewer reads them, its one
// program-wide state record, and the routines of its start-up, refresh cycle,
// statistics panel, node monitor and caller log.
#pragma once

#include "boardrecords.h"
#include "configrecord.h"
#include "dospath.h"
#include "littleendian.h"
#include "recordfile.h"
#include "shortstring.h"
#include "systemtexts.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The host's records the viewer keeps, by the names it has always given them.
using board::HistoryRecord;
using board::LastOnRecord;
using board::NodeRecord;
using board::TgConfig;

// The board's records as the viewer reads them (board/boardrecords.h).

// The files whose failed open has an exit of its own.
enum class OpenedFile : uint8_t { ViewerConfig, TgConfigFile, HistoryFile, LastOnFile, NodesFile };

// What the last listing of more calls learnt of LASTON.DAT, so the next one
// reads only what was appended while the file has only grown. Forgotten
// (known false), the next listing reads from the first record.
struct CallerLogMemory {
    bool known;
    HostPath path; // the file as it was found under the data path of then
    uint64_t device;
    uint64_t inode;
    uint64_t records;    // the whole records it held, at least one
    int32_t windowStart; // the dayStart its scan tested against
    bool todayFound;     // a record inside that window stood at firstToday
    uint64_t firstToday; // else none stood up to the end
    LastOnRecord newest; // the bytes of its last record
};

// The viewer's program-wide state, one instance for the whole run.
struct ViewerState {
    uint16_t updateInterval;
    uint16_t waitCounter;
    bool quitRequested;
    ConfigRecord config;
    TgConfig tgConfig;
    uint8_t openMode;
    HostPath tgConfigPath; // CONFIG.TG as last found; its folder anchors the data files

    // Today's statistics.
    int32_t todayIndex;
    HistoryRecord today;
    HostPath historyPath;
    Text historyDosPath; // as the board named it when it was found

    // The node monitor.
    int32_t currentNode;
    int32_t nodeCount;
    NodeRecord node;
    HostPath nodesPath; // empty until counted: a later open then fails
    Text nodesDosPath;

    // Today's caller log.
    int32_t totalCalls;
    int32_t dayStart;
    uint8_t logEntryCount;
    LastOnRecord lastOn;
    ShortString<20> nameBuffer;
    CallerLogMemory logMemory;
};

extern ViewerState viewer;

// Program flow.
void ReadCommandLine(int argc, char** argv);
void LoadViewerConfig();
void LoadTgConfig();
bool ShareInstalled();
void CheckFileSharing();
// Returns when the open succeeded; else that file's failure exit, which
// says why from the open's own result.
void ExitOnOpenError(OpenedFile file, FileResult openResult);
// The run-time error stop 100 for a board's file that could not give a
// whole record, with one line more when its size says why: the file as the
// board names it, where it was looked for, its size and its record size.
[[noreturn]] void CutShortStop(const RecordFile& file, std::string_view dosPath,
                               const char* hostPath);
// Returns when the read or seek succeeded; else the stop above for error
// 100, the plain run-time error stop for any other.
void StopOnReadFailure(const RecordFile& file, FileResult result, std::string_view dosPath,
                       const char* hostPath);
void StartUp(int argc, char** argv);
void RefreshCycle();
void WaitingPhase();
void HandleKey(uint8_t key);
void Shutdown();
// Resolves the host data file `name` under the current dataPath.
void NameDataFile(const char* name, HostPath& path);
bool IsYes(uint8_t flag);

// Today's statistics.
void CountHistoryRecords();
void ReadTodayHistory();
void DrawStatistics();
void DrawSeparator();
// The usage figure: minutes of 1440 in per cent, two decimals, half up.
Text UsageFigure(uint16_t minutesActive);

// The node monitor.
enum class StepDirection : uint8_t { Forward, Backward };
void CountNodes();
void ReadCurrentNode();
void DrawNodeLine();
void StepNode(StepDirection direction);

// Today's caller log.
void DrawCallerLog();
// True when LASTON.DAT held a record; the buffer then holds the last.
bool FindLastCaller();
void DrawCallerEntry();
void DrawTotalCalls();
