// vqconvert run for real in a folder of its own: its lines on standard output
// and standard error, its exit code, and what "vantoriq.cfg" and
// "vantoriq.cf2" hold afterwards, on success and on every way it can fail.
#include "programrun.h"
#include "recordimages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const converting = "\nConverting VANTORIQ.CFG to version 1.06 format.\n";
const char* const notFound =
    "\nVANTORIQ config file convert 1.05 -> 1.06\nVANTRIQ.CFG not found.\n";
const Bytes staleBytes = {'s', 't', 'a', 'l', 'e'};

enum FileKind { Missing, RegularFile, Folder, SymbolicLink };

FileKind KindOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return Missing;
    if (S_ISLNK(st.st_mode)) return SymbolicLink;
    return S_ISDIR(st.st_mode) ? Folder : RegularFile;
}

Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    return bytes;
}

class ConvertRun : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = MakeTempFolder();
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override { RemoveFolder(folder); }

    std::string In(const char* name) const { return folder + "/" + name; }
    std::string Cfg() const { return In("vantoriq.cfg"); }
    std::string Cf2() const { return In("vantoriq.cf2"); }
    ProcessResult Run(ProcessRun run) {
        run.argv = {VQCONVERT_PATH};
        run.folder = folder;
        return RunProcess(run);
    }
    // A file the dropped user (nobody, 65534) may open for reading and writing.
    void WriteOpenToAll(const std::string& path, const Bytes& bytes) {
        WriteBytes(path, bytes);
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    }

    std::string folder;
};

// When the old file cannot be opened, for whatever reason, the converter
// says so and touches nothing: no "vantoriq.cf2" is made, a stale one stays.
enum MissingSetup { NoFile, FolderOfThatName, ReadOnlyFile, NoFileButStaleNew };

TEST_F(ConvertRun, OldFileThatCannotBeOpenedIsReportedAndNothingIsDone) {
    const struct {
        const char* name;
        MissingSetup setup;
    } cases[] = {
        {"no file", NoFile},
        {"a folder of that name", FolderOfThatName},
        {"read-only for the user", ReadOnlyFile},
        {"no file, stale vantoriq.cf2", NoFileButStaleNew},
    };
    const Bytes old = OldRecordImage(TypicalOldRecord());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveFolder(folder);
        folder = MakeTempFolder();
        ProcessRun options;
        switch (c.setup) {
        case NoFile:
            break;
        case FolderOfThatName:
            ASSERT_EQ(::mkdir(Cfg().c_str(), 0755), 0);
            break;
        case ReadOnlyFile:
            WriteBytes(Cfg(), old);
            ASSERT_EQ(::chmod(Cfg().c_str(), 0444), 0);
            options.dropPrivileges = true;
            break;
        case NoFileButStaleNew:
            WriteBytes(Cf2(), staleBytes);
            break;
        }
        const ProcessResult r = Run(options);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, notFound);
        if (c.setup == ReadOnlyFile) {
            EXPECT_EQ(ReadBytes(Cfg()), old);
        }
        if (c.setup == FolderOfThatName) {
            EXPECT_EQ(KindOf(Cfg()), Folder);
        }
        if (c.setup == NoFileButStaleNew) {
            EXPECT_EQ(ReadBytes(Cf2()), staleBytes);
        } else {
            EXPECT_EQ(KindOf(Cf2()), Missing);
        }
    }
}

// A successful run leaves only the converted "vantoriq.cfg". Whatever stood
// under the name "vantoriq.cf2" is replaced, and a link of that name never
// carries the new record into the file it points to.
enum StaleNew { NoStale, StaleFile, SymlinkToOther, HardLinkToOther, DanglingSymlink };

