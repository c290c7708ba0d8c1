// The board's users from USERS.DAT: how many there are, how many are new,
// and the top lists (callers, uploaders, downloaders, posters), in one pass
// over the file in large blocks. Only the handle, the counters, the dates of
// the first and last call and the flags ever leave the read buffer.
#pragma once

#include "boardfiles.h"
#include "boardrecords.h"
#include "optionalfile.h"
#include "shortstring.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace board {

constexpr const char* UsersFileName = "users.dat";
constexpr int TopListDefaultLength = 10;
constexpr int TopListMostLength = 100;
// The host numbers its users in a word: records past the last number are
// no user's, and are not read.
constexpr uint32_t UserRecordsMost = 65536;

// What a user may show: never the real name, the address, the phones, the
// password or anything else personal. A trivially copyable value.
struct UserFigures {
    uint32_t userNumber = 0;  // the record number in USERS.DAT
    ShortString<36> handle{}; // CP437 bytes
    ShortString<8> firstOn{}; // "MM/DD/YY" as stored
    int32_t lastOn = 0;       // board seconds of the last call
    uint8_t flags = 0;        // the host's flags byte (UserFlagHiddenList, ...)
    uint8_t status = 0;       // the host's status byte (UserStatusLockedOut, ...)
    uint16_t calls = 0;       // totalcalls
    uint16_t uploads = 0;     // files
    uint16_t downloads = 0;
    int32_t uploadKb = 0;
    int32_t downloadKb = 0;
    uint16_t publicPosts = 0;
    uint16_t privatePosts = 0;
    uint16_t netmailPosts = 0;
};

// The figures of a user record, read where it lies; nothing else of it.
UserFigures UserFiguresOf(const uint8_t* record, uint32_t userNumber);

// A user counts unless deleted; a record with no handle is no account
// (record 0 may be unused).
bool UserCounts(const uint8_t* record);

enum TopList : uint8_t { TopCallers, TopUploaders, TopDownloaders, TopPosters, TopListCount };
// "callers", "uploaders", "downloaders", "posters".
const char* TopListName(TopList list);

// One place in a top list: the user and the figure the list ranks by
// (calls, kilobytes up, kilobytes down, posts of all three kinds).
struct TopUser {
    UserFigures user;
    int64_t count = 0;
};
// The figure a list ranks a user by.
int64_t TopFigure(TopList list, const UserFigures& user);

// How the lists are drawn up.
struct UserListRules {
    int length = TopListDefaultLength; // entries a list shows at most (1 to 100)
    bool publicOnly = false;           // also leave out lockedout and hiddenlist users
    std::vector<std::string> excludes; // handles as typed, left out of every list
    CalendarDate today{}; // the local date, for the new users (left zero: none counted)
};

struct UsersSummary {
    uint32_t users = 0;         // every user not deleted
    uint32_t newLast7Days = 0;  // first call today or in the six days before
    uint32_t newLast30Days = 0; // first call today or in the 29 days before
    // Highest count first, ties by handle without regard to case; no entry
    // with a count of zero.
    std::array<std::vector<TopUser>, TopListCount> top;
};

// Reads USERS.DAT from the board's data folder into summary (left empty
// unless the outcome is Read): its first UserRecordsMost records, the
// outcome telling a file that holds more. Missing is no failure; a size
// that is no whole number of records is Malformed.
DataFileOutcome ReadUsersFile(const TgConfig& tgConfig, const HostPath& tgConfigPath,
                              const UserListRules& rules, UsersSummary& summary);

} // namespace board
