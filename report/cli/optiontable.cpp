// The table of vqreport's options: each entry names the option, its value
// and its words in --help, and takes what was typed into the options. What
// follows from several options together is settled after the whole line.
#include "optiontable.h"

#include "bulletin.h"
#include "changes.h"
#include "formats.h"
#include "reporttext.h"

#include "boardareas.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace report {

// Fills error with the usage exit and a message under the program's name, then returns that same
// code, so a check can refuse in a single return statement. ReadCommandLine and SettleCommandLine
// hand a code other than ReportOk straight up, so the first refusal is the one reported.
int RefuseUsage(ReportError& error, const std::string& reason) {
    error.exitCode = ReportUsage;
    error.message = "vqreport: " + reason;
    return ReportUsage;
}

// Reads the whole of text as a decimal number from low to high. On a refusal value keeps what it
// held, which SettleMqttUrl uses by storing the default port before it tries the typed one. text
// must not be null, and low and high must fit an int, because the result is narrowed to one.
bool NumberIn(const char* text, long low, long high, int& value) {
    // strtol would skip leading blanks and accept a sign, so " 7", "+7" and "-7" are refused by
    // their first character. An empty text goes the same way, since its first character is the
    // terminator.
    if (*text < '0' || *text > '9') return false;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // end rests on the first character that is not a digit: "14d" leaves it on the d and is
    // refused, while "014" is read to its end and gives 14, as the base is fixed at 10.
    if (errno != 0 || *end != '\0' || n < low || n > high) return false;
    value = int(n);
    return true;
}

const char* OptionGroupTitle(OptionGroup group) {
    switch (group) {
    case OptionGroup::Report:
        return "Options";
    case OptionGroup::Follow:
        return "Following the board";
    case OptionGroup::Mqtt:
        return "On an MQTT broker";
    case OptionGroup::Http:
        return "Serving the board over HTTP";
    case OptionGroup::Config:
        return "From a configuration file";
    case OptionGroup::Program:
        return "Help and version";
    }
    // Reached only by a value that is none of the cases above. Without a default label, a
    // compiler's switch warnings can point out a group that was added without a title.
    return "Options";
}

namespace {

// Matches the exact word, so "Always" is refused, and writes mode only on a match. The same three
// words stand again in the color entry's choices, help and refusal, which have to change with
// them.
bool ColorNamed(const char* name, ColorMode& mode) {
    if (std::strcmp(name, "auto") == 0)
        mode = ColorMode::Auto;
    else if (std::strcmp(name, "always") == 0)
        mode = ColorMode::Always;
    else if (std::strcmp(name, "never") == 0)
        mode = ColorMode::Never;
    else
        return false;
    return true;
}

// Compares name with BulletinName of each member of EveryBulletin, so a bulletin in that list is
// accepted without a change here. The choices, help and refusal text of the bulletin entry are
// written out by hand and need the new name too. bulletin is left alone when nothing matches.
bool BulletinNamed(const char* name, Bulletin& bulletin) {
    for (const Bulletin each : EveryBulletin) {
        if (std::strcmp(name, BulletinName(each)) == 0) {
            bulletin = each;
            return true;
        }
    }
    return false;
}

} // namespace

