// The converter's steps. Every step from the read of the old record on is
// checked at once and a failure ends the program with the run-time error stop;
// until the final rename "vantoriq.cfg" is never written, so it stays as it was,
// and a "vantoriq.cf2" made by the run is taken away again before the stop.
#include "convert.h"

#include "filesystem.h"
#include "runerror.h"
#include "systemtexts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Length byte as it stood; only the characters that fit are taken, so a
// damaged length never reads past the old field.
template <std::size_t N> void CopyShort(ShortString<N>& to, const ShortString<N>& from) {
    to.length = from.length;
    std::memcpy(to.chars, from.chars, Size(from));
}

// Plain console lines, each flushed at once so that standard output and
// standard error keep their order; a console that takes no more is the
// run-time error stop, as any other failed write.
void WriteConsoleLine(std::FILE* stream, const char* text) {
    if (std::fputs(text, stream) < 0 || std::fputc('\n', stream) < 0 || std::fflush(stream) != 0)
        RunError(DosDiskWriteError, "WriteConsoleLine");
}

// A run that stops after it made "vantoriq.cf2" leaves nothing of it beside
// the old file, which is still whole: the next run starts from the same folder.
[[noreturn]] void AbandonNewConfig(ConvertState& state, int dosError, const char* location) {
    (void)TryCloseRecordFile(state.newFile);
    (void)EraseFile(NewConfigFileName);
    RunError(dosError, location);
}

} // namespace

void ConvertRecord(const ConfigRecordV105& oldRecord, ConfigRecord& record) {
    record = ConfigRecord{};
    CopyShort(record.configTgPath, oldRecord.configTgPath);
    CopyShort(record.programInfoColor, oldRecord.programInfoColor);
    CopyShort(record.bbsNameColor, oldRecord.bbsNameColor);
    CopyShort(record.separatorColor, oldRecord.separatorColor);
    CopyShort(record.categoryColor, oldRecord.categoryColor);
    CopyShort(record.informationColor, oldRecord.informationColor);
    CopyShort(record.callerLogHeaderColor, oldRecord.callerLogHeaderColor);
    CopyShort(record.callerLogNameColor, oldRecord.callerLogNameColor);
    CopyShort(record.newUserFlagColor, oldRecord.newUserFlagColor);
    // The fields 1.06 brought, with the values a new configuration gets.
    Assign(record.nodeMonitorColor1, "02");
    Assign(record.nodeMonitorColor2, "10");
    // Taken as they are: a byte that is neither "Y" nor "N" means the same
    // to every reader before and after.
    record.spaceBeforeNames = oldRecord.spaceBeforeNames;
    record.newUserFlagChar = oldRecord.newUserFlagChar;
    record.detectShare = oldRecord.detectShare;
    record.separatorChar = oldRecord.separatorChar;
    record.displayUpdateField = oldRecord.displayUpdateField;
    record.performNodeMonitoring = FlagNo;
    record.reservedFlag = FlagNo;
}

bool OpenOldConfig(ConvertState& state) {
    return OpenRecordFile(state.oldFile, ConfigFileName, sizeof(ConfigRecordV105), OpenReadWrite,
                          "ReadOldConfig")
        .Ok();
}

int ReportMissingConfig() {
    WriteConsoleLine(stderr, "");
    WriteConsoleLine(stderr, ConverterTitle);
    WriteConsoleLine(stderr, ConverterNotFound);
    return 1;
}

// Only a file that cannot be anything but a 1.05 record is converted: a
// longer one would lose its tail, and a 1.06 one would be mangled.
ConfigFileKind CheckOldConfigSize(ConvertState& state) {
    const uint64_t bytes = RecordFileBytes(state.oldFile);
    if (bytes <= sizeof(ConfigRecordV105)) return Version105;
    CloseRecordFile(state.oldFile);
    return bytes == sizeof(ConfigRecord) ? Version106 : NotVersion105;
}

int ReportVersion106() {
    WriteConsoleLine(stdout, "");
    WriteConsoleLine(stdout, "VANTORIQ.CFG is already in version 1.06 format.");
    return 0;
}

int ReportNotVersion105() {
    WriteConsoleLine(stderr, "");
    WriteConsoleLine(stderr, "VANTORIQ.CFG is not a version 1.05 file.");
    return 1;
}

void AnnounceConversion() {
    WriteConsoleLine(stdout, "");
    WriteConsoleLine(stdout, ConverterAnnouncement);
}

// Read before anything is made: an old file too short for its record stops
// the run with nothing new beside it.
void ReadOldConfig(ConvertState& state) {
    SeekRecord(state.oldFile, 0);
    ReadRecord(state.oldFile, &state.oldRecord);
}

void CloseOldConfig(ConvertState& state) {
    CloseRecordFile(state.oldFile);
}

// A file left by an earlier run is removed rather than truncated, and the new
// one made only where no name stands: a link called "vantoriq.cf2" can never
// send the writes into another file.
void CreateNewConfig(ConvertState& state) {
    const int erased = EraseFile(NewConfigFileName);
    if (erased != DosOk && erased != DosFileNotFound) RunError(erased, "CreateNewConfig");
    const FileResult created = CreateNewRecordFile(state.newFile, NewConfigFileName,
                                                   sizeof(ConfigRecord), "WriteNewConfig");
    if (!created.Ok()) RunError(created.dosError, "CreateNewConfig");
}

// The record is on the disk before its name can replace the old file's. The
// file was just made, so the record goes at its start in one write.
void WriteNewConfig(ConvertState& state) {
    int error = WriteAllBytes(state.newFile.fd, &state.newRecord, sizeof state.newRecord);
    if (error == 0 && ::fsync(state.newFile.fd) != 0) error = errno;
    if (error != 0) AbandonNewConfig(state, DosErrorFromErrno(error), "WriteNewConfig");
    const FileResult closed = TryCloseRecordFile(state.newFile);
    if (!closed.Ok()) AbandonNewConfig(state, closed.dosError, "WriteNewConfig");
    const int synced = SyncFolder(".");
    if (synced != DosOk) AbandonNewConfig(state, synced, "WriteNewConfig");
}

// One rename replaces the old file: at every moment "vantoriq.cfg" is the
// whole old record or the whole new one. The folder is flushed again so the
// swap itself is on the disk before "Done!" says so. A rename that fails
// leaves the old file whole, so the new one goes.
void ReplaceOldConfig(ConvertState& state) {
    const FileResult replaced = ReplaceFile(NewConfigFileName, ConfigFileName);
    if (!replaced.Ok()) AbandonNewConfig(state, replaced.dosError, "ReplaceOldConfig");
}

void AnnounceDone() {
    WriteConsoleLine(stdout, "Done!");
}
