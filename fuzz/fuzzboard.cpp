// The fuzz targets' board and viewer run. Every check here is a rule the
// viewer keeps for any input the host's files can hold.
#include "fuzzboard.h"

#include "scriptedconsole.h"
#include "textscreen.h"
#include "view.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Null until the first FuzzBoard() call, then the same board for the rest of the process, however
// many inputs it runs. Files one input leaves in the board's folder are still there for the next,
// so a target must write every file its checks depend on.
fixtures::Board* fuzzBoard = nullptr;

void RemoveFuzzBoard() {
    if (fuzzBoard) fixtures::RemoveBoard(*fuzzBoard);
}

// secondsIn counts from the start of the fuzz day and may be negative: -3600 lands on the day
// before, 86399 on the last second of a 24-hour day.
fixtures::Call TodaysCall(int32_t number, const char* name, int32_t secondsIn, bool newUser) {
    return fixtures::CallAt(number, name,
                            fixtures::DayStart(FuzzYear, FuzzMonth, FuzzDay) + secondsIn, newUser);
}

} // namespace

// Builds the board once and returns that same one from then on. The first call also changes the
// working directory of the whole process, so relative names resolve in the board's folder only
// after it.
const fixtures::Board& FuzzBoard() {
    if (fuzzBoard) return *fuzzBoard;
    fuzzBoard = new fixtures::Board(fixtures::MakeBoard("Fuzz Board BBS", true));
    std::atexit(RemoveFuzzBoard);
    // A drive path, so that CONFIG.TG texts built for any board folder find it.
    fixtures::WriteFile(fuzzBoard->Path("CONFIG.TG"),
                        fixtures::TgConfigRecord("C:\\DATA\\", "Fuzz Board BBS"));

    fixtures::HistoryDay yesterday;
    yesterday.date = fixtures::DateText(FuzzYear, FuzzMonth, FuzzDay - 1);
    yesterday.calls = 3;
    fixtures::HistoryDay today;
    today.date = fixtures::DateText(FuzzYear, FuzzMonth, FuzzDay);
    today.calls = 4;
    today.minutesActive = 95;
    fixtures::WriteFile(fuzzBoard->Data("HISTORY.DAT"),
                        fixtures::HistoryRecord(yesterday) + fixtures::HistoryRecord(today));

    std::string nodes;
    // One node for each status from 0 to 4, otherwise alike, so a single node list shows them all.
    for (uint8_t status = 0; status < 5; ++status) {
        fixtures::Node node;
        node.status = status;
        node.handle = "Node Caller";
        node.bpsRate = 28800;
        nodes += fixtures::NodeRecord(node);
    }
    fixtures::WriteFile(fuzzBoard->Data("NODES.DAT"), nodes);

    // The calls sit on both sides of midnight: one an hour before the day starts, then three
    // within it, the last at its final second.
    fixtures::WriteFile(fuzzBoard->Data("LASTON.DAT"),
                        fixtures::LastOnRecord(TodaysCall(100, "Early Bird", -3600, false)) +
                            fixtures::LastOnRecord(TodaysCall(101, "First Today", 60, true)) +
                            fixtures::LastOnRecord(TodaysCall(102, "Second Today", 7200, false)) +
                            fixtures::LastOnRecord(TodaysCall(103, "Third Today", 86399, false)));

    if (chdir(fuzzBoard->root.c_str()) != 0) FuzzCheckFailed("chdir to the fuzz board");
    return *fuzzBoard;
}

const FuzzTgConfig& FuzzBoardTgConfig() {
    static FuzzTgConfig config;
    static bool loaded = false;
    if (loaded) return config;
    const std::string path = FuzzBoard().Path("CONFIG.TG");
    const std::string bytes = fixtures::ReadFile(path);
    // Both copies below rely on this test. The record must match in size exactly, and a path as
    // long as the array is refused too, because its closing zero needs one more byte.
    if (bytes.size() != sizeof config.record || path.size() >= sizeof config.path.text)
        FuzzCheckFailed("the fuzz board's CONFIG.TG");
    std::memcpy(&config.record, bytes.data(), sizeof config.record);
    std::memcpy(config.path.text, path.c_str(), path.size() + 1);
    loaded = true;
    return config;
}

