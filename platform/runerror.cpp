// The run-time error stop and the mapping of POSIX errors to DOS numbers.
// The terminal is given back before the report, so the report stays visible.
#include "runerror.h"

#include <cstdio>
#include <cstdlib>

namespace {
void (*runErrorCleanup)() = nullptr;
}

int DosErrorFromErrno(int error) {
    switch (error) {
    case 0:
        return DosOk;
    case ENOENT:
        return DosFileNotFound;
    case ENOTDIR:
        return DosPathNotFound;
    case EMFILE:
    case ENFILE:
        return DosTooManyOpenFiles;
    case ENOSPC:
        return DosDiskWriteError;
    default:
        // EACCES, EPERM, EROFS, EISDIR, lock conflicts and anything else.
        return DosAccessDenied;
    }
}

void SetRunErrorCleanup(void (*cleanup)()) {
    runErrorCleanup = cleanup;
}

void RunError(int number, const char* location) {
    RunErrorExplained(number, location, nullptr);
}

void RunErrorExplained(int number, const char* location, const char* explanation) {
    if (runErrorCleanup) {
        void (*cleanup)() = runErrorCleanup;
        runErrorCleanup = nullptr; // a failure while giving back must not loop
        cleanup();
    }
    std::fprintf(stderr, "Runtime error %d at %s.\n", number, location);
    if (explanation != nullptr) std::fprintf(stderr, "%s\n", explanation);
    std::fflush(stderr);
    std::_Exit(number);
}
