// --format prometheus: the board's figures in the text exposition format,
// for node_exporter's textfile collector. Base units (seconds, bytes, ratios);
// no user's name ever goes into a label, only the board's name, node numbers
// and file names, escaped as label values.
#include "formats.h"
#include "reportoptions.h"
#include "snapshot.h"

#include "boardtext.h"
#include "reporttext.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>

using namespace board;

namespace report {

namespace {

// A label value: the CP437 text as UTF-8, with backslash, double quote and
// line feed escaped (control bytes are glyphs already, so no raw line feed).
void AppendLabelValue(std::string& out, const std::string& cp437) {
    for (const char ch : Cp437ToUtf8(cp437)) {
        if (ch == '\\') {
            out += "\\\\";
        } else if (ch == '"') {
            out += "\\\"";
        } else if (ch == '\n') {
            out += "\\n";
        } else {
            out += ch;
        }
    }
}

void AppendFamily(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

void AppendNumber(std::string& out, int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// The shortest text that reads back as the same double.
void AppendNumber(std::string& out, double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

template <typename Number>
void AppendSample(std::string& out, const char* name, const std::string& labels, Number value) {
    out += name;
    if (!labels.empty()) {
        out += '{';
        out += labels;
        out += '}';
    }
    out += ' ';
    AppendNumber(out, value);
    out += '\n';
}

template <typename Number>
void AppendGauge(std::string& out, const char* name, const char* help, Number value) {
    AppendFamily(out, name, "gauge", help);
    AppendSample(out, name, "", value);
}

std::string Label(const char* name, const std::string& cp437Value) {
    std::string label = name;
    label += "=\"";
    AppendLabelValue(label, cp437Value);
    label += '"';
    return label;
}

// What every metrics file opens with: whether the pass read the board, when
// the pass ran (a file that stops moving shows a stuck or dead watch) and
// when a pass last read the board.
void AppendPassFigures(std::string& out, bool up, int64_t reportTime, int64_t lastSuccess) {
    AppendGauge(out, "telegard_up", "Whether the board's files were read (1) or not (0).",
                int64_t(up ? 1 : 0));
    AppendGauge(out, "telegard_report_timestamp_seconds",
                "When the report was made, in Unix seconds.", reportTime);
    AppendGauge(out, "telegard_last_success_timestamp_seconds",
                "When the board's files were last read whole, in Unix seconds.", lastSuccess);
}

// USERS.DAT's counts and EVENTS.DAT's times: no handle anywhere. An event
// is named by its record number; its description goes in one info series.
void AppendUsersAndEvents(std::string& out, const BoardSnapshot& snapshot) {
    if (snapshot.usersPresent) {
        AppendGauge(out, "telegard_users", "Users of the board, deleted ones left out.",
                    int64_t(snapshot.users.count));
        AppendFamily(out, "telegard_users_new", "gauge",
                     "Users whose first call lies in the last 7 or 30 days.");
        AppendSample(out, "telegard_users_new", "days=\"7\"", int64_t(snapshot.users.newLast7Days));
        AppendSample(out, "telegard_users_new", "days=\"30\"",
                     int64_t(snapshot.users.newLast30Days));
    }
    if (!snapshot.eventsPresent) return;
    AppendGauge(out, "telegard_events_active", "Active events of the board.",
                int64_t(snapshot.events.size()));
    if (snapshot.events.empty()) return;
    auto eventLabel = [](const ReportEvent& event) {
        return "event=\"" + std::to_string(event.record) + "\"";
    };
    AppendFamily(out, "telegard_event_info", "gauge",
                 "An active event: its description and whether it runs every day.");
    for (const ReportEvent& event : snapshot.events) {
        AppendSample(out, "telegard_event_info",
                     eventLabel(event) + "," + Label("description", event.description) +
                         ",daily=\"" + (event.daily ? "1" : "0") + "\"",
                     int64_t(1));
    }
    bool anyNext = false, anyRun = false;
    for (const ReportEvent& event : snapshot.events) {
        anyNext |= event.hasNext;
        anyRun |= event.lastRun != 0;
    }
    if (anyNext) {
        AppendFamily(out, "telegard_event_next_timestamp_seconds", "gauge",
                     "When an active event next starts, in Unix seconds.");
        for (const ReportEvent& event : snapshot.events) {
            if (event.hasNext)
                AppendSample(out, "telegard_event_next_timestamp_seconds", eventLabel(event),
                             event.nextStart);
        }
    }
    // An event that never ran has no last run: the series is left out.
    if (anyRun) {
        AppendFamily(out, "telegard_event_last_run_timestamp_seconds", "gauge",
                     "When an active event last ran, in Unix seconds.");
        for (const ReportEvent& event : snapshot.events) {
            if (event.lastRun != 0)
                AppendSample(out, "telegard_event_last_run_timestamp_seconds", eventLabel(event),
                             UnixOfBoardSeconds(event.lastRun));
        }
    }
}

// The board's newest day of HISTORY.DAT, in base units.
void AppendToday(std::string& out, const BoardSnapshot& snapshot) {
    const ReportDay& day = snapshot.today;
    AppendGauge(out, "telegard_today_calls", "Calls on the board's newest day.",
                int64_t(day.calls));
    AppendGauge(out, "telegard_today_new_users", "New users on the board's newest day.",
                int64_t(day.newUsers));
    AppendGauge(out, "telegard_today_errors", "Errors on the board's newest day.",
                int64_t(day.errors));
    AppendGauge(out, "telegard_today_uploads", "Files uploaded on the board's newest day.",
                int64_t(day.uploads));
    AppendGauge(out, "telegard_today_downloads", "Files downloaded on the board's newest day.",
                int64_t(day.downloads));
    AppendGauge(out, "telegard_today_active_seconds",
                "Time callers were on the board's newest day, in seconds.",
                int64_t(day.minutesActive) * 60);
    AppendFamily(out, "telegard_today_posts", "gauge",
                 "Messages posted on the board's newest day, by kind.");
    AppendSample(out, "telegard_today_posts", "kind=\"public\"", int64_t(day.publicPosts));
    AppendSample(out, "telegard_today_posts", "kind=\"private\"", int64_t(day.privatePosts));
    AppendSample(out, "telegard_today_posts", "kind=\"netmail\"", int64_t(day.netmailPosts));
    AppendGauge(out, "telegard_today_upload_bytes", "Bytes uploaded on the board's newest day.",
                int64_t(day.uploadKb) * 1024);
    AppendGauge(out, "telegard_today_download_bytes", "Bytes downloaded on the board's newest day.",
                int64_t(day.downloadKb) * 1024);
    // As the host counts: a day's minutes can pass 1440, and then so does this.
    AppendGauge(out, "telegard_today_usage_ratio",
                "Minutes active on the board's newest day over the 1440 of a day.",
                double(day.minutesActive) / 1440.0);
    AppendGauge(out, "telegard_today_current",
                "Whether the board's newest day is today's local date (1) or older (0).",
                int64_t(snapshot.todayCurrent ? 1 : 0));
    // A date that does not parse has no midnight: the series is left out.
    if (day.dateParsed) {
        AppendGauge(out, "telegard_today_date_timestamp_seconds",
                    "Local midnight of the board's newest day, in Unix seconds.",
                    snapshot.todayLocalMidnight);
    }
}

// NODES.DAT: each node's status as one series per state, and the speed of
// the online ones.
void AppendNodes(std::string& out, const BoardSnapshot& snapshot) {
    AppendGauge(out, "telegard_nodes", "Node records of the board, hidden ones included.",
                int64_t(snapshot.nodes.size()));
    if (snapshot.nodes.empty()) return;
    AppendFamily(out, "telegard_node_status", "gauge",
                 "1 for the node's status, 0 for the others.");
    for (const ReportNode& node : snapshot.nodes) {
        const std::string number = std::to_string(node.node);
        // Every state, "unknown" standing for the codes the host does not define.
        for (const board::NodeState state : board::NodeStates) {
            AppendSample(out, "telegard_node_status",
                         "node=\"" + number + "\",status=\"" + board::NodeStateName(state) + "\"",
                         int64_t(node.state == state ? 1 : 0));
        }
    }
    bool anyOnline = false;
    for (const ReportNode& node : snapshot.nodes)
        anyOnline |= node.state == board::NodeState::Online;
    if (!anyOnline) return;
    AppendFamily(out, "telegard_node_connect_speed_bytes_per_second", "gauge",
                 "The connection speed of an online node's caller, in bytes per second "
                 "(0 for a local logon).");
    for (const ReportNode& node : snapshot.nodes) {
        if (node.state != board::NodeState::Online) continue;
        AppendSample(out, "telegard_node_connect_speed_bytes_per_second",
                     "node=\"" + std::to_string(node.node) + "\"", double(node.speed) / 8.0);
    }
}

// When each board file the pass read was last modified; none when none was.
void AppendFileTimes(std::string& out, const BoardSnapshot& snapshot) {
    bool anyFile = false;
    for (const ReportFile& file : snapshot.files)
        anyFile |= file.present;
    if (!anyFile) return;
    AppendFamily(out, "telegard_file_modified_timestamp_seconds", "gauge",
                 "When each board file read was last modified, in Unix seconds.");
    for (const ReportFile& file : snapshot.files) {
        if (!file.present) continue;
        AppendSample(out, "telegard_file_modified_timestamp_seconds", Label("file", file.name),
                     file.modified);
    }
}

std::string AreaLabel(uint32_t number) {
    return "area=\"" + std::to_string(number) + "\"";
}

// The areas' figures are labelled by number only, so a renamed area keeps
// its series; the names stand in the _info series alone. A damaged area
// has its info and no figure, which would be made up.
template <typename Area, typename Figure>
void AppendAreaFigure(std::string& out, const std::vector<Area>& areas, const char* name,
                      const char* help, Figure figure) {
    bool any = false;
    for (const Area& area : areas)
        any |= !area.damaged;
    if (!any) return;
    AppendFamily(out, name, "gauge", help);
    for (const Area& area : areas) {
        if (!area.damaged) AppendSample(out, name, AreaLabel(area.number), int64_t(figure(area)));
    }
}

template <typename Area>
void AppendAreaInfo(std::string& out, const std::vector<Area>& areas, const char* name,
                    const char* help) {
    if (areas.empty()) return;
    AppendFamily(out, name, "gauge", help);
    for (const Area& area : areas)
        AppendSample(out, name, AreaLabel(area.number) + "," + Label("name", area.name),
                     int64_t(1));
}

void AppendAreas(std::string& out, const BoardSnapshot& snapshot) {
    const std::vector<ReportMessageArea>& messages = snapshot.messageAreas;
    AppendAreaInfo(out, messages, "telegard_area_info",
                   "A public message area, by its number in the area file, and its name.");
    AppendAreaFigure(out, messages, "telegard_area_messages",
                     "The messages of a public message area, as its base counts them.",
                     [](const ReportMessageArea& a) { return a.messages; });
    AppendAreaFigure(out, messages, "telegard_area_posts_today",
                     "The public posts written today in a message area.",
                     [](const ReportMessageArea& a) { return a.postsToday; });
    const std::vector<ReportFileArea>& files = snapshot.fileAreas;
    AppendAreaInfo(out, files, "telegard_file_area_info",
                   "A visible file area, by its number in the area file, and its name.");
    AppendAreaFigure(out, files, "telegard_file_area_files", "The files listed in a file area.",
                     [](const ReportFileArea& a) { return a.files; });
    AppendAreaFigure(out, files, "telegard_file_area_bytes",
                     "The bytes of the files listed in a file area.",
                     [](const ReportFileArea& a) { return a.bytes; });
    AppendAreaFigure(out, files, "telegard_file_area_uploads_today",
                     "The files uploaded today to a file area.",
                     [](const ReportFileArea& a) { return a.uploadsToday; });
}

// Every sample of text with board="ID" as its first label, so several
// boards' files stand side by side in one textfile folder; the HELP and
// TYPE lines are the same for every board.
void AppendWithBoardLabel(const std::string& text, const std::string& boardId, std::string& out) {
    const std::string label = "board=\"" + boardId + "\"";
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + at, end - at);
        if (line.empty() || line[0] == '#') {
            out += line;
        } else {
            // A metric's name holds neither a brace nor a blank.
            const std::size_t nameEnd = line.find_first_of("{ ");
            out += line.substr(0, nameEnd);
            if (line[nameEnd] == '{') {
                out += "{" + label + ",";
                out += line.substr(nameEnd + 1);
            } else {
                out += "{" + label + "}";
                out += line.substr(nameEnd);
            }
        }
        out += '\n';
        at = end + 1;
    }
}

void AppendBoardMetrics(const BoardSnapshot& snapshot, std::string& out);

} // namespace

void WritePrometheusFailure(int64_t reportTime, int64_t lastSuccess, const std::string& boardId,
                            std::string& out) {
    std::string text;
    AppendPassFigures(text, false, reportTime, lastSuccess);
    AppendWithBoardLabel(text, boardId, out);
}

void WritePrometheus(const BoardSnapshot& snapshot, const ReportOptions& options,
                     std::string& out) {
    std::string text;
    AppendBoardMetrics(snapshot, text);
    AppendWithBoardLabel(text, BoardIdOf(snapshot.boardName, options), out);
}

void MergePrometheus(const std::vector<std::string>& documents, std::string& out) {
    // Each family is a block from its HELP line to the next; a family's
    // blocks of every document go together under the first one's HELP and
    // TYPE, in the order the families first came.
    std::vector<std::string> names;
    std::vector<std::string> blocks;
    for (const std::string& text : documents) {
        std::size_t block = SIZE_MAX;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            const std::string_view line(text.data() + at, end - at);
            if (line.rfind("# HELP ", 0) == 0) {
                const std::string_view rest = line.substr(7);
                const std::string name(rest.substr(0, rest.find_first_of(" \n")));
                const auto found = std::find(names.begin(), names.end(), name);
                block = std::size_t(found - names.begin());
                if (found == names.end()) {
                    names.push_back(name);
                    blocks.emplace_back(line);
                }
            } else if (block == SIZE_MAX) {
                // Nothing comes before a family; kept all the same.
                names.emplace_back();
                blocks.emplace_back(line);
                block = names.size() - 1;
            } else if (line.rfind("# TYPE ", 0) != 0 ||
                       blocks[block].find("\n# TYPE ") == std::string::npos) {
                blocks[block] += line;
            }
            at = end;
        }
    }
    for (const std::string& block : blocks)
        out += block;
}

bool BoardIdValid(const std::string& text) {
    if (text.empty() || text.size() > 64) return false;
    for (const char ch : text) {
        const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        if (!letter && !(ch >= '0' && ch <= '9') && ch != '_' && ch != '-') return false;
    }
    return true;
}

std::string BoardIdOf(const std::string& boardName, const ReportOptions& options) {
    if (!options.boardId.empty()) return options.boardId;
    std::string id;
    for (const char ch : boardName.substr(0, 64)) {
        if (ch >= 'A' && ch <= 'Z') {
            id += char(ch - 'A' + 'a');
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) {
            id += ch;
        } else {
            id += '_';
        }
    }
    return id.empty() ? "board" : id;
}

namespace {

void AppendBoardMetrics(const BoardSnapshot& snapshot, std::string& out) {
    AppendPassFigures(out, true, snapshot.generated, snapshot.generated);
    AppendFamily(out, "telegard_info", "gauge", "The board, named as its configuration names it.");
    AppendSample(out, "telegard_info", Label("name", snapshot.boardName), int64_t(1));

    AppendFamily(out, "telegard_calls_total", "counter",
                 "Calls since the board began: the newest caller number of the caller log.");
    AppendSample(out, "telegard_calls_total", "", int64_t(snapshot.totalCalls));

    AppendToday(out, snapshot);
    AppendNodes(out, snapshot);
    AppendUsersAndEvents(out, snapshot);
    AppendFileTimes(out, snapshot);
    AppendAreas(out, snapshot);
}

} // namespace

} // namespace report
