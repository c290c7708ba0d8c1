// The board's four files record by record: every field of the host's
// published layouts (offsets checked by the compiler), and beside them the
// viewer's own view of the same bytes, whose texts span the fields after
// them as the viewer has always read them.
#pragma once

#include "littleendian.h"
#include "shortstring.h"

#include <cstddef>
#include <cstdint>

// CONFIG.TG, record 0.
constexpr uint32_t TgConfigSize = 7076;
constexpr std::size_t TgDataPathOffset = 2;
constexpr std::size_t TgBbsNameOffset = 1004;

struct HostTgConfig {
    Le16 versionId; // 0x3000 for 3.0
    ShortString<79> dataPath;
    ShortString<79> textToSwapPaths[8]; // textpath ... swappath
    ShortString<40> arcPath;
    ShortString<40> protPath;
    ShortString<79> filePath;
    uint8_t reserved1[120];
    ShortString<80> bbsName;
    ShortString<20> bbsPhone;
    ShortString<50> bbsLocation;
    ShortString<30> sysopName;
    uint8_t multiNode;
    uint8_t reserved2[4027];
    uint8_t lastCallers; // days of callers kept
    uint8_t reserved3[1859];
};
static_assert(sizeof(HostTgConfig) == TgConfigSize && alignof(HostTgConfig) == 1);
static_assert(offsetof(HostTgConfig, dataPath) == TgDataPathOffset);
static_assert(offsetof(HostTgConfig, textToSwapPaths) == 82);
static_assert(offsetof(HostTgConfig, textToSwapPaths) + 7 * 80 == 642);
static_assert(offsetof(HostTgConfig, arcPath) == 722);
static_assert(offsetof(HostTgConfig, protPath) == 763);
static_assert(offsetof(HostTgConfig, filePath) == 804);
static_assert(offsetof(HostTgConfig, reserved1) == 884);
static_assert(offsetof(HostTgConfig, bbsName) == TgBbsNameOffset);
static_assert(offsetof(HostTgConfig, bbsPhone) == 1085);
static_assert(offsetof(HostTgConfig, bbsLocation) == 1106);
static_assert(offsetof(HostTgConfig, sysopName) == 1157);
static_assert(offsetof(HostTgConfig, multiNode) == 1188);
static_assert(offsetof(HostTgConfig, lastCallers) == 5216);

// The viewer reads two texts of CONFIG.TG, each as far as its length byte
// says (past the field's capacity, as it always has).
struct TgConfig {
    uint8_t bytes[TgConfigSize];
};

// HISTORY.DAT: one record a day, the newest last. The viewer's names are
// the host's; it reads no logons per speed.
struct HistoryRecord {
    ShortString<8> date; // "MM/DD/YY"
    Le16 userBaud[26];   // logons per connection speed
    Le16 minutesActive;
    Le16 calls;
    Le16 newUsers;
    Le16 publicPosts;
    Le16 privatePosts;
    Le16 netmailPosts;
    Le16 errors;
    Le16 uploads;
    Le16 downloads;
    Le32 uploadKb;
    Le32 downloadKb;
    uint8_t reserved[16];
};
using HostHistoryRecord = HistoryRecord;
static_assert(sizeof(HistoryRecord) == 103 && alignof(HistoryRecord) == 1);
static_assert(offsetof(HistoryRecord, userBaud) == 9);
static_assert(offsetof(HistoryRecord, minutesActive) == 61);
static_assert(offsetof(HistoryRecord, calls) == 63);
static_assert(offsetof(HistoryRecord, newUsers) == 65);
static_assert(offsetof(HistoryRecord, publicPosts) == 67);
static_assert(offsetof(HistoryRecord, privatePosts) == 69);
static_assert(offsetof(HistoryRecord, netmailPosts) == 71);
static_assert(offsetof(HistoryRecord, errors) == 73);
static_assert(offsetof(HistoryRecord, uploads) == 75);
static_assert(offsetof(HistoryRecord, downloads) == 77);
static_assert(offsetof(HistoryRecord, uploadKb) == 79);
static_assert(offsetof(HistoryRecord, downloadKb) == 83);
static_assert(offsetof(HistoryRecord, reserved) == 87);

// NODES.DAT: record n is node n + 1.
constexpr uint8_t NodeWaiting = 0, NodeDown = 1, NodeEvent = 2, NodeConnected = 3,
                  NodeWaitingForReset = 4;
constexpr uint8_t NodeFlagHidden = 1, NodeFlagQuiet = 2;

