// vqreport --config FILE as a sysop runs it: bad files refused with their
// line and column and exit 78 before anything is written, good ones passed
// by --check with nothing written, and a two-board file whose run writes
// every output once, a failing output or board costing only itself.
#include "hostfiles.h"
#include "processrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Runs the vqreport program on configuration files and checks its exit code, its messages and the
// files it leaves behind. Each test gets two small boards and an empty temporary folder. Run puts
// the boards' paths into the text, saves it as vq.toml in that folder and starts the program
// there, and Written then lists whatever else the folder holds. The refusal tests expect that list
// to be empty, while the tests with two boards compare it with the exact set of outputs.
class ConfigRun : public testing::Test {
  protected:
    // The date must be taken first, because MakeBoard builds the history day and the call times
    // from it.
    void SetUp() override {
        today = fixtures::LocalToday();
        alpha = MakeBoard("Alpha BBS");
        beta = MakeBoard("Beta BBS");
        folder = MakeTempFolder();
    }
    void TearDown() override {
        fixtures::RemoveBoard(alpha);
        fixtures::RemoveBoard(beta);
        std::filesystem::remove_all(folder);
    }

    // Builds a board with one history day and two calls, both today. The day's count of 2 must
    // agree with the number of calls written. The handles "Sysop" and "Caller One" are what later
    // tests search for in the outputs, and the board's name is where ids such as "alpha_bbs" come
    // from.
    fixtures::Board MakeBoard(const char* name) const {
        fixtures::Board board = fixtures::MakeBoard(name);
        fixtures::HistoryDay day;
        day.date = fixtures::DateText(today.year, today.month, today.day);
        day.calls = 2;
        fixtures::WriteHistory(board, {day});
        fixtures::Call first;
        first.number = 10;
        first.handle = "Sysop";
        first.logonTime = today.start + 60;
        // Copies the first call so that fields not set here stay equal; only the number, handle
        // and logon time differ.
        fixtures::Call second = first;
        second.number = 11;
        second.handle = "Caller One";
        second.logonTime = today.start + 120;
        fixtures::WriteCalls(board, {first, second});
        return board;
    }

    // "$ALPHA" and "$BETA" in text become the boards' folders.
    std::string Expand(std::string text) const {
        for (const auto& [mark, path] :
             {std::pair<std::string, std::string>{"$ALPHA", alpha.root}, {"$BETA", beta.root}}) {
            // Searches from the start again after each replacement, until no mark is left. This
            // ends because a board's path does not hold the mark itself; a replacement that did
            // would keep the loop going forever.
            for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
                text.replace(at, mark.size(), path);
        }
        return text;
    }

    // Saves the expanded text and runs the program on it, with any further arguments placed after
    // the file's name. Calling it again in one test overwrites vq.toml but leaves earlier outputs
    // in the folder.
    ProcessResult Run(const std::string& text, std::vector<std::string> more = {}) {
        fixtures::WriteFile(folder + "/vq.toml", Expand(text));
        ProcessRun how;
        // The file is named without its folder, which works because the program is started in that
        // folder. This is why the expected messages begin with plain "vq.toml:", and why relative
        // output names end up where Written looks.
        how.argv = {VQREPORT_PATH, "--config", "vq.toml"};
        how.argv.insert(how.argv.end(), more.begin(), more.end());
        how.folder = folder;
        // The program sees only the two variables below. LANG keeps system messages such as "No
        // such file or directory" in the wording the tests expect, and PATH decides which commands
        // an exec key can find.
        how.inheritEnvironment = false;
        how.environment = {"LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
        return RunProcess(how);
    }

    // The names in the test's folder but the configuration.
    std::vector<std::string> Written() const {
        // Subfolders are searched and are listed themselves too, so even an empty folder made by
        // the program would show up. Names are relative to the test's folder, for example
        // "alpha.html".
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.path().filename() != "vq.toml")
                names.push_back(entry.path().lexically_relative(folder).string());
        }
        // Directory iteration has no fixed order, so the names are sorted before a test compares
        // them. The sort goes by byte value, which puts "TODAY.ANS" before "alpha.csv".
        std::sort(names.begin(), names.end());
        return names;
    }

    fixtures::Day today{};
    fixtures::Board alpha;
    fixtures::Board beta;
    std::string folder;
};

