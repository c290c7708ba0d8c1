// The configuration record of "vantoriq.cfg": the current 78-byte layout,
// the previous 70-byte one the converter reads, and the default values. The
// layouts are the file's bytes exactly; the compiler checks every offset.
#pragma once

#include "recordfile.h"
#include "shortstring.h"

#include <cstddef>
#include <cstdint>

constexpr const char* ConfigFileName = "vantoriq.cfg";
constexpr uint8_t FlagYes = 'Y';
constexpr uint8_t FlagNo = 'N';

using ColorField = ShortString<2>;

struct ConfigRecord {
    ShortString<40> configTgPath;
    ColorField programInfoColor;
    ColorField bbsNameColor;
    ColorField separatorColor;
    ColorField categoryColor;
    ColorField informationColor;
    ColorField callerLogHeaderColor;
    ColorField callerLogNameColor;
    ColorField newUserFlagColor;
    ColorField nodeMonitorColor1;
    ColorField nodeMonitorColor2;
    uint8_t spaceBeforeNames;
    uint8_t newUserFlagChar;
    uint8_t detectShare;
    uint8_t separatorChar;
    uint8_t displayUpdateField;
    uint8_t performNodeMonitoring;
    uint8_t reservedFlag;
};

struct ConfigRecordV105 {
    ShortString<40> configTgPath;
    ColorField programInfoColor;
    ColorField bbsNameColor;
    ColorField separatorColor;
    ColorField categoryColor;
    ColorField informationColor;
    ColorField callerLogHeaderColor;
    ColorField callerLogNameColor;
    ColorField newUserFlagColor;
    uint8_t spaceBeforeNames;
    uint8_t newUserFlagChar;
    uint8_t detectShare;
    uint8_t separatorChar;
    uint8_t displayUpdateField;
};

static_assert(sizeof(ConfigRecord) == 78 && alignof(ConfigRecord) == 1);
static_assert(offsetof(ConfigRecord, configTgPath) == 0);
static_assert(offsetof(ConfigRecord, programInfoColor) == 41);
static_assert(offsetof(ConfigRecord, bbsNameColor) == 44);
static_assert(offsetof(ConfigRecord, separatorColor) == 47);
static_assert(offsetof(ConfigRecord, categoryColor) == 50);
static_assert(offsetof(ConfigRecord, informationColor) == 53);
static_assert(offsetof(ConfigRecord, callerLogHeaderColor) == 56);
static_assert(offsetof(ConfigRecord, callerLogNameColor) == 59);
static_assert(offsetof(ConfigRecord, newUserFlagColor) == 62);
static_assert(offsetof(ConfigRecord, nodeMonitorColor1) == 65);
static_assert(offsetof(ConfigRecord, nodeMonitorColor2) == 68);
static_assert(offsetof(ConfigRecord, spaceBeforeNames) == 71);
static_assert(offsetof(ConfigRecord, newUserFlagChar) == 72);
static_assert(offsetof(ConfigRecord, detectShare) == 73);
static_assert(offsetof(ConfigRecord, separatorChar) == 74);
static_assert(offsetof(ConfigRecord, displayUpdateField) == 75);
static_assert(offsetof(ConfigRecord, performNodeMonitoring) == 76);
static_assert(offsetof(ConfigRecord, reservedFlag) == 77);

static_assert(sizeof(ConfigRecordV105) == 70 && alignof(ConfigRecordV105) == 1);
static_assert(offsetof(ConfigRecordV105, newUserFlagColor) == 62);
static_assert(offsetof(ConfigRecordV105, spaceBeforeNames) == 65);
static_assert(offsetof(ConfigRecordV105, newUserFlagChar) == 66);
static_assert(offsetof(ConfigRecordV105, detectShare) == 67);
static_assert(offsetof(ConfigRecordV105, separatorChar) == 68);
static_assert(offsetof(ConfigRecordV105, displayUpdateField) == 69);

// Every field to its default; a string field gets its length byte and
// characters only, the bytes behind them keep what they held.
void SetDefaults(ConfigRecord& record);

// Record 0 of an open file of 78-byte records; a 70-byte file of version
// 1.05 is read error 100 with the hint to convert it.
void ReadConfigRecord(RecordFile& file, ConfigRecord& record);
void WriteConfigRecord(RecordFile& file, const ConfigRecord& record);

// The line below a run-time error stop about "vantoriq.cfg", in the form the
// viewer's failure lines give every file: the name, where it was looked for
// (the current directory in front) and the reason, then the remedy when one
// is given, as in "vantoriq.cfg (looked for as /home/sysop/vantoriq.cfg):
// Permission denied". Only printable ASCII: a folder's name never reaches the
// terminal raw.
struct ConfigFileLine {
    char text[4096 + 512];
};
ConfigFileLine DescribeConfigFile(const char* reason, const char* remedy);