// The first two bytes, low byte first, give the first file's length, capped at what is left. Of
// ten bytes, a start of 03 00 gives files of 3 and 5 bytes; FF FF asks for 65535, gets all 8 and
// leaves the second file empty. Under two bytes, both are empty.
TwoFiles SplitInput(const uint8_t* data, std::size_t size) {
    TwoFiles files;
    if (size < 2) return files;
    const std::size_t length = std::min<std::size_t>(std::size_t(data[0] | data[1] << 8), size - 2);
    files.first.assign(reinterpret_cast<const char*>(data + 2), length);
    files.second.assign(reinterpret_cast<const char*>(data + 2 + length), size - 2 - length);
    return files;
}

namespace {

void CheckBaseRead(const board::AreaOutcome& outcome, const board::MessageBase& base,
                   const board::MessageArea& area, std::size_t wanted, FuzzHeaderNamed named,
                   const std::string& index, const std::string& headers) {
    // A failed read must leave nothing behind. FuzzMessageBase passes the same base to several
    // reads, so entries kept from an earlier one would show up here.
    if (!outcome.Ok()) {
        FUZZ_CHECK(!outcome.reason.empty());
        FUZZ_CHECK(base.newest.empty() && base.messages == 0);
        return;
    }
    FUZZ_CHECK(base.newest.size() <= wanted);
    // Starts at the highest value so the first header has something to be below; after that an
    // equal number fails as well as a higher one.
    uint32_t previous = UINT32_MAX;
    for (const board::MessageHeader& header : base.newest) {
        FUZZ_CHECK(named(header, index, headers));
        if (area.realNames) FUZZ_CHECK(Size(header.from) == 0 && Size(header.to) == 0);
        // Squish numbers by place: newest first, each one earlier.
        if (area.format == board::MessageBaseSquish) FUZZ_CHECK(header.number < previous);
        previous = header.number;
    }
}

} // namespace

void FuzzMessageBase(const uint8_t* data, std::size_t size, uint8_t format,
                     const char* indexExtension, const char* headerExtension,
                     FuzzHeaderNamed named) {
    if (size < 2) return;
    const bool realNames = (data[0] & 1) != 0;
    // The top three bits, so the cut is always short of the whole: with 5, a file of 100 bytes is
    // first written as 62. The cut may fall inside a record.
    const std::size_t cutEighths = data[0] >> 5; // 0 to 7 eighths of each file
    // 0 to 31; with 0 the list of newest headers has to come back empty.
    const std::size_t wanted = data[1] % 32;
    const TwoFiles files = SplitInput(data + 2, size - 2);
    const std::string& index = files.first;
    const std::string& headers = files.second;
    const std::string base = FuzzAreaFolder() + "/FUZZ";
    board::MessageArea area;
    area.number = 1;
    area.msgPath = MakeShort<40>("C:\\AREAS\\");
    area.fileName = MakeShort<8>("fuzz");
    area.format = format;
    area.realNames = realNames;
    const board::MessageRules rules{wanted, 1000000000};

    fixtures::WriteFile(base + indexExtension, index);
    fixtures::WriteFile(base + headerExtension, headers);
    board::MessageBase read;
    board::AreaOutcome outcome =
        board::ReadMessageBase(FuzzBoardTgConfig().path, area, rules, read);
    CheckBaseRead(outcome, read, area, wanted, named, index, headers);

    // The same files as a watch meets them: first cut short, then grown to
    // the whole where they lie.
    fixtures::WriteFile(base + indexExtension, index.substr(0, index.size() * cutEighths / 8));
    fixtures::WriteFile(base + headerExtension, headers.substr(0, headers.size() * cutEighths / 8));
    // Both reads below share these two, so the second starts from what the first remembered. The
    // first one's outcome is not checked, since a file cut mid-record may rightly fail; only the
    // read after the growth is held to the rules.
    board::AreaFolders folders;
    board::MessageBaseMemory memory;
    board::ReadMessageBaseOn(FuzzBoardTgConfig().path, area, rules, folders, memory, read);
    fixtures::WriteInPlace(base + indexExtension, index);
    fixtures::WriteInPlace(base + headerExtension, headers);
    outcome =
        board::ReadMessageBaseOn(FuzzBoardTgConfig().path, area, rules, folders, memory, read);
    CheckBaseRead(outcome, read, area, wanted, named, index, headers);
}

