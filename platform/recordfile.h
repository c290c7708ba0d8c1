// Files of fixed-size records as DOS kept them: opened with an open-mode byte
// for access and sharing, positioned by record number, read and written in
// whole records. Every call that can fail returns what failed (the DOS number
// and the system's reason) in its Try form; the plain forms, which the viewer,
// editor and converter use, end the program with the run-time error stop.
#pragma once

#include <cstddef>
#include <cstdint>

// DOS open-mode bytes the programs use.
constexpr uint8_t OpenReadOnly = 0;       // read only, compatibility sharing: no lock
constexpr uint8_t OpenReadWrite = 2;      // read and write, compatibility sharing
constexpr uint8_t OpenReadDenyWrite = 32; // read only, deny writing to others

// Large enough that a scan of a big file costs few system calls; a file is
// open only inside one step, so this lives on the caller's stack for a moment.
constexpr std::size_t RecordFileBufferSize = 128 * 1024;

// The outcome of a call on a record file: DosOk, or the DOS error number and
// the errno behind it. cause is EAGAIN when another program's write lock kept
// a mode 32 open out, ENOTSUP when the name is no plain file, and 0 for a
// record cut short (error 100), which has no system reason.
struct FileResult {
    int dosError = 0;
    int cause = 0;
    bool Ok() const { return dosError == 0; }
};

// Why a call failed, in the system's words, for the line that names the file
// after a stop: the lock and the name that is no plain file in words of their
// own, a record cut short by its DOS number.
const char* FileFailureReason(const FileResult& failed);

struct RecordFile {
    int fd = -1;
    uint32_t recordSize = 0;
    const char* location = "";
    // Bytes read ahead and not yet handed out: buffer[next, filled).
    std::size_t next = 0;
    std::size_t filled = 0;
    uint8_t buffer[RecordFileBufferSize];

    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile();
};

// Opens an existing file; the open never stops the program, its outcome is
// the caller's to judge. Mode 0 opens read-only; mode 2 opens for reading
// and writing; mode 32 opens read-only and holds a shared lock while open,
// failing when another program holds a write lock. location names the
// routine for the run-time error stop of later failures. The name is opened
// without blocking and without becoming the controlling terminal, and only a
// plain file opens: a folder, a FIFO or a device is error 5, before a byte
// is read.
FileResult OpenRecordFile(RecordFile& file, const char* path, uint32_t recordSize, uint8_t openMode,
                          const char* location);

// The open behind every way of opening a record file: what the file had
// open is closed, the record size and location taken, and path opened with
// the open(2) flags given (new files 0666 before the umask; close-on-exec and
// no controlling terminal always).
FileResult OpenRecordFileWithFlags(RecordFile& file, const char* path, int flags,
                                   uint32_t recordSize, const char* location);

// Creates the file (an existing one is truncated) for reading and writing.
FileResult CreateRecordFile(RecordFile& file, const char* path, uint32_t recordSize,
                            const char* location);

// Positions at record number; a negative record is error 100.
FileResult TrySeekRecord(RecordFile& file, int32_t record);
void SeekRecord(RecordFile& file, int32_t record);
// True when no byte is left behind the position. Asks the file again, so
// records appended while it is open are found.
FileResult TryAtEndOfFile(RecordFile& file, bool& atEnd);
bool AtEndOfFile(RecordFile& file);
// Reads the record at the position and moves on; less than a whole record is
// error 100. Part of a record at the end of the file is waited for a moment
// (well under a second), as a writer may be between the writes of one record.
FileResult TryReadRecord(RecordFile& file, void* record);
void ReadRecord(RecordFile& file, void* record);
// Whether a whole record lies at the position, after the same moment's wait
// for a partial one: false at the end or when the tail is still cut.
FileResult TryWholeRecordAhead(RecordFile& file, bool& whole);
bool WholeRecordAhead(RecordFile& file);
// The record at the position, inside the read-ahead buffer, and moves on: no
// copy for a scan of a large file. Valid until the next call on the file;
// less than a whole record is error 100, as for ReadRecord.
FileResult TryNextRecordBytes(RecordFile& file, const uint8_t*& record);
const uint8_t* NextRecordBytes(RecordFile& file);

// The whole records read ahead, handed out together and looked at where they
// lie: exactly what as many NextRecordBytes calls would give, without a call
// per record.
struct RecordRun {
    const uint8_t* first = nullptr; // count records of the file's record size
    std::size_t count = 0;
};
// The run at the position, and the position moved past it; after the same
// moment's wait as WholeRecordAhead, an empty run at the end of the file or
// before a tail still cut. Valid until the next call on the file.
FileResult TryTakeWholeRecords(RecordFile& file, RecordRun& run);
RecordRun TakeWholeRecords(RecordFile& file);
inline const uint8_t* RunRecord(const RecordRun& run, std::size_t i, std::size_t recordSize) {
    return run.first + i * recordSize;
}
// Whole records by number, for a reader that goes back from the end of a
// large file or on from where it stopped: the block of up to count records
// from record first (at most RecordsPerBlock, one large read, never one a
// record) in the buffer, read with pread so the position stays where the
// records were handed out (read-ahead is put back). A block that reaches past
// the end holds the whole records there, none when first lies past it.
// Valid until the next call on the file.
inline std::size_t RecordsPerBlock(const RecordFile& file) {
    return RecordFileBufferSize / file.recordSize;
}
FileResult TryReadRecordsAt(RecordFile& file, uint64_t first, std::size_t count, RecordRun& run);
// The whole records the file holds now, asked of the file (its size), after
// the moment's wait for part of a record at its end that TryWholeRecordAhead
// gives; cutTail tells that part of a record is still there behind them.
FileResult TryCountWholeRecords(RecordFile& file, uint64_t& records, bool& cutTail);
// Writes the record at the position and moves on; a short write is error 101.
void WriteRecord(RecordFile& file, const void* record);
// Flushes the file to the disk.
void SyncRecordFile(RecordFile& file);
FileResult TryCloseRecordFile(RecordFile& file);
void CloseRecordFile(RecordFile& file);

// The sharing support: DosOk when the file system answers open-file-description
// lock queries on this file; else why not (the open's failure, or the query's).
FileResult QueryFileLocks(const char* path);
