// The process runner itself: a child that fills standard error before it
// writes standard output comes back whole, a child past its timeout is
// killed with its group, and each of the run's settings reaches the child,
// with no descriptor of the test's beside standard input, output and error.
#include "processrun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ProcessRunTest : public testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/vq-processrun-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override {
        for (const char* file : {"/input", "/output"})
            ::unlink((folder + file).c_str());
        ::rmdir(folder.c_str());
    }
    std::string folder;
};

// Far beyond a pipe's buffer (64 KiB): with standard error read only after
// standard output's end, the child blocks on its first write and the test
// on its read, until the timeout.
TEST_F(ProcessRunTest, AFloodOfStandardErrorBeforeStandardOutputComesBackWhole) {
    const std::size_t mib = 1 << 20;
    ProcessRun run;
    run.argv = {CHILD_PATH, "flood", std::to_string(mib)};
    run.timeoutSeconds = 30;
    const ProcessResult result = RunProcess(run);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 3);
    ASSERT_EQ(result.err.size(), mib);
    ASSERT_EQ(result.out.size(), mib);
    for (std::size_t i = 0; i < mib; i += 4096) {
        ASSERT_EQ(result.err[i], char('a' + (i / 4096) % 26)) << "standard error at " << i;
        ASSERT_EQ(result.out[i], char('A' + (i / 4096) % 26)) << "standard output at " << i;
    }
}

// The helper holds standard output open: only a kill of the whole group
// lets the run end, with what was written before it.
TEST_F(ProcessRunTest, AChildPastItsTimeoutIsKilledWithItsGroup) {
    ProcessRun run;
    run.argv = {CHILD_PATH, "linger"};
    run.timeoutSeconds = 1;
    const ProcessResult result = RunProcess(run);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.exitCode, 128 + SIGKILL);
    EXPECT_EQ(result.out, "waiting\n");
}

TEST_F(ProcessRunTest, AHelperLeftBehindGoesWithTheChild) {
    ProcessRun run;
    run.argv = {CHILD_PATH, "leave"};
    run.timeoutSeconds = 60;
    const ProcessResult result = RunProcess(run);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "left\n");
}

TEST_F(ProcessRunTest, ExitCodesOfAnEndBySignalAndOfNoProgram) {
    struct Case {
        std::vector<std::string> argv;
        int exitCode;
    };
    const Case cases[] = {
        {{CHILD_PATH, "report", "7"}, 7},
        {{CHILD_PATH, "signal"}, 128 + SIGTERM},
        {{folder + "/no-such-program"}, 127},
    };
    for (const Case& c : cases) {
        ProcessRun run;
        run.argv = c.argv;
        EXPECT_EQ(RunProcess(run).exitCode, c.exitCode) << c.argv.back();
    }
    ProcessRun nowhere;
    nowhere.argv = {CHILD_PATH, "report"};
    nowhere.folder = folder + "/no-such-folder";
    EXPECT_EQ(RunProcess(nowhere).exitCode, 126);
}

TEST_F(ProcessRunTest, FolderEnvironmentAndInputReachTheChildAndNothingElse) {
    ::setenv("VQ_KEPT", "from the test", 1);
    const int leftOpen = ::open("/dev/null", O_RDONLY); // no close-on-exec
    std::ofstream(folder + "/input") << "typed";
    struct Case {
        const char* name;
        bool inherit;
        std::vector<std::string> environment;
        std::string input;
        std::string expected; // after the folder line
    };
    const Case cases[] = {
        {"inherited", true, {"VQ_SET=1"}, "", "input=\nkept=from the test\nset=1\n"},
        {"one removed",
         true,
         {"VQ_KEPT"},
         folder + "/input",
         "input=typed\nkept=(none)\nset=(none)\n"},
        {"replaced", false, {"VQ_SET=only"}, "", "input=\nkept=(none)\nset=only\n"},
    };
    for (const Case& c : cases) {
        ProcessRun run;
        run.argv = {CHILD_PATH, "report"};
        run.folder = folder;
        run.inheritEnvironment = c.inherit;
        run.environment = c.environment;
        run.inputPath = c.input;
        const ProcessResult result = RunProcess(run);
        EXPECT_EQ(result.exitCode, 0) << c.name;
        EXPECT_EQ(result.out.rfind("folder=" + folder + "\n" + c.expected + "terminal=no\n", 0), 0u)
            << c.name << ":\n"
            << result.out;
        // Standard input, output and error, and nothing the test had open.
        EXPECT_NE(result.out.find("\ndescriptors=3\n"), std::string::npos) << c.name << ":\n"
                                                                           << result.out;
        EXPECT_EQ(result.err, "to stderr\n") << c.name;
    }
    ::unsetenv("VQ_KEPT");
    ::close(leftOpen);
}

