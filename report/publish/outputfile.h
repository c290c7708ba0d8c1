// The output file: replaced atomically, never one of the board's files,
// no temporary left behind by a run that is killed.
#pragma once

#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"

#include <csignal>
#include <string>
#include <vector>

namespace report {

// The board's files that --output must never be: each file the pass read
// or looked for, the vantoriq.cfg beside CONFIG.TG, and ./vantoriq.cfg when
// no --board named the board.
std::vector<ReportFile> BoardFilesOf(const BoardSnapshot& snapshot, const ReportOptions& options);

// Why a bulletin's --output names no file the board could show, or empty:
// a DOS path with a ".." component climbs out of the folders the board
// sees, and a DOS device name (CON, NUL.ANS, lpt1.msg ...) in any folder
// of a DOS path, or as the name of any, opens the device on DOS.
std::string BulletinOutputRefusal(const std::string& output);

// path, or where none exists by that name, the existing file in its folder
// whose name differs only in case (the first in byte order): a bulletin
// replaces the file the board shows rather than making a second beside it.
std::string ExistingNameInAnyCase(const std::string& path);

// Writes bytes to path atomically (an unnamed file in the same folder,
// flushed, named only for its rename over path, mode 0644); temporaries of
// path that killed runs left are removed first. path that exists and is no
// regular file (a link to one is replaced, not followed), or that is one of
// boardFiles (the same file by any name, or a board file's name in any case
// in its folder), is refused with ReportCantCreate before anything is written.
// Returns ReportOk, or ReportCantCreate / ReportIoError with error set; the
// old file then stays.
int WriteOutputFile(const std::string& path, const std::string& bytes,
                    const std::vector<ReportFile>& boardFiles, ReportError& error);

// The same replace in steps, for a report written as it is made: Begin
// checks FILE and opens the new file (nothing of it has a name yet where
// the file system makes unnamed files), Append adds bytes, Finish puts it
// in FILE's place. A failed step leaves nothing behind and FILE as it was;
// Abandon drops the new file. Termination signals wait while a temporary
// name exists.
struct OutputFile {
    std::string path;
    int fd = -1;
    int locked = -1;       // holds the writer's lock from the close to the rename
    std::string temporary; // the new file's name while it has one
    bool holding = false;  // the termination signals are held
    sigset_t heldMask{};   // the mask to give back
};
int BeginOutputFile(const std::string& path, const std::vector<ReportFile>& boardFiles,
                    OutputFile& file, ReportError& error);
int AppendOutputFile(OutputFile& file, const std::string& bytes, ReportError& error);
// What writes of its own to file.fd gave (0, or the errno of the first that
// failed), as Append would have told it.
int WroteOutputFile(OutputFile& file, int failed, ReportError& error);
int FinishOutputFile(OutputFile& file, ReportError& error);
void AbandonOutputFile(OutputFile& file);

} // namespace report
