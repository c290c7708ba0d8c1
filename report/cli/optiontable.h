// vqreport's options, each one entry of one table: its name, its value,
// its words in --help, its group and what it sets. The parser, the usage
// line and --help are made from the table; adding an option is one entry.
#pragma once

#include "cli.h"
#include "reporterror.h"
#include "reportoptions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace report {

// What one command line gave, before what follows from it is settled.
struct CommandLine {
    ReportOptions options;
    ParsedCommand command = ParsedCommand::Run;
    bool formatGiven = false;       // --format typed, which the stream and the broker refuse
    bool bulletinGiven = false;     // --bulletin typed, which only a bulletin format takes
    bool feedAreaGiven = false;     // --feed-area typed, which only a feed takes
    std::vector<const char*> given; // each option's name as it was read, for --config's refusal
};

// The groups of --help and of the manual page's OPTIONS, in their order.
enum class OptionGroup : uint8_t { Report, Follow, Mqtt, Http, Config, Program };
constexpr OptionGroup OptionGroups[] = {OptionGroup::Report, OptionGroup::Follow,
                                        OptionGroup::Mqtt,   OptionGroup::Http,
                                        OptionGroup::Config, OptionGroup::Program};
// The group's heading in --help and its subsection in the manual page.
const char* OptionGroupTitle(OptionGroup group);

struct OptionEntry {
    const char* name;               // the long name, without "--"
    const char* argument = nullptr; // its value's name in --help; nullptr: it takes none
    // The usage line's value when it lists the choices ("auto|always|never").
    const char* choices = nullptr;
    bool formatChoices = false; // its choices and help are the format table's names and lines
    bool repeats = false;       // may be given again ("..." in the usage line)
    // The option the usage line brackets it in, as the one it goes with.
    const char* under = nullptr;
    const char* alias = nullptr; // another spelling the parser takes
    OptionGroup group = OptionGroup::Report;
    const char* help = ""; // --help's words, wrapped there
    // Takes the option's value (nullptr without one): ReportOk, or
    // ReportUsage with the reason in error.
    int (*set)(const char* value, CommandLine& line, ReportError& error) = nullptr;
};
extern const OptionEntry ReportOptionTable[];
extern const std::size_t ReportOptionCount;

// The entry of the option named (without "--"), or nullptr.
const OptionEntry* OptionNamed(const char* name);
// What follows from the options of line together, once all are read: the
// command line's refusals, and the same for each part of a configuration
// file, which is given as the command line that would do it.
int SettleCommandLine(CommandLine& line, ReportError& error);

// A refused command line: the usage exit, and "vqreport: REASON".
int RefuseUsage(ReportError& error, const std::string& reason);
// A whole decimal number from low to high, nothing else around it.
bool NumberIn(const char* text, long low, long high, int& value);

} // namespace report
