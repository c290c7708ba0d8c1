// The changes between two snapshots: each gives its one line with the
// common keys and its own, nothing else; --public and a caller log that
// starts again give none; a failure and its end.
#include "changes.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace {

using namespace report;
using Json = nlohmann::json;

// The starting board that the cases below change. It lists one caller (15001) but counts 15003
// calls, so 15004 is the first number past the count. Posts and uploads are dated 1798030000,
// which is 12:46:40 on the board's clock. Changing a number here means changing the expected lines
// of the cases too.
BoardSnapshot Before() {
    BoardSnapshot s;
    s.generatedText = "2026-12-23T14:05:00+01:00";
    s.boardName = "Anchor \x01"; // a CP437 glyph, UTF-8 in the line
    s.today.storedDate = "12/23/26";
    s.today.date = "2026-12-23";
    s.today.calls = 25;
    s.today.newUsers = 1;
    s.hasCalls = true;
    s.totalCalls = 15003;
    ReportCaller owl{15001, MakeShort<36>("Night Owl"), 1, 36000, 36900, 28800, true, false};
    s.callers = {owl};
    ReportNode one;
    one.node = 1;
    one.statusCode = 0;
    one.state = board::NodeState::Waiting;
    // Copied from node 1, so it waits like it and differs only in its number and in being hidden.
    ReportNode two = one;
    two.node = 2;
    two.hidden = true;
    s.nodes = {one, two};
    ReportEvent nightly;
    nightly.record = 1;
    nightly.description = "Nightly maintenance";
    nightly.type = "exit";
    nightly.lastRun = 1798000000; // 2026-12-23 on the board's clock
    nightly.sysopOnlyExecData = "MAINT.BAT";
    // Its lastRun is left unset: the event has not run yet, which the case of a first run needs.
    ReportEvent never;
    never.record = 2;
    never.description = "Weekly pack";
    s.events = {nightly, never};
    ReportMessageArea general;
    general.number = 1;
    general.name = "General";
    general.messages = 5;
    general.newest = {ReportPost{5, 1798030000, "Old Timer", "All", "Weather"}};
    ReportMessageArea lounge;
    lounge.number = 4;
    lounge.name = "Lounge";
    // An area of real names holds its posts with empty from and to, as in the post below.
    lounge.realNames = true;
    lounge.newest = {ReportPost{3, 1798030000, "", "", "Lunch"}};
    s.messageAreas = {general, lounge};
    ReportFileArea open;
    open.number = 1;
    open.name = "Uploads";
    open.uploadersShown = true;
    open.newestUpload = 1798030000;
    open.newUploads = {ReportUpload{"KNOTS.ZIP", "Knots", "Deck Hand", 2048, 1798030000, 3}};
    ReportFileArea quiet = open;
    quiet.number = 2;
    quiet.name = "Quiet";
    quiet.uploadersShown = false;
    // The copy still carries "Deck Hand" from the first area. It is cleared so that the entry
    // agrees with uploadersShown being false.
    for (ReportUpload& upload : quiet.newUploads)
        upload.uploader.clear();
    s.fileAreas = {open, quiet};
    return s;
}

// Dated 1798033600, one hour after the posts of Before(), so by date it is newer than they are.
// The case still chooses the number, since number and date can disagree.
ReportPost Posted(uint32_t number, const char* from, const char* subject) {
    return ReportPost{number, 1798033600, from, "All", subject};
}

// The time is a parameter because the upload cases turn on it: later than, equal to or earlier
// than 1798030000.
ReportUpload Uploaded(const char* name, int32_t when, const char* uploader) {
    return ReportUpload{name, "A new file", uploader, 4096, when, 0};
}

// Puts the call on node 2, so a line about it can't be mistaken for one about Night Owl on node 1.
// A speed of 0 stands for a local call.
ReportCaller Call(int32_t number, const char* handle, bool hidden = false, int32_t speed = 2400) {
    return ReportCaller{number, MakeShort<36>(handle), 2, 40000, 40600, speed, false, hidden};
}

