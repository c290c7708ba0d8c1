// The files a board may lack, for the pass: USERS.DAT (only handles and
// counters reach the snapshot), EVENTS.DAT and TIMELOG.DAT. A missing one
// is listed as looked for and absent; one that fails is the pass's failure.
#include "passfiles.h"

#include "boardevents.h"
#include "boardtimelog.h"
#include "boardusers.h"
#include "reporttext.h"

#include <cerrno>

using namespace board;

namespace report {

namespace gathering {

namespace {

// An optional file's outcome: listed among the files looked for (the watch
// follows its folder and name, present or not), and a failure turned into
// the pass's, with the file's DOS and host paths.
int TakeOutcome(Pass& pass, const char* name, const DataFileOutcome& outcome) {
    // Listed before the outcome is judged, so a file that is missing or fails still appears in the
    // snapshot's files. The reference points into that vector and holds only until the next Look
    // adds to it.
    ReportFile& entry = Look(pass, name, std::string(View(outcome.dosPath)), outcome.hostPath.text);
    entry.present = outcome.Present();
    entry.modified = outcome.modified;
    // Only a warning, and added before the state is looked at, so it is kept even when the read
    // then fails.
    if (PastBound(outcome))
        pass.snapshot.warnings.push_back("vqreport: " + std::string(name) + ": host path " +
                                         PrintableAscii(entry.hostPath) + ": " +
                                         PastBoundReason(outcome));
    // Missing returns ReportOk just as Read does, so a caller has to look at outcome.state itself
    // to tell an absent file from one that was read.
    switch (outcome.state) {
    case DataFileState::Read:
    case DataFileState::Missing:
        return ReportOk;
    case DataFileState::Malformed:
        return Fail(pass.error, ReportDataError, entry, MalformedReason(outcome));
    // The entry counts as not present, whatever Present() said above. A cause of 0 becomes EIO,
    // since strerror(0) would describe no error.
    case DataFileState::OpenFailed:
        entry.present = false;
        return Fail(pass.error, ReportNoInput, entry,
                    Reason(outcome.failure.cause != 0 ? outcome.failure.cause : EIO));
    default:
        return ReadFailed(pass.error, entry, outcome.failure);
    }
}

} // namespace

// ReadUsers and ReportTopListName carry a list's number from one enum to the other without a
// table. If the orders drifted apart, uploaders' figures would stand under another list's name, so
// the build stops instead.
static_assert(int(TopListCallers) == int(TopCallers) &&
              int(TopListUploaders) == int(TopUploaders) &&
              int(TopListDownloaders) == int(TopDownloaders) &&
              int(TopListPosters) == int(TopPosters) &&
              int(ReportTopListCount) == int(TopListCount));

int ReadUsers(Pass& pass) {
    UserListRules rules;
    rules.length = pass.options.top;
    rules.publicOnly = pass.options.publicOnly;
    rules.excludes = pass.options.excludes;
    // The day comes from the snapshot's own time, not a fresh clock reading, so a pass that runs
    // over midnight counts new users by the date the report bears.
    rules.today = LocalDateOf(pass.snapshot.generated);
    UsersSummary summary;
    const DataFileOutcome outcome = ReadUsersFile(pass.tgConfig, pass.tgConfigPath, rules, summary);
    // Nothing of the summary reaches the snapshot before this check, so a failed read leaves the
    // users there untouched.
    if (const int code = TakeOutcome(pass, "USERS.DAT", outcome); code != ReportOk) return code;
    pass.snapshot.usersPresent = outcome.state == DataFileState::Read;
    ReportUsers& users = pass.snapshot.users;
    users.count = summary.users;
    users.newLast7Days = summary.newLast7Days;
    users.newLast30Days = summary.newLast30Days;
    // The handle and the figure, and nothing more of the user.
    for (int l = 0; l < ReportTopListCount; ++l) {
        for (const TopUser& entry : summary.top[l]) {
            ReportTopUser shown;
            shown.handle = std::string(View(entry.user.handle));
            shown.count = entry.count;
            // Only the two transfer lists have a file count to go with their figure; in the others
            // files keeps its default.
            if (l == TopListUploaders) shown.files = entry.user.uploads;
            if (l == TopListDownloaders) shown.files = entry.user.downloads;
            users.top[l].push_back(std::move(shown));
        }
    }
    return ReportOk;
}

// Turns one board event into its report form. The times rest on the now passed in, so events
// converted with the same now can be compared.
ReportEvent ReportEventOf(const BoardEvent& event, int64_t now) {
    ReportEvent shown;
    shown.record = event.record;
    shown.description = std::string(View(event.description));
    shown.type = EventTypeName(event.type);
    shown.startMinute = event.startMinute;
    shown.days = EventDaysText(event);
    shown.damaged = EventDamaged(event);
    // 0x7F is seven set bits, one for each weekday: 0x7F is daily, 0x3F lacks a day and is not. A
    // monthly or damaged event is not called daily, whatever its weekday bits hold.
    shown.daily = !shown.damaged && !event.monthly && event.weekdays == 0x7F;
    shown.duration = event.duration;
    shown.busyDuring = event.busyDuring;
    shown.forced = event.forced;
    shown.node = event.node;
    shown.lastRun = event.lastRun;
    shown.sysopOnlyExecData = std::string(View(event.sysopOnlyExecData));
    // Searched in a list of this event alone, so the result is its own next start and not the
    // board's.
    const NextEvent next = FindNextEvent({event}, now);
    shown.hasNext = next.found;
    // Means something only when hasNext is set. With now at 1000 and 90 seconds left, the start is
    // 1090.
    shown.nextStart = now + next.secondsLeft;
    return shown;
}

int ReadEvents(Pass& pass) {
    std::vector<BoardEvent> events;
    const DataFileOutcome outcome = ReadEventsFile(pass.tgConfig, pass.tgConfigPath, events);
    if (const int code = TakeOutcome(pass, "EVENTS.DAT", outcome); code != ReportOk) return code;
    pass.snapshot.eventsPresent = outcome.state == DataFileState::Read;
    // Kept as a list of its own because FindNextEvent answers with an index into the list it was
    // given. The snapshot's events are added from this list in the same order, so the index fits
    // them too, provided they were empty before.
    std::vector<BoardEvent> active;
    for (const BoardEvent& event : events) {
        if (event.active) active.push_back(event);
    }
    // One moment serves both the single events and the search for the next, so their times agree.
    const int64_t now = pass.snapshot.generated;
    for (const BoardEvent& event : active)
        pass.snapshot.events.push_back(ReportEventOf(event, now));
    const NextEvent next = FindNextEvent(active, now);
    pass.snapshot.hasNextEvent = next.found;
    pass.snapshot.nextEvent = next.index;
    pass.snapshot.nextEventSecondsLeft = next.secondsLeft;
    return ReportOk;
}

int ReadTimeLog(Pass& pass) {
    TimeLog log;
    const DataFileOutcome outcome = ReadTimeLogFile(pass.tgConfig, pass.tgConfigPath, log);
    if (const int code = TakeOutcome(pass, "TIMELOG.DAT", outcome); code != ReportOk) return code;
    pass.snapshot.timeLogPresent = outcome.state == DataFileState::Read;
    // With no file the hours are left as they were; timeLogPresent tells that from a log full of
    // zeros.
    if (!pass.snapshot.timeLogPresent) return ReportOk;
    ReportTimeLog& shown = pass.snapshot.timeLog;
    shown.startDate = log.startDate;
    for (int hour = 0; hour < 24; ++hour) {
        shown.hours[hour] = log.perHour[hour];
        for (int day = 0; day < 7; ++day)
            shown.weekdays[day][hour] = log.byWeekday[day][hour];
    }
    return ReportOk;
}

} // namespace gathering

// The range is checked before the cast, so a number outside the lists gives an empty string. The
// cast itself relies on the matching orders asserted above.
const char* ReportTopListName(int list) {
    return list >= 0 && list < ReportTopListCount ? TopListName(TopList(list)) : "";
}

} // namespace report
