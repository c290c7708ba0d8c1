// The converter's record and steps: "vantoriq.cfg" of the 70-byte 1.05 layout
// becomes the 78-byte 1.06 layout. The new record is built whole in
// "vantoriq.cf2" and renamed over the old file, so the old one is never lost;
// a run that stops takes its "vantoriq.cf2" away again.
#pragma once

#include "configrecord.h"
#include "recordfile.h"

#include <cstdint>

constexpr const char* NewConfigFileName = "vantoriq.cf2";

// What the size of the opened file says it is.
enum ConfigFileKind {
    Version105,    // 70 bytes, or shorter (its read then fails)
    Version106,    // exactly 78 bytes: nothing to do
    NotVersion105, // any other size: not ours to touch
};

// The program-wide state: both files and both records.
struct ConvertState {
    RecordFile oldFile;
    RecordFile newFile;
    ConfigRecordV105 oldRecord;
    ConfigRecord newRecord;
};

// The 1.06 record for a 1.05 one. Every byte of record is set: string bytes
// behind their length are zero, whatever the old record held there.
void ConvertRecord(const ConfigRecordV105& oldRecord, ConfigRecord& record);

// The steps, in the order main takes them.
bool OpenOldConfig(ConvertState& state);
int ReportMissingConfig();
ConfigFileKind CheckOldConfigSize(ConvertState& state);
int ReportVersion106();
int ReportNotVersion105();
void AnnounceConversion();
void ReadOldConfig(ConvertState& state);
void CloseOldConfig(ConvertState& state);
void CreateNewConfig(ConvertState& state);
void WriteNewConfig(ConvertState& state);
void ReplaceOldConfig(ConvertState& state);
void AnnounceDone();
