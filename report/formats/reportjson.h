// The report's records as JSON objects, one form for every writer that
// gives JSON: the json format's elements and the event stream's fields.
// Host texts become UTF-8 here; a dumped value is one line.
#pragma once

#include "snapshot.h"

#include <nlohmann/json.hpp>

namespace report {

using Json = nlohmann::ordered_json;

// One line of JSON; an invalid byte (none should be left) becomes U+FFFD.
std::string DumpJson(const Json& value);
// A day's figures; current (when given) says whether it is today's date.
Json DayObject(const ReportDay& day, const bool* current);
Json NodeObject(const ReportNode& node);
Json CallerObject(const ReportCaller& caller);

} // namespace report
