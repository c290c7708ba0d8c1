// The changes between two passes of the watch, as the stream tells them:
// each as one JSON object with its type, time, board and a summary in
// words, and the fields a command is given. Only the calls appended since
// the last pass, the nodes and the newest day are compared, so the work of
// a change is that of the records it touched.
#include "changes.h"
#include "gather.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"

#include "reportjson.h"
#include "reporttext.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace report {

namespace {

struct KindName {
    ChangeKind kind;
    const char* name;
};
constexpr KindName kindNames[] = {
    {ChangeKind::Call, "call"},
    {ChangeKind::Node, "node"},
    {ChangeKind::Today, "today"},
    {ChangeKind::Day, "day"},
    {ChangeKind::ScheduledEvent, "event"},
    {ChangeKind::Error, "error"},
    {ChangeKind::Recovered, "recovered"},
    {ChangeKind::Post, "post"},
    {ChangeKind::Upload, "upload"},
};

// The change with its common keys first, then the type's own.
Change MakeChange(ChangeKind kind, const std::string& time, const std::string& board,
                  const std::string& summary, const Json& fields) {
    Change change;
    change.kind = kind;
    change.time = time;
    change.board = board;
    change.summary = summary;
    Json line;
    line["type"] = ChangeKindName(kind);
    line["time"] = time;
    line["board"] = board;
    line["summary"] = summary;
    for (const auto& [key, value] : fields.items())
        line[key] = value;
    change.json = DumpJson(line);
    return change;
}

Change CallChange(const BoardSnapshot& snapshot, const ReportCaller& caller) {
    const std::string handle = HostUtf8(View(caller.handle));
    std::string summary = handle + " called on node " + std::to_string(caller.node);
    summary += caller.speed > 0 ? " at " + std::to_string(caller.speed) + " bps" : ", locally";
    if (caller.newUser) summary += ", a new user";
    Change change = MakeChange(ChangeKind::Call, snapshot.generatedText,
                               HostUtf8(snapshot.boardName), summary, CallerObject(caller));
    change.node = caller.node;
    change.handle = handle;
    return change;
}

// A node's state in words, after "Node N is".
std::string StateWords(const ReportNode& node) {
    switch (node.state) {
    case board::NodeState::Waiting:
        return "waiting for a call";
    case board::NodeState::Offline:
        return "offline";
    case board::NodeState::Event:
        return "running an event";
    case board::NodeState::Online:
        return "online";
    case board::NodeState::Reset:
        return "waiting for a reset";
    case board::NodeState::Unknown:
        break;
    }
    return "in an unknown state (" + std::to_string(node.statusCode) + ")";
}

bool NodeDiffers(const ReportNode& was, const ReportNode& now) {
    if (was.statusCode != now.statusCode) return true;
    // Online both times: another caller, or the same one doing another thing.
    return now.state == board::NodeState::Online &&
           (was.handle != now.handle || was.activity != now.activity);
}

Change NodeChange(const BoardSnapshot& snapshot, const ReportNode* was, const ReportNode& now) {
    const bool online = now.state == board::NodeState::Online;
    // The caller it is about: the one on now, or the one who just left.
    const bool left = was != nullptr && was->state == board::NodeState::Online && !online;
    const std::string handle = online ? HostUtf8(now.handle) : left ? HostUtf8(was->handle) : "";
    std::string summary;
    if (online) {
        summary = handle + " is on node " + std::to_string(now.node);
        if (!now.activity.empty()) summary += " (" + HostUtf8(now.activity) + ")";
    } else {
        summary = "Node " + std::to_string(now.node) + " is " + StateWords(now);
    }
    if (was != nullptr && was->statusCode != now.statusCode) {
        summary += ", was " + StateWords(*was);
        if (left) summary += " (" + handle + ")";
    }
    const Json object = NodeObject(now);
    Json fields;
    fields["node"] = now.node;
    fields["from"] = was != nullptr ? Json(board::NodeStateName(was->state)) : Json(nullptr);
    fields["to"] = board::NodeStateName(now.state);
    fields["from_code"] = was != nullptr ? Json(was->statusCode) : Json(nullptr);
    fields["to_code"] = now.statusCode;
    for (const char* key : {"handle", "activity", "speed", "since", "hidden"})
        fields[key] = object[key];
    Change change = MakeChange(ChangeKind::Node, snapshot.generatedText,
                               HostUtf8(snapshot.boardName), summary, fields);
    change.node = now.node;
    change.handle = handle;
    return change;
}

void NodeChanges(const BoardSnapshot& before, const BoardSnapshot& after,
                 const ReportOptions& options, std::vector<Change>& changes) {
    for (std::size_t i = 0; i < after.nodes.size(); ++i) {
        const ReportNode& now = after.nodes[i];
        const ReportNode* was = i < before.nodes.size() ? &before.nodes[i] : nullptr;
        if (was != nullptr && !NodeDiffers(*was, now)) continue;
        // A node hidden before or after is not shown under --public at all.
        if (!NodeListed(now, options) || (was != nullptr && !NodeListed(*was, options))) continue;
        changes.push_back(NodeChange(after, was, now));
    }
}

// The day's counters as the stream names them.
struct Counter {
    const char* key;
    const char* words;
    int64_t (*value)(const ReportDay& day);
};
constexpr Counter counters[] = {
    {"calls", "calls", [](const ReportDay& d) { return int64_t(d.calls); }},
    {"new_users", "new users", [](const ReportDay& d) { return int64_t(d.newUsers); }},
    {"minutes_active", "minutes active",
     [](const ReportDay& d) { return int64_t(d.minutesActive); }},
    {"public_posts", "public posts", [](const ReportDay& d) { return int64_t(d.publicPosts); }},
    {"private_posts", "private posts", [](const ReportDay& d) { return int64_t(d.privatePosts); }},
    {"netmail_posts", "netmail posts", [](const ReportDay& d) { return int64_t(d.netmailPosts); }},
    {"errors", "errors", [](const ReportDay& d) { return int64_t(d.errors); }},
    {"uploads", "uploads", [](const ReportDay& d) { return int64_t(d.uploads); }},
    {"upload_kb", "upload kB", [](const ReportDay& d) { return int64_t(d.uploadKb); }},
    {"downloads", "downloads", [](const ReportDay& d) { return int64_t(d.downloads); }},
    {"download_kb", "download kB", [](const ReportDay& d) { return int64_t(d.downloadKb); }},
};

void TodayChange(const BoardSnapshot& before, const BoardSnapshot& after,
                 std::vector<Change>& changes) {
    Json changed = Json::object();
    std::string summary;
    for (const Counter& counter : counters) {
        const int64_t was = counter.value(before.today);
        const int64_t now = counter.value(after.today);
        if (was == now) continue;
        changed[counter.key] = {{"old", was}, {"new", now}};
        summary += summary.empty() ? "Today: " : ", ";
        summary +=
            std::string(counter.words) + " " + std::to_string(was) + " to " + std::to_string(now);
    }
    if (changed.empty()) return;
    Json fields;
    fields["date"] = HostUtf8(after.today.date);
    fields["changed"] = changed;
    changes.push_back(MakeChange(ChangeKind::Today, after.generatedText, HostUtf8(after.boardName),
                                 summary, fields));
}

void DayChange(const BoardSnapshot& before, const BoardSnapshot& after,
               std::vector<Change>& changes) {
    // The day that ended as its record closed, where the pass read it.
    ReportDay ended = before.today;
    if (after.history.size() >= 2 &&
        after.history[after.history.size() - 2].storedDate == before.today.storedDate)
        ended = after.history[after.history.size() - 2];
    const std::string date = HostUtf8(after.today.date);
    const std::string summary = "A new day, " + date + "; " + HostUtf8(ended.date) +
                                " closed with " + std::to_string(ended.calls) + " calls";
    Json fields;
    fields["date"] = date;
    fields["previous"] = DayObject(ended, nullptr);
    changes.push_back(MakeChange(ChangeKind::Day, after.generatedText, HostUtf8(after.boardName),
                                 summary, fields));
}

// A scheduled event that ran: its record's last run moved on since the
// last pass. An event first seen, or one that never ran, tells nothing; its
// commands are no one's but the sysop's and stay out of the stream.
void ScheduledEventChanges(const BoardSnapshot& before, const BoardSnapshot& after,
                           std::vector<Change>& changes) {
    for (const ReportEvent& now : after.events) {
        const ReportEvent* was = nullptr;
        for (const ReportEvent& e : before.events) {
            if (e.record == now.record) was = &e;
        }
        if (was == nullptr || now.lastRun == 0 || now.lastRun == was->lastRun) continue;
        const std::string description = HostUtf8(now.description);
        std::string summary = "Event " + std::to_string(now.record);
        if (!description.empty()) summary += " (" + description + ")";
        summary += " ran at " + BoardClockText(now.lastRun);
        Json fields;
        fields["event"] = now.record;
        fields["description"] = description;
        fields["event_type"] = now.type;
        fields["node"] = now.node;
        fields["last_run"] = BoardTimeText(now.lastRun);
        fields["previous_run"] =
            was->lastRun != 0 ? Json(BoardTimeText(was->lastRun)) : Json(nullptr);
        Change change = MakeChange(ChangeKind::ScheduledEvent, after.generatedText,
                                   HostUtf8(after.boardName), summary, fields);
        change.node = now.node;
        changes.push_back(change);
    }
}

// The fields of a change about an area: its number and name first.
Json AreaFields(uint32_t number, const std::string& name, const Json& object) {
    Json fields;
    fields["area"] = number;
    fields["area_name"] = HostUtf8(name);
    for (const auto& [key, value] : object.items())
        fields[key] = value;
    return fields;
}

// The posts past the newest message number the last pass saw in the same
// area, or written after its newest (a Squish base numbers by place, and a
// message taken out moves the later ones down), oldest first. An area new
// to this pass, or damaged in either, tells nothing: its posts were not
// seen arriving. A base packed since numbers its messages lower and
// writes none later, so it gives no post either.
void PostChanges(const BoardSnapshot& before, const BoardSnapshot& after,
                 std::vector<Change>& changes) {
    for (const ReportMessageArea& now : after.messageAreas) {
        const ReportMessageArea* was = nullptr;
        for (const ReportMessageArea& area : before.messageAreas) {
            if (area.number == now.number) was = &area;
        }
        if (was == nullptr || was->damaged || now.damaged) continue;
        // The highest number and the latest time of all the posts seen: a
        // message tossed in with an older date is the newest by place, and
        // the posts it came after are no newer for that.
        uint32_t seen = 0;
        int32_t seenWritten = INT32_MIN;
        for (const ReportPost& post : was->newest) {
            seen = std::max(seen, post.number);
            seenWritten = std::max(seenWritten, post.written);
        }
        for (auto post = now.newest.rbegin(); post != now.newest.rend(); ++post) {
            if (post->number <= seen && post->written <= seenWritten) continue;
            std::string summary = "New post in " + HostUtf8(now.name) + ": ";
            if (!now.realNames)
                summary += HostUtf8(post->from) + " to " + HostUtf8(post->to) + ", ";
            summary += "\"" + HostUtf8(post->subject) + "\"";
            Change change = MakeChange(
                ChangeKind::Post, after.generatedText, HostUtf8(after.boardName), summary,
                AreaFields(now.number, now.name, PostObject(*post, now.realNames)));
            if (!now.realNames) change.handle = HostUtf8(post->from);
            changes.push_back(change);
        }
    }
}

// The uploads newer than the newest the last pass saw in the same area (or
// as new, and not among the files it listed), oldest first.
void UploadChanges(const BoardSnapshot& before, const BoardSnapshot& after,
                   std::vector<Change>& changes) {
    for (const ReportFileArea& now : after.fileAreas) {
        const ReportFileArea* was = nullptr;
        for (const ReportFileArea& area : before.fileAreas) {
            if (area.number == now.number) was = &area;
        }
        if (was == nullptr || was->damaged || now.damaged) continue;
        for (auto upload = now.newUploads.rbegin(); upload != now.newUploads.rend(); ++upload) {
            if (upload->uploaded < was->newestUpload) continue;
            bool known = false;
            for (const ReportUpload& listed : was->newUploads)
                known |= listed.fileName == upload->fileName && listed.uploaded == upload->uploaded;
            if (known) continue;
            std::string summary = "New file in " + HostUtf8(now.name) + ": " +
                                  HostUtf8(upload->fileName) + " (" + std::to_string(upload->size) +
                                  " bytes)";
            if (!upload->description.empty()) summary += ", " + HostUtf8(upload->description);
            if (now.uploadersShown && !upload->uploader.empty())
                summary += ", from " + HostUtf8(upload->uploader);
            Change change = MakeChange(
                ChangeKind::Upload, after.generatedText, HostUtf8(after.boardName), summary,
                AreaFields(now.number, now.name, UploadObject(*upload, now.uploadersShown)));
            if (now.uploadersShown) change.handle = HostUtf8(upload->uploader);
            changes.push_back(change);
        }
    }
}

// The failure's file and reason, or its whole message where it names none.
Json FailureFields(const ReportError& error) {
    Json fields;
    fields["file"] = error.file.empty() ? Json(nullptr) : Json(error.file);
    fields["dos_path"] = error.dosPath.empty() ? Json(nullptr) : Json(HostUtf8(error.dosPath));
    fields["host_path"] = error.hostPath.empty() ? Json(nullptr) : Json(HostUtf8(error.hostPath));
    fields["reason"] = HostUtf8(error.reason);
    fields["message"] = HostUtf8(error.message);
    return fields;
}

std::string FailedName(const ReportError& error) {
    return error.file.empty() ? std::string("The board") : error.file;
}

} // namespace

