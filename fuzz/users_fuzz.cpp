// Fuzz target: the USERS.DAT reader. The input is a control byte (bit 0 the
// public lists, bit 1 today's date known, bit 2 an exclude of the first
// record's handle, bit 3 the bytes as they come, else cut to whole records),
// the lists' length as a signed byte, today as a day after 1990-01-01 (a
// word), then the file. The reader's summary must equal one worked out the
// slow way: every record parsed, every list sorted whole.
#include "fuzzboard.h"

#include "boardfiles.h"
#include "boardtext.h"
#include "boardusers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace board;

namespace {

// Stops at the first typed exclude that matches the user's handle; an empty list excludes nobody.
bool Excluded(const UserFigures& user, const std::vector<std::string>& excludes) {
    for (const std::string& typed : excludes) {
        if (HandleMatchesTyped(View(user.handle), typed)) return true;
    }
    return false;
}

// The summary of the records, each looked at on its own.
UsersSummary SlowSummary(const std::string& bytes, const UserListRules& rules) {
    UsersSummary summary;
    // Division drops a partial record at the end, and records past UserRecordsMost are left out,
    // so a huge file is summarised only up to that bound.
    const std::size_t records =
        std::min<std::size_t>(bytes.size() / UserRecordSize, UserRecordsMost);
    std::vector<TopUser> candidates[TopListCount];
    for (std::size_t n = 0; n < records; ++n) {
        const uint8_t* record = reinterpret_cast<const uint8_t*>(bytes.data()) + n * UserRecordSize;
        // The record's place in the file is passed on, and skipped records still advance it, so
        // user numbers do not close up over deleted ones.
        const UserFigures user = UserFiguresOf(record, uint32_t(n));
        if ((user.status & UserStatusDeleted) != 0 || user.handle.length == 0) continue;
        // UserCounts must agree with the test above on each record that gets past it.
        FUZZ_CHECK(UserCounts(record));
        ++summary.users;
        CalendarDate first{};
        // A month of 0 stands for an unknown today; both new-user counts then stay 0. A first-on
        // date that does not parse leaves the user counted but not as new.
        if (rules.today.month != 0 && ParseBoardDate(user.firstOn, first)) {
            const int64_t daysAgo = DayNumber(rules.today) - DayNumber(first);
            // Today is day 0, so 6 days ago adds to both windows and 7 days ago only to the longer
            // one. A date after today gives a negative age and adds to neither.
            summary.newLast7Days += daysAgo >= 0 && daysAgo < 7;
            summary.newLast30Days += daysAgo >= 0 && daysAgo < 30;
        }
        // This comes after the counting on purpose: locked-out and hidden users still add to the
        // totals and are kept only from the lists. The excludes below work the same way, public or
        // not.
        if (rules.publicOnly &&
            ((user.status & UserStatusLockedOut) != 0 || (user.flags & UserFlagHiddenList) != 0))
            continue;
        if (Excluded(user, rules.excludes)) continue;
        for (int l = 0; l < TopListCount; ++l) {
            const int64_t count = TopFigure(TopList(l), user);
            // A user whose figure is zero or less is no candidate, so a list may be shorter than
            // its length or empty.
            if (count > 0) candidates[l].push_back(TopUser{user, count});
        }
    }
    // The length comes from a signed byte, so it can be zero or negative: -1 is raised to 1, and
    // anything above TopListMostLength is lowered to it.
    const std::size_t length = std::size_t(std::clamp(rules.length, 1, TopListMostLength));
    for (int l = 0; l < TopListCount; ++l) {
        std::vector<TopUser>& list = candidates[l];
        // Highest count first, then by handle. The sort is stable, so users equal in both keep
        // file order; the user numbers compared later depend on that.
        std::stable_sort(list.begin(), list.end(), [](const TopUser& a, const TopUser& b) {
            if (a.count != b.count) return a.count > b.count;
            return CompareHandles(View(a.user.handle), View(b.user.handle)) < 0;
        });
        // Cut only after the full sort, or a late record with a high count would be lost.
        if (list.size() > length) list.resize(length);
        summary.top[l] = list;
    }
    return summary;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const FuzzTgConfig& config = FuzzBoardTgConfig();
    // Defaults for input shorter than the head: with no bytes at all the control is 0 and the list
    // length 10.
    uint8_t head[4] = {0, 10, 0, 0};
    const std::size_t headSize = std::min(size, sizeof head);
    std::memcpy(head, data, headSize);
    data += headSize;
    size -= headSize;
    const uint8_t control = head[0];
    const std::string bytes = (control & 8) ? std::string(reinterpret_cast<const char*>(data), size)
                                            : WholeRecords(data, size, UserRecordSize, 0);
    fixtures::WriteFile(FuzzBoard().Data("USERS.DAT"), bytes);

    UserListRules rules;
    rules.publicOnly = (control & 1) != 0;
    // Read as signed so that lengths below 1 are tried too: 0xFF gives -1.
    rules.length = int8_t(head[1]);
    // The word is low byte first: bytes 1 and 1 make 257 days, which is 1990-09-15.
    if (control & 2)
        rules.today =
            DateOfDayNumber(DayNumber(CalendarDate{1990, 1, 1}) + (head[2] | head[3] << 8));
    // With bit 3 set the file can be shorter than one record, so the size is tested before the
    // first is parsed. That record is used even when it is marked deleted.
    if ((control & 4) && bytes.size() >= UserRecordSize) {
        const UserFigures first = UserFiguresOf(reinterpret_cast<const uint8_t*>(bytes.data()), 0);
        rules.excludes.push_back(std::string(View(first.handle)));
    }

    UsersSummary summary;
    const DataFileOutcome outcome = ReadUsersFile(config.record, config.path, rules, summary);
    // An empty file leaves no remainder, so it is not malformed and goes on to the comparison with
    // zero records.
    if (bytes.size() % UserRecordSize != 0) {
        FUZZ_CHECK(outcome.state == DataFileState::Malformed);
        FUZZ_CHECK(summary.users == 0);
        return 0;
    }
    FUZZ_CHECK(outcome.state == DataFileState::Read);
    FUZZ_CHECK(!PastBound(outcome));

    const UsersSummary slow = SlowSummary(bytes, rules);
    FUZZ_CHECK(summary.users == slow.users);
    FUZZ_CHECK(summary.newLast7Days == slow.newLast7Days);
    FUZZ_CHECK(summary.newLast30Days == slow.newLast30Days);
    FUZZ_CHECK(summary.newLast7Days <= summary.newLast30Days);
    FUZZ_CHECK(summary.newLast30Days <= summary.users);
    for (int l = 0; l < TopListCount; ++l) {
        const std::vector<TopUser>& got = summary.top[l];
        const std::vector<TopUser>& want = slow.top[l];
        FUZZ_CHECK(got.size() == want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Compared place by place, so a wrong order among tied users fails here even when
            // their counts and handles are equal.
            FUZZ_CHECK(got[i].user.userNumber == want[i].user.userNumber);
            FUZZ_CHECK(got[i].count == want[i].count);
            FUZZ_CHECK(View(got[i].user.handle) == View(want[i].user.handle));
            // The count stored in the entry must also follow from the figures kept beside it.
            FUZZ_CHECK(got[i].count == TopFigure(TopList(l), got[i].user));
        }
    }
    return 0;
}
