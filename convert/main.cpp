// vqconvert: turns "vantoriq.cfg" of version 1.05 into version 1.06 in place,
// once from top to bottom. Exit code 0 converted (or nothing to convert),
// 1 nothing converted, otherwise the run-time error number.
#include "convert.h"

namespace {
ConvertState convert; // two record buffers: too big for the stack
}

int main() {
    if (!OpenOldConfig(convert)) return ReportMissingConfig();
    switch (CheckOldConfigSize(convert)) {
    case Version106:
        return ReportVersion106();
    case NotVersion105:
        return ReportNotVersion105();
    case Version105:
        break;
    }
    AnnounceConversion();
    CreateNewConfig(convert);
    ReadOldConfig(convert);
    ConvertRecord(convert.oldRecord, convert.newRecord);
    CloseOldConfig(convert);
    WriteNewConfig(convert);
    ReplaceOldConfig();
    AnnounceDone();
    return 0;
}
