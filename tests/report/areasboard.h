// Message and file areas planted on a fixture board for the report's
// tests: what callers may see beside what they never may (private and
// deleted messages, a private area, a hidden one, areas behind a readacs
// or a listacs, the names of an area of real names, uploaders behind a
// nameacs, the texts of the bases), each secret a marker word no output
// may hold.
#pragma once

#include "hostfiles.h"

#include <string>
#include <vector>

// What WriteMarkedAreas planted.
struct MarkedAreas {
    std::vector<std::string> secrets; // may never leave the board
    std::vector<std::string> shown;   // the public texts every full report shows
};

// Six message areas (MSGS/, JAM and Squish), four file areas (FILES/)
// and their MAREAS.DAT and FAREAS.DAT. Shown today: "Harbour Talk" (area 1,
// JAM, 2 of its 5 messages public and today, the newest from "Deck Hand"
// to "Old Timer", "Re: Weather at sea" at 12:00), "Lunch Lounge" (area 4,
// real names) and "Echo Deck" (area 5, Squish); "Open Uploads" (file area
// 1, uploaders shown: ROPES.ZIP today, KNOTS.ZIP two days back, CHART.ZIP
// twenty days back) and "Quiet Uploads" (file area 2, behind a nameacs).
MarkedAreas WriteMarkedAreas(const fixtures::Board& board, const fixtures::Day& today);
