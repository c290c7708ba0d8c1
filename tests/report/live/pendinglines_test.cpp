// The stream's lines for a slow reader, over a real pipe of one page: what
// the pipe cannot take waits, a pass's own lines are never dropped, past
// the bound the oldest not begun are dropped and counted, a line begun is
// finished first, and a reader gone is a failure, not a hang.
#include "pendinglines.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace report;

constexpr int pipeBytes = 4096;

class PendingLinesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
        ASSERT_EQ(::fcntl(fds[1], F_SETPIPE_SZ, pipeBytes), pipeBytes);
        pending.fd = fds[1];
        pending.bound = 2;
    }
    void TearDown() override {
        for (const int fd : fds)
            if (fd >= 0) ::close(fd);
    }

    // What the pipe holds now.
    std::string Drain() {
        std::string got;
        char buffer[8192];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            got.append(buffer, std::size_t(n));
        return got;
    }

    int fds[2] = {-1, -1};
    PendingLines pending;
};

// Lines of 1000 bytes, each told apart by its first letters.
std::vector<std::string> Lines(const std::string& name, int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string line = name + std::to_string(i) + " ";
        line.resize(1000, char('a' + i % 26));
        lines.push_back(line);
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

TEST_F(PendingLinesTest, AReaderThatReadsGetsEveryLineOfAPassPastTheBound) {
    const std::vector<std::string> lines = Lines("A", 10);
    AddLines(pending, lines);
    std::string got;
    for (int round = 0; round < 20 && LinesWaiting(pending); ++round) {
        ASSERT_TRUE(WriteWaiting(pending));
        got += Drain();
    }
    got += Drain();
    EXPECT_FALSE(LinesWaiting(pending));
    EXPECT_EQ(pending.dropped, 0u);
    EXPECT_EQ(got, Joined(lines));
}

TEST_F(PendingLinesTest, PastTheBoundTheOldestNotBegunAreDroppedAndCounted) {
    const std::vector<std::string> first = Lines("A", 10);
    AddLines(pending, first);
    ASSERT_TRUE(WriteWaiting(pending));
    // The pipe's page is full: the fifth line is begun, none is dropped.
    ASSERT_GT(pending.written, 0u);
    EXPECT_EQ(pending.lines.size(), 6u);
    EXPECT_EQ(pending.dropped, 0u);

    const std::vector<std::string> second = Lines("B", 1);
    AddLines(pending, second);
    ASSERT_TRUE(WriteWaiting(pending));
    EXPECT_EQ(pending.lines.size(), 2u) << "the begun line and the newest";
    EXPECT_EQ(pending.dropped, 5u);

    std::string got = Drain();
    for (int round = 0; round < 5 && LinesWaiting(pending); ++round) {
        ASSERT_TRUE(WriteWaiting(pending));
        got += Drain();
    }
    EXPECT_EQ(got, Joined({first[0], first[1], first[2], first[3], first[4], second[0]}));
    EXPECT_EQ(pending.taken, 6u);
}

TEST_F(PendingLinesTest, AReaderGoneIsAFailureAndNothingMoreIsWritten) {
    ::close(fds[0]);
    fds[0] = -1;
    AddLines(pending, Lines("A", 2));
    EXPECT_FALSE(WriteWaiting(pending));
    EXPECT_EQ(pending.failed, EPIPE);
    EXPECT_FALSE(WriteWaiting(pending));
    EXPECT_EQ(pending.lines.size(), 2u);
}

} // namespace