// In the manual page's order; the usage line and --help keep it.
const OptionEntry ReportOptionTable[] = {
    {
        .name = "board",
        .argument = "PATH",
        .help = "CONFIG.TG or its folder, a host or a DOS path; default: the CONFIG.TG that "
                "./vantoriq.cfg names",
        .set =
            [](const char* value, CommandLine& line, ReportError& error) {
                // getopt_long makes sure that a value is there, not that it holds anything:
                // --board= arrives here as an empty string.
                if (*value == '\0') return RefuseUsage(error, "--board needs a path");
                line.options.board = value;
                return ReportOk;
            },
    },
    {
        .name = "format",
        .argument = "FORMAT",
        .formatChoices = true,
        .set =
            [](const char* value, CommandLine& line, ReportError& error) {
                const FormatEntry* entry = FormatNamed(value);
                if (entry == nullptr)
                    return RefuseUsage(error, std::string("unknown format: ") + value);
                line.options.format = entry->format;
                // Records that a format was typed, which the stored format cannot show when it
                // equals the default. --mqtt and --follow refuse a typed format whichever it is.
                line.formatGiven = true;
                return ReportOk;
            },
    },
    {
        .name = "days",
        .argument = "N",
        .help = "days of history, 1 to 3660; default 14, csv every day",
        .set =
            [](const char* value, CommandLine& line, ReportError& error) {
                // The number goes straight into the options, and a refused one leaves the default
                // there. --mqtt and --follow later set days to 2 over whatever was typed.
                if (!NumberIn(value, 1, 3660, line.options.days))
                    return RefuseUsage(error, "--days takes a number from 1 to 3660");
                // Keeps a typed --days 14 apart from the default of 14, as the number alone is the
                // same in both cases.
                line.options.daysGiven = true;
                return ReportOk;
            },
    },
    {
        .name = "public",
        .help = "leave out callers and nodes the host marks hidden, users locked out or kept out "
                "of user lists, and what events run",
        .set =
            [](const char*, CommandLine& line, ReportError&) {
                // SettleOutputOptions turns this on for --listen as well, so leaving the option
                // out does not mean that the full view is shown there.
                line.options.publicOnly = true;
                return ReportOk;
            },
    },
    {
        .name = "exclude",
        .argument = "HANDLE",
        .repeats = true,
        .help = "leave this handle out of the callers and every user list (any case); may be "
                "given again",
        .set =
            [](const char* value, CommandLine& line, ReportError&) {
                // Handles are added as typed and in the order given; nothing is folded or looked
                // up at this point.
                line.options.excludes.emplace_back(value);
                return ReportOk;
            },
    },
    {
        .name = "top",
        .argument = "N",
        .help = "entries of each top list of users, 1 to 100; default 10",
        .set =
            [](const char* value, CommandLine& line, ReportError& error) {
                if (!NumberIn(value, 1, 100, line.options.top))
                    return RefuseUsage(error, "--top takes a number from 1 to 100");
                return ReportOk;
            },
    },
    {
        .name = "board-id",
        .argument = "ID",
        .help = "prometheus: the board label of every metric, and the BOARD level of --mqtt's "
                "topics (letters, digits, _ and -); default: the board's name in lower case, "
                "other characters as _",
        .set =
            [](const char* value, CommandLine& line, ReportError& error) {
                // A bad id is refused, not mended. The limit of 64 characters also counts
                // elsewhere: LongestTopicTail allows 64 for the board level when it works out how
                // long an MQTT prefix may be, so the two must change together.
                if (!BoardIdValid(value))
                    return RefuseUsage(error,
                                       "--board-id takes letters, digits, _ and - (1 to 64)");
                line.options.boardId = value;
                return ReportOk;
            },
    },
    {
        .name = "color",
        .argument = "WHEN",
        .choices = "auto|always|never",
        .alias = "colour",
        .help = "text colours: auto (a terminal, NO_COLOR unset), always, never",
        .set =
            [](const char* value, CommandLine& line, ReportError& error) {
                // --colour ends up here too, because LongOptions gives an alias the same id as its
                // entry. line.given then records "color" for either spelling.
                if (!ColorNamed(value, line.options.color))
                    return RefuseUsage(error, "--color takes auto, always or never");
                return ReportOk;
            },
    },
    {
        .name = "refresh",
        .argument = "SECONDS",
        .help = "html: the page reloads itself every SECONDS (1 to 86400)",
        .set =
            [](const char* value, CommandLine& line, ReportError& error) {
                if (!NumberIn(value, 1, 86400, line.options.refreshSeconds))
                    return RefuseUsage(error, "--refresh takes seconds from 1 to 86400");
                return ReportOk;
            },
    },
    {
        .name = "bulletin",
        .argument = "NAME",
        .choices = "today|callers|top|usage|newposts|newfiles",
        .help = "ans, msg: today (the day's figures, who is online, the day's callers; the "
                "default), callers (the last callers), top (the top lists), usage (calls per "
                "day over --days, when callers come), newposts (the newest posts of the "
                "message areas) or newfiles (the uploads of the last --days days)",
        .set =
            [](const char* value, CommandLine& line, ReportError& error) {
                if (!BulletinNamed(value, line.options.bulletin))
                    return RefuseUsage(error,
                                       std::string("unknown bulletin: ") + PrintableAscii(value) +
                                           " (today, callers, top, usage, newposts or newfiles)");
                // Lets SettleBulletinOptions refuse even a typed default, such as --bulletin today
                // with a format that draws no bulletin. That check waits for the whole line, since
                // --format may come after --bulletin.
                line.bulletinGiven = true;
                return ReportOk;
            },
    },
    {
        .name = "feed-area",
        .argument = "N",
        .repeats = true,
        .help = "atom and --listen's posts.atom: only the posts of message area N (its record in "
                "MAREAS.DAT, from 1); may be given again. Default: every area callers may read",
        .set =
            [](const char* value, CommandLine& line, ReportError& error) {
                // NumberIn writes an int while the list holds uint32_t, so the number passes
                // through a local. The lower bound of 1 makes the conversion below lossless.
                int area = 0;
                if (!NumberIn(value, 1, long(board::AreasMost), area))
                    return RefuseUsage(error, "--feed-area takes an area number from 1 to " +
                                                  std::to_string(board::AreasMost));
                const uint32_t number = uint32_t(area);
                std::vector<uint32_t>& areas = line.options.feedAreas;
                // An area given twice is kept once, in the place where it first came: 3, 5, 3
                // leaves 3, 5.
                if (std::find(areas.begin(), areas.end(), number) == areas.end())
                    areas.push_back(number);
                // Whether the areas have any use depends on --format and --listen, which may still
                // follow on the line, so SettleFeedOptions decides it from this flag.
                line.feedAreaGiven = true;
                return ReportOk;
            },
    },
    {
        .name = "output",
        .argument = "FILE",
        .help = "write FILE atomically instead of standard output; ans and msg take a DOS path "
                "too (C:\\TG\\TEXT\\BULLET1.ANS), whose name must be a DOS 8.3 name",
        .set =
            [](const char* value, CommandLine& line, ReportError& error) {
                // An empty output is how the later checks recognise standard output, so an empty
                // name has to stop here or it would pass for no --output at all.
                if (*value == '\0') return RefuseUsage(error, "--output needs a file name");
                line.options.output = value;
                return ReportOk;
            },
    },
    {
        .name = "watch",
        .under = "output",
        .help = "with --output: keep FILE fresh as the board changes",
        .set =
            [](const char*, CommandLine& line, ReportError&) {
                // Only noted here: SettleNeededOptions asks for --output once the line is read, so
                // the two may come in either order.
                line.options.watch = true;
                return ReportOk;
            },
    },
    {
        .name = "poll",
        .argument = "SECONDS",
        .under = "watch",
        .help = "with --watch: also look at the board's files every SECONDS (1 to 3600), on any "
                "file system; 0: never. Default: every 2 s on network and FUSE file systems only",
        .set =
            [](const char* value, CommandLine& line, ReportError& error) {
                // No flag marks a typed value. SettleNeededOptions sees one by its difference from
                // PollWhereUnheard, so that constant has to stay outside 0 to 3600, the 0 being a
                // real choice.
                if (!NumberIn(value, 0, 3600, line.options.pollSeconds))
                    return RefuseUsage(error, "--poll takes seconds from 1 to 3600, or 0");
                return ReportOk;
            },
    },
    {
        .name = "follow",
        .group = OptionGroup::Follow,
        .help = "one JSON line on standard output for every change seen (calls, nodes, the day's "
                "figures, a new day, a file that cannot be read and is back), until SIGTERM or "
                "SIGINT",
        .set =
            [](const char*, CommandLine& line, ReportError&) {
                // SettleFollowOptions later checks this against --watch, --output and --format,
                // and sets the days to read.
                line.options.follow = true;
                return ReportOk;
            },
    },
    {
        .name = "since-start",
        .under = "follow",
        .group = OptionGroup::Follow,
        .help = "with --follow: today's calls first, as call lines",
        .set =
            [](const char*, CommandLine& line, ReportError&) {
                line.options.sinceStart = true;
                return ReportOk;
            },
    },
    {
        .name = "exec",
        .argument = "PROGRAM",
        .under = "follow",
        .group = OptionGroup::Follow,
        .help = "with --follow: run PROGRAM (a path, or found on PATH; no shell) once per event, "
                "the event's JSON on its standard input, VQ_TYPE, VQ_SUMMARY, VQ_BOARD, VQ_NODE "
                "and VQ_HANDLE in its environment; one at a time, each for at most 30 s",
        .set =
            [](const char* value, CommandLine& line, ReportError& error) {
                // The value is one program name and is not split into words: "notify -v" is looked
                // up as a file of just that name. SettleExecPath turns it into execPath after the
                // other checks have passed, and an empty value would skip that step.
                if (*value == '\0') return RefuseUsage(error, "--exec needs a program");
                line.options.exec = value;
                return ReportOk;
            },
    },
    {
        .name = "exec-type",
        .argument = "TYPE",
        .repeats = true,
        .under = "exec",
        .group = OptionGroup::Follow,
        .help = "only events of TYPE run PROGRAM (call, node, today, day, event, error, "
                "recovered, post, upload); may be given again",
        .set =
            [](const char* value, CommandLine& line, ReportError& error) {
                ChangeKind kind{};
                if (!ChangeKindNamed(value, kind))
                    return RefuseUsage(error, "--exec-type takes call, node, today, day, event, "
                                              "error, recovered, post or upload");
                // Each type adds its bit, so call and then node select both, and a repeated type
                // changes nothing. SettleNeededOptions takes 0 to mean that no type was typed, so
                // each kind's bit must be nonzero.
                line.options.execTypes |= ChangeKindBit(kind);
                return ReportOk;
            },
    },
    {
        .name = "mqtt",
        .argument = "URL",
        .group = OptionGroup::Mqtt,
        .help = "keep the board's state on an MQTT broker and publish each event there: "
                "mqtt://HOST[:PORT]/PREFIX (port 1883) or mqtts://... (TLS, port 8883); it "
                "watches the board, with or without --follow",
        .set =
            [](const char* value, CommandLine& line, ReportError&) {
                line.options.mqtt = value;
                return ReportOk;
            },
    },
    {
        .name = "mqtt-cafile",
        .argument = "FILE",
        .under = "mqtt",
        .group = OptionGroup::Mqtt,
        .help = "with mqtts://: the certificates of the authorities to trust; default: the "
                "system's",
        .set =
            [](const char* value, CommandLine& line, ReportError& error) {
                if (*value == '\0') return RefuseUsage(error, "--mqtt-cafile needs a file name");
                line.options.mqttCaFile = value;
                return ReportOk;
            },
    },
    {
        .name = "mqtt-auth",
        .argument = "FILE",
        .under = "mqtt",
        .group = OptionGroup::Mqtt,
        .help = "the broker's user and password, one line user:password in FILE, which no one "
                "but its owner may read or write",
        .set =
            [](const char* value, CommandLine& line, ReportError& error) {
                // Only the file's name is taken here. The user and password stay off the command
                // line, and SettleMqttUrl refuses them in the URL as well.
                if (*value == '\0') return RefuseUsage(error, "--mqtt-auth needs a file name");
                line.options.mqttAuth = value;
                return ReportOk;
            },
    },
    {
        .name = "listen",
        .argument = "ADDRESS",
        .group = OptionGroup::Http,
        .help = "serve the board over HTTP at ADDRESS, PORT or IP:PORT ([IPv6]:PORT), until "
                "SIGTERM or SIGINT: /metrics, the page, report.json, history.csv, the bulletins "
                "and a stream of changes, all public, read-only; a bare PORT is 127.0.0.1 only",
        .set =
            [](const char* value, CommandLine& line, ReportError& error) {
                // SettleListenOptions returns at once when listen is empty, so an empty address
                // would run the report as if no server had been asked for.
                if (*value == '\0') return RefuseUsage(error, "--listen needs an address");
                line.options.listen = value;
                return ReportOk;
            },
    },
    {
        .name = "config",
        .argument = "FILE",
        .group = OptionGroup::Config,
        .help = "every board and every output from FILE, TOML (see vqreport.toml(5)); no other "
                "option goes with it but --check",
        .set =
            [](const char* value, CommandLine& line, ReportError& error) {
                // An empty name would look like no --config at all, and the options beside it
                // would then be accepted instead of refused.
                if (*value == '\0') return RefuseUsage(error, "--config needs a file name");
                line.options.configFile = value;
                return ReportOk;
            },
    },
    {
        .name = "check",
        .under = "config",
        .group = OptionGroup::Config,
        .help = "with --config: read and check FILE and the boards it names, write nothing; exit "
                "0 when it is good, 78 when it is not",
        .set =
            [](const char*, CommandLine& line, ReportError&) {
                // SettleConfigOptions refuses this without --config, and it is the one option
                // allowed beside it.
                line.options.checkOnly = true;
                return ReportOk;
            },
    },
    {
        .name = "help",
        .group = OptionGroup::Program,
        .help = "this text",
        .set =
            [](const char*, CommandLine& line, ReportError&) {
                // A command other than Run ends ReadCommandLine at once and makes
                // ParseReportOptions skip the settling. So --help --bogus still gives the help,
                // while --bogus --help is refused at the first word.
                line.command = ParsedCommand::Help;
                return ReportOk;
            },
    },
    {
        .name = "version",
        .group = OptionGroup::Program,
        .help = "the program's name and version",
        .set =
            [](const char*, CommandLine& line, ReportError&) {
                // Ends the reading just as --help does, so whichever of the two comes first on the
                // line wins.
                line.command = ParsedCommand::Version;
                return ReportOk;
            },
    },
};
// Taken from the array itself, so a new entry is counted without an edit here. ReadCommandLine
// accepts ids from FirstOptionId up to this many past it, so the count also keeps its index inside
// the table.
const std::size_t ReportOptionCount = std::size(ReportOptionTable);

// Finds an entry by its full main name, or gives nullptr. Aliases are not compared, so "color" is
// found and "colour" is not, and a shortened name that getopt_long would accept fails here. The
// pointer leads into the static table, so the caller does not free it; name must not be null.
const OptionEntry* OptionNamed(const char* name) {
    for (const OptionEntry& entry : ReportOptionTable) {
        if (std::strcmp(entry.name, name) == 0) return &entry;
    }
    return nullptr;
}

} // namespace report
