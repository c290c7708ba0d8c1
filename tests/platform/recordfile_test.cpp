// Record files: the DOS error numbers of failed opens, the two open modes and
// their lock, whole-record reads (copied or in place, in sequence or in
// blocks by record number), a record appended in two writes waited for, and
// the run-time error stop for a record that cannot be read whole.
#include "recordfile.h"
#include "runerror.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class RecordFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vq-recordfile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        ::chmod(pattern, 0755); // reachable by the unprivileged user of some checks
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string Path(const char* name) const { return folder + "/" + name; }

    void WriteFile(const char* name, const std::string& bytes) const {
        const int fd = ::open(Path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(fd);
    }

    std::string folder;
};

TEST(DosErrorFromErrno, MapsToTheDosNumbers) {
    const int cases[][2] = {{ENOENT, 2},   {ENOTDIR, 3}, {EMFILE, 4},      {ENFILE, 4},
                            {EACCES, 5},   {EPERM, 5},   {EROFS, 5},       {EISDIR, 5},
                            {ENOSPC, 101}, {EIO, 5},     {ENAMETOOLONG, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(DosErrorFromErrno(c[0]), c[1]) << c[0];
}

TEST_F(RecordFileTest, FailedOpensGiveTheDosErrorNumber) {
    WriteFile("plain", "x");
    ::mkdir(Path("folder").c_str(), 0755);
    ::mkfifo(Path("fifo").c_str(), 0644);
    ASSERT_EQ(::symlink("/dev/zero", Path("zero").c_str()), 0);
    const struct {
        const char* name;
        uint8_t mode;
        int error;
        int cause; // the errno given with it
    } cases[] = {
        {"missing", OpenReadWrite, 2, ENOENT},
        {"missing", OpenReadDenyWrite, 2, ENOENT},
        {"plain/below", OpenReadWrite, 3, ENOTDIR},
        {"folder", OpenReadWrite, 5, EISDIR},
        {"folder", OpenReadDenyWrite, 5, EISDIR},
        {"plain", OpenReadWrite, 0, 0},
        {"plain", OpenReadDenyWrite, 0, 0},
        // No plain file: a FIFO would block the read, a device never ends.
        {"fifo", OpenReadWrite, 5, ENOTSUP},
        {"fifo", OpenReadDenyWrite, 5, ENOTSUP},
        {"zero", OpenReadWrite, 5, ENOTSUP},
        {"zero", OpenReadDenyWrite, 5, ENOTSUP},
    };
    for (const auto& c : cases) {
        RecordFile file;
        const FileResult opened = OpenRecordFile(file, Path(c.name).c_str(), 1, c.mode, "test");
        EXPECT_EQ(opened.dosError, c.error) << c.name << " mode " << int(c.mode);
        EXPECT_EQ(opened.cause, c.cause) << c.name << " mode " << int(c.mode);
        EXPECT_EQ(file.fd >= 0, c.error == 0) << c.name;
    }
}

TEST_F(RecordFileTest, ReadWriteModeRefusesAFileTheUserMayNotWrite) {
    WriteFile("readonly", "abcd");
    ::chmod(Path("readonly").c_str(), 0444);
    // Root writes anything, so the check runs as an unprivileged user.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
        RecordFile write, read;
        const int writeError =
            OpenRecordFile(write, Path("readonly").c_str(), 4, OpenReadWrite, "t").dosError;
        const int readError =
            OpenRecordFile(read, Path("readonly").c_str(), 4, OpenReadDenyWrite, "t").dosError;
        _exit(writeError * 10 + readError);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 50) << "mode 2 denied (5), mode 32 allowed (0)";
}

TEST_F(RecordFileTest, DenyWriteModeHoldsASharedLockAndYieldsToAWriter) {
    WriteFile("shared", std::string(10, 'x'));
    {
        RecordFile file;
        ASSERT_EQ(OpenRecordFile(file, Path("shared").c_str(), 5, OpenReadDenyWrite, "t").dosError,
                  0);
        // Another open file description asking for a write lock meets our read lock.
        const int other = ::open(Path("shared").c_str(), O_RDWR);
        struct flock query {};
        query.l_type = F_WRLCK;
        query.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(other, F_OFD_GETLK, &query), 0);
        EXPECT_EQ(query.l_type, F_RDLCK);
        ::close(other);
    }
    const int writer = ::open(Path("shared").c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(writer, F_OFD_SETLK, &lock), 0) << "the viewer's lock went with its close";
    RecordFile file;
    EXPECT_EQ(OpenRecordFile(file, Path("shared").c_str(), 5, OpenReadDenyWrite, "t").dosError, 5);
    // Compatibility mode takes no lock and so is not kept out.
    RecordFile compatible;
    EXPECT_EQ(OpenRecordFile(compatible, Path("shared").c_str(), 5, OpenReadWrite, "t").dosError,
              0);
    ::close(writer);
    EXPECT_TRUE(QueryFileLocks(Path("shared").c_str()).Ok());
}

