// Bulletins for the board's callers: drawn once on a text screen model,
// written out in two encodings (.ANS with ANSI colour, .MSG with the
// board's backquote codes).
#pragma once

#include "reportoptions.h"
#include "snapshot.h"
#include "textscreen.h"

#include <cstddef>
#include <string>

namespace report {

void WriteAnsBulletin(const BoardSnapshot& snapshot, const ReportOptions& options,
                      std::string& out);
void WriteMsgBulletin(const BoardSnapshot& snapshot, const ReportOptions& options,
                      std::string& out);

// A bulletin uses columns 1-79 and rows 1-23 only.
constexpr int BulletinColumns = 79;
constexpr int BulletinRows = 23;
// The bulletin of today lists at most this many callers, two columns of
// rows, so the pass keeps no more for it.
constexpr std::size_t TodaysCallersShownMost = 2 * std::size_t(BulletinRows);
// Draws the bulletin the options name on screen (cleared first) and
// returns the rows it used. Texts from callers never form a colour code and
// no cell holds a control byte afterwards.
int DrawBulletin(const BoardSnapshot& snapshot, const ReportOptions& options, TextScreen& screen);
// What the SAUCE trailer of an .ANS file says.
struct SauceInfo {
    std::string title; // CP437 bytes, up to 35 kept
    std::string group; // the board's name, up to 20 kept
    std::string date;  // "CCYYMMDD"
};
// Rows 1..rows, columns 1..79 of screen as ANSI: one SGR sequence at each
// attribute change, CR LF line ends, blanks on black at a line's end left
// out, a final reset, the end-of-file byte and the SAUCE record.
void EncodeAnsi(const TextScreen& screen, int rows, const SauceInfo& sauce, std::string& out);
// The same cells as the board's backquote codes: "`XY" at each attribute
// change, CR LF line ends, no escape byte.
void EncodeMsg(const TextScreen& screen, int rows, std::string& out);
// The name of a bulletin as --bulletin takes it.
const char* BulletinName(Bulletin bulletin);
// Whether name is a DOS 8.3 file name (1-8 characters, a dot and 1-3 more).
bool IsDosShortName(const std::string& name);
// --output as it names a file here: a DOS path (a drive letter or
// backslashes) is resolved like the board's paths from CONFIG.TG's folder,
// and an existing file of its name in any case is the file replaced.
std::string OutputHostPath(const BoardSnapshot& snapshot, const ReportOptions& options);

} // namespace report