struct HostNodeRecord {
    uint8_t active;
    Le16 logonBegin; // minutes of the day
    Le16 logonEnd;
    ShortString<40> logonAcs;
    Le32 logonBps;
    ShortString<20> nodePhone;
    uint8_t reserved1[45];
    ShortString<36> realName;
    ShortString<36> handle;
    ShortString<30> location;
    Le32 logonTime; // board seconds
    uint8_t statusId;
    ShortString<36> status; // what the caller is doing
    Le32 bpsRate;
    Le32 userId;
    uint8_t flags; // NodeFlagHidden, NodeFlagQuiet
    uint8_t reserved2[45];
};
static_assert(sizeof(HostNodeRecord) == 317 && alignof(HostNodeRecord) == 1);
static_assert(offsetof(HostNodeRecord, logonBegin) == 1);
static_assert(offsetof(HostNodeRecord, logonEnd) == 3);
static_assert(offsetof(HostNodeRecord, logonAcs) == 5);
static_assert(offsetof(HostNodeRecord, logonBps) == 46);
static_assert(offsetof(HostNodeRecord, nodePhone) == 50);
static_assert(offsetof(HostNodeRecord, reserved1) == 71);
static_assert(offsetof(HostNodeRecord, realName) == 116);
static_assert(offsetof(HostNodeRecord, handle) == 153);
static_assert(offsetof(HostNodeRecord, location) == 190);
static_assert(offsetof(HostNodeRecord, logonTime) == 221);
static_assert(offsetof(HostNodeRecord, statusId) == 225);
static_assert(offsetof(HostNodeRecord, status) == 226);
static_assert(offsetof(HostNodeRecord, bpsRate) == 263);
static_assert(offsetof(HostNodeRecord, userId) == 267);
static_assert(offsetof(HostNodeRecord, flags) == 271);
static_assert(offsetof(HostNodeRecord, reserved2) == 272);

// The viewer's node line: one text from the handle on, its status and its
// number.
struct NodeRecord {
    uint8_t reserved1[153];
    ShortString<71> detailText;
    uint8_t nodeStatus;
    uint8_t reserved2[37];
    Le32 detailNumber;
    uint8_t reserved3[50];
};
static_assert(sizeof(NodeRecord) == sizeof(HostNodeRecord));
static_assert(offsetof(NodeRecord, detailText) == offsetof(HostNodeRecord, handle));
static_assert(offsetof(NodeRecord, nodeStatus) == offsetof(HostNodeRecord, statusId));
static_assert(offsetof(NodeRecord, detailNumber) == offsetof(HostNodeRecord, bpsRate));

// LASTON.DAT: one record a call, the newest last.
struct HostLastOnRecord {
    Le32 caller; // the running call number
    ShortString<36> realName;
    ShortString<36> handle;
    ShortString<30> location;
    Le32 logonSpeed;
    Le32 logonTime; // board seconds
    uint8_t newUser;
    uint8_t reserved1;
    uint8_t hidden;
    uint8_t node;
    Le32 logoffTime; // board seconds
    Le16 uploads;
    Le16 downloads;
    Le32 uploadKb;
    Le32 downloadKb;
    uint8_t reserved2[8];
};
static_assert(sizeof(HostLastOnRecord) == 145 && alignof(HostLastOnRecord) == 1);
static_assert(offsetof(HostLastOnRecord, realName) == 4);
static_assert(offsetof(HostLastOnRecord, handle) == 41);
static_assert(offsetof(HostLastOnRecord, location) == 78);
static_assert(offsetof(HostLastOnRecord, logonSpeed) == 109);
static_assert(offsetof(HostLastOnRecord, logonTime) == 113);
static_assert(offsetof(HostLastOnRecord, newUser) == 117);
static_assert(offsetof(HostLastOnRecord, hidden) == 119);
static_assert(offsetof(HostLastOnRecord, node) == 120);
static_assert(offsetof(HostLastOnRecord, logoffTime) == 121);
static_assert(offsetof(HostLastOnRecord, uploads) == 125);
static_assert(offsetof(HostLastOnRecord, downloads) == 127);
static_assert(offsetof(HostLastOnRecord, uploadKb) == 129);
static_assert(offsetof(HostLastOnRecord, downloadKb) == 133);
static_assert(offsetof(HostLastOnRecord, reserved2) == 137);

// The viewer's caller entry: the number, one text from the handle on, the
// logon time and the new-user flag.
struct LastOnRecord {
    Le32 callerNumber;
    uint8_t reserved1[37];
    ShortString<71> callerName;
    Le32 logonTime;
    uint8_t newUserFlag;
    uint8_t reserved2[27];
};
static_assert(sizeof(LastOnRecord) == sizeof(HostLastOnRecord));
static_assert(offsetof(LastOnRecord, callerName) == offsetof(HostLastOnRecord, handle));
static_assert(offsetof(LastOnRecord, logonTime) == offsetof(HostLastOnRecord, logonTime));
static_assert(offsetof(LastOnRecord, newUserFlag) == offsetof(HostLastOnRecord, newUser));

// A 32-bit field straight from a record's bytes, for scans that look at one
// field of a record they never copy.
inline int32_t FieldLong(const uint8_t* record, std::size_t offset) {
    return Get(Le32{{record[offset], record[offset + 1], record[offset + 2], record[offset + 3]}});
}
