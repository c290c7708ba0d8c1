// Today's callers as the pass reads them from the end of LASTON.DAT, and as a
// watch reads on from its last pass: for a file in time order both give what
// a scan from the start gives (the fixture's own calls of today), across the
// read's blocks, with a cut tail, --exclude and the cap; a file replaced,
// rewritten, cut or met by a new day is read anew; calls out of order further
// back than a block are not found.
#include "reportboard.h"

#include "gather.h"
#include "recordfile.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace report;

namespace {

// Records in one read block of the pass.
const int Block = int(RecordFileBufferSize / 145);

class TodaysCallers : public ReportBoardTest {
  protected:
    // earlier calls a minute apart before today, then today's ten seconds
    // apart from 00:00, then later ones from tomorrow (a clock set wrong),
    // numbered from first on.
    std::vector<fixtures::Call> Calls(int earlier, int todays, int first = 1, int later = 0) const {
        std::vector<fixtures::Call> calls;
        const auto add = [&](int32_t logon) {
            const int32_t number = first + int32_t(calls.size());
            calls.push_back(CallAt(number, "Caller " + std::to_string(number), logon));
        };
        for (int i = 0; i < earlier; ++i)
            add(today.start - (earlier - i) * 60);
        for (int i = 0; i < todays; ++i)
            add(today.start + i * 10);
        for (int i = 0; i < later; ++i)
            add(today.start + 86400 + i * 10);
        return calls;
    }

    void Append(const std::vector<fixtures::Call>& calls) const {
        std::string bytes;
        for (const fixtures::Call& call : calls)
            bytes += fixtures::LastOnRecord(call);
        fixtures::AppendFile(board.Data("LASTON.DAT"), bytes);
    }

    // The pass, with the watch's memory or (nullptr) as a one-off report.
    int Pass(PassMemory* memory, std::vector<std::string> excludes = {}) {
        ReportOptions options;
        options.board = board.root;
        options.excludes = std::move(excludes);
        return GatherSnapshot(options, snapshot, error, memory);
    }

    // What a scan from the start lists: every call of today's window in file
    // order, the excluded handles left out.
    static std::vector<int32_t> TodaysNumbers(const std::vector<fixtures::Call>& calls,
                                              int32_t dayStart,
                                              const std::vector<std::string>& excludes = {}) {
        std::vector<int32_t> numbers;
        for (const fixtures::Call& call : calls) {
            bool excluded = false;
            for (const std::string& handle : excludes)
                excluded |= handle == call.handle;
            if (call.logonTime >= dayStart && call.logonTime < dayStart + 86400 && !excluded)
                numbers.push_back(call.number);
        }
        return numbers;
    }

    // Changes the board's files as the test of that name asks.
    void ChangeFile(int change);

