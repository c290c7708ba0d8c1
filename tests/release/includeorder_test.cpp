// The folders' order, held: every #include "..." of the product folders,
// testkit, tools, benchmarks and fuzzers is looked up as the compiler looks
// it up, and must land in its own room or in one the room may use. The
// rooms and what each may use are written once, in the table below; they
// are what the build links today. A failure names the file, the line and
// the rule it breaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Rooms = std::vector<std::string>;

struct Room {
    std::string folder; // relative to the source folder
    Rooms uses;         // the rooms its files may include from, besides its own
};

Rooms With(Rooms rooms, const Rooms& more) {
    rooms.insert(rooms.end(), more.begin(), more.end());
    return rooms;
}

// What the viewer and the report both stand on.
const Rooms BelowPrograms = {"platform", "screen", "screen/texts", "config", "board"};
const Rooms Product = {"platform",     "terminal",    "screen",         "screen/texts",
                       "config",       "board",       "view",           "convert",
                       "report/model", "report/pass", "report/formats", "report/publish",
                       "report/live",  "report/cli"};

const std::vector<Room> Table = {
    {"platform", {}},
    {"terminal", {"platform"}},
    {"screen", {"platform"}},
    // The system's own texts: a header every program may include, the
    // converter too, though it links nothing else of screen/.
    {"screen/texts", {}},
    {"config", {"platform", "terminal", "screen", "screen/texts"}},
    // The board's files take the configuration record's paths; the
    // calendar is the platform's.
    {"board", {"platform", "config"}},
    {"view", With(BelowPrograms, {"terminal"})},
    {"convert", {"platform", "config", "screen/texts"}},
    {"report/model", BelowPrograms},
    {"report/pass", With(BelowPrograms, {"report/model"})},
    {"report/formats", With(BelowPrograms, {"report/model", "report/pass"})},
    {"report/publish", With(BelowPrograms, {"report/model", "report/pass", "report/formats"})},
    {"report/live",
     With(BelowPrograms, {"report/model", "report/pass", "report/formats", "report/publish"})},
    {"report/cli", With(BelowPrograms, {"report/model", "report/pass", "report/formats",
                                        "report/publish", "report/live"})},
    {"testkit", {"platform", "terminal"}},
    {"tools", {"platform", "terminal", "testkit"}},
    {"bench", With(Product, {"testkit"})},
    {"fuzz", With(Product, {"testkit"})},
    // Not read: tests may include anything. Listed so that an include of
    // one of their headers is known for what it is.
    {"tests", {}},
};

bool InFolder(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// The room a file belongs to (the deepest folder of the table that holds
// it), or nullptr.
const Room* RoomOf(const std::string& path) {
    const Room* found = nullptr;
    for (const Room& room : Table)
        if (InFolder(path, room.folder) &&
            (found == nullptr || room.folder.size() > found->folder.size()))
            found = &room;
    return found;
}

bool Uses(const Room& room, const Room& other) {
    return &room == &other ||
           std::find(room.uses.begin(), room.uses.end(), other.folder) != room.uses.end();
}

std::string Rule(const Room& from, const Room& to) {
    if (to.folder == "tests") return "nothing outside tests/ includes from tests/";
    if (InFolder(from.folder, "report") && InFolder(to.folder, "report"))
        return "the report's rooms run one way: model <- pass <- formats <- publish, live <- cli";
    if (from.uses.empty()) return from.folder + " includes from no other folder";
    std::string rule = from.folder + " includes only from";
    for (const std::string& used : from.uses)
        rule += " " + used;
    return rule;
}

bool IsSource(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".cpp";
}

// The name of a quoted include on this line, or "".
std::string QuotedInclude(const std::string& line) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return "";
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || line[i] != '"') return "";
    const std::size_t end = line.find('"', i + 1);
    return end == std::string::npos ? "" : line.substr(i + 1, end - i - 1);
}

struct Tree {
    std::vector<std::string> files;    // every source file, relative to the root, sorted
    std::vector<std::string> unroomed; // of those, the ones in no room of the table
};

Tree ReadTree(const fs::path& root) {
    Tree tree;
    for (const fs::directory_entry& top : fs::directory_iterator(root)) {
        const std::string name = top.path().filename().string();
        // The build folders (build/default, ...) and hidden ones hold no sources of ours.
        if (!top.is_directory() || name.starts_with(".") || name.starts_with("build")) continue;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(top.path()))
            if (e.is_regular_file() && IsSource(e.path()))
                tree.files.push_back(fs::relative(e.path(), root).generic_string());
    }
    std::sort(tree.files.begin(), tree.files.end());
    for (const std::string& file : tree.files)
        if (RoomOf(file) == nullptr) tree.unroomed.push_back(file);
    return tree;
}

// Where the compiler finds `name` included from `file`: beside it first,
// then in whichever folder holds a file of that name (each room folder is
// its library's include folder). Several files of one name: any that the
// including room may use will do, so a second name is never a false alarm.
std::vector<std::string> Candidates(const Tree& tree, const std::string& file,
                                    const std::string& name) {
    const std::string beside = (fs::path(file).parent_path() / name).generic_string();
    if (std::binary_search(tree.files.begin(), tree.files.end(), beside)) return {beside};
    std::vector<std::string> found;
    for (const std::string& other : tree.files)
        if (other.size() > name.size() && other.ends_with(name) &&
            other[other.size() - name.size() - 1] == '/')
            found.push_back(other);
    return found;
}