TEST_F(RecordFileTest, ReadsWholeRecordsAndSeesRecordsAppendedWhileOpen) {
    WriteFile("records", "aaabbbccc");
    RecordFile file;
    ASSERT_EQ(OpenRecordFile(file, Path("records").c_str(), 3, OpenReadWrite, "t").dosError, 0);
    char record[4] = {};
    int count = 0;
    while (!AtEndOfFile(file)) {
        ReadRecord(file, record);
        ++count;
        if (count == 2) {
            const int fd = ::open(Path("records").c_str(), O_WRONLY | O_APPEND);
            ASSERT_EQ(::write(fd, "ddd", 3), 3);
            ::close(fd);
        }
    }
    EXPECT_EQ(count, 4);
    EXPECT_STREQ(record, "ddd");
    SeekRecord(file, 1);
    ReadRecord(file, record);
    EXPECT_STREQ(record, "bbb");
}

// Records of seven digits, numbered from 0: 7 bytes do not divide the
// read-ahead block, so records straddle it.
std::string NumberedRecords(int records) {
    std::string bytes;
    for (int i = 0; i < records; ++i) {
        char record[16]; // room for any int, though only seven digits are kept
        std::snprintf(record, sizeof record, "%07d", i);
        bytes.append(record, 7);
    }
    return bytes;
}

TEST_F(RecordFileTest, ManyRecordsAcrossBufferBoundaries) {
    const int records = int(RecordFileBufferSize / 7) * 3 + 5;
    WriteFile("many", NumberedRecords(records));
    RecordFile file;
    ASSERT_EQ(OpenRecordFile(file, Path("many").c_str(), 7, OpenReadDenyWrite, "t").dosError, 0);
    int count = 0;
    char record[8] = {};
    while (!AtEndOfFile(file)) {
        ReadRecord(file, record);
        char expected[8];
        std::snprintf(expected, sizeof expected, "%07d", count);
        ASSERT_STREQ(record, expected);
        ++count;
    }
    EXPECT_EQ(count, records);
}

TEST_F(RecordFileTest, RecordsInPlaceAcrossBufferBoundaries) {
    const int records = int(RecordFileBufferSize / 7) * 2 + 3;
    WriteFile("many", NumberedRecords(records));
    RecordFile file;
    ASSERT_EQ(OpenRecordFile(file, Path("many").c_str(), 7, OpenReadDenyWrite, "t").dosError, 0);
    int count = 0;
    while (WholeRecordAhead(file)) {
        const uint8_t* record = NextRecordBytes(file);
        char expected[8];
        std::snprintf(expected, sizeof expected, "%07d", count);
        ASSERT_EQ(std::memcmp(record, expected, 7), 0) << count;
        ++count;
    }
    EXPECT_EQ(count, records);
    EXPECT_TRUE(AtEndOfFile(file));
}