const char* ChangeKindName(ChangeKind kind) {
    for (const KindName& entry : kindNames) {
        if (entry.kind == kind) return entry.name;
    }
    return "unknown";
}

bool ChangeKindNamed(const char* name, ChangeKind& kind) {
    for (const KindName& entry : kindNames) {
        if (std::strcmp(entry.name, name) != 0) continue;
        kind = entry.kind;
        return true;
    }
    return false;
}

void ChangesBetween(const BoardSnapshot& before, const BoardSnapshot& after,
                    const ReportOptions& options, std::vector<Change>& changes) {
    // Caller numbers grow by one a call: the records past the newest one
    // seen are the new calls. A log that starts again lower gives none.
    const int32_t seen = before.hasCalls ? before.totalCalls : 0;
    for (const ReportCaller& caller : after.newCallsKnown ? after.newCalls : after.callers) {
        if (caller.caller > seen && CallerListed(caller, options))
            changes.push_back(CallChange(after, caller));
    }
    NodeChanges(before, after, options, changes);
    ScheduledEventChanges(before, after, changes);
    PostChanges(before, after, changes);
    UploadChanges(before, after, changes);
    if (after.today.storedDate != before.today.storedDate) {
        DayChange(before, after, changes);
    } else {
        TodayChange(before, after, changes);
    }
}

