// vqreport's command line (getopt_long) and the settings that follow from
// where the report goes: the locale's character set and colour. A bad
// command line is the usage exit; nothing is read before it is whole.
#include "bulletin.h"
#include "changes.h"
#include "cli.h"
#include "formats.h"
#include "reporterror.h"
#include "reportoptions.h"

#include "reporttext.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

std::string ReportUsageLine() {
    std::string formats;
    for (std::size_t i = 0; i < ReportFormatCount; ++i)
        formats += std::string(i == 0 ? "" : "|") + ReportFormats[i].name;
    // Each bracket is one item, never broken over two lines.
    return Wrapped(
        "Usage: vqreport",
        {"[--board PATH]", "[--format " + formats + "]", "[--days N]", "[--public]",
         "[--exclude HANDLE]...", "[--top N]", "[--board-id ID]", "[--color auto|always|never]",
         "[--refresh SECONDS]", "[--bulletin today|callers|top|usage]",
         "[--output FILE [--watch [--poll SECONDS]]]", "[--follow", "[--since-start]",
         "[--exec PROGRAM [--exec-type TYPE]...]]",
         "[--mqtt URL [--mqtt-cafile FILE] [--mqtt-auth FILE]]", "[--help]", "[--version]"},
        16);
}

std::string ReportHelpText() {
    std::string formats;
    for (std::size_t i = 0; i < ReportFormatCount; ++i)
        formats += std::string(ReportFormats[i].help) + (i + 1 < ReportFormatCount ? ", " : "");
    return ReportUsageLine() +
           "Reports the Telegard board's newest day, its nodes, today's callers, the\n"
           "history of its days, its users, its events and when callers come, once, on\n"
           "standard output (or into FILE).\n"
           "\n"
           "Options:\n"
           "  --board PATH       CONFIG.TG or its folder, a host or a DOS path; default:\n"
           "                     the CONFIG.TG that ./vantoriq.cfg names\n" +
           Wrapped("  --format FORMAT   ", Words(formats), 21) +
           "  --days N           days of history, 1 to 3660; default 14, csv every day\n"
           "  --public           leave out callers and nodes the host marks hidden, users\n"
           "                     locked out or kept out of user lists, and what events run\n"
           "  --exclude HANDLE   leave this handle out of the callers and every user list\n"
           "                     (any case); may be given again\n"
           "  --top N            entries of each top list of users, 1 to 100; default 10\n"
           "  --board-id ID      prometheus: the board label of every metric, and the\n"
           "                     BOARD level of --mqtt's topics (letters, digits, _ and\n"
           "                     -); default: the board's name in lower case, other\n"
           "                     characters as _\n"
           "  --color WHEN       text colours: auto (a terminal, NO_COLOR unset), always,\n"
           "                     never\n"
           "  --refresh SECONDS  html: the page reloads itself every SECONDS (1 to 86400)\n"
           "  --bulletin NAME    ans, msg: today (the day's figures, who is online, the\n"
           "                     day's callers; the default), callers (the last callers),\n"
           "                     top (the top lists) or usage (calls per day over --days,\n"
           "                     when callers come)\n"
           "  --output FILE      write FILE atomically instead of standard output; ans and\n"
           "                     msg take a DOS path too (C:\\TG\\TEXT\\BULLET1.ANS), whose\n"
           "                     name must be a DOS 8.3 name\n"
           "  --watch            with --output: keep FILE fresh as the board changes\n"
           "  --poll SECONDS     with --watch: also look at the board's files every SECONDS\n"
           "                     (1 to 3600), on any file system; 0: never. Default:\n"
           "                     every 2 s on network and FUSE file systems only\n"
           "  --follow           one JSON line on standard output for every change seen\n"
           "                     (calls, nodes, the day's figures, a new day, a file that\n"
           "                     cannot be read and is back), until SIGTERM or SIGINT\n"
           "  --since-start      with --follow: today's calls first, as call lines\n"
           "  --exec PROGRAM     with --follow: run PROGRAM (a path, or found on PATH; no\n"
           "                     shell) once per event, the event's JSON on its standard\n"
           "                     input, VQ_TYPE, VQ_SUMMARY, VQ_BOARD, VQ_NODE and\n"
           "                     VQ_HANDLE in its environment; one at a time, each for at\n"
           "                     most 30 s\n"
           "  --exec-type TYPE   only events of TYPE run PROGRAM (call, node, today, day,\n"
           "                     event, error, recovered); may be given again\n"
           "  --help             this text\n"
           "  --version          the program's name and version\n"
           "\n"
           "Exit codes:\n"
           "  0   done\n"
           "  64  bad usage\n"
           "  65  an input malformed (vantoriq.cfg, CONFIG.TG or TIMELOG.DAT too short,\n"
           "      HISTORY.DAT with no record, USERS.DAT or EVENTS.DAT not whole records)\n"
           "  66  an input missing or unreadable (a missing NODES.DAT, USERS.DAT,\n"
           "      EVENTS.DAT or TIMELOG.DAT is no error)\n"
           "  73  the output file cannot be created, or is no regular file or a board file\n"
           "  74  an I/O error\n";
}

