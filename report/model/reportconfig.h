// The configuration file as the program holds it once read and checked:
// each board with its outputs, each output's options settled as the
// command line that writes it would settle them, and where in the file
// each was given, so a later refusal can still point at its line.
#pragma once

#include "reportoptions.h"
#include "snapshot.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace report {

// A line and column of the file, from 1; 0 where the file gave no place.
struct ConfigPlace {
    int line = 0;
    int column = 0;
};

// What the HTTP server bounds: each a key of [http], and --listen has
// these defaults. A client past a bound is refused, and each reason is
// logged at most once a minute.
struct HttpLimits {
    unsigned connections = 256;      // open at once, in all
    unsigned perAddress = 16;        // open at once from one client address
    int64_t requestMs = 10000;       // to send a whole request
    unsigned idleSeconds = 30;       // a connection that does nothing is closed
    std::size_t headerBytes = 16384; // request line and headers together (414, 431)
    std::size_t streams = 128;       // change streams open at once (the next: 503)
    std::size_t changesKept = 1000;  // what a reconnecting stream may resume from
    int64_t streamCommentMs = 15000; // a comment line this often keeps proxies open

    bool operator==(const HttpLimits&) const = default;
};

// The [http] table: the one server of the process, every board under its id.
struct ConfigHttp {
    bool given = false;
    std::string listen;     // as given
    std::string listenHost; // settled as --listen settles it
    int listenPort = 0;
    HttpLimits limits;
    ConfigPlace place; // the table

    bool operator==(const ConfigHttp& other) const {
        return given == other.given && listenHost == other.listenHost &&
               listenPort == other.listenPort && limits == other.limits;
    }
};

// One [[board.output]]: the options of `vqreport --board PATH --format F
// --output FILE --watch ...` with the board's settings, settled.
struct ConfigOutput {
    ReportOptions options;
    ConfigPlace place;     // the table
    ConfigPlace filePlace; // its file key
    std::string hostPath;  // the file on this machine, as the check found it
};

// One [[board]]. options holds the board's own settings (the path, public,
// exclude, top, days, poll, id) before any format settles them; exec,
// mqtt and server, when given, are the settled options of the stream's
// command, of the broker and of the HTTP server for this board.
struct ConfigBoard {
    std::string id; // given, or made from the board's name once it is read
    ReportOptions options;
    std::vector<ConfigOutput> outputs;
    bool hasExec = false;
    ReportOptions exec;
    bool hasMqtt = false;
    ReportOptions mqtt;
    bool served = false; // by the [http] server: the settled options of its pass
    ReportOptions server;
    ConfigPlace place;     // the table
    ConfigPlace pathPlace; // its path key
    ConfigPlace idPlace;   // its id key, or the table's when none
    // The files its pass reads (and the areas' bases and listings), and
    // their folders, as the check found them: the watch watches them
    // before its first pass, so that pass need not be made twice.
    std::vector<ReportFile> readFiles;
    std::vector<std::string> areaFiles;
    std::vector<std::string> readFolders;
};

struct ReportConfig {
    std::string file;  // as given to --config
    bool watch = true; // the top's watch key: false writes every output once and ends
    ConfigHttp http;
    std::vector<ConfigBoard> boards;
};

} // namespace report