// Blocks by record number, as a reader going back from the end takes them:
// the records asked for, cut at the end of the file and at a block's size,
// and the sequential reads going on where they stood.
TEST_F(RecordFileTest, BlocksByRecordNumberLeaveTheScanWhereItWas) {
    const uint64_t perBlock = RecordFileBufferSize / 7;
    const uint64_t records = perBlock * 2 + 5;
    WriteFile("many", NumberedRecords(int(records)));
    RecordFile file;
    ASSERT_TRUE(OpenRecordFile(file, Path("many").c_str(), 7, OpenReadOnly, "t").Ok());
    EXPECT_EQ(RecordsPerBlock(file), perBlock);
    char record[8] = {};
    ReadRecord(file, record); // the scan has read ahead past record 0
    const struct {
        uint64_t first;
        std::size_t count;
        std::size_t got;
    } cases[] = {
        {records - 10, 10, 10},              // the last records
        {records - 3, 10, 3},                // past the end: the whole records there
        {records, 1, 0},                     // at the end
        {records + 100, 5, 0},               // beyond it
        {perBlock - 2, 4, 4},                // across a block of the scan
        {0, std::size_t(records), perBlock}, // at most a block
        {7, 0, 0},
    };
    for (const auto& c : cases) {
        RecordRun run;
        ASSERT_TRUE(TryReadRecordsAt(file, c.first, c.count, run).Ok()) << c.first;
        ASSERT_EQ(run.count, c.got) << c.first;
        for (std::size_t i = 0; i < run.count; ++i) {
            char expected[8];
            std::snprintf(expected, sizeof expected, "%07d", int(c.first + i));
            ASSERT_EQ(std::memcmp(RunRecord(run, i, 7), expected, 7), 0) << c.first << "+" << i;
        }
    }
    ReadRecord(file, record);
    EXPECT_STREQ(record, "0000001");
}

// The whole records a file holds: a tail still cut after the moment's wait
// is left out and told; one completed during the wait is counted.
TEST_F(RecordFileTest, CountingWholeRecordsWaitsForACutTail) {
    const struct {
        const char* bytes;
        uint64_t records;
        bool cut;
    } cases[] = {{"", 0, false}, {"aa", 0, true}, {"aaabbb", 2, false}, {"aaabbbc", 2, true}};
    for (const auto& c : cases) {
        WriteFile("tail", c.bytes);
        RecordFile file;
        ASSERT_TRUE(OpenRecordFile(file, Path("tail").c_str(), 3, OpenReadOnly, "t").Ok());
        uint64_t records = 99;
        bool cut = !c.cut;
        ASSERT_TRUE(TryCountWholeRecords(file, records, cut).Ok()) << c.bytes;
        EXPECT_EQ(records, c.records) << c.bytes;
        EXPECT_EQ(cut, c.cut) << c.bytes;
    }
    WriteFile("torn", "aaab");
    RecordFile file;
    ASSERT_TRUE(OpenRecordFile(file, Path("torn").c_str(), 3, OpenReadOnly, "t").Ok());
    std::thread writer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const int fd = ::open(Path("torn").c_str(), O_WRONLY | O_APPEND);
        if (fd >= 0 && ::write(fd, "bb", 2) == 2) ::close(fd);
    });
    uint64_t records = 0;
    bool cut = true;
    const FileResult counted = TryCountWholeRecords(file, records, cut);
    writer.join();
    ASSERT_TRUE(counted.Ok());
    EXPECT_EQ(records, 2u);
    EXPECT_FALSE(cut);
}

