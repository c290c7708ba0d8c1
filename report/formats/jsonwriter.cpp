// --format json: one UTF-8 object for scripts (schema "vantoriq.report/1",
// keys documented in vqreport(1)). Each value is made and escaped by
// nlohmann/json; the arrays are written one element at a time, so a day of
// many callers never stands in memory twice over.
#include "formats.h"
#include "gather.h"
#include "reportoptions.h"
#include "snapshot.h"

#include "reportjson.h"
#include "reporttext.h"
#include "rowtext.h"

#include "cp437.h"

#include <iterator>
#include <vector>

namespace report {

// Turns a board snapshot into one JSON object, appended key by key to the stream's block in the
// order WriteJson makes its calls. Small values are built as Json and turned to text by DumpJson,
// while callers and history days, which can be many, are put together by hand from literals,
// integers and a glyph table. That gives a caller and a day two forms each, PutCallerJson beside
// CallerObject and AppendDayJson beside DayObject, and a key changed in one must be changed in the
// other. Commas are written by the key helpers, so the one key without a comma, the history, has
// to come last.
std::string DumpJson(const Json& value) {
    // Every text is UTF-8 made from CP437 already; replace is a backstop.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Whether bytes are UTF-8 as a strict decoder takes it: no overlong form,
// no surrogate, nothing past U+10FFFF, no sequence cut short.
bool ValidUtf8(std::string_view bytes) {
    // Each turn takes one whole sequence: i stands on a lead byte at the top and moves on by the
    // sequence's full length, so a stray continuation byte is met as a lead and refused.
    for (std::size_t i = 0; i < bytes.size();) {
        const uint8_t lead = uint8_t(bytes[i]);
        std::size_t length = 0;
        char32_t least = 0;
        char32_t point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            // C0 and C1 are left out because they could only spell values under 0x80. For the
            // longer forms the lead alone doesn't show an overlong spelling, so least is kept for
            // the check after the loop.
            length = 2, least = 0x80, point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, least = 0x800, point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, least = 0x10000, point = lead & 0x07;
        } else {
            return false;
        }
        // Must come before the continuation bytes are read, or a sequence cut short would be read
        // past the end. i is below the size here, so the subtraction can't wrap.
        if (bytes.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const uint8_t next = uint8_t(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits. E2 82 AC starts as 2, becomes 2 * 64 + 2 =
            // 130, then 130 * 64 + 0x2C = 8364, which is U+20AC.
            point = (point << 6) | (next & 0x3F);
        }
        // E0 80 80 comes out as 0, under its least of 0x800, so it is overlong; F4 90 80 80 comes
        // out as 0x110000, just past the last code point.
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

} // namespace

// Appends the text as a quoted JSON string. Valid UTF-8 is scanned once and copied in runs between
// the bytes that need an escape; anything else goes through DumpJson, whose replace handler puts
// U+FFFD for bad sequences instead of throwing.
void AppendJsonString(std::string& out, std::string_view utf8) {
    if (!ValidUtf8(utf8)) {
        out += DumpJson(Json(std::string(utf8)));
        return;
    }
    static const char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0; // the start of the bytes that go as they are
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const uint8_t byte = uint8_t(utf8[i]);
        // The unsigned byte matters: as a signed char every byte of a multi-byte sequence would be
        // negative and look like a control byte.
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        // Flushes the plain bytes before the escape and starts the next run after it. For a"b the
        // quote at i = 1 flushes a, sets run to 2 and adds the escape; b is left for the append
        // after the loop.
        out.append(utf8.data() + run, i - run);
        run = i + 1;
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    // The last run, which is the whole text when nothing needed an escape and empty when the text
    // ended on one.
    out.append(utf8.data() + run, utf8.size() - run);
    out += '"';
}

namespace {

// A CP437 byte's glyph in UTF-8, as a host text becomes.
std::string GlyphUtf8(uint8_t byte) {
    // Printable ASCII is the same in CP437 and UTF-8. The bytes under 0x20 and 0x7F are looked up
    // as glyphs, so they don't turn into control characters.
    if (byte >= 0x20 && byte < 0x7F) return std::string(1, char(byte));
    char glyph[4];
    return std::string(glyph, std::size_t(EncodeUtf8(Cp437ToUnicode(byte), glyph)));
}

// Runs every CP437 byte through the general escaper once, so that PutJsonCp437 can copy ready text
// and still agree with AppendJsonString. The counter is an int because a uint8_t would wrap before
// reaching 256 and never end the loop.
GlyphTable MakeJsonGlyphs() {
    GlyphTable table{};
    for (int byte = 0; byte < 256; ++byte) {
        // A glyph is valid UTF-8, so its escape stands alone: no quotes.
        std::string quoted;
        AppendJsonString(quoted, GlyphUtf8(uint8_t(byte)));
        // A double quote comes back as four characters, the escape between two quotes; taking two
        // from position 1 leaves the backslash and the quote.
        SetGlyph(table, uint8_t(byte), quoted.substr(1, quoted.size() - 2));
    }
    return table;
}

// The table is built at the first call and only read after that; the language makes this
// initialisation happen once even when threads race to it.
const GlyphTable& JsonGlyphs() {
    static const GlyphTable table = MakeJsonGlyphs();
    return table;
}

// Writes at the cursor and returns the place just past the closing quote. It checks no bounds and
// adds no terminating zero, so the caller's buffer must hold the longest text.
template <typename Text> char* PutJsonCp437(char* at, const Text& cp437) {
    *at++ = '"';
    at = PutGlyphs(at, JsonGlyphs(), cp437);
    *at++ = '"';
    return at;
}

} // namespace

void AppendJsonCp437(std::string& out, std::string_view cp437) {
    // A host text is a short string: at most 255 glyphs.
    char text[2 + 255 * GlyphBytesMost + GlyphSlack];
    // The cut to 255 bytes is what keeps the text within the buffer, whose first two bytes of size
    // are for the quotes.
    out.append(text, PutJsonCp437(text, cp437.substr(0, 255)));
}

// The longest caller's line: its keys, five numbers, two times and the
// handle, each byte at its longest escape.
constexpr std::size_t CallerJsonBytes =
    160 + 3 * IntegerBytesMost + 2 * BoardTimeBytes + 36 * GlyphBytesMost + GlyphSlack;

// Writes one caller as a JSON object without checking room, so the buffer needs CallerJsonBytes.
// The literals and the handle's quotes take at most 95 of the 160 bytes set aside there; a new key
// has to fit in the rest or raise that figure.
char* PutCallerJson(char* at, const ReportCaller& c, BoardDateText& date) {
    at = PutLiteral(at, "{\"caller\":");
    at = PutInteger(at, c.caller);
    at = PutLiteral(at, ",\"handle\":");
    at = PutJsonCp437(at, c.handle);
    at = PutLiteral(at, ",\"node\":");
    at = PutInteger(at, c.node);
    // The quotes around both times are part of the literals, and PutBoardTime's text goes between
    // them without passing the escaper.
    at = PutLiteral(at, ",\"logon\":\"");
    at = PutBoardTime(at, c.logon, date);
    at = PutLiteral(at, "\",\"logoff\":\"");
    at = PutBoardTime(at, c.logoff, date);
    at = PutLiteral(at, "\",\"speed\":");
    at = PutInteger(at, c.speed);
    at = c.newUser ? PutLiteral(at, ",\"new_user\":true") : PutLiteral(at, ",\"new_user\":false");
    return c.hidden ? PutLiteral(at, ",\"hidden\":true}") : PutLiteral(at, ",\"hidden\":false}");
}

void AppendCallerJson(std::string& out, const ReportCaller& c, BoardDateText& date) {
    char row[CallerJsonBytes];
    out.append(row, PutCallerJson(row, c, date));
}

// Hundredths up to this are written by hand (the host's own reach a little
// under half of it); past it the number goes through DumpJson.
constexpr uint32_t UsageWrittenByHand = 1000000;

void AppendUsageJson(std::string& out, uint32_t hundredths) {
    if (hundredths > UsageWrittenByHand) {
        out += DumpJson(Json(UsagePercent(hundredths)));
        return;
    }
    // The shortest text that reads back as hundredths / 100: the whole
    // part, and the hundredths without their trailing nought ("12.0" for none).
    AppendInteger(out, hundredths / 100);
    // The tenths digit is written even when it is 0, which keeps the places right: 1234 gives
    // 12.34, 1250 gives 12.5, 1205 gives 12.05 and 1200 gives 12.0.
    const uint32_t part = hundredths % 100;
    out += '.';
    out += char('0' + part / 10);
    if (part % 10 != 0) out += char('0' + part % 10);
}

// One history day on a single line. It has the keys of DayObject except "current", which only
// today's object carries.
void AppendDayJson(std::string& out, const ReportDay& d) {
    out += "{\"date\":";
    AppendJsonCp437(out, d.date);
    out += d.dateParsed ? ",\"date_parsed\":true" : ",\"date_parsed\":false";
    out += ",\"minutes_active\":";
    AppendInteger(out, d.minutesActive);
    out += ",\"usage_percent\":";
    AppendUsageJson(out, d.usageHundredths);
    out += ",\"calls\":";
    AppendInteger(out, d.calls);
    out += ",\"new_users\":";
    AppendInteger(out, d.newUsers);
    out += ",\"errors\":";
    AppendInteger(out, d.errors);
    out += ",\"posts\":{\"public\":";
    AppendInteger(out, d.publicPosts);
    out += ",\"private\":";
    AppendInteger(out, d.privatePosts);
    out += ",\"netmail\":";
    AppendInteger(out, d.netmailPosts);
    out += "},\"uploads\":{\"files\":";
    AppendInteger(out, d.uploads);
    out += ",\"kb\":";
    AppendInteger(out, d.uploadKb);
    out += "},\"downloads\":{\"files\":";
    AppendInteger(out, d.downloads);
    out += ",\"kb\":";
    AppendInteger(out, d.downloadKb);
    out += "}}";
}

// A null current leaves the "current" key out; WriteJson passes the snapshot's flag for today.
Json DayObject(const ReportDay& d, const bool* current) {
    Json day;
    day["date"] = HostUtf8(d.date);
    if (current != nullptr) day["current"] = *current;
    day["date_parsed"] = d.dateParsed;
    day["minutes_active"] = d.minutesActive;
    day["usage_percent"] = UsagePercent(d.usageHundredths);
    day["calls"] = d.calls;
    day["new_users"] = d.newUsers;
    day["errors"] = d.errors;
    // nlohmann/json takes a braced list as an object when each element is a pair headed by a
    // string, which is what makes this an object and not an array of arrays.
    day["posts"] = {
        {"public", d.publicPosts}, {"private", d.privatePosts}, {"netmail", d.netmailPosts}};
    day["uploads"] = {{"files", d.uploads}, {"kb", d.uploadKb}};
    day["downloads"] = {{"files", d.downloads}, {"kb", d.downloadKb}};
    return day;
}

Json NodeObject(const ReportNode& n) {
    // The caller's details count only while the node is online. Otherwise their keys stay with
    // null, so a script finds the same keys for every node.
    const bool online = n.state == board::NodeState::Online;
    Json node;
    node["node"] = n.node;
    node["status"] = board::NodeStateName(n.state);
    node["status_code"] = n.statusCode;
    node["handle"] = online ? Json(HostUtf8(n.handle)) : Json(nullptr);
    node["activity"] = online ? Json(HostUtf8(n.activity)) : Json(nullptr);
    node["speed"] = online ? Json(n.speed) : Json(nullptr);
    node["since"] = online ? Json(BoardTimeText(n.since)) : Json(nullptr);
    node["hidden"] = n.hidden;
    return node;
}

Json CallerObject(const ReportCaller& c) {
    Json caller;
    caller["caller"] = c.caller;
    caller["handle"] = HostUtf8(View(c.handle));
    caller["node"] = c.node;
    caller["logon"] = BoardTimeText(c.logon);
    caller["logoff"] = BoardTimeText(c.logoff);
    caller["speed"] = c.speed;
    caller["new_user"] = c.newUser;
    caller["hidden"] = c.hidden;
    return caller;
}

// In a real-names area the sender and the addressee are written as null, so neither name reaches
// the report; the subject is still given.
Json PostObject(const ReportPost& p, bool realNames) {
    Json post;
    post["number"] = p.number;
    post["written"] = BoardTimeText(p.written);
    post["from"] = realNames ? Json(nullptr) : Json(HostUtf8(p.from));
    post["to"] = realNames ? Json(nullptr) : Json(HostUtf8(p.to));
    post["subject"] = HostUtf8(p.subject);
    return post;
}

Json UploadObject(const ReportUpload& u, bool uploadersShown) {
    Json upload;
    upload["file"] = HostUtf8(u.fileName);
    upload["size"] = u.size;
    upload["description"] = HostUtf8(u.description);
    upload["uploaded"] = BoardTimeText(u.uploaded);
    upload["downloads"] = u.downloads;
    upload["uploader"] = uploadersShown ? Json(HostUtf8(u.uploader)) : Json(nullptr);
    return upload;
}

Json MessageAreaObject(const ReportMessageArea& a) {
    Json area;
    area["number"] = a.number;
    area["name"] = HostUtf8(a.name);
    area["format"] = a.format;
    area["type"] = a.type;
    area["real_names"] = a.realNames;
    // A damaged area ends here with its identity and the flag. Its counts are missing rather than
    // 0, so a reader must look for "damaged" before using them.
    if (a.damaged) {
        area["damaged"] = true;
        return area;
    }
    area["messages"] = a.messages;
    area["posts_today"] = a.postsToday;
    // Only the front element of newest is reported, and the area's realNames flag decides whether
    // its names are shown. An empty list gives null.
    area["newest_post"] =
        a.newest.empty() ? Json(nullptr) : PostObject(a.newest.front(), a.realNames);
    return area;
}

Json FileAreaObject(const ReportFileArea& a) {
    Json area;
    area["number"] = a.number;
    area["name"] = HostUtf8(a.name);
    area["uploaders_shown"] = a.uploadersShown;
    if (a.damaged) {
        area["damaged"] = true;
        return area;
    }
    area["files"] = a.files;
    area["bytes"] = a.bytes;
    area["uploads_today"] = a.uploadsToday;
    // Starting from an explicit array makes an area without new files write [] where a default
    // Json would write null.
    Json uploads = Json::array();
    for (const ReportUpload& u : a.newUploads)
        uploads.push_back(UploadObject(u, a.uploadersShown));
    area["new_files"] = std::move(uploads);
    Json most = Json::array();
    for (const ReportUpload& u : a.mostDownloaded)
        most.push_back(UploadObject(u, a.uploadersShown));
    area["most_downloaded"] = std::move(most);
    return area;
}

namespace {

// Writes one top-level line. The key is escaped here, but value must already be JSON text, as
// DumpJson returns it; a raw string would break the document.
void Key(std::string& out, const char* key, const std::string& value, bool last = false) {
    out += "  ";
    out += DumpJson(Json(key));
    out += ": ";
    out += value;
    out += last ? "\n" : ",\n";
}

// A key whose value is an array, one element a line, each offered to the
// stream as it is made.
template <typename Item, typename Listed, typename Make>
void ArrayKey(ReportStream& stream, const char* key, const std::vector<Item>& items, Listed listed,
              Make make, bool last = false) {
    std::string& out = stream.block;
    out += "  ";
    out += DumpJson(Json(key));
    out += ": [";
    // Tracks whether anything has been written, not the position in items: when the first items
    // are not listed, the first listed one must still go without a comma.
    bool first = true;
    for (const Item& item : items) {
        if (!listed(item)) continue;
        out += first ? "\n    " : ",\n    ";
        out += DumpJson(make(item));
        first = false;
        // The comma is written in front of the next element, so what is offered here ends on a
        // complete element and never needs taking back.
        OfferBlock(stream);
    }
    // With nothing listed the bracket closes on the same line, giving [].
    out += first ? "]" : "\n  ]";
    out += last ? "\n" : ",\n";
}

// Today's callers as ArrayKey writes them, each line made by hand: a day
// may list 65,535.
void CallersKey(ReportStream& stream, const BoardSnapshot& snapshot, const ReportOptions& options) {
    std::string& out = stream.block;
    out += "  \"callers_today\": [";
    bool first = true;
    BoardDateText date;
    // Room for the separator as well as the object: a comma, a line feed and four blanks make the
    // six bytes.
    char row[2 + 4 + CallerJsonBytes];
    for (const ReportCaller& caller : snapshot.callers) {
        if (!CallerListed(caller, options)) continue;
        char* at = first ? PutLiteral(row, "\n    ") : PutLiteral(row, ",\n    ");
        out.append(row, PutCallerJson(at, caller, date));
        first = false;
        OfferBlock(stream);
    }
    out += first ? "]" : "\n  ]";
    // The comma is fixed, unlike in ArrayKey, because "users_present" is written after this on
    // every path.
    out += ",\n";
}

// The history as ArrayKey writes it, the last key, each day by hand.
void HistoryKey(ReportStream& stream, const BoardSnapshot& snapshot) {
    std::string& out = stream.block;
    out += "  \"history\": [";
    bool first = true;
    for (const ReportDay& day : snapshot.history) {
        out += first ? "\n    " : ",\n    ";
        AppendDayJson(out, day);
        first = false;
        OfferBlock(stream);
    }
    out += first ? "]" : "\n  ]";
    // No comma, since only the closing brace may follow.
    out += "\n";
}

Json UsersObject(const ReportUsers& u) {
    Json users;
    users["count"] = u.count;
    users["new"] = {{"7", u.newLast7Days}, {"30", u.newLast30Days}};
    Json top = Json::object();
    for (int l = 0; l < ReportTopListCount; ++l) {
        Json list = Json::array();
        for (const ReportTopUser& entry : u.top[l]) {
            Json item{{"handle", HostUtf8(entry.handle)}, {"count", entry.count}};
            // The uploader and downloader lists carry a file count beside their count; entries of
            // the other lists have no "files" key.
            if (l == TopListUploaders || l == TopListDownloaders) item["files"] = entry.files;
            list.push_back(std::move(item));
        }
        top[ReportTopListName(l)] = std::move(list);
    }
    users["top"] = std::move(top);
    return users;
}

Json EventObject(const ReportEvent& e, bool publicOnly) {
    Json event;
    event["record"] = e.record;
    event["description"] = HostUtf8(e.description);
    event["type"] = e.type;
    event["time"] =
        e.startMinute < MinutesOfADay ? Json(MinuteOfDayText(e.startMinute)) : Json(nullptr);
    event["days"] = e.days;
    // Only a damaged event says so: a sound board's report is unchanged.
    if (e.damaged) event["damaged"] = true;
    event["duration_minutes"] = e.duration;
    event["phone_off_hook"] = e.busyDuring;
    event["forced"] = e.forced;
    event["node"] = e.node;
    // A lastRun of 0 means the event has not run. The two times are on different clocks: lastRun
    // is in board seconds, nextStart in Unix seconds shown as local time, so their formatters
    // can't be swapped.
    event["last_run"] = e.lastRun != 0 ? Json(BoardTimeText(e.lastRun)) : Json(nullptr);
    event["next_start"] = e.hasNext ? Json(LocalTimeText(e.nextStart)) : Json(nullptr);
    // The command or errorlevel is the sysop's: never in a public report.
    if (!publicOnly) event["exec_data"] = HostUtf8(e.sysopOnlyExecData);
    return event;
}

Json NextEventObject(const BoardSnapshot& s) {
    if (!s.hasNextEvent) return Json(nullptr);
    // nextEvent is an index into events and is used only after the hasNextEvent test above.
    const ReportEvent& e = s.events[s.nextEvent];
    return Json{{"record", e.record},
                {"description", HostUtf8(e.description)},
                {"start", LocalTimeText(e.nextStart)},
                {"seconds_left", s.nextEventSecondsLeft}};
}

Json TimeLogObject(const ReportTimeLog& log) {
    Json weekdays = Json::array();
    // Each day's fixed array is copied into a vector, so "weekdays" becomes an array of arrays,
    // one inner array a day, beside the flat "hours".
    for (const auto& day : log.weekdays)
        weekdays.push_back(Json(std::vector<uint32_t>(std::begin(day), std::end(day))));
    return Json{{"start", BoardTimeText(log.startDate)},
                {"hours", std::vector<uint32_t>(std::begin(log.hours), std::end(log.hours))},
                {"weekdays", std::move(weekdays)}};
}

// The areas only where the board keeps them, so a board without areas
// reports as it always did.
void AreasKeys(ReportStream& stream, const BoardSnapshot& snapshot) {
    // The flag decides, not the size: a board that keeps areas but has none to show writes [], and
    // one without them has no key.
    if (snapshot.messageAreasPresent)
        ArrayKey(
            stream, "message_areas", snapshot.messageAreas,
            [](const ReportMessageArea&) { return true; }, MessageAreaObject);
    if (snapshot.fileAreasPresent)
        ArrayKey(
            stream, "file_areas", snapshot.fileAreas, [](const ReportFileArea&) { return true; },
            FileAreaObject);
}

} // namespace

// Writes the whole document in a fixed order. A new key can go anywhere before HistoryKey, through
// Key or ArrayKey with last left false.
void WriteJson(const BoardSnapshot& snapshot, const ReportOptions& options, ReportStream& stream) {
    std::string& out = stream.block;
    out += "{\n";
    Key(out, "schema", DumpJson(Json(ReportSchema)));
    Key(out, "generated", DumpJson(Json(snapshot.generatedText)));
    Key(out, "board", DumpJson(Json{{"name", HostUtf8(snapshot.boardName)}}));
    Key(out, "today", DumpJson(DayObject(snapshot.today, &snapshot.todayCurrent)));
    // The key is always there; without a call count it is 0, so a 0 here doesn't tell an unused
    // board from an unknown total.
    Key(out, "total_calls", DumpJson(Json(snapshot.hasCalls ? snapshot.totalCalls : 0)));
    Key(out, "nodes_present", DumpJson(Json(snapshot.nodesPresent)));
    ArrayKey(
        stream, "nodes", snapshot.nodes,
        [&](const ReportNode& n) { return NodeListed(n, options); }, NodeObject);
    CallersKey(stream, snapshot, options);
    // Each optional file's keys only when it is there; *_present says so.
    Key(out, "users_present", DumpJson(Json(snapshot.usersPresent)));
    if (snapshot.usersPresent) Key(out, "users", DumpJson(UsersObject(snapshot.users)));
    Key(out, "events_present", DumpJson(Json(snapshot.eventsPresent)));
    if (snapshot.eventsPresent) {
        // publicOnly is handed to each event here, and EventObject leaves out "exec_data" when it
        // is set.
        ArrayKey(
            stream, "events", snapshot.events, [](const ReportEvent&) { return true; },
            [&](const ReportEvent& e) { return EventObject(e, options.publicOnly); });
        Key(out, "next_event", DumpJson(NextEventObject(snapshot)));
    }
    Key(out, "timelog_present", DumpJson(Json(snapshot.timeLogPresent)));
    if (snapshot.timeLogPresent) Key(out, "timelog", DumpJson(TimeLogObject(snapshot.timeLog)));
    AreasKeys(stream, snapshot);
    HistoryKey(stream, snapshot);
    out += "}\n";
}

} // namespace report
