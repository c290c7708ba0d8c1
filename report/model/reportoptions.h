// The report's options as they are settled once from the command line:
// no later code asks what was typed, only what it means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace report {

enum class ReportFormat : uint8_t { Text, Json, Csv, Html, Prometheus, Ans, Msg, Atom };
// What a bulletin format draws (--bulletin).
enum class Bulletin : uint8_t { Today, Callers, Top, Usage, NewPosts, NewFiles };
// Every bulletin, in the order --help and the server's routes name them.
constexpr Bulletin EveryBulletin[] = {Bulletin::Today, Bulletin::Callers,  Bulletin::Top,
                                      Bulletin::Usage, Bulletin::NewPosts, Bulletin::NewFiles};
enum class ColorMode : uint8_t { Auto, Always, Never };
constexpr int PollWhereUnheard = -1;

struct ReportOptions {
    std::string board; // --board; empty: the CONFIG.TG that ./vantoriq.cfg names
    ReportFormat format = ReportFormat::Text;
    int days = 14; // --days, 1 to 3660 (csv without --days: every day)
    bool daysGiven = false;
    bool publicOnly = false;           // --public, or a format that is always public
    std::vector<std::string> excludes; // --exclude, matched without regard to case
    int top = 10;                      // --top, 1 to 100: entries of each top list
    std::string boardId;               // --board-id; empty: made from the board's name
    ColorMode color = ColorMode::Auto;
    int refreshSeconds = 0; // --refresh (html); 0: none
    std::string output;     // --output FILE; empty: standard output
    bool watch = false;     // --watch (needs --output)
    // --poll (needs --watch): 0 never, 1 to 3600 every folder that often;
    // PollWhereUnheard: every 2 s where inotify cannot hear the writers.
    int pollSeconds = PollWhereUnheard;
    bool follow = false;                 // --follow: one JSON line per change on standard output
    bool sinceStart = false;             // --since-start (needs --follow): today's calls first
    std::string exec;                    // --exec PROGRAM (needs --follow) as given; empty: none
    std::string execPath;                // settled: the file it runs (a path, or found on PATH)
    uint16_t execTypes = 0;              // --exec-type, bits of ChangeKind; 0: every type
    Bulletin bulletin = Bulletin::Today; // --bulletin (ans, msg)
    // --feed-area: the message areas (numbers in MAREAS.DAT) whose posts
    // the feeds hold; empty: every area callers may read. It only narrows:
    // the pass never gives the writers an area callers may not read.
    std::vector<uint32_t> feedAreas;
    // --mqtt URL: the board's state and changes on a broker (implies watching).
    std::string mqtt;        // as given; empty: none
    bool mqttTls = false;    // mqtts://
    std::string mqttHost;    // settled from the URL
    int mqttPort = 0;        // 1883, or 8883 with TLS, unless the URL says
    std::string mqttPrefix;  // the topics' first levels, no slash at either end
    std::string mqttCaFile;  // --mqtt-cafile FILE; empty: the system's authorities
    std::string mqttAuth;    // --mqtt-auth FILE: "user:password", private to its owner
    bool mqttShared = false; // --config's [mqtt]: one connection for every board it serves
    // --listen ADDRESS: the board over HTTP (implies watching).
    std::string listen;     // as given; empty: none
    std::string listenHost; // settled: a numeric IPv4 or IPv6 address (127.0.0.1 for a bare port)
    int listenPort = 0;     // settled: 0 to 65535; 0: one the system chooses, told at start
    // --config FILE: every board and output from the file, no other option.
    std::string configFile;
    bool checkOnly = false; // --check (needs --config): read and check it, write nothing

    // Settled from the format's entry (SettleFormat), so no later code
    // asks which format it is.
    bool everyDay = false;      // the whole history, not the newest days
    bool failureInFile = false; // a failed watch pass rewrites FILE to say so, with a heartbeat
    bool recentCalls = false;   // the newest calls of LASTON.DAT kept, whatever their day
    bool callersListed = true;  // today's callers built (else only the newest call is read)
    // With callersListed: only the newest this many listed callers are
    // wanted, and how many came before them (0: every caller).
    std::size_t newestCallersKept = 0;
    bool dosNamedOutput = false; // --output's name must be a DOS 8.3 name
    bool palette = false;        // the sysop's palette read for drawing
    // Settled by the program before a writer runs.
    bool utf8 = true;           // the locale's character set is UTF-8
    bool colored = false;       // colour escapes wanted (a format that has them)
    bool streamHistory = false; // the days are written as they are read, not kept

    bool operator==(const ReportOptions&) const = default;
};

// Whether the watch computes changes: for the stream, or for the broker.
inline bool ChangesWanted(const ReportOptions& options) {
    return options.follow || !options.mqtt.empty();
}

// Whether the run keeps going, pass after pass, rather than writing once.
inline bool Watching(const ReportOptions& options) {
    return options.watch || ChangesWanted(options) || !options.listen.empty();
}

} // namespace report
