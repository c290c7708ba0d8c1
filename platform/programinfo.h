// What every program answers before it does anything else: "--help" and
// "--version" as its only argument. The answer goes to standard output; no
// terminal is taken and no file is opened, so both work from any folder.
#pragma once

enum class InfoRequest { None, Help, Version };

// Help or Version only for exactly "--help" or "--version" as the one
// argument; every other command line is the program's own (None).
InfoRequest ProgramInfoRequest(int argc, char** argv);

// Writes the help text, or the line "NAME (VANTORIQ) VERSION", to standard
// output and returns the exit code 0. Standard output that takes no more
// is failedWriteExit: for the programs of the DOS system the run-time error
// stop 101 (DosDiskWriteError), as any other failed write; for any other
// code a line "NAME: standard output: reason" and that code returned.
int WriteProgramInfo(InfoRequest request, const char* name, const char* helpText,
                     int failedWriteExit);

// The project's version, as the package carries it ("1.06").
extern const char* const ProjectVersion;
