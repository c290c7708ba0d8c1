// A stand-in for --exec's program: records what it was given (its argv, its
// standard input, the VQ_* of its environment, whether another one was
// alive) as RECORD_FOLDER/NNNN.json, then waits RECORD_SLEEP_MS, hangs
// for the type RECORD_HANG and fails with exit 3 for the type RECORD_FAIL.
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

int main(int argc, char** argv) {
    const std::string folder = Env("RECORD_FOLDER");
    if (folder.empty()) return 99;
    const std::string input((std::istreambuf_iterator<char>(std::cin)),
                            std::istreambuf_iterator<char>());
    // Made only while it runs, with its pid: one already there whose
    // process lives is another command running (one killed leaves its mark).
    const std::string mark = folder + "/running";
    int markFd = ::open(mark.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    if (markFd < 0) {
        std::ifstream stale(mark);
        pid_t other = 0;
        stale >> other;
        if (other > 0 && ::kill(other, 0) != 0) markFd = ::open(mark.c_str(), O_WRONLY | O_TRUNC);
    }
    if (markFd >= 0) {
        const std::string pid = std::to_string(::getpid());
        if (::write(markFd, pid.data(), pid.size()) != ssize_t(pid.size())) return 97;
    }
    nlohmann::json record;
    record["argc"] = argc;
    record["argv0"] = argv[0];
    record["stdin"] = input;
    record["overlap"] = markFd < 0;
    nlohmann::json env = nlohmann::json::object();
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "VQ_", 3) != 0) continue;
        const std::string text = *entry;
        env[text.substr(0, text.find('='))] = text.substr(text.find('=') + 1);
    }
    record["env"] = env;
    for (int n = 0;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/%04d.json", n);
        const int fd = ::open((folder + name).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        if (fd < 0) continue;
        const std::string bytes = record.dump();
        if (::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return 98;
        ::close(fd);
        break;
    }
    const std::string type = Env("VQ_TYPE");
    if (!Env("RECORD_SLEEP_MS").empty())
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::atoi(Env("RECORD_SLEEP_MS").c_str())));
    if (type == Env("RECORD_HANG")) std::this_thread::sleep_for(std::chrono::seconds(60));
    if (markFd >= 0) {
        ::close(markFd);
        ::unlink(mark.c_str());
    }
    return type == Env("RECORD_FAIL") ? 3 : 0;
}
