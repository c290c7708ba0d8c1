// Every line vqreport writes to standard error goes through TellLines, so
// its form is decided in one place: as it stands on a terminal, a pipe or
// a file, and with its syslog priority in front ("<3>", "<4>", "<6>") when
// standard error is the journal, so the journal can filter by it.
#pragma once

#include <string>
#include <string_view>

namespace report {

// What a line tells, for the journal's priority.
enum class LinePriority {
    Failure,     // something does not work: a refused run, a pass or a write that failed
    Warning,     // it works, with something lost or skipped: a bound passed, lines dropped
    Information, // what it does: the start line, a broker connected, "recovered"
};

// "<3>", "<4>" or "<6>": the prefix the journal reads as the priority.
std::string_view JournalPrefix(LinePriority priority);

// Whether JOURNAL_STREAM's "DEVICE:INODE" (null: unset) names what fd is.
bool NamesJournalStream(const char* journalStream, int fd);

// text as it goes out: each of its lines ended by a line feed, each begun
// with the priority's prefix when journal is true. A final line feed of
// text ends its last line and starts none.
std::string LinesForStderr(LinePriority priority, std::string_view text, bool journal);

// Writes text's lines to standard error and flushes it; whether that is
// the journal is looked at once, at the first line.
void TellLines(LinePriority priority, std::string_view text);

} // namespace report
