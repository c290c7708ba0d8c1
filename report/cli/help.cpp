// The usage line and --help, made from the option table and the format
// table: every option once, in its group, its words wrapped to 79 columns.
#include "cli.h"
#include "formats.h"
#include "optiontable.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace report {

namespace {

// Words wrapped to 79 columns, each line after the first indented.
std::string Wrapped(const std::string& first, const std::vector<std::string>& words,
                    std::size_t indent) {
    std::string out = first;
    std::size_t column = first.size();
    bool lineStart = false;
    for (const std::string& word : words) {
        if (!lineStart && column + 1 + word.size() > 79) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            lineStart = true;
        }
        if (!lineStart) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineStart = false;
    }
    return out + "\n";
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// The option as the usage line names it: "--top N", "--color auto|always|never".
std::string UsageName(const OptionEntry& entry) {
    std::string name = std::string("--") + entry.name;
    if (entry.formatChoices) {
        for (std::size_t i = 0; i < ReportFormatCount; ++i)
            name += std::string(i == 0 ? " " : "|") + ReportFormats[i].name;
    } else if (entry.choices != nullptr || entry.argument != nullptr) {
        name += std::string(" ") + (entry.choices != nullptr ? entry.choices : entry.argument);
    }
    return name;
}

bool BracketedIn(const OptionEntry& entry, const OptionEntry& outer) {
    return entry.under != nullptr && std::strcmp(entry.under, outer.name) == 0;
}

std::string BracketEnd(const OptionEntry& entry) {
    return entry.repeats ? "]..." : "]";
}

// The option's bracket with the brackets it holds:
// "[--output FILE [--watch [--poll SECONDS]]]".
std::string UsageBracket(std::size_t at) {
    const OptionEntry& entry = ReportOptionTable[at];
    std::string bracket = "[" + UsageName(entry);
    for (std::size_t i = 0; i < ReportOptionCount; ++i) {
        if (BracketedIn(ReportOptionTable[i], entry)) bracket += " " + UsageBracket(i);
    }
    return bracket + BracketEnd(entry);
}

// The pieces the usage line never breaks: each bracket whole, unless it is
// wider than a line has room for; then its opening, and each bracket it
// holds in the same way, the last one closing it.
void AppendUsagePieces(std::size_t at, std::size_t room, std::vector<std::string>& pieces) {
    const std::string whole = UsageBracket(at);
    if (whole.size() <= room) {
        pieces.push_back(whole);
        return;
    }
    const OptionEntry& entry = ReportOptionTable[at];
    pieces.push_back("[" + UsageName(entry));
    for (std::size_t i = 0; i < ReportOptionCount; ++i) {
        if (BracketedIn(ReportOptionTable[i], entry)) AppendUsagePieces(i, room, pieces);
    }
    pieces.back() += BracketEnd(entry);
}

// One option's lines of --help: its name and value, then its words from
// column 21.
std::string OptionHelp(const OptionEntry& entry) {
    std::string first = std::string("  --") + entry.name;
    if (entry.argument != nullptr) first += std::string(" ") + entry.argument;
    std::string text = entry.help;
    if (entry.formatChoices) {
        for (std::size_t i = 0; i < ReportFormatCount; ++i)
            text += std::string(i == 0 ? " " : ", ") + ReportFormats[i].help;
    }
    if (entry.alias != nullptr) text += std::string(" (also --") + entry.alias + ")";
    // Two blanks at least between the name and its words, else a line apart.
    if (first.size() > 19) return first + "\n" + Wrapped(std::string(20, ' '), Words(text), 21);
    first.resize(20, ' ');
    return Wrapped(first, Words(text), 21);
}

} // namespace

std::string ReportUsageLine() {
    constexpr std::size_t indent = 16; // under the first bracket, past "Usage: vqreport "
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < ReportOptionCount; ++i) {
        if (ReportOptionTable[i].under == nullptr) AppendUsagePieces(i, 79 - indent, pieces);
    }
    return Wrapped("Usage: vqreport", pieces, indent);
}

std::string ReportHelpText() {
    std::string help =
        ReportUsageLine() +
        "Reports the Telegard board's newest day, its nodes, today's callers, the\n"
        "history of its days, its users, its events and when callers come, once, on\n"
        "standard output (or into FILE).\n";
    for (const OptionGroup group : OptionGroups) {
        help += std::string("\n") + OptionGroupTitle(group) + ":\n";
        for (std::size_t i = 0; i < ReportOptionCount; ++i) {
            if (ReportOptionTable[i].group == group) help += OptionHelp(ReportOptionTable[i]);
        }
    }
    return help + "\n"
                  "Exit codes:\n"
                  "  0   done\n"
                  "  64  bad usage\n"
                  "  65  an input malformed (vantoriq.cfg, CONFIG.TG or TIMELOG.DAT too short,\n"
                  "      HISTORY.DAT with no record, USERS.DAT or EVENTS.DAT not whole records)\n"
                  "  66  an input missing or unreadable (a missing NODES.DAT, USERS.DAT,\n"
                  "      EVENTS.DAT or TIMELOG.DAT is no error)\n"
                  "  73  the output file cannot be created, or is no regular file or a board "
                  "file\n"
                  "  74  an I/O error\n"
                  "  78  the configuration file refused (--config)\n";
}

} // namespace report
