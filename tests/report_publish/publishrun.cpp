// Program runs for the publishing tests: fork and exec with the output in
// files (so a chatty program never blocks on a full pipe), each run in a
// process group of its own so a browser's helpers die with it.
#include "publishrun.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs programs for the tests and collects what they print. RunCommand does it in one go: a
// temporary folder for the logs, Spawn, Reap, then the logs are read and the folder is removed.
// StartCommand returns while its child still runs, and StopCommand later signals and reaps it.
// Both ways rest on Spawn making the child the leader of its own process group, because Reap kills
// by group. The remaining functions handle folders, a local port and a plain HTTP request.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& folder,
            const std::string& outPath, const std::string& errPath,
            const std::string& inputPath = "") {
    std::vector<char*> args;
    // The pointers borrow from argv, whose strings the child has in its own copy of memory until
    // exec.
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    // The parent leaves here, with -1 if the fork failed. Everything below runs in the child,
    // which must end in exec or _exit, or it would carry on as a second test program.
    if (pid != 0) return pid;
    ::setpgid(0, 0);
    // A blocked signal stays blocked across fork and exec, so an inherited mask could keep
    // StopCommand's signal from arriving.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int in = ::open(inputPath.empty() ? "/dev/null" : inputPath.c_str(), O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // The logs are opened before this, so their relative paths start at the caller's folder, while
    // a relative program path starts at the new one. Exit code 126 means the setup failed, 127
    // that exec did.
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execv(args[0], args.data());
    ::_exit(127);
}

int ExitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // The shell's convention: a child killed by SIGKILL, signal 9, gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Waits for pid up to timeoutSeconds, then kills its group; the exit code.
int Reap(pid_t pid, int timeoutSeconds) {
    // The steady clock keeps the limit right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        // An interrupted wait is tried again; other errors, such as no such child, give -1.
        if (done < 0 && errno != EINTR) return -1;
        // A run out of time is killed and then waited for, so no zombie stays and the code is
        // normally 137.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Helpers it left behind go with it.
    ::kill(-pid, SIGKILL);
    return ExitCode(status);
}

} // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& folder,
                         int timeoutSeconds, const std::string& inputPath) {
    const std::string logs = MakeTempFolder();
    const pid_t pid = Spawn(argv, folder, logs + "/out", logs + "/err", inputPath);
    CommandResult result;
    // When the fork fails no log files exist, and both texts read back empty.
    result.exitCode = pid < 0 ? -1 : Reap(pid, timeoutSeconds);
    result.out = ReadWholeFile(logs + "/out");
    result.err = ReadWholeFile(logs + "/err");
    RemoveFolder(logs);
    return result;
}

// The caller owns logFolder and must keep it until it has read the logs; nothing here removes it.
Background StartCommand(const std::vector<std::string>& argv, const std::string& folder,
                        const std::string& logFolder) {
    Background child;
    child.outPath = logFolder + "/stdout";
    child.errPath = logFolder + "/stderr";
    child.pid = Spawn(argv, folder, child.outPath, child.errPath);
    return child;
}

bool StillRunning(Background& child) {
    if (child.pid < 0) return false;
    int status = 0;
    // With WNOHANG, waitpid gives 0 only while the child exists and has not ended.
    return ::waitpid(child.pid, &status, WNOHANG) == 0;
}

// The signal goes to the child alone, giving it time to shut down; Reap kills the rest of the
// group afterwards. Setting pid to -1 makes a second stop return -1 without signalling.
int StopCommand(Background& child, int signal, int timeoutSeconds) {
    if (child.pid < 0) return -1;
    ::kill(child.pid, signal);
    const int code = Reap(child.pid, timeoutSeconds);
    child.pid = -1;
    return code;
}

bool ToolPresent(const char* path) {
    return ::access(path, X_OK) == 0;
}

bool InContinuousIntegration() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

std::string MakeTempFolder() {
    // An array, not a pointer to a literal, because mkdtemp writes the chosen name over the X's.
    // It creates the folder with mode 0700, which the chmod opens for other users to read.
    char pattern[] = "/tmp/vq-publish-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return "";
    ::chmod(pattern, 0755);
    return pattern;
}

void RemoveFolder(const std::string& folder) {
    // Only paths with MakeTempFolder's prefix reach rm -rf; the empty name from a failed
    // MakeTempFolder stops here as well.
    if (folder.rfind("/tmp/vq-publish-", 0) != 0) return;
    const std::string command = "rm -rf '" + folder + "'";
    if (std::system(command.c_str()) != 0) return;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Names come in readdir's order, which is not sorted. A folder that can't be opened looks like an
// empty one.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

int FreeLocalPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, and getsockname reads back which. The socket is
    // closed before returning so that another program can bind the number.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

std::string HttpGet(int port, const std::string& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    // Ten seconds for each recv, not for the whole response.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string response;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path +
                                    " HTTP/1.0\r\nHost: 127.0.0.1\r\nAccept: text/plain\r\n"
                                    "Connection: close\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            char buffer[65536];
            ssize_t n;
            // The request asks the server to close when done, so the end of the stream marks the
            // end of the body.
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                response.append(buffer, n);
        }
    }
    ::close(fd);
    const std::size_t body = response.find("\r\n\r\n");
    // Twelve characters cover the version and the status. Any status but 200 gives an empty
    // string, as does a failed connection.
    if (response.compare(0, 12, "HTTP/1.0 200") != 0 &&
        response.compare(0, 12, "HTTP/1.1 200") != 0)
        return "";
    return body == std::string::npos ? "" : response.substr(body + 4);
}
