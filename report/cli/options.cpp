// vqreport's command line (getopt_long over the option table), what follows
// from its options together, and the settings that follow from where the
// report goes. A bad command line is the usage exit; nothing is read before
// it is whole.
#include "bulletin.h"
#include "cli.h"
#include "formats.h"
#include "optiontable.h"
#include "outputfile.h"
#include "reporterror.h"
#include "reportoptions.h"

#include "reporttext.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <langinfo.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace report {

namespace {

// getopt_long gives an entry of the table as its index past this.
constexpr int FirstOptionId = 256;

// getopt_long's table: each entry, and its other spelling, by its index.
std::vector<option> LongOptions() {
    std::vector<option> table;
    for (std::size_t i = 0; i < ReportOptionCount; ++i) {
        const OptionEntry& entry = ReportOptionTable[i];
        const int has = entry.argument != nullptr ? required_argument : no_argument;
        const int id = FirstOptionId + int(i);
        table.push_back({entry.name, has, nullptr, id});
        if (entry.alias != nullptr) table.push_back({entry.alias, has, nullptr, id});
    }
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
}

// Each option into line by its entry, up to --help or --version (nothing
// after them is read) or the first refusal.
int ReadCommandLine(int argc, char** argv, CommandLine& line, ReportError& error) {
    const std::vector<option> longOptions = LongOptions();
    // A fresh scan each time (0 also resets getopt's state); options end at
    // the first other argument, so the one being read is always argv[optind]
    // before the call, and the complaint names it with its reason.
    optind = 0;
    opterr = 0;
    for (;;) {
        const int previous = optind < 1 ? 1 : optind;
        const int id = getopt_long(argc, argv, "+:", longOptions.data(), nullptr);
        if (id == -1) break;
        if (id == ':') return RefuseUsage(error, std::string(argv[previous]) + " needs a value");
        if (id < FirstOptionId || id >= FirstOptionId + int(ReportOptionCount))
            return RefuseUsage(error, std::string("unknown option: ") +
                                          (previous < argc ? argv[previous] : "?"));
        const OptionEntry& entry = ReportOptionTable[id - FirstOptionId];
        if (const int code = entry.set(optarg, line, error); code != ReportOk) return code;
        line.given.push_back(entry.name);
        if (line.command != ParsedCommand::Run) return ReportOk;
    }
    if (optind < argc)
        return RefuseUsage(error, std::string("unexpected argument: ") + argv[optind]);
    return ReportOk;
}

// The last name of a POSIX or a DOS path.
std::string LastName(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    if (separator == std::string::npos && name.size() >= 2 && name[1] == ':') name.erase(0, 2);
    return name;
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
        if (!Executable(options.exec))
            return RefuseUsage(error, shown + ": not an executable file");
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
    return RefuseUsage(error, shown + ": not found on PATH");
}

// The next character of UTF-8 text from at, which it moves past; false for
// a byte that starts none, a cut or overlong sequence, or a surrogate.
bool NextUtf8(const std::string& text, std::size_t& at, char32_t& ch) {
    const uint8_t lead = uint8_t(text[at]);
    const int more = lead < 0x80                   ? 0
                     : lead >= 0xC2 && lead < 0xE0 ? 1
                     : lead >= 0xE0 && lead < 0xF0 ? 2
                     : lead >= 0xF0 && lead < 0xF5 ? 3
                                                   : -1;
    if (more < 0 || text.size() - at <= std::size_t(more)) return false;
    ch = more == 0 ? lead : lead & (0x3F >> more);
    for (int i = 1; i <= more; ++i) {
        const uint8_t next = uint8_t(text[at + std::size_t(i)]);
        if ((next & 0xC0) != 0x80) return false;
        ch = (ch << 6) | (next & 0x3F);
    }
    static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (ch < least[more] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return false;
    at += std::size_t(more) + 1;
    return true;
}

// The longest a topic gets below the prefix: "/BOARD/event/recovered" with
// a board id of 64 characters; a broker takes no topic past 65,535 bytes.
constexpr std::size_t LongestTopicTail = 1 + 64 + 1 + 15;
constexpr std::size_t MostPrefixBytes = 65535 - LongestTopicTail;

// A prefix every topic under it can be published with: UTF-8 without
// control characters, no wildcard, not one of the broker's own ($SYS),
// no empty level, and room for the levels below it. Its bytes are never
// echoed: the reasons name what is wrong.
int CheckTopicPrefix(const std::string& prefix, ReportError& error) {
    for (std::size_t at = 0; at < prefix.size();) {
        char32_t ch = 0;
        if (!NextUtf8(prefix, at, ch)) return RefuseUsage(error, "--mqtt: the PREFIX is not UTF-8");
        if (ch == '+' || ch == '#' || ch < 0x20 || (ch >= 0x7F && ch < 0xA0))
            return RefuseUsage(error, "--mqtt: the PREFIX may not hold +, # or control characters");
    }
    if (prefix.front() == '$')
        return RefuseUsage(error, "--mqtt: the PREFIX may not begin with $ (the broker's own)");
    if (prefix.front() == '/' || prefix.find("//") != std::string::npos)
        return RefuseUsage(error, "--mqtt: the PREFIX may not hold an empty level");
    if (prefix.size() > MostPrefixBytes)
        return RefuseUsage(error, "--mqtt: the PREFIX is longer than " +
                                      std::to_string(MostPrefixBytes) + " bytes");
    return ReportOk;
}

// --mqtt's URL into host, port and prefix. A user or password in it is
// refused without echoing it: they belong in --mqtt-auth's file.
int SettleMqttUrl(ReportOptions& options, ReportError& error) {
    std::string rest = options.mqtt;
    if (rest.rfind("mqtt://", 0) == 0) {
        rest.erase(0, 7);
    } else if (rest.rfind("mqtts://", 0) == 0) {
        rest.erase(0, 8);
        options.mqttTls = true;
    } else {
        return RefuseUsage(error, "--mqtt takes mqtt://HOST[:PORT]/PREFIX or mqtts://...");
    }
    const std::size_t slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    if (authority.find('@') != std::string::npos)
        return RefuseUsage(error,
                           "--mqtt: a user and password go in --mqtt-auth FILE, not the URL");
    std::string prefix = slash == std::string::npos ? "" : rest.substr(slash + 1);
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    if (prefix.empty())
        return RefuseUsage(error, "--mqtt needs a PREFIX: mqtt://HOST[:PORT]/PREFIX");
    if (const int code = CheckTopicPrefix(prefix, error); code != ReportOk) return code;
    std::string host = authority;
    std::string port;
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string::npos)
            return RefuseUsage(error, "--mqtt: an unclosed [ in the host");
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':') return RefuseUsage(error, "--mqtt: a bad host");
            port = host.substr(close + 2);
        }
        host = host.substr(1, close - 1);
    } else if (const std::size_t colon = host.rfind(':'); colon != std::string::npos) {
        port = host.substr(colon + 1);
        host.erase(colon);
    }
    if (host.empty()) return RefuseUsage(error, "--mqtt needs a HOST");
    for (const char ch : host) {
        if (uint8_t(ch) <= 0x20 || uint8_t(ch) >= 0x7F)
            return RefuseUsage(error, "--mqtt: a bad host");
    }
    options.mqttPort = options.mqttTls ? 8883 : 1883;
    if (!port.empty() && !NumberIn(port.c_str(), 1, 65535, options.mqttPort))
        return RefuseUsage(error, "--mqtt: the PORT is a number from 1 to 65535");
    options.mqttHost = host;
    options.mqttPrefix = prefix;
    return ReportOk;
}

