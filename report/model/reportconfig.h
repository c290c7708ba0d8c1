// The configuration file as the program holds it once read and checked:
// each board with its outputs, each output's options settled as the
// command line that writes it would settle them, and where in the file
// each was given, so a later refusal can still point at its line.
#pragma once

#include "reportoptions.h"

#include <string>
#include <vector>

namespace report {

// A line and column of the file, from 1; 0 where the file gave no place.
struct ConfigPlace {
    int line = 0;
    int column = 0;
};

// One [[board.output]]: the options of `vqreport --board PATH --format F
// --output FILE --watch ...` with the board's settings, settled.
struct ConfigOutput {
    ReportOptions options;
    ConfigPlace place;     // the table
    ConfigPlace filePlace; // its file key
};

// One [[board]]. options holds the board's own settings (the path, public,
// exclude, top, days, poll, id) before any format settles them; exec and
// mqtt, when given, are the settled options of the stream's command and of
// the broker for this board.
struct ConfigBoard {
    std::string id; // given, or made from the board's name once it is read
    ReportOptions options;
    std::vector<ConfigOutput> outputs;
    bool hasExec = false;
    ReportOptions exec;
    bool hasMqtt = false;
    ReportOptions mqtt;
    ConfigPlace place;     // the table
    ConfigPlace pathPlace; // its path key
    ConfigPlace idPlace;   // its id key, or the table's when none
};

struct ReportConfig {
    std::string file;  // as given to --config
    bool watch = true; // the top's watch key: false writes every output once and ends
    std::vector<ConfigBoard> boards;
};

} // namespace report
