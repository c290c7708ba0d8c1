// LASTON.DAT for the pass: today's callers, the total, the newest calls
// for a bulletin of last callers, and what a watch remembers from pass to
// pass. The file is newest last, so it is read from its end back to the
// first block wholly before today's window, or, when it has only grown,
// on from the newest call the last pass read.
#include "passfiles.h"

#include "boardrecords.h"
#include "boardtext.h"
#include "recordfile.h"
#include "reporttext.h"
#include "runerror.h"
#include "vqscreen.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>

using namespace board;

namespace report {

namespace gathering {

namespace {

// The host counts a day's calls in a word: a day's window with more
// records than that is no day's log, and its first ones stand for it.
constexpr std::size_t MostCallersListed = 65535;

// A record's fields by offset, straight from the read buffer into the
// caller kept: the real name and the rest are never copied out of it, and
// no caller is made on the side to be copied in (a day may hold 65,535).
void FillCaller(const uint8_t* r, ReportCaller& caller) {
    caller.caller = FieldLong(r, offsetof(HostLastOnRecord, caller));
    std::memcpy(&caller.handle, r + offsetof(HostLastOnRecord, handle), sizeof caller.handle);
    caller.node = r[offsetof(HostLastOnRecord, node)];
    caller.logon = FieldLong(r, offsetof(HostLastOnRecord, logonTime));
    caller.logoff = FieldLong(r, offsetof(HostLastOnRecord, logoffTime));
    caller.speed = FieldLong(r, offsetof(HostLastOnRecord, logonSpeed));
    caller.newUser = r[offsetof(HostLastOnRecord, newUser)] != 0;
    caller.hidden = r[offsetof(HostLastOnRecord, hidden)] != 0;
}

// Whether --exclude names the record's handle.
bool Excluded(const uint8_t* r, const ReportOptions& options) {
    if (options.excludes.empty()) return false;
    ShortString<36> cp437;
    std::memcpy(&cp437, r + offsetof(HostLastOnRecord, handle), sizeof cp437);
    const std::string handle(View(cp437));
    for (const std::string& excluded : options.excludes) {
        if (SameHandle(handle, excluded)) return true;
    }
    return false;
}

// A record becomes a caller unless --exclude names it.
bool TakeCaller(Pass& pass, const uint8_t* bytes, ReportCaller& caller) {
    if (Excluded(bytes, pass.options)) return false;
    FillCaller(bytes, caller);
    return true;
}

// A day of callers is megabytes written once: in huge pages the kernel
// fills them with a few faults instead of one for every 4 KiB, which cost a
// busy day's report a third of its time. The advice covers the pages the
// block lies on (a block this large is a mapping of its own); where the
// kernel keeps no huge pages, nothing changes.
void AdviseHugePages(const void* data, std::size_t bytes) {
    constexpr uintptr_t huge = uintptr_t(2) << 20, page = 4096;
    if (bytes < huge) return;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes + page - 1) & ~(page - 1);
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void RememberNewest(CallerLogMemory& log, const RecordRun& run) {
    constexpr std::size_t size = sizeof(HostLastOnRecord);
    const uint8_t* newest = RunRecord(run, run.count - 1, size);
    log.newestRecord.assign(reinterpret_cast<const char*>(newest), size);
    log.totalCalls = FieldLong(newest, LastOnCallerAt);
}

// Whether a caller is one the report lists, as CallerListed says, from
// the record's bytes.
bool ListedRecord(const uint8_t* r, const ReportOptions& options) {
    return !(r[offsetof(HostLastOnRecord, hidden)] != 0 && options.publicOnly);
}

// Of today's callers in file order, only the newest keep listed ones;
// leftOut counts the listed ones before them.
void KeepNewestListed(std::vector<ReportCaller>& callers, std::size_t keep,
                      const ReportOptions& options, std::size_t& leftOut) {
    std::vector<ReportCaller> newest;
    std::size_t listed = 0;
    for (auto it = callers.rbegin(); it != callers.rend(); ++it) {
        if (!CallerListed(*it, options)) continue;
        if (newest.size() < keep) newest.push_back(*it);
        ++listed;
    }
    leftOut = listed - newest.size();
    std::reverse(newest.begin(), newest.end());
    callers = std::move(newest);
}

// The caller log read from its end backwards, a block at a time, up to and
// including the first whole block in which every call lies before today's
// window: the file is newest last, so today's calls are the last ones and
// what lies further back is left unread. Found going back, each caller is
// older than those kept; past the cap the newest go, so the first ones of
// the day stay listed, as a scan from the start would keep them. With keep,
// only the newest keep listed callers are made (leftOut counts the listed
// ones before them); a window past the cap is then read again whole, since
// which callers the cap leaves is known only at its end.
int ReadFromTheEnd(Pass& pass, RecordFile& file, uint64_t records, const DayWindow& window,
                   std::size_t keep, CallerLogMemory& log, std::size_t& leftOut) {
    constexpr std::size_t size = sizeof(HostLastOnRecord);
    log.callers.clear();
    log.records = records;
    log.newestRecord.clear();
    log.totalCalls = 0;
    leftOut = 0;
    // An empty file is read once all the same: one whose size says nothing
    // of what it holds (a /proc file) then fails as any read would.
    if (records == 0) {
        RecordRun run;
        if (const FileResult read = TryReadRecordsAt(file, 0, 1, run); !read.Ok())
            return ReadFailed(pass.error, pass.snapshot.files.back(), read);
    }
    // Found newest first; past the cap each one found takes the place of
    // the newest kept, so the vector is a ring until it is put in order.
    std::vector<ReportCaller>& found = log.callers;
    if (keep == 0) {
        found.reserve(std::size_t(std::min<uint64_t>(records, MostCallersListed)));
        AdviseHugePages(found.data(), found.capacity() * sizeof(ReportCaller));
    }
    std::size_t seen = 0, listed = 0;
    const uint64_t perBlock = RecordsPerBlock(file);
    for (uint64_t end = records; end > 0;) {
        const uint64_t first = end > perBlock ? end - perBlock : 0;
        RecordRun run;
        if (const FileResult read = TryReadRecordsAt(file, first, std::size_t(end - first), run);
            !read.Ok())
            return ReadFailed(pass.error, pass.snapshot.files.back(), read);
        // Fewer than the file held a moment ago: it was cut while read.
        if (run.count != end - first)
            return ReadFailed(pass.error, pass.snapshot.files.back(),
                              FileResult{DosDiskReadError, 0});
        log.recordsReadLastPass += run.count;
        if (end == records) RememberNewest(log, run);
        bool allBefore = true;
        for (std::size_t i = run.count; i-- > 0;) {
            const uint8_t* bytes = RunRecord(run, i, size);
            const int32_t logon = FieldLong(bytes, LastOnLogonTimeAt);
            if (logon >= window.start) allBefore = false;
            if (!InDayWindow(window, logon) || Excluded(bytes, pass.options)) continue;
            ++seen;
            if (keep != 0) {
                if (!ListedRecord(bytes, pass.options)) continue;
                if (found.size() < keep) FillCaller(bytes, found.emplace_back());
                ++listed;
                continue;
            }
            FillCaller(bytes, found.size() < MostCallersListed
                                  ? found.emplace_back()
                                  : found[(seen - 1) % MostCallersListed]);
        }
        if (allBefore) break;
        end = first;
    }
    if (keep != 0 && seen > MostCallersListed) {
        if (const int code = ReadFromTheEnd(pass, file, records, window, 0, log, leftOut);
            code != ReportOk)
            return code;
        KeepNewestListed(found, keep, pass.options, leftOut);
        return ReportOk;
    }
    if (keep != 0) leftOut = listed - found.size();
    if (seen > MostCallersListed)
        std::rotate(found.begin(), found.begin() + std::ptrdiff_t(seen % MostCallersListed),
                    found.end());
    std::reverse(found.begin(), found.end());
    return ReportOk;
}

// Only the newest call, for a format that lists no caller: the total is
// its number, and the rest of the file is left unread.
int ReadNewest(Pass& pass, RecordFile& file, uint64_t records, CallerLogMemory& log) {
    log.callers.clear();
    log.records = records;
    log.newestRecord.clear();
    log.totalCalls = 0;
    // As for a read from the end: an empty file is read once all the same.
    RecordRun run;
    const uint64_t at = records > 0 ? records - 1 : 0;
    if (const FileResult read = TryReadRecordsAt(file, at, 1, run); !read.Ok())
        return ReadFailed(pass.error, pass.snapshot.files.back(), read);
    if (records == 0) return ReportOk;
    if (run.count != 1)
        return ReadFailed(pass.error, pass.snapshot.files.back(), FileResult{DosDiskReadError, 0});
    log.recordsReadLastPass += run.count;
    RememberNewest(log, run);
    return ReportOk;
}

// The calls appended since the last pass, read on from the newest one it
// read, which is read again: when it is no longer what it was, the file was
// rewritten in place and unchanged is false, the log untouched.
int ReadOn(Pass& pass, RecordFile& file, uint64_t records, const DayWindow& window,
           CallerLogMemory& log, bool& unchanged) {
    constexpr std::size_t size = sizeof(HostLastOnRecord);
    unchanged = true;
    for (uint64_t at = log.records - 1; at < records;) {
        RecordRun run;
        if (const FileResult read = TryReadRecordsAt(file, at, std::size_t(records - at), run);
            !read.Ok())
            return ReadFailed(pass.error, pass.snapshot.files.back(), read);
        log.recordsReadLastPass += run.count;
        std::size_t i = 0;
        if (at == log.records - 1) {
            unchanged = run.count > 0 && std::memcmp(run.first, log.newestRecord.data(), size) == 0;
            if (!unchanged) return ReportOk;
            i = 1;
        }
        // Cut while read: what is there is what there is.
        if (run.count == 0) {
            records = at;
            break;
        }
        for (; i < run.count; ++i) {
            const uint8_t* bytes = RunRecord(run, i, size);
            ReportCaller caller;
            if (!TakeCaller(pass, bytes, caller)) continue;
            if (InDayWindow(window, FieldLong(bytes, LastOnLogonTimeAt)) &&
                log.callers.size() < MostCallersListed)
                log.callers.push_back(caller);
            log.appended.push_back(std::move(caller));
        }
        RememberNewest(log, run);
        at += run.count;
    }
    log.records = records;
    return ReportOk;
}

// The newest calls whatever their day, for a bulletin of last callers: the
// file's tail, at most MostRecentCalls records, newest last.
int ReadRecentCalls(Pass& pass, RecordFile& file, uint64_t records) {
    constexpr std::size_t size = sizeof(HostLastOnRecord);
    const uint64_t first = records > MostRecentCalls ? records - MostRecentCalls : 0;
    pass.snapshot.recentCallers.clear();
    for (uint64_t at = first; at < records;) {
        RecordRun run;
        if (const FileResult read = TryReadRecordsAt(file, at, std::size_t(records - at), run);
            !read.Ok())
            return ReadFailed(pass.error, pass.snapshot.files.back(), read);
        if (run.count == 0) break; // cut while read: what is there is what there is
        for (std::size_t i = 0; i < run.count; ++i) {
            ReportCaller caller;
            if (TakeCaller(pass, RunRecord(run, i, size), caller))
                pass.snapshot.recentCallers.push_back(std::move(caller));
        }
        at += run.count;
    }
    return ReportOk;
}

// Whether the file is the one the log remembers, only grown by whole
// records. A cut tail still there after the wait is no growth to trust:
// the file is read anew.
bool OnlyGrown(const CallerLogMemory& log, const ReportFile& entry, const struct stat& info,
               uint64_t records, bool cutTail) {
    return log.records > 0 && !cutTail && log.hostPath == entry.hostPath &&
           log.device == uint64_t(info.st_dev) && log.inode == uint64_t(info.st_ino) &&
           records >= log.records;
}

} // namespace

int ReadCallers(Pass& pass, CallerLogMemory* memory) {
    RecordFile file;
    bool absent = false;
    CallerLogMemory oneOff;
    CallerLogMemory& log = memory != nullptr ? *memory : oneOff;
    const bool remembered = log.known;
    log.known = false; // until this pass has read the file whole
    log.recordsReadLastPass = 0;
    if (const int code = OpenDataFile(pass, file, "LASTON.DAT", "laston.dat",
                                      sizeof(HostLastOnRecord), false, absent);
        code != ReportOk)
        return code;
    const ReportFile& entry = pass.snapshot.files.back();
    uint64_t records = 0;
    bool cutTail = false;
    if (const FileResult counted = TryCountWholeRecords(file, records, cutTail); !counted.Ok())
        return ReadFailed(pass.error, entry, counted);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        return ReadFailed(pass.error, entry, FileResult{DosErrorFromErrno(errno), errno});
    const DayWindow window = DayWindowFrom(DateToSeconds(pass.todayRecord.date));
    if (!pass.options.callersListed && !ChangesWanted(pass.options)) {
        if (const int code = ReadNewest(pass, file, records, log); code != ReportOk) return code;
        if (pass.options.recentCalls) {
            if (const int code = ReadRecentCalls(pass, file, records); code != ReportOk)
                return code;
        }
        // Nothing of today's callers is kept for a later pass to read on from.
        pass.snapshot.callRecords = records;
        pass.snapshot.hasCalls = log.records > 0;
        pass.snapshot.totalCalls = log.totalCalls;
        return ReportOk;
    }
    bool readOn = remembered && OnlyGrown(log, entry, info, records, cutTail);
    if (readOn) {
        if (const int code = ReadOn(pass, file, records, window, log, readOn); code != ReportOk)
            return code;
    }
    if (!readOn) {
        // Read anew: which calls are new is not known from here.
        log.appended.clear();
        log.appendedKnown = false;
    }
    pass.snapshot.newCallsKnown = memory != nullptr && log.appendedKnown;
    if (pass.snapshot.newCallsKnown) pass.snapshot.newCalls = log.appended;
    // A new day chooses today's callers afresh, from the end of the file.
    // Only a one-off report may keep the newest alone: a watch reads on
    // from the whole day it keeps.
    const std::size_t keep = memory == nullptr ? pass.options.newestCallersKept : 0;
    std::size_t leftOut = 0;
    if (!readOn || log.windowStart != window.start) {
        if (const int code = ReadFromTheEnd(pass, file, records, window, keep, log, leftOut);
            code != ReportOk)
            return code;
    }
    if (pass.options.recentCalls) {
        if (const int code = ReadRecentCalls(pass, file, records); code != ReportOk) return code;
    }
    pass.snapshot.callRecords = records;
    log.known = true;
    log.hostPath = entry.hostPath;
    log.device = uint64_t(info.st_dev);
    log.inode = uint64_t(info.st_ino);
    log.windowStart = window.start;
    pass.snapshot.hasCalls = log.records > 0;
    pass.snapshot.totalCalls = log.totalCalls;
    pass.snapshot.olderCallersLeftOut = leftOut;
    if (memory != nullptr)
        pass.snapshot.callers = log.callers;
    else
        pass.snapshot.callers = std::move(log.callers);
    return ReportOk;
}

} // namespace gathering

bool CallerListed(const ReportCaller& caller, const ReportOptions& options) {
    return !(caller.hidden && options.publicOnly);
}

} // namespace report
