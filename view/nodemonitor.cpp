// The node monitor: one line about one node of NODES.DAT inside the second
// separator, stepped with "+" and "-". The file is named and counted once at
// start-up; a later open of a file never named fails with its own exit.
#include "view.h"

#include "boardfiles.h"
#include "recordfile.h"
#include "textscreen.h"
#include "vqscreen.h"

#include <cstdint>

using namespace board;

namespace {

// The location travels with the open file, so a later read stop can name the routine that opened
// it.
FileResult OpenNodes(RecordFile& file, const char* location) {
    return OpenRecordFile(file, viewer.nodesPath.text, sizeof(NodeRecord), viewer.openMode,
                          location);
}

// Nodes are numbered from 1 and records from 0, so node 1 is read from record 0 and node 4 from
// record 3.
void ReadNode(RecordFile& file) {
    SeekRecord(file, viewer.currentNode - 1);
    ReadRecord(file, &viewer.node);
}

} // namespace

// Counts by reading every record into viewer.node, which is left holding the last one;
// ReadCurrentNode replaces it before the first draw.
void CountNodes() {
    NameDataFile("nodes.dat", viewer.nodesPath);
    viewer.nodesDosPath = DataFileDosPath(viewer.tgConfig, "nodes.dat");
    RecordFile file;
    ExitOnOpenError(OpenedFile::NodesFile, OpenNodes(file, "CountNodes"));
    viewer.nodeCount = 0;
    // The upper bound keeps the increment from overflowing the signed 32-bit count.
    while (viewer.nodeCount < INT32_MAX && !AtEndOfFile(file)) {
        ReadRecord(file, &viewer.node);
        ++viewer.nodeCount;
    }
    CloseRecordFile(file);
}

// Opens the file anew in each refresh cycle, so the line follows what the board has written since.
void ReadCurrentNode() {
    RecordFile file;
    ExitOnOpenError(OpenedFile::NodesFile, OpenNodes(file, "ReadCurrentNode"));
    ReadNode(file);
    CloseRecordFile(file);
}

// Draws from viewer.node without reading it, so a read must come first. Row 8 is where
// DrawStatistics puts its second separator, which therefore has to be drawn before this line.
void DrawNodeLine() {
    const ConfigRecord& c = viewer.config;
    const NodeRecord& n = viewer.node;
    GotoXY(5, 8);
    WriteColored(Join(" |", c.nodeMonitorColor1, "On node ", NumberToText(viewer.currentNode),
                      " now: |", c.nodeMonitorColor2),
                 false);
    switch (NodeStateOf(n.nodeStatus)) {
    case NodeState::Waiting:
        WriteColored(Join("Waiting for caller "), true);
        break;
    case NodeState::Offline:
        WriteColored(Join("Node is offline "), true);
        break;
    case NodeState::Event:
        WriteColored(Join("System event "), true);
        break;
    case NodeState::Online:
        // The one state whose text comes from the record: a detail text of "Menu" with number 3
        // shows as "Menu (3) ".
        WriteColored(Join(n.detailText, " |", c.nodeMonitorColor1, "(|", c.nodeMonitorColor2,
                          NumberToText(Get(n.detailNumber)), "|", c.nodeMonitorColor1, ") "),
                     true);
        break;
    case NodeState::Reset:
        WriteColored(Join("Node needs reset "), true);
        break;
    case NodeState::Unknown:
        break; // an unknown state shows no text and ends no line
    }
}

void StepNode(StepDirection direction) {
    if (!IsYes(viewer.config.performNodeMonitoring)) return;
    GotoXY(1, 8);
    // Redrawing the full separator wipes the previous node's text, which may be longer than the
    // new one.
    DrawSeparator();
    if (direction == StepDirection::Forward) {
        ++viewer.currentNode;
        // Wraps at both ends: with 4 nodes, forward from 4 gives 5 and becomes 1, backward from 1
        // gives 0 and becomes 4.
        if (viewer.currentNode > viewer.nodeCount) viewer.currentNode = 1;
    } else {
        --viewer.currentNode;
        if (viewer.currentNode < 1) viewer.currentNode = viewer.nodeCount;
    }
    RecordFile file;
    ExitOnOpenError(OpenedFile::NodesFile, OpenNodes(file, "StepNode"));
    ReadNode(file);
    DrawNodeLine();
    CloseRecordFile(file);
}