// --mqtt publishes the board, as JSON, and is its only output; its other
// options need it.
int SettleMqttOptions(CommandLine& line, ReportError& error) {
    ReportOptions& options = line.options;
    if (!options.mqtt.empty()) {
        if (options.watch || !options.output.empty())
            return RefuseUsage(error, "--mqtt publishes the board; no --watch or --output");
        if (line.formatGiven) return RefuseUsage(error, "--mqtt publishes JSON; no --format");
        if (const int code = SettleMqttUrl(options, error); code != ReportOk) return code;
        options.days = 2;
    } else if (!options.mqttCaFile.empty() || !options.mqttAuth.empty()) {
        return RefuseUsage(error, "--mqtt-cafile and --mqtt-auth need --mqtt");
    }
    if (!options.mqttCaFile.empty() && !options.mqttTls)
        return RefuseUsage(error, "--mqtt-cafile needs mqtts://");
    return ReportOk;
}

// The stream is its own output: JSON lines on standard output.
int SettleFollowOptions(CommandLine& line, ReportError& error) {
    ReportOptions& options = line.options;
    if (!options.follow) return ReportOk;
    if (options.watch) return RefuseUsage(error, "--follow and --watch go apart");
    if (!options.output.empty()) return RefuseUsage(error, "--follow writes to standard output");
    if (line.formatGiven) return RefuseUsage(error, "--follow writes JSON lines; no --format");
    // The newest day, and the one before for a new day's closing figures.
    options.days = 2;
    return ReportOk;
}

