// "--help" and "--version" of every program, as a sysop types them first:
// the answer on standard output, exit 0, from a plain pipe with no terminal,
// and no file made or changed in the folder it runs in. Near misses keep the
// program's own command line ("vqview -h" is a bad parameter).
#include "harness.h"
#include "hostfiles.h"
#include "processrun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Program {
    const char* name;
    const char* path;
    std::vector<std::string> helpWords; // what its own usage must name
};

const Program Programs[] = {
    {"vqview", VQVIEW_PATH, {"Usage: vqview [seconds]", "Keys while it waits:", "Bad commandline"}},
    {"vqconfig", VQCONFIG_PATH, {"Usage: vqconfig\n", "Ctrl-C", "save and quit"}},
    {"vqconvert", VQCONVERT_PATH, {"Usage: vqconvert\n", "vantoriq.cf2", "Keys: none"}},
};

// Runs the program in folder with standard input /dev/null, standard output
// and standard error caught, in a session of its own (no controlling
// terminal) and without TERM.
ProcessResult RunPlain(const char* path, const std::vector<std::string>& arguments,
                       const std::string& folder) {
    ProcessRun run;
    run.argv = {path};
    run.argv.insert(run.argv.end(), arguments.begin(), arguments.end());
    run.folder = folder;
    run.environment = {"TERM"};
    run.timeoutSeconds = 30;
    return RunProcess(run);
}

