// DOS path resolution over a small board tree made for each test: drive
// letters looked up under a folder and its parents and the drive folders in
// them, both separators, names in any case, relative paths, and the failing
// path left for a missing name.
#include "dospath.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_literals;
using namespace std::string_view_literals;

namespace {

// The folder the test starts in, so a test that moves leaves no trace.
std::string StartFolder() {
    char here[4096];
    return getcwd(here, sizeof here) ? here : "/";
}

class DosPathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        startFolder = StartFolder();
        char pattern[] = "/tmp/vq-dospath-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        char real[4096];
        ASSERT_NE(realpath(pattern, real), nullptr); // /tmp may be a link
        root = real;
        // C: of the emulator; the board in TELEGARD, its data in TG\DATA.
        MakeFile("drive/TELEGARD/CONFIG.TG");
        MakeFile("drive/TG/DATA/HISTORY.DAT");
        MakeFile("drive/TG/DATA/History.dat");
        MakeFile("drive/TG/DATA/MIXED.DAT");
        MakeFile("drive/TG/DATA/Mixed.dat");
        MakeFile("drive/TG/DATA/mixed.DAT");
        MakeFile("drive/TG/DATA/laston.dat");
        MakeFile("drive/TG/DATA/NODES.DAT");
        // A nearer copy of part of the tree: deep holds TG\DATA\NODES.DAT but
        // no HISTORY.DAT, deep/er holds TG alone.
        MakeFile("drive/deep/TG/DATA/NODES.DAT");
        MakeFolder("drive/deep/er/TG");
        // A "~" expanded from HOME would find the board.
        setenv("HOME", (root + "/drive").c_str(), 1);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(startFolder.c_str()), 0);
        std::filesystem::remove_all(root);
    }

    void MakeFolder(const std::string& relative) {
        std::string path = root;
        std::size_t at = 0;
        while (at != std::string::npos) {
            std::size_t slash = relative.find('/', at);
            path = root + "/" + relative.substr(0, slash);
            ::mkdir(path.c_str(), 0755);
            at = slash == std::string::npos ? slash : slash + 1;
        }
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
    }
    void MakeFile(const std::string& relative) {
        MakeFolder(relative.substr(0, relative.rfind('/')));
        int fd = ::open((root + "/" + relative).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << relative;
        ::close(fd);
    }
    // "{T}" stands for the tree's root in the texts of a case.
    std::string Expand(std::string_view text) const {
        std::string result(text);
        for (std::size_t at; (at = result.find("{T}")) != std::string::npos;)
            result.replace(at, 3, root);
        return result;
    }

    std::string startFolder;
    std::string root;
};

