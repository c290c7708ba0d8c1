// The writers whose rows grow with the day write a block at a time: what is
// left in the block after the writer returns is less than a block and a
// row, the bytes on the descriptor and that rest are the whole document,
// and a descriptor that takes nothing leaves the failure and no growing
// block behind.
#include "formats.h"
#include "reportoptions.h"
#include "reportstream.h"
#include "snapshot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace report;

namespace {

// A day of many callers: far more than a block of any format.
BoardSnapshot BusyDay() {
    BoardSnapshot s;
    s.generatedText = "2026-12-23T15:26:40+00:00";
    s.boardName = "Busy Board";
    ReportDay day;
    day.date = day.storedDate = "2026-12-23";
    day.dateParsed = true;
    day.dayStart = 1798070400 - 86400;
    day.calls = 20000;
    s.today = day;
    s.history = {day};
    s.todayCurrent = true;
    s.hasCalls = true;
    s.totalCalls = 20000;
    for (int32_t i = 1; i <= 20000; ++i) {
        ReportCaller c;
        c.caller = i;
        Assign(c.handle, "Caller number " + std::to_string(i));
        c.node = 1 + i % 4;
        c.logon = day.dayStart + i * 4;
        c.logoff = c.logon + 3;
        c.speed = 28800;
        s.callers.push_back(c);
    }
    return s;
}

std::string ReadAll(int fd) {
    std::string bytes;
    ::lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, std::size_t(n));
    return bytes;
}

struct StreamedFormat {
    const char* name;
    ReportFormat format;
};

const StreamedFormat Streamed[] = {
    {"text", ReportFormat::Text},
    {"json", ReportFormat::Json},
    {"html", ReportFormat::Html},
};

TEST(ReportStream, RowsOfTheDayGoOutInBlocksAndTogetherMakeTheWholeDocument) {
    const BoardSnapshot s = BusyDay();
    for (const StreamedFormat& f : Streamed) {
        SCOPED_TRACE(f.name);
        ReportOptions options;
        options.format = f.format;
        std::string whole;
        RenderReport(s, options, whole);
        ASSERT_GT(whole.size(), 4 * ReportBlockBytes);

        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        ReportStream out;
        out.fd = ::fileno(file);
        StreamReport(s, options, out);
        // A block ends where a row does: what stays is under a block and a row.
        EXPECT_LT(out.block.size(), ReportBlockBytes + 4096);
        const std::size_t written = whole.size() - out.block.size();
        EXPECT_EQ(ReadAll(out.fd).size(), written);
        FinishStream(out);
        EXPECT_TRUE(out.block.empty());
        EXPECT_EQ(out.failed, 0);
        EXPECT_EQ(ReadAll(out.fd), whole);
        std::fclose(file);
    }
}

TEST(ReportStream, ADescriptorThatTakesNothingKeepsTheFailureAndNoGrowingBlock) {
    const BoardSnapshot s = BusyDay();
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    for (const StreamedFormat& f : Streamed) {
        SCOPED_TRACE(f.name);
        ReportOptions options;
        options.format = f.format;
        ReportStream out;
        out.fd = full;
        StreamReport(s, options, out);
        EXPECT_EQ(out.failed, ENOSPC);
        EXPECT_LT(out.block.size(), ReportBlockBytes + 4096);
        FinishStream(out);
        EXPECT_EQ(out.failed, ENOSPC);
    }
    ::close(full);
}

} // namespace