// Every name in the folder with its bytes and modification time.
struct FileState {
    std::string bytes;
    timespec modified;
    bool operator==(const FileState& o) const {
        return bytes == o.bytes && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

std::map<std::string, FileState> FolderState(const std::string& folder) {
    std::map<std::string, FileState> state;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        struct stat info {};
        stat(entry.path().c_str(), &info);
        state[entry.path().filename()] = {fixtures::ReadFile(entry.path()), info.st_mtim};
    }
    return state;
}

// The folders a program may meet: none, a 1.05 file the converter would
// convert and the editor would refuse, and a 1.06 file the editor would load
// and the viewer would read.
struct Folder {
    const char* name;
    std::string config; // vantoriq.cfg, or none when empty
};

std::vector<Folder> Folders() {
    return {{"no vantoriq.cfg", ""},
            {"1.05 vantoriq.cfg", fixtures::DefaultConfig().substr(0, 70)},
            {"1.06 vantoriq.cfg", fixtures::DefaultConfig()}};
}

class ProgramInfo : public testing::Test {
  protected:
    std::string folder;
    void SetUp() override {
        char name[] = "/tmp/vqcli-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override { fs::remove_all(folder); }
    void Fill(const Folder& f) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            fs::remove_all(entry.path());
        if (!f.config.empty()) fixtures::WriteFile(folder + "/vantoriq.cfg", f.config);
    }
};

TEST_F(ProgramInfo, HelpAndVersionAnswerOnStandardOutputAndTouchNothing) {
    for (const Program& program : Programs) {
        for (const Folder& f : Folders()) {
            for (const char* argument : {"--help", "--version"}) {
                const std::string what = std::string(program.name) + " " + argument + ", " + f.name;
                Fill(f);
                const auto before = FolderState(folder);
                const ProcessResult run = RunPlain(program.path, {argument}, folder);
                EXPECT_EQ(run.exitCode, 0) << what << "\n" << run.err;
                EXPECT_EQ(run.err, "") << what;
                if (std::string(argument) == "--version") {
                    EXPECT_EQ(run.out, std::string(program.name) + " (VANTORIQ) 1.06\n") << what;
                } else {
                    EXPECT_EQ(run.out.rfind("Usage: ", 0), 0u) << what << "\n" << run.out;
                    for (const char* section :
                         {"Options:\n", "  --help", "  --version", "Keys", "Exit codes:\n", "  0 "})
                        EXPECT_NE(run.out.find(section), std::string::npos)
                            << what << ": " << section;
                    for (const std::string& word : program.helpWords)
                        EXPECT_NE(run.out.find(word), std::string::npos) << what << ": " << word;
                }
                EXPECT_TRUE(FolderState(folder) == before) << what << ": the folder changed";
            }
        }
    }
}

// Standard output that takes nothing is a failed write, never a silent 0.
TEST_F(ProgramInfo, AnAnswerThatCannotBeWrittenIsTheRunTimeErrorStop) {
    for (const Program& program : Programs) {
        ProcessRun run;
        run.argv = {program.path, "--help"};
        run.outputPath = "/dev/full";
        run.errorPath = "/dev/null";
        EXPECT_EQ(RunProcess(run).exitCode, 101) << program.name;
    }
}

// Only the exact words as the only argument: anything near them is the
// program's own command line. Without a terminal the viewer and the editor
// stop at once as before, and nothing is created; the converter, which
// takes no argument, converts as it always did.
TEST_F(ProgramInfo, NearMissesKeepTheProgramsOwnBehaviour) {
    const std::vector<std::vector<std::string>> nearMisses = {
        {"-h"}, {"-help"}, {"--HELP"}, {"-v"}, {"--version=1"}, {"--help", "x"}, {"x", "--help"}};
    for (const std::vector<std::string>& arguments : nearMisses) {
        const std::string what = arguments[0] + (arguments.size() > 1 ? " " + arguments[1] : "");
        for (const char* path : {VQVIEW_PATH, VQCONFIG_PATH}) {
            Fill(Folders()[0]);
            const ProcessResult run = RunPlain(path, arguments, folder);
            EXPECT_EQ(run.exitCode, 5) << path << " " << what;
            EXPECT_EQ(run.out, "") << path << " " << what;
            EXPECT_EQ(run.err.rfind("Runtime error 5 at ConsoleStart", 0), 0u)
                << path << " " << what << ": " << run.err;
            EXPECT_TRUE(FolderState(folder).empty()) << path << " " << what;
        }
        Fill(Folders()[1]);
        const ProcessResult run = RunPlain(VQCONVERT_PATH, arguments, folder);
        EXPECT_EQ(run.exitCode, 0) << what << "\n" << run.err;
        EXPECT_NE(run.out.find("Converting VANTORIQ.CFG"), std::string::npos) << what;
        EXPECT_EQ(fixtures::ReadFile(folder + "/vantoriq.cfg").size(), 78u) << what;
    }
}

// In a terminal the viewer reads a near miss as its interval and refuses it.
TEST_F(ProgramInfo, TheViewerTakesANearMissAsABadParameter) {
    const std::vector<std::vector<std::string>> nearMisses = {
        {"-h"}, {"--HELP"}, {"--help", "x"}, {"--version", "60"}};
    for (const std::vector<std::string>& arguments : nearMisses) {
        Fill(Folders()[2]);
        Session s;
        RunOptions o;
        o.program = VQVIEW_PATH;
        o.arguments = arguments;
        o.workingDirectory = folder;
        ASSERT_TRUE(StartSession(s, o)) << s.failure;
        const ExitStatus e = WaitForExit(s);
        EXPECT_TRUE(e.ended && !e.signalled) << arguments[0];
        EXPECT_EQ(e.code, 3) << arguments[0];
        // The failure's two lines come first, whatever may follow them.
        EXPECT_EQ(s.errorText.rfind("\nVANTORIQ v1.06 - Error\nBad commandline parameter\n", 0), 0u)
            << arguments[0] << ": " << s.errorText;
        StopSession(s);
    }
}

// What the README and the manual pages tell a sysop: both words in each
// program's synopsis, how a two-digit year is read, and that the converter
// renames rather than erasing first (as its own --help says).
std::string Flattened(const std::string& original) {
    std::string text;
    bool blank = false;
    for (char ch : original) {
        const bool space = ch == ' ' || ch == '\n';
        if (!space)
            text += ch;
        else if (!blank)
            text += ' ';
        blank = space;
    }
    return text;
}

TEST(Documentation, TheReadmeAndTheManualPagesSayWhatTheProgramsDo) {
    const std::string readme = Flattened(fixtures::ReadFile(SOURCE_DIR "/README.md"));
    for (const Program& program : Programs) {
        const std::string page =
            Flattened(fixtures::ReadFile(std::string(SOURCE_DIR "/man/") + program.name + ".1"));
        EXPECT_NE(
            page.find(std::string(".B ") + program.name + " .BR \\-\\-help \" | \" \\-\\-version"),
            std::string::npos)
            << program.name;
        EXPECT_NE(readme.find(std::string(program.name) + " --help | --version"), std::string::npos)
            << program.name;
    }
    EXPECT_NE(readme.find("from 10 to 68 is read as 2010–2068"), std::string::npos);
    EXPECT_NE(Flattened(fixtures::ReadFile(SOURCE_DIR "/man/vqview.1"))
                  .find("from 10 to 68 is read as 2010 to 2068"),
              std::string::npos);
    const ProcessResult help = RunPlain(VQCONVERT_PATH, {"--help"}, "/");
    for (const std::string& text :
         {readme, Flattened(fixtures::ReadFile(SOURCE_DIR "/man/vqconvert.1")),
          Flattened(help.out)})
        EXPECT_NE(text.find("never erased first"), std::string::npos) << text.substr(0, 200);
}

} // namespace