// One refused file and the message it must give. The text may hold $ALPHA and $BETA, since Run
// expands it.
struct BadConfig {
    // Shown by SCOPED_TRACE, so a failure in the loop names its case.
    const char* name;
    const char* text;
    const char* where; // "vq.toml:LINE:COLUMN: " (or "vq.toml: " where no line fits)
    const char* says;  // what the line must say
};

// Every case runs twice, once with --check and once as a normal run, and both must refuse it in
// the same way.
TEST_F(ConfigRun, EachBadFileIsRefusedWithItsLineAndColumnAndNothingWritten) {
    // Positions count from 1. In "feed_areas = [1, 0]" the bracket is at column 14 and the 0 at
    // 18, so a number out of range is marked at the element and a wrong type at the array. An
    // unknown key is marked at the key, and something missing at the header of its table. Many of
    // these boards also have no output, yet the expected message is the specific one, so "this
    // board writes nothing" must not come before it.
    const BadConfig cases[] = {
        {"syntax", "[[board]\npath = '$ALPHA'\n", "vq.toml:1:9: ", "expected ']'"},
        {"unknown board key", "[[board]]\npath = '$ALPHA'\ntpo = 3\n",
         "vq.toml:3:1: ", "unknown key \"tpo\" in [[board]]; the keys are id, path,"},
        {"unknown output key",
         "[[board]]\npath = '$ALPHA'\n[[board.output]]\nfromat = 'html'\nfile = 'x.html'\n",
         "vq.toml:4:1: ", "unknown key \"fromat\" in [[board.output]]"},
        {"unknown top key", "[boards]\n", "vq.toml:1:2: ", "unknown key \"boards\" in the file"},
        {"wrong type", "[[board]]\npath = '$ALPHA'\ntop = '3'\n",
         "vq.toml:3:7: ", "top takes an integer, not a string"},
        {"excludes not strings", "[[board]]\npath = '$ALPHA'\nexclude = [1, 2]\n",
         "vq.toml:3:11: ", "exclude takes an array of strings"},
        {"feed areas empty", "[[board]]\npath = '$ALPHA'\nfeed_areas = []\n",
         "vq.toml:3:14: ", "feed_areas = [] names no area; leave it out"},
        {"feed area 0", "[[board]]\npath = '$ALPHA'\nfeed_areas = [1, 0]\n",
         "vq.toml:3:18: ", "feed_areas takes an area number from 1 to 2048"},
        {"feed area past the host's areas", "[[board]]\npath = '$ALPHA'\nfeed_areas = [2049]\n",
         "vq.toml:3:15: ", "feed_areas takes an area number from 1 to 2048"},
        {"feed area below 0", "[[board]]\npath = '$ALPHA'\nfeed_areas = [-1]\n",
         "vq.toml:3:15: ", "feed_areas takes an area number from 1 to 2048"},
        {"feed areas as names", "[[board]]\npath = '$ALPHA'\nfeed_areas = ['1', 2]\n",
         "vq.toml:3:14: ", "feed_areas takes an array of integers"},
        {"feed area with a fraction", "[[board]]\npath = '$ALPHA'\nfeed_areas = [1.5]\n",
         "vq.toml:3:14: ", "feed_areas takes an array of integers"},
        {"feed area not in an array", "[[board]]\npath = '$ALPHA'\nfeed_areas = 3\n",
         "vq.toml:3:14: ", "feed_areas takes an array of integers, not an integer"},
        {"feed areas on an output",
         "[[board]]\npath = '$ALPHA'\n[[board.output]]\nformat = 'atom'\nfile = "
         "'x.atom'\nfeed_areas = [1]\n",
         "vq.toml:6:1: ", "unknown key \"feed_areas\" in [[board.output]]"},
        {"value the option refuses",
         "[[board]]\npath = '$ALPHA'\ndays = 0\n[[board.output]]\nformat = 'html'\nfile = "
         "'x.html'\n",
         "vq.toml:3:8: ", "days takes a number from 1 to 3660"},
        {"unknown format",
         "[[board]]\npath = '$ALPHA'\n[[board.output]]\nformat = 'pdf'\nfile = "
         "'x'\n",
         "vq.toml:4:10: ", "unknown format: pdf"},
        {"bulletin on a page",
         "[[board]]\npath = '$ALPHA'\n[[board.output]]\nformat = 'html'\nbulletin = 'top'\nfile "
         "= 'x.html'\n",
         "vq.toml:3:1: ", "bulletin needs format ans or msg"},
        {"bulletin not 8.3",
         "[[board]]\npath = '$ALPHA'\n[[board.output]]\nformat = 'ans'\nfile = "
         "'today-bulletin.ans'\n",
         "vq.toml:3:1: ", "file today-bulletin.ans: a bulletin needs a DOS 8.3 file name"},
        {"output without a file", "[[board]]\npath = '$ALPHA'\n[[board.output]]\nformat = 'json'\n",
         "vq.toml:3:1: ", "[[board.output]] needs file"},
        {"board without a path", "[[board]]\nid = 'x'\n", "vq.toml:1:1: ", "[[board]] needs path"},
        {"board writing nothing", "[[board]]\npath = '$ALPHA'\n",
         "vq.toml:1:1: ", "this board writes nothing"},
        {"no board", "# nothing yet\n", "vq.toml: ", "no [[board]]"},
        {"watch not true or false", "watch = 'yes'\n[[board]]\npath = '$ALPHA'\n",
         "vq.toml:1:9: ", "watch takes true or false, not a string"},
        {"a command with no watch to run it",
         "watch = false\n[[board]]\npath = '$ALPHA'\nexec = '/bin/true'\n",
         "vq.toml:2:1: ", "exec and MQTT are served by the watch"},
        {"exec type without exec",
         "[[board]]\npath = '$ALPHA'\nexec_type = ['call']\n[[board.output]]\nformat = "
         "'json'\nfile = 'x.json'\n",
         "vq.toml:3:13: ", "exec_type needs exec"},
        {"exec not found", "[[board]]\npath = '$ALPHA'\nexec = 'no-such-program-here'\n",
         "vq.toml:3:8: ", "exec no-such-program-here: not found on PATH"},
        {"broker URL", "[[board]]\npath = '$ALPHA'\n[board.mqtt]\nurl = 'http://broker/bbs'\n",
         "vq.toml:3:1: ", "url takes mqtt://HOST[:PORT]/PREFIX"},
        {"certificates without TLS",
         "[mqtt]\nurl = 'mqtt://broker/bbs'\ncafile = '/etc/hostname'\n[[board]]\npath = "
         "'$ALPHA'\n",
         "vq.toml:1:1: ", "cafile needs mqtts://"},
        {"auth file missing",
         "[mqtt]\nurl = 'mqtt://broker/bbs'\nauth = 'no-such.auth'\n[[board]]\npath = '$ALPHA'\n",
         "vq.toml:3:8: ", "auth no-such.auth: No such file or directory"},
        {"both brokers",
         "[mqtt]\nurl = 'mqtt://broker/bbs'\n[[board]]\npath = '$ALPHA'\n[board.mqtt]\nurl = "
         "'mqtt://broker/bbs'\n",
         "vq.toml:5:1: ", "keep one"},
        {"CONFIG.TG not found",
         "[[board]]\npath = '$ALPHA/nowhere'\n[[board.output]]\nformat = 'json'\nfile = "
         "'x.json'\n",
         "vq.toml:2:8: ", "No such file or directory; path names CONFIG.TG or its folder"},
        {"one id twice",
         "[[board]]\nid = 'same'\npath = '$ALPHA'\n[[board.output]]\nformat = 'json'\nfile = "
         "'a.json'\n[[board]]\nid = 'same'\npath = '$BETA'\n[[board.output]]\nformat = "
         "'json'\nfile = 'b.json'\n",
         "vq.toml:8:6: ", "board id \"same\" is also the board's at line 1"},
        {"one board twice, ids from its name",
         "[[board]]\npath = '$ALPHA'\n[[board.output]]\nformat = 'json'\nfile = "
         "'a.json'\n[[board]]\npath = '$ALPHA/CONFIG.TG'\n[[board.output]]\nformat = "
         "'json'\nfile = 'b.json'\n",
         "vq.toml:6:1: ", "board id \"alpha_bbs\" is also the board's at line 1"},
        {"two outputs to one file, spelt apart",
         "[[board]]\npath = '$ALPHA'\n[[board.output]]\nformat = 'json'\nfile = "
         "'a.json'\n[[board]]\npath = '$BETA'\n[[board.output]]\nformat = 'html'\nfile = "
         "'./a.json'\n",
         "vq.toml:10:8: ", "file ./a.json is also the output's at line 5"},
        {"an output over a board's file",
         "[[board]]\npath = '$ALPHA'\n[[board.output]]\nformat = 'json'\nfile = "
         "'a.json'\n[[board]]\npath = '$BETA'\n[[board.output]]\nformat = 'csv'\nfile = "
         "'$ALPHA/DATA/HISTORY.DAT'\n",
         "vq.toml:10:8: ", "is HISTORY.DAT of board \"alpha_bbs\", which is read, never written"},
        {"an output over a file the board may lack",
         "[[board]]\npath = '$ALPHA'\n[[board.output]]\nformat = 'json'\nfile = "
         "'$ALPHA/DATA/USERS.DAT'\n",
         "vq.toml:5:8: ", "is USERS.DAT of board \"alpha_bbs\""},
        {"an output over the configuration",
         "[[board]]\npath = '$ALPHA'\n[[board.output]]\nformat = 'json'\nfile = 'vq.toml'\n",
         "vq.toml:5:8: ", "is the configuration file itself"},
        {"a server with no address", "[http]\nmax_streams = 4\n[[board]]\npath = '$ALPHA'\n",
         "vq.toml:1:1: ", "[http] needs listen"},
        {"a server at a name, not an address",
         "[http]\nlisten = 'localhost:9190'\n[[board]]\npath = '$ALPHA'\n",
         "vq.toml:2:10: ", "listen: localhost is not an IP address"},
        {"a port past the last", "[http]\nlisten = '65536'\n[[board]]\npath = '$ALPHA'\n",
         "vq.toml:2:10: ", "listen: the PORT is a number from 0 to 65535"},
        {"a misspelt bound",
         "[http]\nlisten = '9190'\nmax_conections = 8\n[[board]]\npath = '$ALPHA'\n",
         "vq.toml:3:1: ", "unknown key \"max_conections\" in [http]; the keys are listen,"},
        {"a time with its unit",
         "[http]\nlisten = '9190'\nidle_timeout = '30s'\n[[board]]\npath = '$ALPHA'\n",
         "vq.toml:3:16: ", "idle_timeout takes an integer, not a string"},
        {"no connection at all",
         "[http]\nlisten = '9190'\nmax_connections = 0\n[[board]]\npath = '$ALPHA'\n",
         "vq.toml:3:19: ", "max_connections takes a whole number from 1 to 65536"},
        {"headers too small to hold a request",
         "[http]\nlisten = '9190'\nmax_header_bytes = 512\n[[board]]\npath = '$ALPHA'\n",
         "vq.toml:3:20: ", "max_header_bytes takes a whole number from 4096 to 1048576"},
        {"more from one address than in all",
         "[http]\nlisten = '9190'\nmax_connections = 8\nmax_connections_per_address = "
         "16\n[[board]]\npath = '$ALPHA'\n",
         "vq.toml:4:31: ", "max_connections_per_address is more than max_connections (8)"},
        {"a server with no watch to serve it",
         "watch = false\n[http]\nlisten = '9190'\n[[board]]\npath = '$ALPHA'\n",
         "vq.toml:2:1: ", "the [http] server is served by the watch"},
    };
    for (const BadConfig& bad : cases) {
        SCOPED_TRACE(bad.name);
        for (const char* mode : {"--check", ""}) {
            // The empty mode stands for a run without further arguments. It must not be passed on,
            // or the program would receive an empty argument.
            const ProcessResult result = *mode != '\0' ? Run(bad.text, {mode}) : Run(bad.text);
            EXPECT_EQ(result.exitCode, 78) << result.err;
            // rfind with position 0 can match only at the very start, so this tests that the error
            // output begins with the program's name and the position. The wording itself may stand
            // anywhere after that, which leaves room for the rest of the message.
            EXPECT_EQ(result.err.rfind(std::string("vqreport: ") + bad.where, 0), 0u) << result.err;
            EXPECT_NE(result.err.find(bad.says), std::string::npos) << result.err;
            // A refusal speaks on the error stream only; standard output stays empty.
            EXPECT_EQ(result.out, "");
            // Checked inside the loop, so a file left by the normal run is reported under the case
            // that wrote it.
            EXPECT_EQ(Written(), std::vector<std::string>{});
        }
    }
}

