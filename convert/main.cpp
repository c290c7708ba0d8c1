// vqconvert: turns "vantoriq.cfg" of version 1.05 into version 1.06 in place,
// once from top to bottom. Exit code 0 converted (or nothing to convert),
// 1 nothing converted, otherwise the run-time error number. "--help" and
// "--version" are answered before the file is looked at.
#include "convert.h"
#include "programinfo.h"
#include "runerror.h"

namespace {

ConvertState convert; // two record buffers: too big for the stack

constexpr const char* HelpText =
    "Usage: vqconvert\n"
    "       vqconvert --help | --version\n"
    "Upgrades a 1.05 vantoriq.cfg (70 bytes) in the current directory to 1.06\n"
    "(78 bytes). The new record is written to vantoriq.cf2, flushed and renamed\n"
    "over vantoriq.cfg in one step: the old file is never erased first, so it\n"
    "always holds the old record or the whole new one.\n"
    "\n"
    "Options:\n"
    "  --help     this text\n"
    "  --version  the program's name and version\n"
    "\n"
    "Keys: none; it asks nothing.\n"
    "\n"
    "Exit codes:\n"
    "  0          converted, or already 1.06 (left alone), or --help, --version\n"
    "  1          not found, or not a 1.05 file\n"
    "  other      the run-time error stop with its DOS error number\n"
    "             (100: shorter than 70 bytes); vantoriq.cfg unchanged and\n"
    "             no vantoriq.cf2 left beside it\n";

} // namespace

int main(int argc, char** argv) {
    if (const InfoRequest request = ProgramInfoRequest(argc, argv); request != InfoRequest::None)
        return WriteProgramInfo(request, "vqconvert", HelpText, DosDiskWriteError);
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
    ReadOldConfig(convert);
    ConvertRecord(convert.oldRecord, convert.newRecord);
    CloseOldConfig(convert);
    CreateNewConfig(convert);
    WriteNewConfig(convert);
    ReplaceOldConfig(convert);
    AnnounceDone();
    return 0;
}