// Each include against the order, as "file:line: what: rule".
std::vector<std::string> WrongWayIncludes(const fs::path& root) {
    const Tree tree = ReadTree(root);
    std::vector<std::string> wrong;
    for (const std::string& file : tree.files) {
        const Room* room = RoomOf(file);
        if (room == nullptr || room->folder == "tests") continue;
        std::ifstream in(root / file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string name = QuotedInclude(line);
            if (name.empty()) continue;
            const std::vector<std::string> found = Candidates(tree, file, name);
            if (found.empty()) continue; // a header of a library we use, not ours
            const bool allowed = std::any_of(found.begin(), found.end(), [&](const std::string& f) {
                const Room* to = RoomOf(f);
                return to == nullptr || Uses(*room, *to);
            });
            if (!allowed)
                wrong.push_back(file + ":" + std::to_string(number) + ": #include \"" + name +
                                "\" is " + found.front() + ": " +
                                Rule(*room, *RoomOf(found.front())));
        }
    }
    return wrong;
}

const fs::path SourceFolder = SOURCE_DIR;

TEST(IncludeOrder, EveryRoomOfTheTableIsAFolderOfTheTree) {
    for (const Room& room : Table)
        EXPECT_TRUE(fs::is_directory(SourceFolder / room.folder))
            << room.folder << " is in the table but not in the tree";
}

TEST(IncludeOrder, EverySourceFileIsInARoom) {
    for (const std::string& file : ReadTree(SourceFolder).unroomed)
        ADD_FAILURE() << file << ": in no room of the include order; add its folder to the table";
}

TEST(IncludeOrder, NoIncludeOfTheTreeRunsAgainstTheOrder) {
    for (const std::string& wrong : WrongWayIncludes(SourceFolder))
        ADD_FAILURE() << wrong;
}

// A small tree with an include of each kind, and the ones the guard must
// name: the rooms are the real table's.
class FixtureTree : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string folder = (fs::temp_directory_path() / "includeorder-XXXXXX").string();
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        root = folder;
    }
    void TearDown() override { fs::remove_all(root); }

    void Write(const std::string& file, const std::string& text) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file) << text;
    }

    fs::path root;
};

TEST_F(FixtureTree, NamesEachWrongWayIncludeWithItsLineAndRule) {
    Write("platform/low.h", "");
    Write("platform/low.cpp", "#include \"low.h\"\n#include \"menu.h\"\n");
    Write("screen/menu.h", "#include \"low.h\"\n");
    // A system header, one of a library we use and a program beside another.
    Write("view/view.cpp", "#include <vector>\n#include \"menu.h\"\n  #  include \"vterm.h\"\n"
                           "#include \"watch.h\"\n");
    Write("report/model/model.h", "// #include \"pass.h\" in a comment\n");
    Write("report/pass/pass.h", "#include \"model.h\"\n");
    Write("report/pass/pass.cpp", "#include \"pass.h\"\n\n#include \"watch.h\"\n");
    // Down the rooms, into a room's subfolder, and within one room.
    Write("report/live/watch.h", "#include \"pass.h\"\n#include \"bulletin.h\"\n");
    Write("report/formats/bulletin/bulletin.h", "#include \"formats.h\"\n");
    Write("report/formats/formats.h", "");
    // One name in two rooms: the one the room may use is the one it gets.
    Write("report/cli/shared.h", "");
    Write("board/shared.h", "");
    Write("report/model/model.cpp", "#include \"shared.h\"\n");
    Write("testkit/hostfiles.h", "");
    Write("tests/support/runner.h", "");
    Write("tools/maker.cpp", "#include \"hostfiles.h\"\n#include \"runner.h\"\n");
    // Tests may include anything; a build folder is not read.
    Write("tests/view/view_test.cpp", "#include \"watch.h\"\n#include \"runner.h\"\n");
    Write("build/default/stray.cpp", "#include \"runner.h\"\n");

    const std::vector<std::string> expected = {
        "platform/low.cpp:2: #include \"menu.h\" is screen/menu.h: "
        "platform includes from no other folder",
        "report/pass/pass.cpp:3: #include \"watch.h\" is report/live/watch.h: "
        "the report's rooms run one way: model <- pass <- formats <- publish, live <- cli",
        "tools/maker.cpp:2: #include \"runner.h\" is tests/support/runner.h: "
        "nothing outside tests/ includes from tests/",
        "view/view.cpp:4: #include \"watch.h\" is report/live/watch.h: "
        "view includes only from platform screen screen/texts config board terminal",
    };
    EXPECT_EQ(WrongWayIncludes(root), expected);
}

TEST_F(FixtureTree, AFolderOutsideTheTableIsNamed) {
    Write("platform/low.h", "");
    Write("http/server.cpp", "#include \"low.h\"\n");
    Write(".git/hook.cpp", "");
    EXPECT_EQ(ReadTree(root).unroomed, std::vector<std::string>{"http/server.cpp"});
}

} // namespace