// The summary counts boards and [[board.output]] tables, not brokers or servers. The case with
// every board key has two outputs and an MQTT table and still reads "2 outputs". The last case has
// a server and no output at all, which passes with "0 outputs", while a board with neither output,
// command, broker nor server is refused in the test above.
TEST_F(ConfigRun, GoodFilesPassTheCheckAndNothingIsWritten) {
    const struct {
        const char* name;
        const char* text;
        const char* says;
    } cases[] = {
        {"one output",
         "[[board]]\npath = '$ALPHA'\n[[board.output]]\nformat = 'json'\nfile = "
         "'a.json'\n",
         "good: 1 board, 1 output"},
        {"every board key",
         "[[board]]\nid = 'alpha'\npath = '$ALPHA/CONFIG.TG'\npublic = true\nexclude = "
         "['Sysop', 'Co-Sysop']\ntop = 5\ndays = 30\npoll = 10\nfeed_areas = [1, 3]\nexec = "
         "'/bin/true'\nexec_type = "
         "['call', 'day']\n[[board.output]]\nformat = 'html'\nfile = 'a.html'\nrefresh = "
         "60\npublic = false\n[[board.output]]\nformat = 'ans'\nbulletin = 'callers'\nfile = "
         "'BULLET1.ANS'\n[board.mqtt]\nurl = 'mqtt://broker.lan:1884/bbs'\n",
         "good: 1 board, 2 outputs"},
        {"one broker for two boards, one with no file",
         "[mqtt]\nurl = 'mqtt://broker.lan/bbs'\n[[board]]\npath = '$ALPHA'\n[[board]]\npath = "
         "'$BETA'\n[[board.output]]\nformat = 'prometheus'\nfile = 'beta.prom'\n",
         "good: 2 boards, 1 output"},
        {"one server for two boards, every bound given",
         "[http]\nlisten = '[::1]:9190'\nmax_connections = 64\nmax_connections_per_address = "
         "8\nrequest_timeout = 5\nidle_timeout = 10\nmax_header_bytes = 8192\nmax_streams = "
         "0\n[[board]]\npath = '$ALPHA'\n[[board]]\npath = '$BETA'\n",
         "good: 2 boards, 0 outputs"},
    };
    for (const auto& good : cases) {
        SCOPED_TRACE(good.name);
        // Only --check is used here. None of these texts sets watch = false, so a normal run would
        // not be one that writes once and ends.
        const ProcessResult result = Run(good.text, {"--check"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // The whole line is compared, so the singular and plural forms count too: "1 board, 1
        // output" but "2 boards, 0 outputs".
        EXPECT_EQ(result.out, std::string("vqreport: vq.toml: ") + good.says + "\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(Written(), std::vector<std::string>{});
    }
}

// The file used here is good by itself, so the extra option is the only reason for a refusal. The
// exit code is 64, for a wrong command line, and not the 78 given for a bad file.
TEST_F(ConfigRun, TheCommandLineBesideTheFileIsRefused) {
    const char* text = "[[board]]\npath = '$ALPHA'\n[[board.output]]\nformat = 'json'\nfile = "
                       "'a.json'\n";
    for (const std::vector<std::string>& more :
         std::vector<std::vector<std::string>>{{"--board", "x"},
                                               {"--format", "json"},
                                               {"--output", "x"},
                                               {"--watch"},
                                               {"--follow"},
                                               {"--days", "3"}}) {
        SCOPED_TRACE(more.front());
        const ProcessResult result = Run(text, more);
        EXPECT_EQ(result.exitCode, 64);
        // The first element is the option itself, so for {"--days", "3"} the message must hold "no
        // --days (it goes in the file)".
        EXPECT_NE(result.err.find("no " + more.front() + " (it goes in the file)"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(Written(), std::vector<std::string>{});
    }
    // Built by hand because Run would add --config, and this case is about --check standing
    // without it.
    ProcessRun how;
    how.argv = {VQREPORT_PATH, "--check"};
    how.folder = folder;
    const ProcessResult alone = RunProcess(how);
    EXPECT_EQ(alone.exitCode, 64);
    EXPECT_NE(alone.err.find("--check needs --config"), std::string::npos) << alone.err;
}

// Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody does
// here. The program has to see what kind of file it was given without waiting on it.
TEST_F(ConfigRun, AFifoOrFolderIsNoConfigurationAndIsNotWaitedOn) {
    // Asserted, since without the FIFO the loop would test a missing file instead.
    ASSERT_EQ(::mkfifo((folder + "/fifo.toml").c_str(), 0600), 0);
    std::filesystem::create_directory(folder + "/folder.toml");
    for (const char* name : {"fifo.toml", "folder.toml"}) {
        ProcessRun how;
        how.argv = {VQREPORT_PATH, "--config", name, "--check"};
        how.folder = folder;
        // Limits the wait if the program does block on the FIFO, so the test fails on timedOut
        // instead of hanging.
        how.timeoutSeconds = 10;
        const ProcessResult result = RunProcess(how);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 78);
        // Both kinds give the same message, with no line or column because nothing was read from
        // them.
        EXPECT_EQ(result.err, std::string("vqreport: ") + name + ": not a regular file\n");
    }
}

// Takes the example file from the source tree, swaps its system paths for ones that exist in the
// test, and checks it whole. If the example gains a path, a board or an output, the table of
// places or the counts expected at the end must follow.
TEST_F(ConfigRun, TheShippedExampleIsTakenWholeOnceItsPathsAreThere) {
    std::string text = fixtures::ReadFile(std::string(SOURCE_FOLDER) + "/contrib/vqreport.toml");
    // Gives the CA file key something to find. The text is no real certificate and the check is
    // still expected to pass.
    fixtures::WriteFile(folder + "/ca.pem", "certificates\n");
    fixtures::WriteFile(folder + "/mqtt.auth", "sysop:secret\n");
    // Sets the mode outright, whatever mode the file was created with, so that only its owner can
    // read the login.
    ASSERT_EQ(::chmod((folder + "/mqtt.auth").c_str(), 0600), 0);
    // The board folders become $ALPHA and $BETA, which Run expands afterwards. The three folder
    // prefixes at the end all become the one test folder, so outputs that differ only by such a
    // prefix would land on the same file and be refused as duplicates.
    const std::pair<std::string, std::string> places[] = {
        {"/srv/dosbox/c/TG", "$ALPHA"},
        {"/srv/bbs2/TG", "$BETA"},
        {"/etc/vantoriq/broker-ca.pem", folder + "/ca.pem"},
        {"/etc/vantoriq/mqtt.auth", folder + "/mqtt.auth"},
        {"/usr/share/doc/vantoriq/examples/notify/vqreport-apprise", "/bin/true"},
        {"/var/www/bbs/", folder + "/"},
        {"/var/lib/prometheus/node-exporter/", folder + "/"},
        {"/var/lib/vantoriq/", folder + "/"},
    };
    for (const auto& [from, to] : places) {
        // Stops the test when a listed path is no longer in the example, so the table cannot go
        // stale unnoticed.
        ASSERT_NE(text.find(from), std::string::npos) << from;
        for (std::size_t at; (at = text.find(from)) != std::string::npos;)
            text.replace(at, from.size(), to);
    }
    const ProcessResult result = Run(text, {"--check"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "vqreport: vq.toml: good: 2 boards, 8 outputs\n");
}

// Seven outputs for alpha and two for beta, nine files in all. Alpha gives its id, while beta
// leaves it to be made from the board's name. A top-level key such as watch has to go before this
// text, because in TOML a key after [[board]] belongs to that table.
constexpr const char* TwoBoards = R"(
[[board]]
id = "alpha"
path = '$ALPHA'
[[board.output]]
format = "html"
file = "alpha.html"
[[board.output]]
format = "prometheus"
file = "alpha.prom"
[[board.output]]
format = "json"
file = "alpha.json"
[[board.output]]
format = "csv"
file = "alpha.csv"
[[board.output]]
format = "text"
file = "alpha.txt"
[[board.output]]
format = "ans"
file = "TODAY.ANS"
[[board.output]]
format = "msg"
bulletin = "callers"
file = "CALLERS.MSG"

[[board]]
path = '$BETA'
exclude = ["Sysop"]
[[board.output]]
format = "json"
file = "beta.json"
[[board.output]]
format = "prometheus"
file = "beta.prom"
)";

// watch = false: every output written once, and the run ends.
const std::string TwoBoardsOnce = std::string("watch = false\n") + TwoBoards;

TEST_F(ConfigRun, TwoBoardsWriteEveryOutputOnceEachFromItsOwnBoard) {
    const ProcessResult result = Run(TwoBoardsOnce);
    // Stops here on failure, because the checks below read files that would not be there.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> expected = {"CALLERS.MSG", "TODAY.ANS",  "alpha.csv",
                                               "alpha.html",  "alpha.json", "alpha.prom",
                                               "alpha.txt",   "beta.json",  "beta.prom"};
    // Compares the complete list, so a stray temporary file left in the folder fails the test as
    // well as a missing output.
    ASSERT_EQ(Written(), expected);
    const auto read = [this](const char* name) { return fixtures::ReadFile(folder + "/" + name); };
    EXPECT_NE(read("alpha.prom").find("board=\"alpha\""), std::string::npos);
    // Beta sets no id, so "Beta BBS" has become "beta_bbs".
    EXPECT_NE(read("beta.prom").find("board=\"beta_bbs\""), std::string::npos);
    EXPECT_NE(read("alpha.json").find("Alpha BBS"), std::string::npos);
    EXPECT_NE(read("beta.json").find("Beta BBS"), std::string::npos);
    // Together with the line above, this shows that beta's output holds its own board and nothing
    // under the other board's name.
    EXPECT_EQ(read("beta.json").find("Alpha BBS"), std::string::npos);
    // The board's own exclude reaches its outputs and no other board's.
    EXPECT_EQ(read("beta.json").find("\"Sysop\""), std::string::npos);
    // The handle does appear where it is not excluded, which gives the check above its meaning:
    // its absence from beta.json comes from the exclude and not from missing data.
    EXPECT_NE(read("alpha.json").find("\"Sysop\""), std::string::npos);
    EXPECT_NE(read("alpha.txt").find("Caller One"), std::string::npos);
    EXPECT_EQ(read("alpha.csv").rfind("date,", 0), 0u) << read("alpha.csv");
    // Escape followed by a bracket opens an ANSI control sequence, so the bulletin holds real
    // screen codes.
    EXPECT_NE(read("TODAY.ANS").find("\x1b["), std::string::npos);
    EXPECT_NE(read("CALLERS.MSG").find("Caller One"), std::string::npos);
}

// Breaks one of alpha's outputs and all of beta in the same run. Of the nine files, one is lost
// with the missing folder and two with beta, and the other six must still be written.
TEST_F(ConfigRun, AFailingOutputOrBoardCostsOnlyItself) {
    // An output into a folder that is gone, and a board whose history is.
    std::string text = TwoBoardsOnce;
    // The length 12 covers the ten characters of alpha.html and its two quotes. Nothing creates
    // the folder "gone", and it must not appear in the list below either, since Written names
    // folders too.
    text.replace(text.find("\"alpha.html\""), 12, "\"gone/alpha.html\"");
    // SetUp wrote this file, so the board is sound until here. CONFIG.TG stays in place, so the
    // configuration itself is still accepted.
    std::filesystem::remove(beta.Data("HISTORY.DAT"));
    const ProcessResult result = Run(text);
    // The run goes on past the failures but still reports them in its exit code, which differs
    // from the 78 of a refused file.
    EXPECT_EQ(result.exitCode, 73) << result.err;
    const std::vector<std::string> expected = {"CALLERS.MSG", "TODAY.ANS",  "alpha.csv",
                                               "alpha.json",  "alpha.prom", "alpha.txt"};
    EXPECT_EQ(Written(), expected);
    // Each failure told once: the output, and the board (not once per file).
    const std::string& err = result.err;
    // Each message takes one line. Beta has two outputs, so telling its failure once per file
    // would give three lines instead of two.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_NE(err.find("gone/alpha.html"), std::string::npos) << err;
    EXPECT_NE(err.find("HISTORY.DAT"), std::string::npos) << err;
    // The check tells the unreadable board and still passes the file.
    const ProcessResult check = Run(text, {"--check"});
    // A board that cannot be read now is told but is no fault of the file, so --check exits with
    // 0. Unlike the good files above, its error output is not empty.
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.err.find("HISTORY.DAT"), std::string::npos) << check.err;
}

} // namespace