// Opens path and gives 0 or the errno of the failed open.
int OpenError(const char* path) {
    int fd = ::open(path, O_RDONLY);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

TEST_F(DosPathTest, ResolvesByTheRules) {
    // Longer than any host path once the names behind the missing one are added.
    std::string tooLongRelative = R"(TG\)";
    for (int i = 0; i < 2100; ++i)
        tooLongRelative += R"(x\)";
    const std::string tooLong = "C:" + tooLongRelative;
    const struct {
        const char* what;
        const char* cwd;    // under the tree
        const char* anchor; // "{T}" expanded
        std::string_view joined;
        const char* expected; // the path found, or the errno its open fails with
        int error;
    } cases[] = {
        // Drive letters: the path under the anchor and its parents.
        {"data path from the folder of CONFIG.TG", "", "{T}/drive/TELEGARD",
         R"(C:\TG\DATA\history.dat)", "{T}/drive/TG/DATA/HISTORY.DAT", 0},
        {"config path from the board folder", "drive/TELEGARD", ".", R"(C:\TELEGARD\config.tg)",
         "{T}/drive/TELEGARD/CONFIG.TG", 0},
        {"config path from deep inside the drive", "drive/deep/er", ".", R"(C:\TELEGARD\config.tg)",
         "{T}/drive/TELEGARD/CONFIG.TG", 0},
        {"lower-case drive and forward slashes", "", "{T}/drive/TELEGARD", "c:/tg/data/history.dat",
         "{T}/drive/TG/DATA/HISTORY.DAT", 0},
        {"no separator after the colon", "", "{T}/drive/TELEGARD", R"(C:TG\DATA\history.dat)",
         "{T}/drive/TG/DATA/HISTORY.DAT", 0},
        {"drive alone finds the anchor itself", "", "{T}/drive/TELEGARD", "C:config.tg",
         "{T}/drive/TELEGARD/CONFIG.TG", 0},
        {"double separators ignored", "", "{T}/drive/TELEGARD", R"(C:\\TG\\\DATA\\history.dat)",
         "{T}/drive/TG/DATA/HISTORY.DAT", 0},
        {"dot components kept", "", "{T}/drive/TELEGARD", R"(C:\TELEGARD\.\..\tg\data\history.dat)",
         "{T}/drive/TELEGARD/./../TG/DATA/HISTORY.DAT", 0},
        {"nearest folder holding the path wins", "drive/deep/er", ".", R"(C:\TG\DATA\nodes.dat)",
         "{T}/drive/deep/TG/DATA/NODES.DAT", 0},
        {"a nearer folder holding part of the path loses", "drive/deep/er", ".",
         R"(C:\TG\DATA\history.dat)", "{T}/drive/TG/DATA/HISTORY.DAT", 0},
        {"the root ends the series", "", "{T}/drive/TELEGARD", "C:{T}/drive/telegard/config.tg",
         "{T}/drive/TELEGARD/CONFIG.TG", 0},
        // Case: an exact name first, then the first in byte order.
        {"exact name beats a folded one", "", "{T}/drive/TELEGARD", R"(C:\TG\DATA\History.dat)",
         "{T}/drive/TG/DATA/History.dat", 0},
        {"first folded name in byte order", "", "{T}/drive/TELEGARD", R"(C:\TG\DATA\mixed.dat)",
         "{T}/drive/TG/DATA/MIXED.DAT", 0},
        {"exact name among three folded", "", "{T}/drive/TELEGARD", R"(C:\TG\DATA\Mixed.dat)",
         "{T}/drive/TG/DATA/Mixed.dat", 0},
        {"upper case finds lower case", "", "{T}/drive/TELEGARD", R"(C:\TG\DATA\LASTON.DAT)",
         "{T}/drive/TG/DATA/laston.dat", 0},
        // No drive.
        {"relative path under the current folder", "drive", ".", R"(tg\data\history.dat)",
         "./TG/DATA/HISTORY.DAT", 0},
        {"relative path through the parent", "drive/TELEGARD", ".", R"(..\TG\DATA\history.dat)",
         "./../TG/DATA/HISTORY.DAT", 0},
        {"relative path not looked up in the parents", "drive/TELEGARD", ".",
         R"(TG\DATA\history.dat)", nullptr, ENOENT},
        {"leading separator as a POSIX path, any case", "", ".", "{T}/Drive/TELEGARD/Config.TG",
         "{T}/drive/TELEGARD/CONFIG.TG", 0},
        {"leading separator as a drive path", "drive/deep/er", ".", R"(\TELEGARD\config.tg)",
         "{T}/drive/TELEGARD/CONFIG.TG", 0},
        // Not found: the open of what is left fails as DOS would.
        {"data path without its final separator", "", "{T}/drive/TELEGARD",
         R"(C:\TG\DATAhistory.dat)", nullptr, ENOENT},
        {"missing folder", "", "{T}/drive/TELEGARD", R"(C:\TG\DTA\history.dat)", nullptr, ENOENT},
        {"missing file", "", "{T}/drive/TELEGARD", R"(C:\TG\DATA\users.dat)", nullptr, ENOENT},
        {"file where a folder should be", "", "{T}/drive/TELEGARD",
         R"(C:\TELEGARD\CONFIG.TG\history.dat)", nullptr, ENOTDIR},
        {"short alias not mapped", "", "{T}/drive/TELEGARD", R"(C:\TELEGA~1\config.tg)", nullptr,
         ENOENT},
        {"tilde not expanded", "", ".", R"(~\TELEGARD\config.tg)", nullptr, ENOENT},
        {"name with a NUL in it", "", "{T}/drive/TELEGARD", "C:\\TELEGARD\\CONFIG.TG\0.bak"sv,
         nullptr, ENOENT},
        {"path too long for the host", "", "{T}/drive/TELEGARD", tooLong, nullptr, ENOENT},
        {"relative path too long for the host", "drive", ".", tooLongRelative, nullptr, ENOENT},
        {"missing anchor", "", "{T}/nowhere", R"(C:\TELEGARD\config.tg)", nullptr, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(chdir((root + "/" + c.cwd).c_str()), 0);
        HostPath out;
        std::memset(out.text, 'x', sizeof out.text - 1); // no leftovers count as a result
        out.text[sizeof out.text - 1] = '\0';
        bool found = ResolveDosPath(Expand(c.joined), Expand(c.anchor).c_str(), out);
        EXPECT_EQ(found, c.expected != nullptr);
        if (c.expected != nullptr) {
            EXPECT_EQ(std::string(out.text), Expand(c.expected));
            EXPECT_EQ(OpenError(out.text), 0);
        } else {
            EXPECT_EQ(OpenError(out.text), c.error) << out.text;
        }
    }
}

// A second drive of a DOS emulator kept beside the first: right behind each
// folder of the series come the folders in it named "d", "D" and "drive_d"
// (for D:), in that order; nearest first over all of them.
TEST_F(DosPathTest, DriveLettersAlsoFindAFolderNamedAfterTheDrive) {
    MakeFile("dos/c/TG/CONFIG.TG");
    MakeFile("dos/d/TGDATA/HISTORY.DAT");
    for (const char* tree : {"all/d", "all/D", "all/drive_d", "two/D", "two/drive_d", "one/drive_d",
                             "plain", "plain/d", "far", "far/near/d", "self/d"})
        MakeFile("order/"s + tree + "/X/F.DAT");
    for (const char* anchor : {"all/c", "two/c", "one/c", "plain/c", "far/near/c"})
        MakeFolder("order/"s + anchor);
    MakeFile("order/filed/d");
    MakeFile("order/filed/D/X/F.DAT");
    MakeFolder("order/filed/c");
    const struct {
        const char* what;
        const char* cwd;
        const char* anchor;
        const char* joined;
        const char* expected; // nullptr: not found, the open fails with ENOENT
    } cases[] = {
        {"D: beside C:", "", "{T}/dos/c/TG", R"(D:\TGDATA\history.dat)",
         "{T}/dos/d/TGDATA/HISTORY.DAT"},
        {"lower-case drive letter", "", "{T}/dos/c/TG", R"(d:\tgdata\HISTORY.DAT)",
         "{T}/dos/d/TGDATA/HISTORY.DAT"},
        {"C: from the folder that holds the drives", "dos", ".", R"(C:\TG\config.tg)",
         "{T}/dos/c/TG/CONFIG.TG"},
        {"C: from inside its own folder, as before", "dos/c/TG", ".", R"(C:\TG\config.tg)",
         "{T}/dos/c/TG/CONFIG.TG"},
        {"d before D before drive_d", "", "{T}/order/all/c", R"(D:\X\F.DAT)",
         "{T}/order/all/d/X/F.DAT"},
        {"D before drive_d", "", "{T}/order/two/c", R"(D:\X\F.DAT)", "{T}/order/two/D/X/F.DAT"},
        {"drive_d alone", "", "{T}/order/one/c", R"(D:\X\F.DAT)", "{T}/order/one/drive_d/X/F.DAT"},
        {"the folder itself before its drive folders", "", "{T}/order/plain/c", R"(D:\X\F.DAT)",
         "{T}/order/plain/X/F.DAT"},
        {"a nearer drive folder before a farther folder", "", "{T}/order/far/near/c",
         R"(D:\X\F.DAT)", "{T}/order/far/near/d/X/F.DAT"},
        {"a drive folder inside the anchor", "", "{T}/order/self", R"(D:\X\F.DAT)",
         "{T}/order/self/d/X/F.DAT"},
        {"a file named d is no drive folder", "", "{T}/order/filed/c", R"(D:\X\F.DAT)",
         "{T}/order/filed/D/X/F.DAT"},
        {"another letter's folder is not searched", "", "{T}/dos/c/TG", R"(E:\TGDATA\history.dat)",
         nullptr},
        {"no drive letter, no drive folders", "", "{T}/dos/c/TG", R"(\TGDATA\history.dat)",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(chdir((root + "/" + c.cwd).c_str()), 0);
        HostPath out;
        const bool found = ResolveDosPath(c.joined, Expand(c.anchor).c_str(), out);
        EXPECT_EQ(found, c.expected != nullptr);
        if (c.expected != nullptr) {
            EXPECT_EQ(std::string(out.text), Expand(c.expected));
        } else {
            EXPECT_EQ(OpenError(out.text), ENOENT) << out.text;
        }
    }
}

// The two ways a sysop runs a board whose C: is a host folder: the default
// "C:\TELEGARD\" from a folder inside the drive, or the host path of the
// board folder. CONFIG.TG's folder then anchors its "C:\TG\DATA\".
TEST_F(DosPathTest, DataFilesFollowTheFolderOfConfigTg) {
    const struct {
        const char* cwd;
        const char* configTgPath;
    } cases[] = {
        {"drive/deep/er", R"(C:\TELEGARD\)"},
        {"drive/deep/er", "{T}/drive/TELEGARD/"},
        {"", "drive/telegard/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configTgPath);
        ASSERT_EQ(chdir((root + "/" + c.cwd).c_str()), 0);
        HostPath config;
        ASSERT_TRUE(ResolveDosPath(Expand(c.configTgPath) + "config.tg", ".", config));
        HostPath anchor;
        FolderOf(config, anchor);
        HostPath history;
        ASSERT_TRUE(ResolveDosPath(R"(C:\TG\DATA\)"s + "history.dat", anchor.text, history));
        char real[4096];
        ASSERT_NE(realpath(history.text, real), nullptr);
        EXPECT_EQ(std::string(real), root + "/drive/TG/DATA/HISTORY.DAT");
    }
}

TEST(FolderOf, CutsTheLastName) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/board/TG/DATA/HISTORY.DAT", "/board/TG/DATA"},
        {"./../TG/CONFIG.TG", "./../TG"},
        {"./CONFIG.TG", "."},
        {"CONFIG.TG", "."},
        {"/CONFIG.TG", "/"},
        {"", "."},
    };
    for (const auto& c : cases) {
        HostPath path;
        std::strcpy(path.text, c.path);
        HostPath folder;
        FolderOf(path, folder);
        EXPECT_STREQ(folder.text, c.folder) << c.path;
    }
}

} // namespace
