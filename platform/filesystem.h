// File and folder operations by name, beside the record files: erase, create
// a file that must not exist yet, flush a folder, the atomic replace, writing
// every byte, and a file's size.
// Operations by name return 0 or the DOS error number for the caller to judge;
// a failure on a file already open ends the program with the run-time error stop.
#pragma once

#include "recordfile.h"

#include <cstddef>
#include <cstdint>

// Removes the name (never what a symbolic link of that name points to).
int EraseFile(const char* path);

// Creates the file for reading and writing only if no file of that name
// exists, and never through a symbolic link: a link of that name, or one put
// there meanwhile, makes it fail instead of redirecting the writes.
FileResult CreateNewRecordFile(RecordFile& file, const char* path, uint32_t recordSize,
                               const char* location);

// Flushes the folder's entries (names made, renamed or removed) to the disk.
int SyncFolder(const char* path);

// The atomic replace: from, written whole and flushed, takes to's place in
// one step, and the folder is flushed, so after a crash too the name stands
// for the old file or the whole new one. The rename's or the flush's failure.
FileResult ReplaceFile(const char* from, const char* to);

// Opens to read a file the program is given that is none of the board's (a
// password file, the certificates to trust) without ever waiting: O_NONBLOCK
// so a FIFO with no writer or a device answers at once, O_NOCTTY so a
// terminal never becomes the controlling one. Only a plain file is kept,
// and it reads blocking again. 0 with fd set; else fd is -1 and the result
// the open's errno, EISDIR for a folder, ENOTSUP for anything else that is
// no plain file. followLinks false: a symbolic link is refused (ELOOP).
int OpenPlainFileToRead(const char* path, bool followLinks, int& fd);

// Writes every byte, going on after a short write or a signal; 0, or the
// errno (ENOSPC for a write that takes nothing).
int WriteAllBytes(int fd, const void* bytes, std::size_t size);

// The size in bytes of an open file, whatever its record size.
FileResult TryRecordFileBytes(const RecordFile& file, uint64_t& bytes);
uint64_t RecordFileBytes(RecordFile& file);