// Callers run this for every input, so mkdir normally finds the folder already there and its
// result is ignored.
std::string FuzzAreaFolder() {
    const std::string folder = FuzzBoard().Path("AREAS");
    ::mkdir(folder.c_str(), 0755);
    return folder;
}

// Drops an incomplete last record, then pads with zero bytes up to the minimum. With 78-byte
// records and a minimum of 1, 200 bytes become 156, and 50 bytes become 78 zeros. recordSize must
// not be 0.
std::string WholeRecords(const uint8_t* data, std::size_t size, std::size_t recordSize,
                         std::size_t minimumRecords) {
    std::string bytes(reinterpret_cast<const char*>(data), size - size % recordSize);
    if (bytes.size() < minimumRecords * recordSize) bytes.resize(minimumRecords * recordSize, '\0');
    return bytes;
}

// Ends by abort, which the fuzzer records as a crash for this input. Exit handlers do not run
// then, so the board's folder stays on disk.
void FuzzCheckFailed(const char* rule) {
    std::fprintf(stderr, "fuzz check failed: %s\n", rule);
    std::fflush(stderr);
    std::abort();
}

void CheckScreenState() {
    FUZZ_CHECK(WhereX() >= 1 && WhereX() <= ScreenColumns);
    FUZZ_CHECK(WhereY() >= 1 && WhereY() <= ScreenRows);
}

// Does not build the board itself, so FuzzBoard() must have run before. The viewer's own
// configuration is loaded first because it holds the path to CONFIG.TG.
void LoadFreshViewer() {
    ResetTextScreen();
    ResetScriptedConsole();
    viewer = ViewerState{};
    viewer.openMode = OpenReadWrite;
    LoadViewerConfig();
    LoadTgConfig();
}

void RunViewer(std::string_view keys) {
    FuzzBoard();
    ResetTextScreen();
    ResetScriptedConsole();
    viewer = ViewerState{};
    // Copied before StartUp draws anything; the checks after Shutdown compare the screen and
    // cursor position with it.
    const TextScreen userScreen = console;

    ScriptKeys(keys);
    ScriptPause();
    ScriptKeys("q");
    char program[] = "vqview";
    char interval[] = "2";
    char* argv[] = {program, interval, nullptr};
    StartUp(2, argv);
    // A "U" ends the first refresh early, so the "q" may come in the third;
    // more would mean a key was lost or misread.
    for (int cycle = 0; cycle < 3 && !viewer.quitRequested; ++cycle) {
        RefreshCycle();
        CheckScreenState();
    }
    // Checked before Shutdown: three refreshes without a quit mean the "q" never arrived.
    FUZZ_CHECK(viewer.quitRequested);
    Shutdown();

    FUZZ_CHECK(ScriptedKeysLeft() == 0);
    // Exactly one: the console must be given back, and not twice.
    FUZZ_CHECK(ScriptedConsole().giveBacks == 1);
    FUZZ_CHECK(console.userScreenBack);
    FUZZ_CHECK(std::memcmp(console.memory, userScreen.memory, ScreenBytes) == 0);
    FUZZ_CHECK(WhereX() == userScreen.column && WhereY() == userScreen.row);
    FUZZ_CHECK(console.cursorShape == CursorShape::Underline);
}
