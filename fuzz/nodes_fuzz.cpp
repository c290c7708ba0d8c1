// Fuzz target: NODES.DAT. The input, cut to whole 317-byte records, is the
// board's node file; the viewer counts it, draws node 1 and steps through
// every node forward past the wrap and back again, with a reload between.
#include "fuzzboard.h"

#include "view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const fixtures::Board& board = FuzzBoard();
    const std::string nodes = WholeRecords(data, size, sizeof(NodeRecord), 1);
    fixtures::WriteFile(board.Data("NODES.DAT"), nodes);
    // Forward once round and one more, so both wraps are taken.
    std::string keys(nodes.size() / sizeof(NodeRecord) + 1, '+');
    keys += "C--";
    RunViewer(keys);
    return 0;
}