namespace {

enum OptionId : int {
    OptBoard = 256,
    OptFormat,
    OptDays,
    OptPublic,
    OptExclude,
    OptTop,
    OptBoardId,
    OptColor,
    OptRefresh,
    OptOutput,
    OptWatch,
    OptPoll,
    OptFollow,
    OptSinceStart,
    OptExec,
    OptExecType,
    OptBulletin,
    OptMqtt,
    OptMqttCaFile,
    OptMqttAuth,
    OptHelp,
    OptVersion,
};

const option longOptions[] = {
    {"board", required_argument, nullptr, OptBoard},
    {"format", required_argument, nullptr, OptFormat},
    {"days", required_argument, nullptr, OptDays},
    {"public", no_argument, nullptr, OptPublic},
    {"exclude", required_argument, nullptr, OptExclude},
    {"top", required_argument, nullptr, OptTop},
    {"board-id", required_argument, nullptr, OptBoardId},
    {"color", required_argument, nullptr, OptColor},
    {"colour", required_argument, nullptr, OptColor},
    {"refresh", required_argument, nullptr, OptRefresh},
    {"output", required_argument, nullptr, OptOutput},
    {"watch", no_argument, nullptr, OptWatch},
    {"poll", required_argument, nullptr, OptPoll},
    {"follow", no_argument, nullptr, OptFollow},
    {"since-start", no_argument, nullptr, OptSinceStart},
    {"exec", required_argument, nullptr, OptExec},
    {"exec-type", required_argument, nullptr, OptExecType},
    {"bulletin", required_argument, nullptr, OptBulletin},
    {"mqtt", required_argument, nullptr, OptMqtt},
    {"mqtt-cafile", required_argument, nullptr, OptMqttCaFile},
    {"mqtt-auth", required_argument, nullptr, OptMqttAuth},
    {"help", no_argument, nullptr, OptHelp},
    {"version", no_argument, nullptr, OptVersion},
    {nullptr, 0, nullptr, 0},
};

// A whole decimal number from low to high, nothing else around it.
bool NumberIn(const char* text, long low, long high, int& value) {
    if (*text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || n < low || n > high) return false;
    value = int(n);
    return true;
}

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

bool BulletinNamed(const char* name, Bulletin& bulletin) {
    for (const Bulletin each :
         {Bulletin::Today, Bulletin::Callers, Bulletin::Top, Bulletin::Usage}) {
        if (std::strcmp(name, BulletinName(each)) == 0) {
            bulletin = each;
            return true;
        }
    }
    return false;
}

// The last name of a POSIX or a DOS path.
std::string LastName(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    if (separator == std::string::npos && name.size() >= 2 && name[1] == ':') name.erase(0, 2);
    return name;
}

int Refuse(ReportError& error, const std::string& reason) {
    error.exitCode = ReportUsage;
    error.message = "vqreport: " + reason;
    return ReportUsage;
}

bool Executable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// --exec's program as a file to run: a name with a slash as it stands,
// any other looked up in PATH once, here, so no shell and no later lookup
// ever decides what runs.
int SettleExecPath(ReportOptions& options, ReportError& error) {
    const std::string shown = "--exec " + PrintableAscii(options.exec);
    if (options.exec.find('/') != std::string::npos) {
        if (!Executable(options.exec)) return Refuse(error, shown + ": not an executable file");
        options.execPath = options.exec;
        return ReportOk;
    }
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    for (std::size_t at = 0; at <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', at), folders.size());
        const std::string folder = end > at ? folders.substr(at, end - at) : ".";
        if (Executable(folder + "/" + options.exec)) {
            options.execPath = folder + "/" + options.exec;
            return ReportOk;
        }
        at = end + 1;
    }
    return Refuse(error, shown + ": not found on PATH");
}

// --mqtt's URL into host, port and prefix. A user or password in it is
// refused without echoing it: they belong in --mqtt-auth's file.
int SettleMqtt(ReportOptions& options, ReportError& error) {
    std::string rest = options.mqtt;
    if (rest.rfind("mqtt://", 0) == 0) {
        rest.erase(0, 7);
    } else if (rest.rfind("mqtts://", 0) == 0) {
        rest.erase(0, 8);
        options.mqttTls = true;
    } else {
        return Refuse(error, "--mqtt takes mqtt://HOST[:PORT]/PREFIX or mqtts://...");
    }
    const std::size_t slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    if (authority.find('@') != std::string::npos)
        return Refuse(error, "--mqtt: a user and password go in --mqtt-auth FILE, not the URL");
    std::string prefix = slash == std::string::npos ? "" : rest.substr(slash + 1);
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    if (prefix.empty()) return Refuse(error, "--mqtt needs a PREFIX: mqtt://HOST[:PORT]/PREFIX");
    for (const char ch : prefix) {
        if (ch == '+' || ch == '#' || uint8_t(ch) < 0x20 || uint8_t(ch) == 0x7F)
            return Refuse(error, "--mqtt: the PREFIX may not hold +, # or control characters");
    }
    if (prefix.front() == '/' || prefix.find("//") != std::string::npos)
        return Refuse(error, "--mqtt: the PREFIX may not hold an empty level");
    std::string host = authority;
    std::string port;
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string::npos) return Refuse(error, "--mqtt: an unclosed [ in the host");
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':') return Refuse(error, "--mqtt: a bad host");
            port = host.substr(close + 2);
        }
        host = host.substr(1, close - 1);
    } else if (const std::size_t colon = host.rfind(':'); colon != std::string::npos) {
        port = host.substr(colon + 1);
        host.erase(colon);
    }
    if (host.empty()) return Refuse(error, "--mqtt needs a HOST");
    for (const char ch : host) {
        if (uint8_t(ch) <= 0x20 || uint8_t(ch) >= 0x7F) return Refuse(error, "--mqtt: a bad host");
    }
    options.mqttPort = options.mqttTls ? 8883 : 1883;
    if (!port.empty() && !NumberIn(port.c_str(), 1, 65535, options.mqttPort))
        return Refuse(error, "--mqtt: the PORT is a number from 1 to 65535");
    options.mqttHost = host;
    options.mqttPrefix = prefix;
    return ReportOk;
}

} // namespace