void TodaysCallChanges(const BoardSnapshot& snapshot, const ReportOptions& options,
                       std::vector<Change>& changes) {
    for (const ReportCaller& caller : snapshot.callers) {
        if (CallerListed(caller, options)) changes.push_back(CallChange(snapshot, caller));
    }
}

Change ErrorChange(const ReportError& error, const std::string& boardName, int64_t now) {
    const std::string summary = FailedName(error) + " cannot be read: " + HostUtf8(error.reason);
    return MakeChange(ChangeKind::Error, LocalTimeText(now), HostUtf8(boardName), summary,
                      FailureFields(error));
}

Change RecoveredChange(const ReportError& error, const std::string& boardName, int64_t now) {
    const std::string summary = FailedName(error) + " can be read again";
    return MakeChange(ChangeKind::Recovered, LocalTimeText(now), HostUtf8(boardName), summary,
                      FailureFields(error));
}

void ChangesOfPass(ChangeTracker& tracker, const BoardSnapshot& snapshot,
                   const ReportOptions& options, std::vector<Change>& changes) {
    if (tracker.failure.exitCode != ReportOk) {
        changes.push_back(RecoveredChange(tracker.failure, snapshot.boardName, snapshot.generated));
        tracker.failure = ReportError{};
    }
    if (tracker.started) {
        ChangesBetween(tracker.last, snapshot, options, changes);
    } else if (options.sinceStart) {
        TodaysCallChanges(snapshot, options, changes);
    }
    tracker.started = true;
    tracker.last = snapshot;
}

Change ChangeOfFailure(ChangeTracker& tracker, const ReportError& error) {
    tracker.failure = error;
    return ErrorChange(error, tracker.last.boardName, int64_t(std::time(nullptr)));
}

} // namespace report
