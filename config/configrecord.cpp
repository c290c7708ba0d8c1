// Default values and the record-0 transfers of "vantoriq.cfg". Defaults
// touch only a string's length and characters, so T keeps the bytes behind.
#include "configrecord.h"

#include "filesystem.h"
#include "runerror.h"

namespace {
void SetColor(ColorField& field, const char* code) {
    Assign(field, code);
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