    std::vector<int32_t> Listed() const {
        std::vector<int32_t> numbers;
        for (const ReportCaller& caller : snapshot.callers)
            numbers.push_back(caller.caller);
        return numbers;
    }
};

TEST_F(TodaysCallers, ReadFromTheEndAndReadOnEqualAScanFromTheStart) {
    struct Case {
        const char* name;
        int earlier;
        int todays;
        std::size_t cutTail; // bytes of one more of today's calls being appended
        std::vector<std::string> excludes;
        int later = 0; // calls after today's window at the end
    };
    const Case cases[] = {
        {"an empty file", 0, 0, 0, {}},
        {"all today, over three blocks", 0, 2 * Block + 17, 0, {}},
        {"none today", 3 * Block, 0, 0, {}},
        {"today's calls spanning a block boundary", 3 * Block, Block + 10, 0, {}},
        {"today's calls exactly the last block", 2 * Block, Block, 0, {}},
        {"today's first call the last of a block", 2 * Block, Block + 1, 0, {}},
        {"a part-record at the end", 1000, 20, 100, {}},
        {"a file of exactly one block", Block - 30, 30, 0, {}},
        {"one block, all today", 0, Block, 0, {}},
        {"one call, today", 0, 1, 0, {}},
        {"one call, earlier", 1, 0, 0, {}},
        {"--exclude", 2 * Block, 40, 0, {"Caller " + std::to_string(2 * Block + 3), "Caller 1"}},
        {"over a block of calls after today's window", 2 * Block, 30, 0, {}, Block + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDays({Today(uint16_t(c.todays))});
        std::vector<fixtures::Call> calls = Calls(c.earlier, c.todays, 1, c.later);
        WriteCalls(calls);
        const int32_t newest = int32_t(calls.size());
        if (c.cutTail > 0) {
            const fixtures::Call coming = CallAt(newest + 1, "Coming", today.start + 86000);
            fixtures::AppendFile(board.Data("LASTON.DAT"),
                                 fixtures::LastOnRecord(coming).substr(0, c.cutTail));
        }
        const std::vector<int32_t> expected = TodaysNumbers(calls, today.start, c.excludes);

        ASSERT_EQ(Pass(nullptr, c.excludes), ReportOk) << error.message;
        EXPECT_EQ(Listed(), expected);
        EXPECT_EQ(snapshot.hasCalls, !calls.empty());
        EXPECT_EQ(snapshot.totalCalls, newest);

        // The watch: its first pass, then three calls appended (two of today,
        // one out of order before it), read on from the last pass.
        PassMemory memory;
        ASSERT_EQ(Pass(&memory, c.excludes), ReportOk) << error.message;
        EXPECT_EQ(Listed(), expected);
        if (c.cutTail > 0) continue; // read anew until the tail is whole
        const std::vector<fixtures::Call> more = {
            CallAt(newest + 1, "Late One", today.start + 50000),
            CallAt(newest + 2, "Yesterday's", today.start - 5),
            CallAt(newest + 3, "Late Two", today.start + 50001)};
        Append(more);
        calls.insert(calls.end(), more.begin(), more.end());
        ASSERT_EQ(Pass(&memory, c.excludes), ReportOk) << error.message;
        EXPECT_EQ(Listed(), TodaysNumbers(calls, today.start, c.excludes));
        EXPECT_EQ(snapshot.totalCalls, newest + 3);
        // The newest call of the last pass, read again, and the three new ones;
        // an empty file is read anew, from the end.
        if (newest > 0) {
            EXPECT_EQ(memory.callerLog.recordsReadLastPass, 4u);
        }
        const std::vector<int32_t> watched = Listed();
        ASSERT_EQ(Pass(nullptr, c.excludes), ReportOk) << error.message;
        EXPECT_EQ(watched, Listed()) << "the watch and a one-off report differ";
    }
}

// Whatever else happened to the file since the last pass, the next pass
// gives what a one-off report of the file gives.
enum class Change { RewrittenInPlace, Replaced, CutShorter, Emptied, NewDay, CutTail };

void TodaysCallers::ChangeFile(int change) {
    switch (Change(change)) {
    case Change::RewrittenInPlace: {
        std::string bytes;
        for (const fixtures::Call& call : Calls(2 * Block, 70, 5000))
            bytes += fixtures::LastOnRecord(call);
        FILE* f = std::fopen(board.Data("LASTON.DAT").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
        return;
    }
    case Change::Replaced:
        WriteCalls(Calls(3 * Block, 9, 7000));
        return;
    case Change::CutShorter:
        WriteCalls(Calls(Block, 5));
        return;
    case Change::Emptied:
        WriteCalls({});
        return;
    case Change::NewDay: {
        fixtures::HistoryDay tomorrow = Today(0);
        tomorrow.date = fixtures::DateDaysBefore(fixtures::Day{0, 0, 0, today.start + 86400}, 0);
        WriteDays({Today(40), tomorrow});
        Append({CallAt(9000, "After Midnight", today.start + 86400 + 60)});
        return;
    }
    case Change::CutTail:
        fixtures::AppendFile(
            board.Data("LASTON.DAT"),
            fixtures::LastOnRecord(CallAt(9001, "Cut", today.start + 80000)).substr(0, 60));
        return;
    }
}

TEST_F(TodaysCallers, AFileNotOnlyGrownIsReadAnew) {
    const struct {
        const char* name;
        Change change;
    } cases[] = {
        {"truncated and rewritten longer in place", Change::RewrittenInPlace},
        {"replaced by a longer file", Change::Replaced},
        {"cut shorter", Change::CutShorter},
        {"emptied", Change::Emptied},
        {"a new day in HISTORY.DAT, the file grown", Change::NewDay},
        {"grown by a cut tail", Change::CutTail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDays({Today(40)});
        WriteCalls(Calls(2 * Block, 40));
        PassMemory memory;
        ASSERT_EQ(Pass(&memory), ReportOk) << error.message;
        ASSERT_EQ(snapshot.callers.size(), 40u);
        ChangeFile(int(c.change));
        ASSERT_EQ(Pass(&memory), ReportOk) << error.message;
        const std::vector<int32_t> watched = Listed();
        const int32_t watchedTotal = snapshot.totalCalls;
        const uint64_t watchedRead = memory.callerLog.recordsReadLastPass;
        ASSERT_EQ(Pass(nullptr), ReportOk) << error.message;
        EXPECT_EQ(watched, Listed());
        EXPECT_EQ(watchedTotal, snapshot.totalCalls);
        // Read from the end: whole blocks, not the one newest record and on.
        if (snapshot.hasCalls) {
            EXPECT_GE(watchedRead, uint64_t(Block)) << "read on, not anew";
        }
    }
}

// A format that lists no caller gets the same total from the newest call
// alone; a watch that tells changes lists them whatever its format.
TEST_F(TodaysCallers, WithoutCallersListedOnlyTheNewestCallIsRead) {
    struct Case {
        const char* name;
        int earlier;
        int todays;
        std::size_t cutTail;
    };
    const Case cases[] = {
        {"an empty file", 0, 0, 0},
        {"today's calls over three blocks", Block, 2 * Block + 17, 0},
        {"none today", 3 * Block, 0, 0},
        {"a part-record at the end", 1000, 20, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDays({Today(uint16_t(c.todays))});
        const std::vector<fixtures::Call> calls = Calls(c.earlier, c.todays);
        WriteCalls(calls);
        if (c.cutTail > 0) {
            const fixtures::Call coming = CallAt(9999, "Coming", today.start + 86000);
            fixtures::AppendFile(board.Data("LASTON.DAT"),
                                 fixtures::LastOnRecord(coming).substr(0, c.cutTail));
        }
        ReportOptions options;
        options.board = board.root;
        options.callersListed = false;
        PassMemory memory;
        ASSERT_EQ(GatherSnapshot(options, snapshot, error, &memory), ReportOk) << error.message;
        EXPECT_TRUE(snapshot.callers.empty());
        EXPECT_EQ(snapshot.hasCalls, !calls.empty());
        EXPECT_EQ(snapshot.totalCalls, int32_t(calls.size()));
        EXPECT_EQ(memory.callerLog.recordsReadLastPass, calls.empty() ? 0u : 1u);

        options.follow = true;
        ASSERT_EQ(GatherSnapshot(options, snapshot, error, &memory), ReportOk) << error.message;
        EXPECT_EQ(Listed(), TodaysNumbers(calls, today.start));
        EXPECT_EQ(snapshot.totalCalls, int32_t(calls.size()));
    }
}

// A format that shows only the newest callers (the bulletin of today) gets
// those of the whole day's list and the count of the listed ones before
// them, hidden callers left out of both in the public view; past the cap
// too, where the cap decides which are the day's. A watch lists them all.
TEST_F(TodaysCallers, TheNewestAloneAreThoseOfTheWholeDaysList) {
    constexpr std::size_t keep = 46;
    struct Case {
        const char* name;
        int earlier;
        int todays;
        int hiddenEvery; // every nth call hidden; 0: none
        std::vector<std::string> excludes;
        bool packed = false; // today's calls a second apart, over and over, all in the window
    };
    const Case cases[] = {
        {"none today", Block, 0, 0, {}},
        {"fewer than kept", Block, 10, 3, {}},
        {"exactly as many listed as kept", 0, int(keep) + 2, int(keep) / 2, {}},
        {"over three blocks, --exclude",
         Block,
         2 * Block + 17,
         7,
         {"Caller " + std::to_string(Block + 2 * Block + 10)}},
        {"all hidden", 0, 100, 1, {}},
        {"past the cap", 0, 65535 + 300, 5, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDays({Today(uint16_t(std::min(c.todays, 65535)))});
        std::vector<fixtures::Call> calls = Calls(c.earlier, c.todays);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (c.hiddenEvery > 0) calls[i].hidden = (calls[i].number % c.hiddenEvery) == 0;
            if (c.packed) calls[i].logonTime = today.start + int32_t(i % 86400);
        }
        WriteCalls(calls);
        ReportOptions options;
        options.board = board.root;
        options.publicOnly = true;
        options.excludes = c.excludes;
        // The whole day's list, and what of it the newest are.
        ASSERT_EQ(GatherSnapshot(options, snapshot, error), ReportOk) << error.message;
        std::vector<int32_t> listed;
        for (const ReportCaller& caller : snapshot.callers) {
            if (CallerListed(caller, options)) listed.push_back(caller.caller);
        }
        const std::size_t older = listed.size() > keep ? listed.size() - keep : 0;
        const std::vector<int32_t> newest(listed.begin() + std::ptrdiff_t(older), listed.end());

        options.newestCallersKept = keep;
        ASSERT_EQ(GatherSnapshot(options, snapshot, error), ReportOk) << error.message;
        EXPECT_EQ(Listed(), newest);
        EXPECT_EQ(snapshot.olderCallersLeftOut, older);
        EXPECT_EQ(snapshot.totalCalls, int32_t(calls.size()));

        PassMemory memory;
        ASSERT_EQ(GatherSnapshot(options, snapshot, error, &memory), ReportOk) << error.message;
        EXPECT_EQ(snapshot.olderCallersLeftOut, 0u);
        EXPECT_EQ(
            snapshot.callers.size(),
            std::min<std::size_t>(TodaysNumbers(calls, today.start, c.excludes).size(), 65535));
    }
}

// The rule the manual states: a call of today's window further back than a
// whole block of earlier calls is not found; inside the blocks read it is.
TEST_F(TodaysCallers, CallsOutOfOrderFurtherBackThanABlockAreNotThere) {
    WriteDays({Today(6)});
    std::vector<fixtures::Call> calls = Calls(2 * Block, 5, 2);
    calls.insert(calls.begin(), CallAt(1, "Lost", today.start + 1));
    // Out of order too, but inside the last block, with today's.
    calls[std::size_t(Block + 20)].logonTime = today.start + 2;
    WriteCalls(calls);
    ASSERT_EQ(Pass(nullptr), ReportOk) << error.message;
    std::vector<int32_t> expected = {calls[std::size_t(Block + 20)].number};
    for (int i = 0; i < 5; ++i)
        expected.push_back(2 * Block + 2 + i);
    EXPECT_EQ(Listed(), expected);
}

} // namespace
