// The child the runner's own test runs: it floods one output before the
// other, reports what it was given (folder, environment, input, terminal,
// user), grows to a size, or outlives its timeout with a helper beside it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void WriteAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) std::exit(90);
        done += std::size_t(wrote);
    }
}

// n bytes of a pattern that shows a lost or reordered block.
std::string Pattern(std::size_t n, char first) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = char(first + (i / 4096) % 26);
    return bytes;
}

// How many descriptors are open, the folder's own left out.
int OpenDescriptors() {
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return -1;
    int count = -2; // ".." and "."
    while (::readdir(folder) != nullptr)
        ++count;
    ::closedir(folder);
    return count - 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "flood" && argc > 2) {
        // All of standard error before a byte of standard output: a runner
        // that waits for standard output first never sees either end.
        const std::size_t n = std::strtoul(argv[2], nullptr, 10);
        WriteAll(2, Pattern(n, 'a'));
        WriteAll(1, Pattern(n, 'A'));
        return 3;
    }
    if (mode == "report") {
        char folder[4096] = "";
        if (::getcwd(folder, sizeof folder) == nullptr) return 91;
        std::string input;
        char buffer[4096];
        for (ssize_t got; (got = ::read(0, buffer, sizeof buffer)) > 0;)
            input.append(buffer, std::size_t(got));
        const char* kept = std::getenv("VQ_KEPT");
        const char* set = std::getenv("VQ_SET");
        std::string text =
            std::string("folder=") + folder + "\ninput=" + input +
            "\nkept=" + (kept ? kept : "(none)") + "\nset=" + (set ? set : "(none)") +
            "\nterminal=" + (::isatty(1) ? "yes" : "no") + "\nuser=" + std::to_string(::geteuid()) +
            "\ndescriptors=" + std::to_string(OpenDescriptors()) + "\n";
        WriteAll(1, text);
        WriteAll(2, "to stderr\n");
        return argc > 2 ? std::atoi(argv[2]) : 0;
    }
    if (mode == "grow" && argc > 2) {
        // Touched page by page, so it is resident.
        std::vector<char> block(std::strtoul(argv[2], nullptr, 10) << 20);
        for (std::size_t i = 0; i < block.size(); i += 4096)
            block[i] = 1;
        return block[0] == 1 ? 0 : 92;
    }
    if (mode == "signal") {
        ::raise(SIGTERM);
        return 93;
    }
    if (mode == "linger") {
        // A helper that holds standard output open as long as it lives.
        if (::fork() == 0) {
            for (;;)
                ::pause();
        }
        WriteAll(1, "waiting\n");
        for (;;)
            ::pause();
    }
    if (mode == "leave") {
        // Ends at once, its helper still holding standard output.
        if (::fork() == 0) {
            for (;;)
                ::pause();
        }
        WriteAll(1, "left\n");
        return 0;
    }
    return 99;
}
