// The blocks of a report as they leave: one write of each, continued after
// a short write; after a failure the rest of the document is dropped, and
// the failure is the writer's caller's to tell.
#include "reportstream.h"

#include "filesystem.h"

namespace report {

void WriteBlock(ReportStream& out) {
    if (out.failed == 0) out.failed = WriteAllBytes(out.fd, out.block.data(), out.block.size());
    out.block.clear();
}

void FinishStream(ReportStream& out) {
    if (out.fd >= 0 && !out.block.empty()) WriteBlock(out);
}

} // namespace report