TEST_F(ProcessRunTest, StandardOutputToAFileOrATerminal) {
    ProcessRun toFile;
    toFile.argv = {CHILD_PATH, "report"};
    toFile.outputPath = folder + "/output";
    const ProcessResult filed = RunProcess(toFile);
    EXPECT_EQ(filed.exitCode, 0);
    EXPECT_EQ(filed.out, "");
    EXPECT_EQ(filed.err, "to stderr\n");
    EXPECT_NE(ReadText(folder + "/output").find("\nterminal=no\n"), std::string::npos);

    ProcessRun toTerminal;
    toTerminal.argv = {CHILD_PATH, "report"};
    toTerminal.terminalOutput = true;
    const ProcessResult shown = RunProcess(toTerminal);
    EXPECT_EQ(shown.exitCode, 0);
    // The terminal's output processing turns each line end into CR LF.
    EXPECT_NE(shown.out.find("\r\nterminal=yes\r\n"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.err, "to stderr\n");
}

TEST_F(ProcessRunTest, WithoutPrivilegesItRunsAsNobody) {
    ProcessRun run;
    run.argv = {CHILD_PATH, "report"};
    run.dropPrivileges = true;
    const ProcessResult result = RunProcess(run);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string user = ::geteuid() == 0 ? "65534" : std::to_string(::geteuid());
    EXPECT_NE(result.out.find("\nuser=" + user + "\n"), std::string::npos) << result.out;
}

TEST_F(ProcessRunTest, ThePeakSizeIsTheChildsOwn) {
    ProcessRun run;
    run.argv = {CHILD_PATH, "grow", "64"};
    const ProcessResult result = RunProcess(run);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_GE(result.peakKib, 64 * 1024);
    EXPECT_LT(result.peakKib, 128 * 1024);
}

TEST_F(ProcessRunTest, ABackgroundChildIsStoppedBySignalOrKilledAtItsTimeout) {
    ProcessRun run;
    run.argv = {CHILD_PATH, "linger"};
    run.outputPath = folder + "/output";
    RunningProcess child = StartProcess(run);
    ASSERT_GT(child.pid, 0);
    // Stopped only once it is waiting, so its handler is the default one.
    for (int tries = 0; tries < 1000 && ReadText(folder + "/output").empty(); ++tries)
        ::usleep(10000);
    EXPECT_EQ(ReadText(folder + "/output"), "waiting\n");
    EXPECT_TRUE(ProcessRunning(child));
    EXPECT_TRUE(ProcessRunning(child)) << "asking reaps nothing";
    EXPECT_EQ(StopProcess(child, SIGTERM).exitCode, 128 + SIGTERM);
    EXPECT_EQ(child.pid, -1);
    EXPECT_FALSE(ProcessRunning(child));

    RunningProcess stubborn = StartProcess(run);
    ASSERT_GT(stubborn.pid, 0);
    const ProcessResult ignored = StopProcess(stubborn, 0, 1); // signal 0 sends nothing
    EXPECT_TRUE(ignored.timedOut);
    EXPECT_EQ(ignored.exitCode, 128 + SIGKILL);
}

} // namespace