TEST_F(ConvertRun, ConvertsAndReplacesAnyStaleNewFile) {
    const struct {
        const char* name;
        StaleNew stale;
    } cases[] = {
        {"no stale file", NoStale},
        {"stale file longer than a record", StaleFile},
        {"symbolic link to another file", SymlinkToOther},
        {"hard link to another file", HardLinkToOther},
        {"symbolic link to nothing", DanglingSymlink},
    };
    const Bytes other = Bytes(30, 'O');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveFolder(folder);
        folder = MakeTempFolder();
        WriteBytes(Cfg(), OldRecordImage(TypicalOldRecord()));
        WriteBytes(In("other.dat"), other);
        switch (c.stale) {
        case NoStale:
            break;
        case StaleFile:
            WriteBytes(Cf2(), Bytes(100, 0x77));
            break;
        case SymlinkToOther:
            ASSERT_EQ(::symlink("other.dat", Cf2().c_str()), 0);
            break;
        case HardLinkToOther:
            ASSERT_EQ(::link(In("other.dat").c_str(), Cf2().c_str()), 0);
            break;
        case DanglingSymlink:
            ASSERT_EQ(::symlink("nowhere.dat", Cf2().c_str()), 0);
            break;
        }
        const ProcessResult r = Run({});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, std::string(converting) + "Done!\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(KindOf(Cfg()), RegularFile);
        EXPECT_EQ(ReadBytes(Cfg()), NewRecordImage(TypicalOldRecord()));
        EXPECT_EQ(ReadBytes(In("other.dat")), other);
        struct stat st {};
        ASSERT_EQ(::stat(In("other.dat").c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(Names(folder), (std::set<std::string>{"vantoriq.cfg", "other.dat"}));
    }
}

// The size decides before anything is made: a 1.06 file is left alone, a
// file of any other size above 70 bytes is refused, and a stale
// "vantoriq.cf2" stays as it was. A shorter file still fails on its read,
// which comes before anything is made, so the stale file stays there too.

TEST_F(ConvertRun, SizeOtherThanSeventyBytesIsNotConverted) {
    const std::string alreadyCurrent = "\nVANTORIQ.CFG is already in version 1.06 format.\n";
    const std::string notOld = "\nVANTORIQ.CFG is not a version 1.05 file.\n";
    const std::string shortRead = "Runtime error 100 at ReadOldConfig.\n";
    const struct {
        std::size_t size;
        int exitCode;
        std::string out;
        std::string err;
    } cases[] = {
        {78, 0, alreadyCurrent, ""},
        {71, 1, "", notOld},
        {77, 1, "", notOld},
        {79, 1, "", notOld},
        {4096, 1, "", notOld},
        {69, 100, converting, shortRead},
        {1, 100, converting, shortRead},
        {0, 100, converting, shortRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        RemoveFolder(folder);
        folder = MakeTempFolder();
        const Bytes cfg = c.size == 78 ? NewRecordImage(TypicalOldRecord()) : Pattern(c.size);
        WriteBytes(Cfg(), cfg);
        WriteBytes(Cf2(), staleBytes);
        const ProcessResult r = Run({});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(ReadBytes(Cfg()), cfg);
        EXPECT_EQ(KindOf(Cf2()), RegularFile);
        EXPECT_EQ(ReadBytes(Cf2()), staleBytes);
        EXPECT_EQ(Names(folder), (std::set<std::string>{"vantoriq.cfg", "vantoriq.cf2"}));
    }
}

// Every failure is the stop of the step that failed, with its number as exit
// code (or, when the old file cannot be opened, the "not found" lines), and
// the folder is left as it was: "vantoriq.cfg" whole and unchanged, nothing
// new beside it, whatever stood there before still there.
enum FailureSetup {
    ShortOldFile,
    ShortOldFileWithStale,
    UnreadableOldFile,
    UnwritableFolder,
    UnwritableFolderWithStale,
    NewNameIsFolder,
    FileSizeLimit,
    RenameRefused,
    RenameFails
};

// Every name in the folder with what it is and holds.
struct Entry {
    FileKind kind;
    Bytes bytes;
    bool operator==(const Entry&) const = default;
};
std::map<std::string, Entry> Listing(const std::string& folder) {
    std::map<std::string, Entry> listing;
    for (const std::string& name : Names(folder)) {
        const std::string path = folder + "/" + name;
        const FileKind kind = KindOf(path);
        listing[name] = Entry{kind, kind == RegularFile ? ReadBytes(path) : Bytes{}};
    }
    return listing;
}

void PrintTo(const Entry& entry, std::ostream* os) {
    *os << "kind " << entry.kind << ", " << entry.bytes.size() << " bytes";
}

TEST_F(ConvertRun, NoFailureLeavesAnythingBesideTheOldFile) {
    const Bytes old = OldRecordImage(TypicalOldRecord());
    const Bytes cutShort(old.begin(), old.begin() + 50);
    const struct {
        const char* name;
        FailureSetup setup;
        std::vector<int> exitCodes; // the numbers the platform may give the failure
        const char* location;       // nullptr: the old file is reported not found
    } cases[] = {
        {"50 bytes", ShortOldFile, {100}, "ReadOldConfig"},
        {"50 bytes, stale vantoriq.cf2", ShortOldFileWithStale, {100}, "ReadOldConfig"},
        {"not readable by the user", UnreadableOldFile, {1}, nullptr},
        {"folder not writable", UnwritableFolder, {5}, "CreateNewConfig"},
        {"folder not writable, stale vantoriq.cf2",
         UnwritableFolderWithStale,
         {5},
         "CreateNewConfig"},
        {"vantoriq.cf2 is a folder", NewNameIsFolder, {5}, "CreateNewConfig"},
        // The write is cut off by the size limit after 40 bytes of the record.
        {"file size limit of 40 bytes", FileSizeLimit, {5, 101}, "WriteNewConfig"},
        // In a sticky folder the dropped user may not replace a file root owns.
        {"rename refused", RenameRefused, {5}, "ReplaceOldConfig"},
        // Where the old file could be erased, only the rename fails.
        {"rename fails", RenameFails, {5}, "ReplaceOldConfig"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveFolder(folder);
        folder = MakeTempFolder();
        const bool cut = c.setup == ShortOldFile || c.setup == ShortOldFileWithStale;
        WriteOpenToAll(Cfg(), cut ? cutShort : old);
        ProcessRun options;
        switch (c.setup) {
        case ShortOldFileWithStale:
            WriteBytes(Cf2(), staleBytes);
            break;
        case ShortOldFile:
            break;
        case UnreadableOldFile:
            ASSERT_EQ(::chmod(Cfg().c_str(), 0), 0);
            options.dropPrivileges = true;
            break;
        case UnwritableFolderWithStale:
            WriteBytes(Cf2(), staleBytes);
            [[fallthrough]];
        case UnwritableFolder:
            options.dropPrivileges = true;
            break;
        case NewNameIsFolder:
            ASSERT_EQ(::mkdir(Cf2().c_str(), 0755), 0);
            break;
        case FileSizeLimit:
            options.fileSizeLimit = 40;
            break;
        case RenameRefused:
            if (::geteuid() != 0) {
                ADD_FAILURE() << "needs root, to own the file the unprivileged run may not replace";
                continue;
            }
            ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
            options.dropPrivileges = true;
            break;
        case RenameFails:
            options.refuseRenames = true;
            break;
        }
        const std::map<std::string, Entry> before = Listing(folder);
        if (c.setup == UnwritableFolder || c.setup == UnwritableFolderWithStale) {
            ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        }
        const ProcessResult r = Run(options);
        EXPECT_NE(std::find(c.exitCodes.begin(), c.exitCodes.end(), r.exitCode), c.exitCodes.end())
            << "exit code " << r.exitCode;
        if (c.location == nullptr) {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, notFound);
        } else {
            EXPECT_EQ(r.out, converting);
            EXPECT_EQ(r.err,
                      "Runtime error " + std::to_string(r.exitCode) + " at " + c.location + ".\n");
        }
        EXPECT_EQ(Listing(folder), before);
    }
}

} // namespace
