// A document written in blocks as it is made: a writer appends to block and
// offers it at the end of each row, and a full block goes to the descriptor
// at once, so no report stands in memory whole. Without a descriptor the
// whole document stays in block, for a caller that wants its bytes.
#pragma once

#include <cstddef>
#include <string>

namespace report {

struct ReportStream {
    std::string block; // made and not yet written
    int fd = -1;       // where full blocks go; -1 keeps everything in block
    int failed = 0;    // the errno of the first write that failed; the rest is dropped
};

// A block goes out once it holds this much.
constexpr std::size_t ReportBlockBytes = 128 * 1024;

// Writes block out and empties it.
void WriteBlock(ReportStream& out);
// Writes what block still holds.
void FinishStream(ReportStream& out);

// Writes block out when it is full (and there is a descriptor); a writer
// calls it at the end of each row, so a block ends where a row does.
inline void OfferBlock(ReportStream& out) {
    if (out.block.size() >= ReportBlockBytes && out.fd >= 0) WriteBlock(out);
}

} // namespace report