// What a scan meets at the end of a file: the whole records, then nothing
// (the end) or a tail still cut after the wait, which the scan leaves out.
TEST_F(RecordFileTest, WholeRecordAheadStopsAtTheEndAndAtACutTail) {
    const struct {
        const char* bytes;
        int wholeRecords;
        bool byteLeft; // AtEndOfFile false at the stop
    } cases[] = {
        {"", 0, false},       {"aa", 0, true},      {"aaa", 1, false},
        {"aaabbb", 2, false}, {"aaabbbc", 2, true}, {"aaabbbcc", 2, true},
    };
    for (const auto& c : cases) {
        WriteFile("tail", c.bytes);
        RecordFile file;
        ASSERT_EQ(OpenRecordFile(file, Path("tail").c_str(), 3, OpenReadDenyWrite, "t").dosError,
                  0);
        int count = 0;
        while (WholeRecordAhead(file)) {
            const uint8_t* record = NextRecordBytes(file);
            EXPECT_EQ(record[0], "ab"[count]) << c.bytes;
            ++count;
        }
        EXPECT_EQ(count, c.wholeRecords) << c.bytes;
        EXPECT_FALSE(WholeRecordAhead(file)) << "asked again: " << c.bytes;
        EXPECT_EQ(AtEndOfFile(file), !c.byteLeft) << c.bytes;
    }
}

// The Try forms give back the failure the plain forms stop on, and the
// program goes on: a read the system refuses (the process's own memory
// file reads as EIO at offset 0), a record cut short, a seek before the start.
TEST_F(RecordFileTest, TryFormsReturnTheFailureInsteadOfStopping) {
    WriteFile("cut", "aa");
    RecordFile memory, cut, seek;
    ASSERT_TRUE(OpenRecordFile(memory, "/proc/self/mem", 3, OpenReadOnly, "t").Ok());
    ASSERT_TRUE(OpenRecordFile(cut, Path("cut").c_str(), 3, OpenReadOnly, "t").Ok());
    ASSERT_TRUE(OpenRecordFile(seek, Path("cut").c_str(), 3, OpenReadOnly, "t").Ok());
    char record[3];
    const uint8_t* bytes = nullptr;
    RecordRun run;
    bool flag = true;
    const struct {
        const char* call;
        FileResult result;
        int dosError;
        int cause;
    } cases[] = {
        {"TryTakeWholeRecords on memory", TryTakeWholeRecords(memory, run), 5, EIO},
        {"TryReadRecord on memory", TryReadRecord(memory, record), 5, EIO},
        {"TryAtEndOfFile on memory", TryAtEndOfFile(memory, flag), 5, EIO},
        {"TryNextRecordBytes on a cut record", TryNextRecordBytes(cut, bytes), 100, 0},
        {"TryReadRecord on a cut record", TryReadRecord(cut, record), 100, 0},
        {"TrySeekRecord before the start", TrySeekRecord(seek, -1), 100, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.dosError, c.dosError) << c.call;
        EXPECT_EQ(c.result.cause, c.cause) << c.call;
    }
    RecordRun block;
    const FileResult blockRead = TryReadRecordsAt(memory, 0, 1, block);
    EXPECT_EQ(blockRead.dosError, 5);
    EXPECT_EQ(blockRead.cause, EIO);
    EXPECT_EQ(block.count, 0u);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(run.count, 0u);
    // A cut tail is no failure for a run: the scan ends before it, as ever.
    EXPECT_TRUE(TryTakeWholeRecords(cut, run).Ok());
    EXPECT_EQ(run.count, 0u);
}

