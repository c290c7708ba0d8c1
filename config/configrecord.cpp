// Default values and the record-0 transfers of "vantoriq.cfg", and the line
// that names the file after a stop. Defaults touch only a string's length and
// characters, so T keeps the bytes behind.
#include "configrecord.h"

#include "filesystem.h"
#include "printable.h"
#include "runerror.h"

#include <climits>
#include <unistd.h>

namespace {

void SetColor(ColorField& field, const char* code) {
    Assign(field, code);
}

void AppendPrintable(ConfigFileLine& line, const char* text) {
    ::AppendPrintable(line.text, sizeof line.text, text);
}

} // namespace

void SetDefaults(ConfigRecord& record) {
    Assign(record.configTgPath, "C:\\TELEGARD\\");
    SetColor(record.programInfoColor, "09");
    SetColor(record.bbsNameColor, "15");
    SetColor(record.separatorColor, "09");
    SetColor(record.categoryColor, "03");
    SetColor(record.informationColor, "11");
    SetColor(record.callerLogHeaderColor, "05");
    SetColor(record.callerLogNameColor, "13");
    SetColor(record.newUserFlagColor, "12");
    SetColor(record.nodeMonitorColor1, "02");
    SetColor(record.nodeMonitorColor2, "10");
    record.spaceBeforeNames = FlagYes;
    record.newUserFlagChar = '*';
    record.detectShare = FlagNo;
    record.separatorChar = 196; // the single horizontal line of code page 437
    record.displayUpdateField = FlagYes;
    record.performNodeMonitoring = FlagNo;
    record.reservedFlag = FlagNo;
}

void ReadConfigRecord(RecordFile& file, ConfigRecord& record) {
    // A file of the version before has the size of its record: the stop it
    // always was, and what mends it.
    if (RecordFileBytes(file) == sizeof(ConfigRecordV105))
        RunErrorExplained(DosDiskReadError, file.location,
                          "VANTORIQ.CFG is a 70-byte configuration of version 1.05: run vqconvert");
    SeekRecord(file, 0);
    ReadRecord(file, &record);
}

void WriteConfigRecord(RecordFile& file, const ConfigRecord& record) {
    SeekRecord(file, 0);
    WriteRecord(file, &record);
}

ConfigFileLine DescribeConfigFile(const char* reason, const char* remedy) {
    ConfigFileLine line{};
    AppendPrintable(line, ConfigFileName);
    AppendPrintable(line, " (looked for as ");
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) != nullptr) {
        AppendPrintable(line, here);
        AppendPrintable(line, "/");
    }
    AppendPrintable(line, ConfigFileName);
    AppendPrintable(line, "): ");
    AppendPrintable(line, reason);
    if (remedy != nullptr) {
        AppendPrintable(line, "; ");
        AppendPrintable(line, remedy);
    }
    return line;
}
