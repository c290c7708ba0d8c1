// USERS.DAT in one pass: each record looked at where the reader's buffer
// holds it, its figures taken by offset only when it can enter a list, and
// each list kept as a heap of its length with the weakest entry on top, so
// a board of any size costs its reading and a few hundred entries.
#include "boardusers.h"

#include "boardtext.h"

#include <algorithm>
#include <cstring>

namespace board {

namespace {

constexpr std::size_t HandleAt = offsetof(HostUserRecord, name);
constexpr std::size_t LastDateAt = offsetof(HostUserRecord, lastDate);
constexpr std::size_t FirstDateAt = offsetof(HostUserRecord, firstDate);
constexpr std::size_t FlagsAt = offsetof(HostUserRecord, flags);
constexpr std::size_t StatusAt = offsetof(HostUserRecord, status);
constexpr std::size_t PubPostAt = offsetof(HostUserRecord, pubPost);
constexpr std::size_t PrivPostAt = offsetof(HostUserRecord, privPost);
constexpr std::size_t NetPostAt = offsetof(HostUserRecord, netPost);
constexpr std::size_t UploadsAt = offsetof(HostUserRecord, uploads);
constexpr std::size_t DownloadsAt = offsetof(HostUserRecord, downloads);
constexpr std::size_t UkAt = offsetof(HostUserRecord, uk);
constexpr std::size_t DkAt = offsetof(HostUserRecord, dk);
constexpr std::size_t TotalCallsAt = offsetof(HostUserRecord, totalCalls);
constexpr std::size_t UsersPrefetchAhead = 8;

// A text field copied as far as its length byte says and no further: the
// bytes behind it belong to the next field, which may be a secret.
template <std::size_t N> ShortString<N> TextField(const uint8_t* record, std::size_t offset) {
    ShortString<N> field{};
    const std::size_t length = record[offset] <= N ? record[offset] : N;
    Append(field, std::string_view(reinterpret_cast<const char*>(record + offset + 1), length));
    return field;
}

// a is shown before b: the higher count, then the handle without regard to
// case, then the lower record number, so equal handles still sort one way.
bool RanksBefore(const TopUser& a, const TopUser& b) {
    if (a.count != b.count) return a.count > b.count;
    const int byHandle = CompareHandles(View(a.user.handle), View(b.user.handle));
    if (byHandle != 0) return byHandle < 0;
    return a.user.userNumber < b.user.userNumber;
}

// The figure of a list, read in place, before any figure is copied; with
// the list known where it is called, the switch goes at compile time.
[[gnu::always_inline]] inline int64_t FigureInPlace(TopList list, const uint8_t* record) {
    switch (list) {
    case TopCallers:
        return FieldWord(record, TotalCallsAt);
    case TopUploaders:
        return FieldLong(record, UkAt);
    case TopDownloaders:
        return FieldLong(record, DkAt);
    default:
        return int64_t(FieldWord(record, PubPostAt)) + FieldWord(record, PrivPostAt) +
               FieldWord(record, NetPostAt);
    }
}

[[gnu::always_inline]] inline bool Counted(const uint8_t* record) {
    return (record[StatusAt] & UserStatusDeleted) == 0 && record[HandleAt] != 0;
}

bool Excluded(const ShortString<36>& handle, const std::vector<std::string>& excludes) {
    for (const std::string& typed : excludes) {
        if (HandleMatchesTyped(View(handle), typed)) return true;
    }
    return false;
}

// The month and two-digit year of a date field (its length byte, then
// "MM/DD/YY") as one number: compared at once, not byte by byte.
uint32_t MonthKey(const uint8_t* date) {
    uint16_t month = 0, year = 0;
    std::memcpy(&month, date + 1, sizeof month);
    std::memcpy(&year, date + 7, sizeof year);
    return uint32_t(month) | uint32_t(year) << 16;
}

uint32_t MonthKeyOf(const CalendarDate& date) {
    const int year = date.year % 100;
    const uint8_t field[9] = {
        8,   uint8_t('0' + date.month / 10), uint8_t('0' + date.month % 10), '/', '0', '1',
        '/', uint8_t('0' + year / 10),       uint8_t('0' + year % 10)};
    return MonthKey(field);
}

struct UserScan {
    const UserListRules& rules;
    UsersSummary& summary;
    std::size_t length;
    int64_t today;
    bool todayKnown;
    // A first call of the last 30 days lies in today's month or the one
    // 29 days back: a date in any other is no new user's, seen from four
    // bytes without parsing it.
    uint32_t recentMonths[2];
    // The least figure that may still enter each list: 1 until it is full,
    // then its weakest entry's (a tie may win by its handle). Kept here, so
    // most records are turned away without looking at the lists.
    int64_t entry[TopListCount];
};

bool InRecentMonth(const UserScan& scan, const uint8_t* date) {
    const uint32_t month = MonthKey(date);
    return month == scan.recentMonths[0] || month == scan.recentMonths[1];
}

void CountNewUser(UserScan& scan, const uint8_t* record) {
    if (!scan.todayKnown) return;
    const uint8_t* date = record + FirstDateAt;
    // A length past the field's eight reads as the field, as every string does.
    if (date[0] < 8 || !InRecentMonth(scan, date)) return;
    CalendarDate first{};
    if (!ParseBoardDate(TextField<8>(record, FirstDateAt), first)) return;
    const int64_t daysAgo = scan.today - DayNumber(first);
    if (daysAgo < 0) return; // a first call after today is no new user's
    if (daysAgo < 7) ++scan.summary.newLast7Days;
    if (daysAgo < 30) ++scan.summary.newLast30Days;
}

// Most users enter no list once the lists are full: their figures are
// looked at in place and nothing is copied.
void RankUser(UserScan& scan, const uint8_t* record, uint32_t userNumber) {
    static_assert(TopListCount == 4, "one figure a list");
    int64_t counts[TopListCount] = {
        FigureInPlace(TopCallers, record), FigureInPlace(TopUploaders, record),
        FigureInPlace(TopDownloaders, record), FigureInPlace(TopPosters, record)};
    // All four compared without a branch each: most records enter none.
    const bool wanted = (counts[0] >= scan.entry[0]) | (counts[1] >= scan.entry[1]) |
                        (counts[2] >= scan.entry[2]) | (counts[3] >= scan.entry[3]);
    if (!wanted) return;
    for (int l = 0; l < TopListCount; ++l) {
        if (counts[l] < scan.entry[l]) counts[l] = 0;
    }
    TopUser candidate{UserFiguresOf(record, userNumber), 0};
    if (Excluded(candidate.user.handle, scan.rules.excludes)) return;
    for (int l = 0; l < TopListCount; ++l) {
        if (counts[l] == 0) continue;
        std::vector<TopUser>& kept = scan.summary.top[l];
        candidate.count = counts[l];
        if (kept.size() < scan.length) {
            kept.push_back(candidate);
            std::push_heap(kept.begin(), kept.end(), RanksBefore);
        } else if (RanksBefore(candidate, kept.front())) {
            std::pop_heap(kept.begin(), kept.end(), RanksBefore);
            kept.back() = candidate;
            std::push_heap(kept.begin(), kept.end(), RanksBefore);
        }
        if (kept.size() == scan.length) scan.entry[l] = kept.front().count;
    }
}

} // namespace

UserFigures UserFiguresOf(const uint8_t* record, uint32_t userNumber) {
    UserFigures user;
    user.userNumber = userNumber;
    user.handle = TextField<36>(record, HandleAt);
    user.firstOn = TextField<8>(record, FirstDateAt);
    user.lastOn = FieldLong(record, LastDateAt);
    user.flags = record[FlagsAt];
    user.status = record[StatusAt];
    user.calls = FieldWord(record, TotalCallsAt);
    user.uploads = FieldWord(record, UploadsAt);
    user.downloads = FieldWord(record, DownloadsAt);
    user.uploadKb = FieldLong(record, UkAt);
    user.downloadKb = FieldLong(record, DkAt);
    user.publicPosts = FieldWord(record, PubPostAt);
    user.privatePosts = FieldWord(record, PrivPostAt);
    user.netmailPosts = FieldWord(record, NetPostAt);
    return user;
}

bool UserCounts(const uint8_t* record) {
    return Counted(record);
}

const char* TopListName(TopList list) {
    static const char* const names[TopListCount] = {"callers", "uploaders", "downloaders",
                                                    "posters"};
    return list < TopListCount ? names[list] : "";
}

int64_t TopFigure(TopList list, const UserFigures& user) {
    switch (list) {
    case TopCallers:
        return user.calls;
    case TopUploaders:
        return user.uploadKb;
    case TopDownloaders:
        return user.downloadKb;
    default:
        return int64_t(user.publicPosts) + user.privatePosts + user.netmailPosts;
    }
}

DataFileOutcome ReadUsersFile(const TgConfig& tgConfig, const HostPath& tgConfigPath,
                              const UserListRules& rules, UsersSummary& summary) {
    summary = UsersSummary{};
    RecordFile file;
    DataFileOutcome outcome = OpenOptionalDataFile(tgConfig, tgConfigPath, UsersFileName,
                                                   UserRecordSize, RecordCount::Whole, file);
    outcome.mostRecords = UserRecordsMost;
    outcome.recordsAre = "users";
    if (outcome.state != DataFileState::Read) return outcome;
    const int length = std::clamp(rules.length, 1, TopListMostLength);
    UserScan scan{rules, summary, std::size_t(length), 0, rules.today.month != 0, {}, {}};
    std::fill(std::begin(scan.entry), std::end(scan.entry), 1);
    if (scan.todayKnown) {
        scan.today = DayNumber(rules.today);
        scan.recentMonths[0] = MonthKeyOf(rules.today);
        scan.recentMonths[1] = MonthKeyOf(DateOfDayNumber(scan.today - 29));
    }
    for (auto& kept : summary.top)
        kept.reserve(scan.length);
    uint32_t userNumber = 0;
    while (userNumber < UserRecordsMost) {
        RecordRun run;
        if (const FileResult taken = TryTakeWholeRecords(file, run); !taken.Ok()) {
            NoteReadFailure(outcome, taken);
            summary = UsersSummary{};
            return outcome;
        }
        if (run.count == 0) break;
        run.count = std::min<std::size_t>(run.count, UserRecordsMost - userNumber);
        for (std::size_t i = 0; i < run.count; ++i, ++userNumber) {
            const uint8_t* record = RunRecord(run, i, UserRecordSize);
            // The fields lie on five cache lines of a record the size of
            // eleven: asking for a later record's hides the wait for them.
            if (i + UsersPrefetchAhead < run.count) {
                const uint8_t* ahead = record + UsersPrefetchAhead * UserRecordSize;
                __builtin_prefetch(ahead + FirstDateAt);
                __builtin_prefetch(ahead + StatusAt);
                __builtin_prefetch(ahead + PubPostAt);
                __builtin_prefetch(ahead + UploadsAt);
                __builtin_prefetch(ahead + TotalCallsAt);
            }
            if (!Counted(record)) continue;
            ++summary.users;
            CountNewUser(scan, record);
            const uint8_t status = record[StatusAt];
            if (rules.publicOnly && ((status & UserStatusLockedOut) != 0 ||
                                     (record[FlagsAt] & UserFlagHiddenList) != 0))
                continue;
            RankUser(scan, record, userNumber);
        }
    }
    TryCloseRecordFile(file);
    for (auto& kept : summary.top)
        std::sort_heap(kept.begin(), kept.end(), RanksBefore);
    return outcome;
}

} // namespace board