// A board's writer appends a record in two writes; the reader that meets the
// first part takes the record whole once the second follows a moment later.
TEST_F(RecordFileTest, ARecordAppendedInTwoWritesIsWaitedFor) {
    const struct {
        const char* name;
        bool inPlace;
    } readers[] = {{"ReadRecord", false}, {"NextRecordBytes", true}};
    for (const auto& reader : readers) {
        WriteFile("torn", "aaab");
        RecordFile file;
        ASSERT_EQ(OpenRecordFile(file, Path("torn").c_str(), 3, OpenReadDenyWrite, "t").dosError,
                  0);
        char record[4] = {};
        ReadRecord(file, record);
        EXPECT_FALSE(AtEndOfFile(file));
        std::thread writer([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const int fd = ::open(Path("torn").c_str(), O_WRONLY | O_APPEND);
            if (fd >= 0 && ::write(fd, "bb", 2) == 2) ::close(fd);
        });
        if (reader.inPlace) {
            ASSERT_TRUE(WholeRecordAhead(file)) << reader.name;
            std::memcpy(record, NextRecordBytes(file), 3);
        } else {
            ReadRecord(file, record);
        }
        writer.join();
        EXPECT_STREQ(record, "bbb") << reader.name;
        EXPECT_TRUE(AtEndOfFile(file)) << reader.name;
    }
}

TEST_F(RecordFileTest, WriteAfterReadAheadLandsAtTheRecordPosition) {
    WriteFile("rw", "111222333");
    RecordFile file;
    ASSERT_EQ(OpenRecordFile(file, Path("rw").c_str(), 3, OpenReadWrite, "t").dosError, 0);
    char record[4] = {};
    ReadRecord(file, record);
    WriteRecord(file, "XYZ");
    CloseRecordFile(file);
    char all[10] = {};
    const int fd = ::open(Path("rw").c_str(), O_RDONLY);
    ASSERT_EQ(::read(fd, all, 9), 9);
    ::close(fd);
    EXPECT_STREQ(all, "111XYZ333");
}

using RecordFileDeathTest = RecordFileTest;

TEST_F(RecordFileDeathTest, ARecordThatCannotBeReadWholeIsRunTimeError100) {
    WriteFile("partial", "aaabbbc");
    const std::string path = Path("partial");
    auto readAll = [&path] {
        RecordFile file;
        if (OpenRecordFile(file, path.c_str(), 3, OpenReadWrite, "CountRecords").dosError != 0)
            std::exit(1);
        char record[3];
        while (!AtEndOfFile(file))
            ReadRecord(file, record);
        std::exit(0);
    };
    EXPECT_EXIT(readAll(), ::testing::ExitedWithCode(100), "Runtime error 100 at CountRecords\\.");

    auto readPastEnd = [&path] {
        RecordFile file;
        if (OpenRecordFile(file, path.c_str(), 3, OpenReadWrite, "ReadToday").dosError != 0)
            std::exit(1);
        char record[3];
        SeekRecord(file, 5);
        ReadRecord(file, record);
        std::exit(0);
    };
    EXPECT_EXIT(readPastEnd(), ::testing::ExitedWithCode(100), "Runtime error 100 at ReadToday\\.");

    auto nextPastTheCut = [&path] {
        RecordFile file;
        if (OpenRecordFile(file, path.c_str(), 3, OpenReadDenyWrite, "ScanCallers").dosError != 0)
            std::exit(1);
        for (int i = 0; i < 3; ++i)
            NextRecordBytes(file);
        std::exit(0);
    };
    EXPECT_EXIT(nextPastTheCut(), ::testing::ExitedWithCode(100),
                "Runtime error 100 at ScanCallers\\.");

    auto seekBeforeStart = [&path] {
        RecordFile file;
        if (OpenRecordFile(file, path.c_str(), 3, OpenReadWrite, "Seek").dosError != 0)
            std::exit(1);
        SeekRecord(file, -1);
        std::exit(0);
    };
    EXPECT_EXIT(seekBeforeStart(), ::testing::ExitedWithCode(100), "Runtime error 100 at Seek\\.");
}

TEST(RunErrorDeathTest, GivesBackFirstThenReportsAndExitsWithTheNumber) {
    auto stop = [] {
        SetRunErrorCleanup([] { std::fputs("given back\n", stderr); });
        RunError(5, "ConsoleStart");
    };
    EXPECT_EXIT(stop(), ::testing::ExitedWithCode(5),
                "given back\nRuntime error 5 at ConsoleStart\\.\n");
}

} // namespace
