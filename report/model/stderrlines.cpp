// The one way to standard error: the journal's prefix where it reads it,
// the lines as they stand everywhere else.
#include "stderrlines.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace report {

std::string_view JournalPrefix(LinePriority priority) {
    switch (priority) {
    case LinePriority::Failure:
        return "<3>";
    case LinePriority::Warning:
        return "<4>";
    case LinePriority::Information:
        break;
    }
    return "<6>";
}

bool NamesJournalStream(const char* journalStream, int fd) {
    if (journalStream == nullptr) return false;
    uintmax_t device = 0, inode = 0;
    char rest = 0;
    // Exactly two decimal numbers: anything else names no stream.
    if (std::sscanf(journalStream, "%ju:%ju%c", &device, &inode, &rest) != 2) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    return uintmax_t(st.st_dev) == device && uintmax_t(st.st_ino) == inode;
}

std::string LinesForStderr(LinePriority priority, std::string_view text, bool journal) {
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (journal) out += JournalPrefix(priority);
        out.append(text, start, end - start);
        out += '\n';
        start = end + 1;
    }
    if (text.empty()) {
        if (journal) out += JournalPrefix(priority);
        out += '\n';
    }
    return out;
}

void TellLines(LinePriority priority, std::string_view text) {
    // Looked at once: systemd sets it before the start, and a line's
    // prefix never changes within a run.
    static const bool journal = NamesJournalStream(std::getenv("JOURNAL_STREAM"), 2);
    const std::string out = LinesForStderr(priority, text, journal);
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

} // namespace report
