// The run-time error stop: the end of a program whose input or output failed
// where it does not test for failure itself. It gives the terminal back,
// reports "Runtime error N at LOCATION." on standard error and exits with N.
#pragma once

#include <cerrno>

// DOS error numbers, as the programs report them.
enum DosError : int {
    DosOk = 0,
    DosFileNotFound = 2,
    DosPathNotFound = 3,
    DosTooManyOpenFiles = 4,
    DosAccessDenied = 5,
    DosDiskReadError = 100,
    DosDiskWriteError = 101,
};

// The DOS number of a POSIX errno.
int DosErrorFromErrno(int error);

// Run before the report; the terminal installs the routine that gives the
// terminal back. Only one is kept.
void SetRunErrorCleanup(void (*cleanup)());

[[noreturn]] void RunError(int number, const char* location);
// The same stop with one more line after the report: what went wrong in
// the user's words and what helps (nullptr: none).
[[noreturn]] void RunErrorExplained(int number, const char* location, const char* explanation);
