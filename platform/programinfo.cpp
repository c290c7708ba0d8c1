// The answers to "--help" and "--version". Only the exact words count, so a
// near miss such as "-h" still reaches the program's own command line.
#include "programinfo.h"

#include "runerror.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

const char* const ProjectVersion = VQ_PROJECT_VERSION;

InfoRequest ProgramInfoRequest(int argc, char** argv) {
    if (argc != 2) return InfoRequest::None;
    if (std::strcmp(argv[1], "--help") == 0) return InfoRequest::Help;
    if (std::strcmp(argv[1], "--version") == 0) return InfoRequest::Version;
    return InfoRequest::None;
}

int WriteProgramInfo(InfoRequest request, const char* name, const char* helpText,
                     int failedWriteExit) {
    const int written = request == InfoRequest::Version
                            ? std::printf("%s (VANTORIQ) %s\n", name, ProjectVersion)
                            : std::fputs(helpText, stdout);
    if (written >= 0 && std::fflush(stdout) == 0) return 0;
    if (failedWriteExit == DosDiskWriteError) RunError(DosDiskWriteError, "WriteProgramInfo");
    std::fprintf(stderr, "%s: standard output: %s\n", name, std::strerror(errno));
    return failedWriteExit;
}