int ParseReportOptions(int argc, char** argv, ReportOptions& options, ParsedCommand& command,
                       ReportError& error) {
    options = ReportOptions{};
    command = ParsedCommand::Run;
    error = ReportError{};
    // A fresh scan each time (0 also resets getopt's state); options end at
    // the first other argument, so the one being read is always argv[optind]
    // before the call, and the complaint names it with its reason.
    optind = 0;
    opterr = 0;
    bool formatGiven = false;
    bool bulletinGiven = false;
    for (;;) {
        const int previous = optind < 1 ? 1 : optind;
        const int id = getopt_long(argc, argv, "+:", longOptions, nullptr);
        if (id == -1) break;
        const char* value = optarg;
        switch (id) {
        case OptBoard:
            if (*value == '\0') return Refuse(error, "--board needs a path");
            options.board = value;
            break;
        case OptFormat: {
            const FormatEntry* entry = FormatNamed(value);
            if (entry == nullptr) return Refuse(error, std::string("unknown format: ") + value);
            options.format = entry->format;
            formatGiven = true;
            break;
        }
        case OptDays:
            if (!NumberIn(value, 1, 3660, options.days))
                return Refuse(error, "--days takes a number from 1 to 3660");
            options.daysGiven = true;
            break;
        case OptPublic:
            options.publicOnly = true;
            break;
        case OptExclude:
            options.excludes.emplace_back(value);
            break;
        case OptTop:
            if (!NumberIn(value, 1, 100, options.top))
                return Refuse(error, "--top takes a number from 1 to 100");
            break;
        case OptBoardId:
            if (!BoardIdValid(value))
                return Refuse(error, "--board-id takes letters, digits, _ and - (1 to 64)");
            options.boardId = value;
            break;
        case OptColor:
            if (!ColorNamed(value, options.color))
                return Refuse(error, "--color takes auto, always or never");
            break;
        case OptRefresh:
            if (!NumberIn(value, 1, 86400, options.refreshSeconds))
                return Refuse(error, "--refresh takes seconds from 1 to 86400");
            break;
        case OptOutput:
            if (*value == '\0') return Refuse(error, "--output needs a file name");
            options.output = value;
            break;
        case OptWatch:
            options.watch = true;
            break;
        case OptPoll:
            if (!NumberIn(value, 0, 3600, options.pollSeconds))
                return Refuse(error, "--poll takes seconds from 1 to 3600, or 0");
            break;
        case OptFollow:
            options.follow = true;
            break;
        case OptSinceStart:
            options.sinceStart = true;
            break;
        case OptExec:
            if (*value == '\0') return Refuse(error, "--exec needs a program");
            options.exec = value;
            break;
        case OptExecType: {
            ChangeKind kind{};
            if (!ChangeKindNamed(value, kind))
                return Refuse(error, "--exec-type takes call, node, today, day, event, error "
                                     "or recovered");
            options.execTypes |= ChangeKindBit(kind);
            break;
        }
        case OptBulletin:
            if (!BulletinNamed(value, options.bulletin))
                return Refuse(error, std::string("unknown bulletin: ") + PrintableAscii(value) +
                                         " (today, callers, top or usage)");
            bulletinGiven = true;
            break;
        case OptMqtt:
            options.mqtt = value;
            break;
        case OptMqttCaFile:
            if (*value == '\0') return Refuse(error, "--mqtt-cafile needs a file name");
            options.mqttCaFile = value;
            break;
        case OptMqttAuth:
            if (*value == '\0') return Refuse(error, "--mqtt-auth needs a file name");
            options.mqttAuth = value;
            break;
        case OptHelp:
            command = ParsedCommand::Help;
            return ReportOk;
        case OptVersion:
            command = ParsedCommand::Version;
            return ReportOk;
        case ':':
            return Refuse(error, std::string(argv[previous]) + " needs a value");
        default:
            return Refuse(error, std::string("unknown option: ") +
                                     (previous < argc ? argv[previous] : "?"));
        }
    }
    if (optind < argc) return Refuse(error, std::string("unexpected argument: ") + argv[optind]);
    if (!options.mqtt.empty()) {
        if (options.watch || !options.output.empty())
            return Refuse(error, "--mqtt publishes the board; no --watch or --output");
        if (formatGiven) return Refuse(error, "--mqtt publishes JSON; no --format");
        if (const int code = SettleMqtt(options, error); code != ReportOk) return code;
        options.days = 2;
    } else if (!options.mqttCaFile.empty() || !options.mqttAuth.empty()) {
        return Refuse(error, "--mqtt-cafile and --mqtt-auth need --mqtt");
    }
    if (!options.mqttCaFile.empty() && !options.mqttTls)
        return Refuse(error, "--mqtt-cafile needs mqtts://");
    if (options.follow) {
        // The stream is its own output: JSON lines on standard output.
        if (options.watch) return Refuse(error, "--follow and --watch go apart");
        if (!options.output.empty()) return Refuse(error, "--follow writes to standard output");
        if (formatGiven) return Refuse(error, "--follow writes JSON lines; no --format");
        // The newest day, and the one before for a new day's closing figures.
        options.days = 2;
    }
    if (options.watch && options.output.empty()) return Refuse(error, "--watch needs --output");
    if (options.pollSeconds != PollWhereUnheard && !options.watch && !ChangesWanted(options))
        return Refuse(error, "--poll needs --watch, --follow or --mqtt");
    if (options.sinceStart && !options.follow) return Refuse(error, "--since-start needs --follow");
    if (!options.exec.empty() && !options.follow) return Refuse(error, "--exec needs --follow");
    if (options.execTypes != 0 && options.exec.empty())
        return Refuse(error, "--exec-type needs --exec");
    const bool drawsBulletin = FormatOf(options.format).drawsBulletin;
    if (bulletinGiven && !drawsBulletin)
        return Refuse(error, "--bulletin needs --format ans or msg");
    // The board shows its display files by DOS names only.
    if (drawsBulletin && !options.output.empty() && !IsDosShortName(LastName(options.output)))
        return Refuse(error, "--output " + PrintableAscii(options.output) +
                                 ": a bulletin needs a DOS 8.3 file name (BULLET1.ANS)");
    if (!options.exec.empty()) return SettleExecPath(options, error);
    return ReportOk;
}

void SettleOutputOptions(ReportOptions& options) {
    SettleFormat(options);
    const FormatEntry& entry = FormatOf(options.format);
    const char* codeset = nl_langinfo(CODESET);
    options.utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    bool colored = false;
    if (entry.hasColors) {
        if (options.color == ColorMode::Always) {
            colored = true;
        } else if (options.color == ColorMode::Auto) {
            const char* noColor = std::getenv("NO_COLOR");
            colored = options.output.empty() && ::isatty(STDOUT_FILENO) == 1 &&
                      (noColor == nullptr || *noColor == '\0');
        }
    }
    options.colored = colored;
    // A history of any length goes out as it is read.
    options.streamHistory = entry.streamsHistory;
}

} // namespace report
