// The board's files record by record: every field of the host's published
// layouts (offsets checked by the compiler), and beside the viewer's four the
// viewer's own view of the same bytes, whose texts span the fields after
// them as the viewer has always read them.
#pragma once

#include "littleendian.h"
#include "shortstring.h"

#include <cstddef>
#include <cstdint>

namespace board {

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
constexpr uint8_t NodeFlagHidden = 1, NodeFlagQuiet = 2;

// A node's state: the host's statusid 0 to 4 in its order, Unknown for
// any other byte.
enum class NodeState : uint8_t { Waiting, Offline, Event, Online, Reset, Unknown };
constexpr NodeState NodeStates[] = {NodeState::Waiting, NodeState::Offline, NodeState::Event,
                                    NodeState::Online,  NodeState::Reset,   NodeState::Unknown};
constexpr NodeState NodeStateOf(uint8_t statusId) {
    return statusId < uint8_t(NodeState::Unknown) ? NodeState(statusId) : NodeState::Unknown;
}
// Its one name: "waiting", "offline", "event", "online", "reset", "unknown".
constexpr const char* NodeStateName(NodeState state) {
    switch (state) {
    case NodeState::Waiting:
        return "waiting";
    case NodeState::Offline:
        return "offline";
    case NodeState::Event:
        return "event";
    case NodeState::Online:
        return "online";
    case NodeState::Reset:
        return "reset";
    case NodeState::Unknown:
        break;
    }
    return "unknown";
}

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
inline uint16_t FieldWord(const uint8_t* record, std::size_t offset) {
    return Get(Le16{{record[offset], record[offset + 1]}});
}

// USERS.DAT: record n is user n. It holds the users' secrets and personal
// data, so no program copies this record out of its read buffer: the
// readers take the handle, the counters, the dates and the flags from it by
// offset and nothing else.
constexpr uint32_t UserRecordSize = 694;
constexpr uint8_t UserFlagHiddenLog = 0x40;  // kept out of call and online lists
constexpr uint8_t UserFlagHiddenList = 0x80; // kept out of user lists
constexpr uint8_t UserStatusLockedOut = 0x01;
constexpr uint8_t UserStatusDeleted = 0x02;

struct HostUserRecord {
    ShortString<36> name; // the handle
    ShortString<36> realName;
    ShortString<30> street;
    ShortString<30> location;
    ShortString<10> postalCode;
    ShortString<20> voicePhone;
    ShortString<20> dataPhone;
    ShortString<20> pwText;   // the password, perhaps in clear
    Le32 lastDate;            // board seconds of the last call
    ShortString<8> firstDate; // "MM/DD/YY"
    ShortString<8> pwDate;
    ShortString<8> birthDate;
    uint8_t gender;
    ShortString<8> subDate;
    ShortString<8> expireDate;
    uint8_t expireTo;
    ShortString<40> comment;
    ShortString<40> notes[3];
    ShortString<8> lockFile;
    Le32 pwCrc;
    uint8_t reserved1[14];
    uint8_t uGraphics; // 0 TTY, 1 ANSI, 2 Avatar, 3 RIP
    uint8_t fallback;
    uint8_t lineLen;
    uint8_t pageLen;
    uint8_t flags;  // UserFlagHiddenLog, UserFlagHiddenList and the caller's settings
    uint8_t status; // UserStatusLockedOut, UserStatusDeleted, traps and chat
    uint8_t reserved2;
    uint8_t sl;
    uint8_t ac[3];
    uint8_t aFlags1[4];
    uint8_t aFlags2[4];
    Le32 userId;
    uint8_t level;
    uint8_t dateFmt; // 0 MM/DD/YY, 1 DD/MM/YY, 2 YY/MM/DD
    uint8_t reserved3;
    Le32 macroPtr;
    Le32 voteDate;
    uint8_t reserved4[17];
    uint8_t lastGroup;
    Le16 lastMsg;
    Le16 pubPost;
    Le16 privPost;
    Le16 netPost;
    ShortString<36> mailbox;
    Le32 credit;
    Le32 debit;
    uint8_t fseType;
    uint8_t reserved5[32];
    ShortString<3> qwkArc;
    uint8_t qwkFlags[8];
    uint8_t reserved6[23];
    uint8_t defProtocol;
    Le16 lastFile;
    Le16 uploads; // files
    Le16 downloads;
    Le16 todayDl;
    Le32 uk; // kilobytes
    Le32 dk;
    Le32 todayDk;
    Le32 filePoints;
    Le32 totalTime;
    Le16 timeBank;
    Le16 totalCalls;
    Le16 tlToday; // signed
    Le16 tbToday; // signed
    uint8_t todayCalls;
    uint8_t illegal; // bad logons
    uint8_t vote[20];
    ShortString<8> language;
    uint8_t reserved7;
};
static_assert(sizeof(HostUserRecord) == UserRecordSize && alignof(HostUserRecord) == 1);
static_assert(offsetof(HostUserRecord, realName) == 37);
static_assert(offsetof(HostUserRecord, street) == 74);
static_assert(offsetof(HostUserRecord, location) == 105);
static_assert(offsetof(HostUserRecord, postalCode) == 136);
static_assert(offsetof(HostUserRecord, voicePhone) == 147);
static_assert(offsetof(HostUserRecord, dataPhone) == 168);
static_assert(offsetof(HostUserRecord, pwText) == 189);
static_assert(offsetof(HostUserRecord, lastDate) == 210);
static_assert(offsetof(HostUserRecord, firstDate) == 214);
static_assert(offsetof(HostUserRecord, pwDate) == 223);
static_assert(offsetof(HostUserRecord, birthDate) == 232);
static_assert(offsetof(HostUserRecord, gender) == 241);
static_assert(offsetof(HostUserRecord, subDate) == 242);
static_assert(offsetof(HostUserRecord, expireDate) == 251);
static_assert(offsetof(HostUserRecord, expireTo) == 260);
static_assert(offsetof(HostUserRecord, comment) == 261);
static_assert(offsetof(HostUserRecord, notes) == 302);
static_assert(offsetof(HostUserRecord, lockFile) == 425);
static_assert(offsetof(HostUserRecord, pwCrc) == 434);
static_assert(offsetof(HostUserRecord, reserved1) == 438);
static_assert(offsetof(HostUserRecord, uGraphics) == 452);
static_assert(offsetof(HostUserRecord, pageLen) == 455);
static_assert(offsetof(HostUserRecord, flags) == 456);
static_assert(offsetof(HostUserRecord, status) == 457);
static_assert(offsetof(HostUserRecord, sl) == 459);
static_assert(offsetof(HostUserRecord, ac) == 460);
static_assert(offsetof(HostUserRecord, aFlags1) == 463);
static_assert(offsetof(HostUserRecord, aFlags2) == 467);
static_assert(offsetof(HostUserRecord, userId) == 471);
static_assert(offsetof(HostUserRecord, level) == 475);
static_assert(offsetof(HostUserRecord, dateFmt) == 476);
static_assert(offsetof(HostUserRecord, macroPtr) == 478);
static_assert(offsetof(HostUserRecord, voteDate) == 482);
static_assert(offsetof(HostUserRecord, reserved4) == 486);
static_assert(offsetof(HostUserRecord, lastGroup) == 503);
static_assert(offsetof(HostUserRecord, lastMsg) == 504);
static_assert(offsetof(HostUserRecord, pubPost) == 506);
static_assert(offsetof(HostUserRecord, privPost) == 508);
static_assert(offsetof(HostUserRecord, netPost) == 510);
static_assert(offsetof(HostUserRecord, mailbox) == 512);
static_assert(offsetof(HostUserRecord, credit) == 549);
static_assert(offsetof(HostUserRecord, debit) == 553);
static_assert(offsetof(HostUserRecord, fseType) == 557);
static_assert(offsetof(HostUserRecord, reserved5) == 558);
static_assert(offsetof(HostUserRecord, qwkArc) == 590);
static_assert(offsetof(HostUserRecord, qwkFlags) == 594);
static_assert(offsetof(HostUserRecord, reserved6) == 602);
static_assert(offsetof(HostUserRecord, defProtocol) == 625);
static_assert(offsetof(HostUserRecord, lastFile) == 626);
static_assert(offsetof(HostUserRecord, uploads) == 628);
static_assert(offsetof(HostUserRecord, downloads) == 630);
static_assert(offsetof(HostUserRecord, todayDl) == 632);
static_assert(offsetof(HostUserRecord, uk) == 634);
static_assert(offsetof(HostUserRecord, dk) == 638);
static_assert(offsetof(HostUserRecord, todayDk) == 642);
static_assert(offsetof(HostUserRecord, filePoints) == 646);
static_assert(offsetof(HostUserRecord, totalTime) == 650);
static_assert(offsetof(HostUserRecord, timeBank) == 654);
static_assert(offsetof(HostUserRecord, totalCalls) == 656);
static_assert(offsetof(HostUserRecord, tlToday) == 658);
static_assert(offsetof(HostUserRecord, tbToday) == 660);
static_assert(offsetof(HostUserRecord, todayCalls) == 662);
static_assert(offsetof(HostUserRecord, illegal) == 663);
static_assert(offsetof(HostUserRecord, vote) == 664);
static_assert(offsetof(HostUserRecord, language) == 684);
static_assert(offsetof(HostUserRecord, reserved7) == 693);

// EVENTS.DAT: one record an event, as many as the file holds.
constexpr uint32_t EventRecordSize = 85;
constexpr uint8_t EventFlagActive = 0x01;
constexpr uint8_t EventFlagBusyDuring = 0x02; // the phone off the hook while it runs
constexpr uint8_t EventFlagMonthly = 0x04;
constexpr uint8_t EventFlagForced = 0x08;

struct HostEventRecord {
    uint8_t flags; // EventFlagActive ... EventFlagForced
    ShortString<30> desc;
    uint8_t eType; // 'A' ACS command, 'C' chat, 'E' exit with an errorlevel, 'O' OS command
    ShortString<40> execData;
    Le16 execTime;    // minutes after midnight
    Le16 duration;    // minutes
    uint8_t execDays; // monthly: the day of the month; else weekdays as bits
    Le32 lastExec;    // board seconds
    Le16 node;        // 0: every node
};
static_assert(sizeof(HostEventRecord) == EventRecordSize && alignof(HostEventRecord) == 1);
static_assert(offsetof(HostEventRecord, desc) == 1);
static_assert(offsetof(HostEventRecord, eType) == 32);
static_assert(offsetof(HostEventRecord, execData) == 33);
static_assert(offsetof(HostEventRecord, execTime) == 74);
static_assert(offsetof(HostEventRecord, duration) == 76);
static_assert(offsetof(HostEventRecord, execDays) == 78);
static_assert(offsetof(HostEventRecord, lastExec) == 79);
static_assert(offsetof(HostEventRecord, node) == 83);

// TIMELOG.DAT: one record of the board's use by hour and by weekday.
constexpr uint32_t TimeLogRecordSize = 1060;
constexpr int TimeLogSlotsPerDay = 72; // twenty minutes each

struct HostTimeLogRecord {
    Le32 startDate;                         // board seconds: when the counting began
    Le16 busyPerHour[24];                   // hour 0 ... 23
    Le16 busyPerDay[7][TimeLogSlotsPerDay]; // weekday (0 Sunday) by slot of the day
};
static_assert(sizeof(HostTimeLogRecord) == TimeLogRecordSize && alignof(HostTimeLogRecord) == 1);
static_assert(offsetof(HostTimeLogRecord, busyPerHour) == 4);
static_assert(offsetof(HostTimeLogRecord, busyPerDay) == 52);

} // namespace board
