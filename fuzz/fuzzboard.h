// What the fuzz targets of the host's records share: one board in a fresh
// temporary folder per process (removed at exit, the working directory set
// to its root), inputs cut to whole records, and the viewer run as its main
// runs it on the text screen model, with checks that abort on a broken rule.
#pragma once

#include "boardareas.h"
#include "boardrecords.h"
#include "dospath.h"
#include "hostfiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The board, made on first use: vantoriq.cfg with node monitoring on,
// CONFIG.TG naming "C:\DATA\", and small HISTORY.DAT, NODES.DAT and
// LASTON.DAT files of a day in 2026 that FuzzBoardDate gives.
const fixtures::Board& FuzzBoard();
constexpr int FuzzYear = 2026, FuzzMonth = 12, FuzzDay = 22;

// The fuzz board's CONFIG.TG as the board's readers take it: its record
// and its host path, for the targets that call a reader themselves.
struct FuzzTgConfig {
    board::TgConfig record{};
    HostPath path{};
};
const FuzzTgConfig& FuzzBoardTgConfig();

// The fuzz input cut to whole records of recordSize, padded with zero
// bytes to at least minimumRecords. A partial record ends the viewer with
// the run-time error stop (its answer to that), which would hide every
// other fault behind it, so the targets keep to whole records.
std::string WholeRecords(const uint8_t* data, std::size_t size, std::size_t recordSize,
                         std::size_t minimumRecords);

// Two files from one input: a word (low byte first) gives the first file's
// length, cut to what the input holds; the rest is the second file.
struct TwoFiles {
    std::string first, second;
};
TwoFiles SplitInput(const uint8_t* data, std::size_t size);

// The fuzz board's folder for the areas' files, C:\AREAS\ as the areas name
// it, made on first use.
std::string FuzzAreaFolder();

// A message base of the input, read as the report reads it, and as a watch
// reads it on after it grew to the same files: input[0] bit 0 an area of
// real names, its other bits where both files were cut for the read before
// they grew; input[1] the headers wanted; then the index and the header
// file as SplitInput cuts them, written as FUZZ with the extensions given.
// Each read keeps the rules every base read shares (a failure names its
// reason and gives nothing; a good one at most the headers wanted, no name
// in an area of real names), and named(header, index, headers) for each
// header it gives: the format's own check that it is a public message the
// files hold.
using FuzzHeaderNamed = bool (*)(const board::MessageHeader& header, const std::string& index,
                                 const std::string& headers);
void FuzzMessageBase(const uint8_t* data, std::size_t size, uint8_t format,
                     const char* indexExtension, const char* headerExtension,
                     FuzzHeaderNamed named);

// Ends the process the way a sanitizer finding does, naming the rule.
[[noreturn]] void FuzzCheckFailed(const char* rule);
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) FuzzCheckFailed(#condition);                                             \
    } while (0)

// The cursor is on the screen and the attribute is a byte the screen keeps.
void CheckScreenState();

// A blank screen, an empty scripted console and the viewer's record as at
// start-up, with vantoriq.cfg and CONFIG.TG of the board loaded, for
// targets that call the drawing routines themselves.
void LoadFreshViewer();

// Runs the viewer as its main does, on the model: start-up with an interval
// of 2, a first refresh in which the keys given arrive (only "+", "-", "C"
// and "U"), a second in which "q" ends it, and the shutdown. Checks that
// every key was taken, the terminal was given back once and the user's
// screen (blank, cursor at the top left) came back cell for cell.
void RunViewer(std::string_view keys);