// --listen's ADDRESS: PORT, IPv4:PORT or [IPv6]:PORT, numeric; a bare port
// is the loopback's only, so a board is never on the network unasked.
int SettleListenOptions(CommandLine& line, ReportError& error) {
    ReportOptions& options = line.options;
    if (options.listen.empty()) return ReportOk;
    if (!options.output.empty() && !options.watch)
        return RefuseUsage(error, "--output beside --listen needs --watch");
    const std::string& text = options.listen;
    std::string host = "127.0.0.1";
    std::string port = text;
    bool v6 = false;
    if (text[0] == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return RefuseUsage(error, "--listen takes PORT, IP:PORT or [IPv6]:PORT");
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
        v6 = true;
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    unsigned char address[sizeof(in6_addr)];
    if (::inet_pton(v6 ? AF_INET6 : AF_INET, host.c_str(), address) != 1)
        return RefuseUsage(error, "--listen: " + PrintableAscii(host) +
                                      " is not an IP address (PORT, IP:PORT or [IPv6]:PORT)");
    if (!NumberIn(port.c_str(), 0, 65535, options.listenPort))
        return RefuseUsage(error, "--listen: the PORT is a number from 0 to 65535");
    options.listenHost = host;
    return ReportOk;
}

// The options that only go with another.
int SettleNeededOptions(const ReportOptions& options, ReportError& error) {
    if (options.watch && options.output.empty())
        return RefuseUsage(error, "--watch needs --output");
    if (options.pollSeconds != PollWhereUnheard && !Watching(options))
        return RefuseUsage(error, "--poll needs --watch, --follow, --mqtt or --listen");
    if (options.sinceStart && !options.follow)
        return RefuseUsage(error, "--since-start needs --follow");
    if (!options.exec.empty() && !options.follow)
        return RefuseUsage(error, "--exec needs --follow");
    if (options.execTypes != 0 && options.exec.empty())
        return RefuseUsage(error, "--exec-type needs --exec");
    return ReportOk;
}

int SettleBulletinOptions(const CommandLine& line, ReportError& error) {
    const ReportOptions& options = line.options;
    const bool drawsBulletin = FormatOf(options.format).drawsBulletin;
    if (line.bulletinGiven && !drawsBulletin)
        return RefuseUsage(error, "--bulletin needs --format ans or msg");
    // The board shows its display files by DOS names only.
    if (drawsBulletin && !options.output.empty() && !IsDosShortName(LastName(options.output)))
        return RefuseUsage(error, "--output " + PrintableAscii(options.output) +
                                      ": a bulletin needs a DOS 8.3 file name (BULLET1.ANS)");
    if (drawsBulletin && !options.output.empty()) {
        if (const std::string why = BulletinOutputRefusal(options.output); !why.empty())
            return RefuseUsage(error, "--output " + PrintableAscii(options.output) + ": " + why);
    }
    return ReportOk;
}

// The feed's areas narrow the atom format and the server's posts feed;
// anywhere else they would do nothing, which a sysop would not see.
int SettleFeedOptions(const CommandLine& line, ReportError& error) {
    if (line.feedAreaGiven && line.options.format != ReportFormat::Atom &&
        line.options.listen.empty())
        return RefuseUsage(error, "--feed-area needs --format atom or --listen");
    return ReportOk;
}

// The file is the whole configuration: an option beside it would be one
// that the file may say otherwise, so none is taken but --check.
int SettleConfigOptions(const CommandLine& line, ReportError& error) {
    if (line.options.configFile.empty()) {
        if (line.options.checkOnly) return RefuseUsage(error, "--check needs --config FILE");
        return ReportOk;
    }
    for (const char* name : line.given) {
        if (std::strcmp(name, "config") != 0 && std::strcmp(name, "check") != 0)
            return RefuseUsage(error, std::string("--config names every board and output; no --") +
                                          name + " (it goes in the file)");
    }
    return ReportOk;
}

} // namespace

// What follows from the options together, once the whole line is read.
int SettleCommandLine(CommandLine& line, ReportError& error) {
    if (const int code = SettleConfigOptions(line, error); code != ReportOk) return code;
    if (!line.options.configFile.empty()) return ReportOk;
    if (const int code = SettleMqttOptions(line, error); code != ReportOk) return code;
    if (const int code = SettleFollowOptions(line, error); code != ReportOk) return code;
    if (const int code = SettleListenOptions(line, error); code != ReportOk) return code;
    if (const int code = SettleNeededOptions(line.options, error); code != ReportOk) return code;
    if (const int code = SettleBulletinOptions(line, error); code != ReportOk) return code;
    if (const int code = SettleFeedOptions(line, error); code != ReportOk) return code;
    if (!line.options.exec.empty()) return SettleExecPath(line.options, error);
    return ReportOk;
}

int ParseReportOptions(int argc, char** argv, ReportOptions& options, ParsedCommand& command,
                       ReportError& error) {
    error = ReportError{};
    CommandLine line;
    int code = ReadCommandLine(argc, argv, line, error);
    if (code == ReportOk && line.command == ParsedCommand::Run)
        code = SettleCommandLine(line, error);
    options = std::move(line.options);
    command = line.command;
    return code;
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
    if (!options.listen.empty()) {
        // The server shows only the public view, so the pass keeps nothing
        // else for it; it serves the bulletins too, in the sysop's palette.
        options.publicOnly = true;
        options.recentCalls = true;
        options.newestCallersKept = 0; // every caller, for every format it serves
        options.palette = true;
        options.streamHistory = false;
    }
}

} // namespace report
