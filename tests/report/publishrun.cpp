// Program runs for the publishing tests through the process runner (whose
// group kill takes a browser's helpers with it), and the small helpers:
// tools, folders, a free port and a plain HTTP GET.
#include "publishrun.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

ProcessResult RunCommand(const std::vector<std::string>& argv, const std::string& folder,
                         int timeoutSeconds, const std::string& inputPath) {
    ProcessRun run;
    run.argv = argv;
    run.folder = folder;
    run.inputPath = inputPath;
    run.timeoutSeconds = timeoutSeconds;
    return RunProcess(run);
}

RunningProcess StartCommand(const std::vector<std::string>& argv, const std::string& folder,
                            const std::string& logFolder) {
    ProcessRun run;
    run.argv = argv;
    run.folder = folder;
    run.outputPath = logFolder + "/stdout";
    run.errorPath = logFolder + "/stderr";
    return StartProcess(run);
}

bool ToolPresent(const char* path) {
    return ::access(path, X_OK) == 0;
}

bool InContinuousIntegration() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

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

std::vector<std::string> HeadlessChromium(const std::string& scratch) {
    std::vector<std::string> argv{chromiumPath,
                                  "--headless",
                                  "--disable-gpu",
                                  "--disable-quic",
                                  "--no-first-run",
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--user-data-dir=" + scratch};
    if (::geteuid() == 0) argv.push_back("--no-sandbox");
    return argv;
}

int FreeLocalPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

int ServedPortIn(const std::string& told) {
    const std::string said = "vqreport: serving http://127.0.0.1:";
    const std::size_t at = told.find(said);
    return at == std::string::npos ? 0 : std::atoi(told.c_str() + at + said.size());
}

int AwaitServedPort(const std::string& logFolder) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        if (const int port = ServedPortIn(ReadWholeFile(logFolder + "/stderr")); port > 0)
            return port;
        if (std::chrono::steady_clock::now() >= end) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int Connect(int port, const std::string& from) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string HttpGet(int port, const std::string& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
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
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                response.append(buffer, n);
        }
    }
    ::close(fd);
    const std::size_t body = response.find("\r\n\r\n");
    if (response.compare(0, 12, "HTTP/1.0 200") != 0 &&
        response.compare(0, 12, "HTTP/1.1 200") != 0)
        return "";
    return body == std::string::npos ? "" : response.substr(body + 4);
}
