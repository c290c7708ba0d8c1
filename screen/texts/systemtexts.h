// The system's own texts, for the viewer, the editor and the converter: the
// banners, the version and release date their screens show, and spellings
// that look like mistakes. They are kept as the system has them, byte for
// byte: sysops know them so, and they are not ours to correct.
#pragma once

#include <string_view>

// The version the screens show is the system's (and the configuration
// format's); the package's own version is ProjectVersion, from the build.
constexpr const char* SystemVersion = "1.06";
constexpr const char* PreviousSystemVersion = "1.05";
constexpr const char* SystemReleaseDate = "01/09/97";

// vqview: the title, the line below it, and the first line of a failure exit.
constexpr const char* ViewerTitle = "VANTORIQ v1.06 - 01/09/97";
constexpr const char* ViewerSubtitle = "External Stats Viewer for Telegard 3.0x";
constexpr const char* ViewerErrorLine = "VANTORIQ v1.06 - Error";

// vqconfig: the menu's title, and the line that names the editor before it
// creates a missing file.
constexpr const char* EditorTitle = "VANTORIQ Config v1.06 - 01/09/97";
constexpr const char* EditorNameLine = "VANTORIQ Config v1.06";
// "Montior", as the menu has always spelt it.
constexpr const char* NodeMonitorColor1Line = "LNode Montior Color 1   : ";
constexpr const char* NodeMonitorColor2Line = "MNode Montior Color 2   : ";

// vqconvert: the title of its failure, the failure (its "VANTRIQ" too), and
// what it says before converting.
constexpr const char* ConverterTitle = "VANTORIQ config file convert 1.05 -> 1.06";
constexpr const char* ConverterNotFound = "VANTRIQ.CFG not found.";
constexpr const char* ConverterAnnouncement = "Converting VANTORIQ.CFG to version 1.06 format.";

// A version or date changed above must change in every text that shows it.
constexpr bool SystemTextShows(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}
static_assert(SystemTextShows(ViewerTitle, SystemVersion) &&
              SystemTextShows(ViewerTitle, SystemReleaseDate));
static_assert(SystemTextShows(ViewerErrorLine, SystemVersion));
static_assert(SystemTextShows(EditorTitle, SystemVersion) &&
              SystemTextShows(EditorTitle, SystemReleaseDate));
static_assert(SystemTextShows(EditorNameLine, SystemVersion));
static_assert(SystemTextShows(ConverterTitle, PreviousSystemVersion) &&
              SystemTextShows(ConverterTitle, SystemVersion));
static_assert(SystemTextShows(ConverterAnnouncement, SystemVersion));
