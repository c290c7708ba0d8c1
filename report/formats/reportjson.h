// The report's records as JSON objects, one form for every writer that
// gives JSON: the json format's elements and the event stream's fields.
// Host texts become UTF-8 here; a dumped value is one line.
#pragma once

#include "reporttext.h"
#include "snapshot.h"

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace report {

using Json = nlohmann::ordered_json;

// One line of JSON; an invalid byte (none should be left) becomes U+FFFD.
std::string DumpJson(const Json& value);
// A day's figures; current (when given) says whether it is today's date.
Json DayObject(const ReportDay& day, const bool* current);
Json NodeObject(const ReportNode& node);
Json CallerObject(const ReportCaller& caller);
// A post's header (names null in an area of real names) and a listed file
// (its uploader only where the area shows it).
Json PostObject(const ReportPost& post, bool realNames);
Json UploadObject(const ReportUpload& upload, bool uploadersShown);
// An area with its figures; a damaged one says so and has none.
Json MessageAreaObject(const ReportMessageArea& area);
Json FileAreaObject(const ReportFileArea& area);

// A text as a JSON string, quotes and all, in the bytes DumpJson gives it:
// the quote, the backslash and the control characters escaped, the rest as
// it is (a text that is no valid UTF-8 goes through DumpJson itself).
void AppendJsonString(std::string& out, std::string_view utf8);
// A host text (CP437 bytes) the same way, as its UTF-8 glyphs.
void AppendJsonCp437(std::string& out, std::string_view cp437);
// CallerObject's line, written without building it; date remembers the
// last day's text for the next row.
void AppendCallerJson(std::string& out, const ReportCaller& caller, BoardDateText& date);
// A usage figure as DumpJson gives the number UsagePercent makes of it.
void AppendUsageJson(std::string& out, uint32_t hundredths);
// DayObject's line (without current), written without building it.
void AppendDayJson(std::string& out, const ReportDay& day);

} // namespace report
