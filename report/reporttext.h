// The pieces the report's writers share: board times (the DOS machine's
// wall clock, no zone) and the machine's own time with its offset, the
// usage figure, host texts in the output's character set, handles compared
// as the sysop types them.
#pragma once

#include "dospath.h"

#include <cstdint>
#include <string>

namespace report {

// "2026-12-23T14:05:00" of board seconds, as they stand (no zone step).
std::string BoardTimeText(int32_t seconds);
// "14:05" of board seconds.
std::string BoardClockText(int32_t seconds);
// "2026-12-23T14:05:00+01:00": local time of the machine with its offset.
std::string LocalTimeText(int64_t unixSeconds);

// The viewer's usage figure (UsageHundredths) as a number and as text with
// two decimals.
double UsagePercent(uint32_t hundredths);
std::string UsageText(uint32_t hundredths);

// A text for a message on standard error: printable ASCII as it stands,
// '?' for every other byte, so no path or host text reaches a terminal raw.
std::string PrintableAscii(const std::string& text);

// A host text (CP437 bytes) as UTF-8 glyphs, or as ASCII stand-ins.
std::string HostUtf8(const std::string& cp437);
std::string HostText(const std::string& cp437, bool utf8);

// Equal with ASCII letters in any case.
bool SameIgnoringCase(const std::string& a, const std::string& b);
// A handle as the sysop names it on the command line: ASCII letters in
// any case, other characters as typed (UTF-8 or the host's own bytes).
bool SameHandle(const std::string& cp437Handle, const std::string& typed);

// The last name of a host path; its folder is the platform's FolderOf.
std::string PathName(const std::string& path);

} // namespace report