// Leaves the node's number and its hidden flag alone, so a hidden node put online here stays
// hidden.
void Online(ReportNode& node, const char* handle) {
    node.statusCode = 3;
    node.state = board::NodeState::Online;
    node.handle = handle;
    node.activity = "Reading mail";
    node.speed = 33600;
}

// Each row alters a copy of Before() and states what ChangesBetween must find. A row with no types
// expects silence, which is checked as strictly as a line is.
TEST(Changes, EachChangeGivesItsLineAndNothingElse) {
    struct Case {
        const char* name;
        // Gets the later snapshot, at first equal to the earlier one, and edits it in place.
        std::function<void(BoardSnapshot&)> change;
        bool publicOnly;
        // In the order the changes must come; the whole list is compared, so an extra change fails
        // the case.
        std::vector<std::string> types;
        // A null value here means that the key must be present and null, not that it may be
        // missing.
        Json fields; // of the first change (a subset)
        const char* summary;
    };
    const Case cases[] = {
        {"nothing", [](BoardSnapshot&) {}, false, {}, nullptr, ""},
        {"a call past the newest seen",
         [](BoardSnapshot& s) {
             // List and count move together, as they would for a real call: 15004 is one past the
             // 15003 counted before.
             s.callers.push_back(Call(15004, "Late Caller"));
             s.totalCalls = 15004;
         },
         false,
         {"call"},
         {{"caller", 15004}, {"handle", "Late Caller"}, {"node", 2}, {"speed", 2400}},
         "Late Caller called on node 2 at 2400 bps"},
        {"two calls, a local one",
         [](BoardSnapshot& s) {
             // With speed 0 the summary must say "locally" and not "at 0 bps". The second call, at
             // the default 2400, is checked only by its type and the common keys.
             s.callers.push_back(Call(15004, "Late Caller", false, 0));
             s.callers.push_back(Call(15005, "Later Caller"));
             s.totalCalls = 15005;
         },
         false,
         {"call", "call"},
         {{"caller", 15004}},
         "Late Caller called on node 2, locally"},
        {"a hidden call under --public",
         [](BoardSnapshot& s) {
             s.callers.push_back(Call(15004, "Hidden Harry", true));
             s.totalCalls = 15004;
         },
         true,
         {},
         nullptr,
         ""},
        {"a hidden call without --public",
         [](BoardSnapshot& s) {
             // The same call as in the case before, now without publicOnly: it is told, and the
             // line itself marks it as hidden.
             s.callers.push_back(Call(15004, "Hidden Harry", true));
             s.totalCalls = 15004;
         },
         false,
         {"call"},
         {{"hidden", true}},
         "Hidden Harry called on node 2 at 2400 bps"},
        {"a log started again, numbered lower",
         [](BoardSnapshot& s) {
             // Call 1 was not in the earlier list, but it lies far below the 15003 already
             // counted, so being unlisted before is not enough to make a call new.
             s.callers = {Call(1, "First Again")};
             s.totalCalls = 1;
         },
         false,
         {},
         nullptr,
         ""},
        {"a node comes online",
         [](BoardSnapshot& s) { Online(s.nodes[0], "Night Owl"); },
         false,
         {"node"},
         {{"node", 1},
          {"from", "waiting"},
          {"to", "online"},
          {"handle", "Night Owl"},
          {"activity", "Reading mail"}},
         "Night Owl is on node 1 (Reading mail), was waiting for a call"},
        {"a hidden node under --public",
         [](BoardSnapshot& s) { Online(s.nodes[1], "Secret Sam"); },
         true,
         {},
         nullptr,
         ""},
        {"a node added waits for a reset",
         [](BoardSnapshot& s) {
             // The earlier snapshot has no node 3, so "from" is null and the summary leaves out
             // the "was ..." part. No handle is set, which gives null and not an empty string.
             ReportNode three;
             three.node = 3;
             three.statusCode = 4;
             three.state = board::NodeState::Reset;
             s.nodes.push_back(three);
         },
         false,
         {"node"},
         {{"from", nullptr}, {"to", "reset"}, {"handle", nullptr}},
         "Node 3 is waiting for a reset"},
        {"the day's counters",
         [](BoardSnapshot& s) {
             // Two counters moved between the snapshots still make one line. upload_kb starts from
             // the default 0, hence 0 to 640.
             s.today.calls = 26;
             s.today.uploadKb = 640;
         },
         false,
         {"today"},
         {{"date", "2026-12-23"},
          {"changed",
           {{"calls", {{"old", 25}, {"new", 26}}}, {"upload_kb", {{"old", 0}, {"new", 640}}}}}},
         "Today: calls 25 to 26, upload kB 0 to 640"},
        {"a scheduled event ran",
         [](BoardSnapshot& s) { s.events[0].lastRun = 1798000000 + 86400; },
         false,
         {"event"},
         {{"event", 1},
          {"description", "Nightly maintenance"},
          {"event_type", "exit"},
          {"last_run", "2026-12-24T04:26:40"},
          {"previous_run", "2026-12-23T04:26:40"}},
         "Event 1 (Nightly maintenance) ran at 04:26"},
        {"an event that ran for the first time",
         [](BoardSnapshot& s) { s.events[1].lastRun = 1798000000; },
         false,
         {"event"},
         {{"event", 2}, {"previous_run", nullptr}},
         "Event 2 (Weekly pack) ran at 04:26"},
        {"an event first seen, or one whose record went",
         [](BoardSnapshot& s) {
             // Record 3 already has a last run, but without an earlier record to compare with,
             // nothing shows that it ran just now. Record 2 is left out of the new list, and that
             // gives no line either.
             ReportEvent added;
             added.record = 3;
             added.lastRun = 1798000000;
             s.events = {s.events[0], added};
         },
         false,
         {},
         nullptr,
         ""},
        {"a post past the newest seen",
         [](BoardSnapshot& s) {
             // Put at the front because the list runs from newest to oldest: 6, then 5.
             s.messageAreas[0].newest.insert(s.messageAreas[0].newest.begin(),
                                             Posted(6, "Deck Hand", "Knots"));
         },
         false,
         {"post"},
         {{"area", 1},
          {"area_name", "General"},
          {"number", 6},
          {"from", "Deck Hand"},
          {"to", "All"},
          {"subject", "Knots"},
          {"written", "2026-12-23T13:46:40"}},
         "New post in General: Deck Hand to All, \"Knots\""},
        {"two posts, the older first",
         [](BoardSnapshot& s) {
             // After both inserts the list reads 7, 6, 5. The lines must come the other way round,
             // so the first change is number 6.
             auto& newest = s.messageAreas[0].newest;
             newest.insert(newest.begin(), Posted(6, "Deck Hand", "Knots"));
             newest.insert(newest.begin(), Posted(7, "Old Timer", "Re: Knots"));
         },
         false,
         {"post", "post"},
         {{"number", 6}},
         "New post in General: Deck Hand to All, \"Knots\""},
        {"a post in an area of real names",
         [](BoardSnapshot& s) {
             // The empty names become null in the line, and the summary drops the "X to Y," part
             // entirely.
             s.messageAreas[1].newest.insert(s.messageAreas[1].newest.begin(),
                                             ReportPost{4, 1798033600, "", "", "Sunday"});
         },
         false,
         {"post"},
         {{"area", 4}, {"from", nullptr}, {"to", nullptr}, {"subject", "Sunday"}},
         "New post in Lounge: \"Sunday\""},
        {"a base packed, its messages numbered lower",
         [](BoardSnapshot& s) {
             // "Weather" keeps its date and texts but is now number 2 instead of 5, and "Old" is
             // dated 40000 seconds before it. Neither is new, although neither number was in the
             // earlier list.
             s.messageAreas[0].newest = {ReportPost{2, 1798030000, "Old Timer", "All", "Weather"},
                                         ReportPost{1, 1797990000, "Deck Hand", "All", "Old"}};
         },
         false,
         {},
         nullptr,
         ""},
        {"a message taken out of a Squish base and one written later",
         [](BoardSnapshot& s) {
             // "Weather" moved down to 4 and a post written an hour later took number 5. Comparing
             // numbers alone would find 5 in both snapshots and miss it.
             s.messageAreas[0].newest = {Posted(5, "Deck Hand", "In its place"),
                                         ReportPost{4, 1798030000, "Old Timer", "All", "Weather"}};
         },
         false,
         {"post"},
         {{"number", 5}, {"subject", "In its place"}},
         "New post in General: Deck Hand to All, \"In its place\""},
        {"an area first seen, or one now damaged",
         [](BoardSnapshot& s) {
             // Copied before area 1 is marked damaged below, so the new area is sound and stays
             // silent only because it was not there before.
             ReportMessageArea added = s.messageAreas[0];
             added.number = 9;
             added.newest = {Posted(1, "Deck Hand", "Hello")};
             s.messageAreas[0].damaged = true;
             // Number 8 is past the 5 seen before and has a later date, so only the damage keeps
             // it from being told.
             s.messageAreas[0].newest = {Posted(8, "Deck Hand", "Unseen")};
             s.messageAreas.push_back(added);
         },
         false,
         {},
         nullptr,
         ""},
        {"an upload newer than the newest seen",
         [](BoardSnapshot& s) {
             // Only the list changes: newestUpload stays at 1798030000 in both snapshots, so the
             // line can't depend on that field having moved.
             auto& uploads = s.fileAreas[0].newUploads;
             uploads.insert(uploads.begin(), Uploaded("ROPES.ZIP", 1798033600, "Deck Hand"));
         },
         false,
         {"upload"},
         {{"area", 1},
          {"area_name", "Uploads"},
          {"file", "ROPES.ZIP"},
          {"size", 4096},
          {"description", "A new file"},
          {"uploader", "Deck Hand"}},
         "New file in Uploads: ROPES.ZIP (4096 bytes), A new file, from Deck Hand"},
        {"an upload behind a nameacs, as new as the newest seen",
         [](BoardSnapshot& s) {
             // Same second as KNOTS.ZIP but another name. Asking for a strictly later time would
             // lose a file uploaded in the same second as the newest one seen.
             auto& uploads = s.fileAreas[1].newUploads;
             uploads.insert(uploads.begin(), Uploaded("SAILS.ZIP", 1798030000, ""));
         },
         false,
         {"upload"},
         {{"area", 2}, {"file", "SAILS.ZIP"}, {"uploader", nullptr}},
         "New file in Quiet: SAILS.ZIP (4096 bytes), A new file"},
        {"an upload older than the newest seen",
         [](BoardSnapshot& s) {
             // Its time lies about twelve days before the newest upload, so a name not seen before
             // is not enough to make it new.
             s.fileAreas[0].newUploads.push_back(Uploaded("OLD.ZIP", 1797000000, "Deck Hand"));
         },
         false,
         {},
         nullptr,
         ""},
        {"a new day, yesterday closed as read",
         [](BoardSnapshot& s) {
             // Taken before today is reset below. Calls rise from the 25 last seen to 27, so the
             // summary's 27 must come from the closed day in the history and not from the earlier
             // snapshot.
             ReportDay closed = s.today;
             closed.calls = 27;
             // The counters fall back to their defaults, yet the case expects one "day" line and
             // no "today" line beside it.
             s.today = ReportDay{};
             s.today.storedDate = "12/24/26";
             s.today.date = "2026-12-24";
             s.history = {closed, s.today};
         },
         false,
         {"day"},
         {{"date", "2026-12-24"}, {"previous", {{"date", "2026-12-23"}, {"calls", 27}}}},
         "A new day, 2026-12-24; 2026-12-23 closed with 27 calls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BoardSnapshot before = Before();
        BoardSnapshot after = before;
        // One minute after the earlier snapshot, so the time check below shows that a line carries
        // the later snapshot's time.
        after.generatedText = "2026-12-23T14:06:00+01:00";
        c.change(after);
        ReportOptions options;
        options.publicOnly = c.publicOnly;
        std::vector<Change> changes;
        ChangesBetween(before, after, options, changes);
        std::vector<std::string> types;
        for (const Change& got : changes) {
            types.push_back(ChangeKindName(got.kind));
            // The stream holds one JSON object per line, so a raw line end inside one would cut it
            // in two.
            ASSERT_EQ(got.json.find('\n'), std::string::npos);
            const Json line = Json::parse(got.json);
            EXPECT_EQ(line.at("type"), types.back());
            EXPECT_EQ(line.at("time"), "2026-12-23T14:06:00+01:00");
            // Byte 1 of the board's name comes out as the character that CP437 shows for it.
            EXPECT_EQ(line.at("board"), "Anchor \u263A");
            EXPECT_EQ(line.at("summary"), got.summary);
        }
        EXPECT_EQ(types, c.types);
        // Keeps changes[0] below from being read when the list is empty; a change that was
        // expected but missing has already failed above.
        if (changes.empty()) continue;
        EXPECT_EQ(changes[0].summary, c.summary);
        const Json first = Json::parse(changes[0].json);
        for (const auto& [key, value] : c.fields.items()) {
            // Objects are compared key by key, one level down, so "previous" may hold more than
            // the date and calls named in the case. Below that level, as in {"old": 25, "new":
            // 26}, the match is exact.
            if (value.is_object()) {
                for (const auto& [inner, expected] : value.items())
                    EXPECT_EQ(first.at(key).at(inner), expected) << key << "." << inner;
            } else {
                EXPECT_EQ(first.at(key), value) << key;
            }
        }
        // The comparison above can't notice extra keys, so the number of changed counters is
        // checked on its own.
        if (c.types == std::vector<std::string>{"today"}) {
            EXPECT_EQ(first.at("changed").size(), 2u) << "only what changed";
        }
    }
}

// The fields a command gets: the caller a node change is about, also the
// one who just left.
// A message tossed in with a date older than the newest post is the newest
// by place: it is told once, and the passes after it tell nothing of the
// posts it came after.
TEST(Changes, AMessageTossedInWithAnOlderDateIsToldOnce) {
    const BoardSnapshot before = Before();
    BoardSnapshot tossed = before;
    auto& newest = tossed.messageAreas[0].newest;
    // Number 6 is the highest and stands first, but its date is 130000 seconds before that of
    // number 5.
    newest.insert(newest.begin(), ReportPost{6, 1797900000, "Far Node", "All", "Dated earlier"});
    const ReportOptions options;
    std::vector<Change> changes;
    ChangesBetween(before, tossed, options, changes);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(Json::parse(changes[0].json).at("subject"), "Dated earlier");
    changes.clear();
    // The same snapshot on both sides is a pass in which nothing happened. "Weather" has a later
    // date than the post at the front, so a check by date alone would tell it again here.
    ChangesBetween(tossed, tossed, options, changes);
    EXPECT_TRUE(changes.empty()) << changes.front().json;
}

TEST(Changes, NodeAndHandleOfEachChange) {
    BoardSnapshot before = Before();
    Online(before.nodes[0], "Night Owl");
    // Built afresh and not copied from the earlier snapshot, so node 1 is waiting again: Night Owl
    // has left.
    BoardSnapshot after = Before();
    after.callers.push_back(Call(15004, "Late Caller"));
    after.totalCalls = 15004;
    std::vector<Change> changes;
    ChangesBetween(before, after, ReportOptions{}, changes);
    ASSERT_EQ(changes.size(), 2u);
    // The call comes ahead of the node change, so index 0 is Late Caller on node 2.
    EXPECT_EQ(changes[0].node, 2);
    EXPECT_EQ(changes[0].handle, "Late Caller");
    EXPECT_EQ(changes[1].node, 1);
    // Taken from the earlier snapshot, as the node has no caller now. The JSON checked below
    // describes the present and gives null.
    EXPECT_EQ(changes[1].handle, "Night Owl");
    EXPECT_EQ(changes[1].summary, "Node 1 is waiting for a call, was online (Night Owl)");
    EXPECT_EQ(Json::parse(changes[1].json).at("handle"), nullptr) << "not on the node now";
}

// A command hears who posted or uploaded only where the area names them.
TEST(Changes, PostsAndUploadsNameOnlyWhomTheAreaShows) {
    const BoardSnapshot before = Before();
    BoardSnapshot after = before;
    // Number 10 is past the newest of both areas, 5 and 3, so each gives one post.
    for (ReportMessageArea& area : after.messageAreas)
        area.newest.insert(area.newest.begin(),
                           Posted(10, area.realNames ? "" : "Deck Hand", "Hi"));
    for (ReportFileArea& area : after.fileAreas)
        area.newUploads.insert(
            area.newUploads.begin(),
            Uploaded("NEW.ZIP", 1798033600, area.uploadersShown ? "Deck Hand" : ""));
    std::vector<Change> changes;
    ChangesBetween(before, after, ReportOptions{}, changes);
    std::vector<std::string> handles;
    for (const Change& change : changes)
        handles.push_back(std::string(ChangeKindName(change.kind)) + ":" + change.handle);
    // Posts come before uploads, each in the order of the areas. Nothing after the colon means an
    // empty handle.
    EXPECT_EQ(handles,
              (std::vector<std::string>{"post:Deck Hand", "post:", "upload:Deck Hand", "upload:"}));
}

// Works from a single snapshot, with no earlier one to compare: the calls it lists become changes,
// less the hidden ones when publicOnly is set.
TEST(Changes, SinceStartListsTodaysCallsAsTheReportDoes) {
    BoardSnapshot s = Before();
    s.callers.push_back(Call(15002, "Hidden Harry", true));
    for (const bool publicOnly : {false, true}) {
        ReportOptions options;
        options.publicOnly = publicOnly;
        std::vector<Change> changes;
        TodaysCallChanges(s, options, changes);
        EXPECT_EQ(changes.size(), publicOnly ? 1u : 2u);
        // Night Owl stays first in both rounds, because the hidden call added above comes after it
        // in the list.
        EXPECT_EQ(changes[0].summary, "Night Owl called on node 1 at 28800 bps, a new user");
    }
}

TEST(Changes, AFailureAndItsEnd) {
    ReportError error;
    error.exitCode = ReportNoInput;
    error.file = "LASTON.DAT";
    error.hostPath = "/bbs/DATA/LASTON.DAT";
    error.reason = "No such file or directory";
    // Worded differently from the reason on purpose of the check below: the summary is put
    // together from file and reason, not from this text.
    error.message = "vqreport: LASTON.DAT: host path /bbs/DATA/LASTON.DAT: No such file";
    const Change failed = ErrorChange(error, "Anchor", 0);
    EXPECT_EQ(failed.kind, ChangeKind::Error);
    EXPECT_EQ(failed.summary, "LASTON.DAT cannot be read: No such file or directory");
    const Json line = Json::parse(failed.json);
    EXPECT_EQ(line.at("file"), "LASTON.DAT");
    EXPECT_EQ(line.at("host_path"), "/bbs/DATA/LASTON.DAT");
    // No DOS path was set on the error; the key is still there, with null.
    EXPECT_EQ(line.at("dos_path"), nullptr);
    // Built from the same error that was told, so the recovery names the same file.
    const Change back = RecoveredChange(error, "Anchor", 0);
    EXPECT_EQ(back.summary, "LASTON.DAT can be read again");
    EXPECT_EQ(Json::parse(back.json).at("type"), "recovered");
    // Takes every kind to its name and back, so a kind in ChangeKinds whose name is not
    // recognised, or is shared with another, fails here.
    for (const ChangeKind kind : ChangeKinds) {
        ChangeKind named{};
        ASSERT_TRUE(ChangeKindNamed(ChangeKindName(kind), named));
        EXPECT_EQ(named, kind);
    }
    ChangeKind none{};
    // One letter more than the valid "call": a name must match in full, not just begin like one.
    EXPECT_FALSE(ChangeKindNamed("calls", none));
}

} // namespace
