// fork and execve with everything the child needs prepared before the fork,
// so the child only calls async-signal-safe routines; the parent polls both
// output pipes and a pidfd of the child at once, and reaps it with wait4.
#include "processrun.h"

#include "unprivileged.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Makes the rename system calls fail for the process and what it executes,
// so a failed rename can be shown where no permission would refuse it.
bool RefuseRenames() {
    const uint32_t refused[] = {
#ifdef __NR_rename
        __NR_rename,
#endif
        __NR_renameat,
        __NR_renameat2,
    };
    sock_filter program[16];
    unsigned short count = 0;
    program[count++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    for (uint32_t nr : refused) {
        program[count++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 1);
        program[count++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES);
    }
    program[count++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    sock_fprog filter{count, program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

std::string NameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// The child's environment: the test's own (or none) with the run's entries
// laid over it.
std::vector<std::string> Environment(const ProcessRun& run) {
    std::vector<std::string> entries;
    if (run.inheritEnvironment)
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
            entries.emplace_back(*entry);
    for (const std::string& change : run.environment) {
        const std::string name = NameOf(change);
        std::erase_if(entries, [&](const std::string& e) { return NameOf(e) == name; });
        if (change.find('=') != std::string::npos) entries.push_back(change);
    }
    return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Where the child's standard output and error go: a descriptor the child
// takes as it is (a pipe's or the terminal's end), or else a file it opens.
struct Wiring {
    int outFd = -1;
    int errFd = -1;
    bool outTerminal = false;
};

// fd as descriptor target, open across the exec (dup2 onto itself would
// leave it close-on-exec).
bool MoveTo(int fd, int target) {
    if (fd != target) return ::dup2(fd, target) == target;
    return ::fcntl(fd, F_SETFD, 0) == 0;
}

[[noreturn]] void BecomeTheProgram(const ProcessRun& run, const Wiring& wiring, char* const* argv,
                                   char* const* envp) {
    ::setsid();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    // Opened close-on-exec, so only their copies 0, 1 and 2 reach the program;
    // a path that names a terminal never becomes its controlling terminal.
    const int flags = O_CLOEXEC | O_NOCTTY;
    const int in =
        ::open(run.inputPath.empty() ? "/dev/null" : run.inputPath.c_str(), O_RDONLY | flags);
    int out = wiring.outFd;
    if (out < 0)
        out = ::open(run.outputPath.empty() ? "/dev/null" : run.outputPath.c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC | flags, 0644);
    int err = wiring.errFd;
    if (err < 0)
        err = ::open(run.errorPath.empty() ? "/dev/null" : run.errorPath.c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC | flags, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    if (!MoveTo(in, 0) || !MoveTo(out, 1) || !MoveTo(err, 2)) ::_exit(126);
    // Nor any descriptor the test left open without close-on-exec.
    ::close_range(3, ~0U, 0);
    // A session leader's terminal, as a login gives it.
    if (wiring.outTerminal) ::ioctl(1, TIOCSCTTY, 0);
    if (!run.folder.empty() && ::chdir(run.folder.c_str()) != 0) ::_exit(126);
    if (run.fileSizeLimit >= 0) {
        // Ignored, the signal leaves the write to fail with EFBIG.
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = rlim_t(run.fileSizeLimit);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (run.refuseRenames && !RefuseRenames()) ::_exit(126);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

pid_t Spawn(const ProcessRun& run, const Wiring& wiring) {
    std::vector<std::string> command = run.argv;
    if (command.empty()) return -1;
    if (run.dropPrivileges) {
        command = UnprivilegedCommand(run.argv[0]);
        command.insert(command.end(), run.argv.begin() + 1, run.argv.end());
    }
    std::vector<std::string> environment = Environment(run);
    const std::vector<char*> argv = Pointers(command);
    const std::vector<char*> envp = Pointers(environment);
    const pid_t pid = ::fork();
    if (pid == 0) BecomeTheProgram(run, wiring, argv.data(), envp.data());
    return pid;
}

int ExitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// A descriptor that becomes readable when pid ends; -1 where the kernel has
// none (before 5.3), and the waits then look every 10 ms.
int PidDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Whether pid has ended, leaving it to be reaped.
bool Ended(pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
    return info.si_pid == pid;
}

int Milliseconds(Clock::duration d) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return ms < 0 ? 0 : ms > 60000 ? 60000 : int(ms);
}

// Reaps pid, now ended, after killing what is left of its group (while it is
// a zombie its group cannot be another's); its exit code and peak size.
void Reap(pid_t pid, ProcessResult& result) {
    ::kill(-pid, SIGKILL);
    int status = 0;
    rusage usage{};
    pid_t got;
    while ((got = ::wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    result.exitCode = got == pid ? ExitCode(status) : -1;
    result.peakKib = usage.ru_maxrss;
}

// Reads what is there; false at the end (a pseudo-terminal's master says
// EIO once the last holder of its slave is gone).
bool ReadSome(int fd, std::string& into) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return true;
        if (got <= 0) return false;
        into.append(buffer, std::size_t(got));
        return true;
    }
}

// Polls the caught outputs and the child's end until the child is reaped and
// both outputs are closed, killing the group at the deadline. Output still
// held open by a process that left the group is given up a second after.
void Follow(pid_t pid, int outRead, int errRead, const ProcessRun& run, ProcessResult& result) {
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(run.timeoutSeconds);
    Clock::time_point giveUp = Clock::time_point::max();
    const int pidFd = PidDescriptor(pid);
    pollfd fds[3] = {{outRead, POLLIN, 0}, {errRead, POLLIN, 0}, {pidFd, POLLIN, 0}};
    std::string* into[2] = {&result.out, &result.err};
    bool reaped = false;
    while (!reaped || fds[0].fd >= 0 || fds[1].fd >= 0) {
        const Clock::time_point now = Clock::now();
        if (!reaped && now >= deadline) {
            ::kill(-pid, SIGKILL);
            result.timedOut = true;
            deadline = Clock::time_point::max(); // SIGKILL ends it: wait for that
        }
        if (reaped && now >= giveUp) break;
        Clock::time_point wake = reaped ? giveUp : deadline;
        if (!reaped && pidFd < 0) wake = std::min(wake, now + std::chrono::milliseconds(10));
        if (::poll(fds, 3, Milliseconds(wake - now) + 1) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            if (!ReadSome(fds[i].fd, *into[i])) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
        if (!reaped && Ended(pid)) {
            Reap(pid, result);
            reaped = true;
            fds[2].fd = -1;
            giveUp = Clock::now() + std::chrono::seconds(1);
        }
    }
    for (int i = 0; i < 2; ++i)
        if (fds[i].fd >= 0) ::close(fds[i].fd);
    if (pidFd >= 0) ::close(pidFd);
    if (!reaped) {
        ::kill(-pid, SIGKILL);
        Reap(pid, result);
    }
}

// A pseudo-terminal for the child's standard output: the master, and the
// slave the child takes (the parent closes its copy once the child has it,
// so the master reads the end when the child is gone).
bool OpenTerminal(int& master, int& slave) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return false;
    const char* name = nullptr;
    if (::grantpt(master) == 0 && ::unlockpt(master) == 0) name = ::ptsname(master);
    slave = name == nullptr ? -1 : ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave >= 0) return true;
    ::close(master);
    return false;
}

} // namespace

ProcessResult RunProcess(const ProcessRun& run) {
    ProcessResult result;
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    Wiring wiring;
    if (run.terminalOutput) {
        if (!OpenTerminal(out[0], out[1])) return result;
        wiring.outTerminal = true;
    } else if (run.outputPath.empty() && ::pipe2(out, O_CLOEXEC) != 0) {
        return result;
    }
    if (run.errorPath.empty() && ::pipe2(err, O_CLOEXEC) != 0) {
        for (int fd : out)
            if (fd >= 0) ::close(fd);
        return result;
    }
    wiring.outFd = out[1];
    wiring.errFd = err[1];
    const pid_t pid = Spawn(run, wiring);
    for (int fd : {out[1], err[1]})
        if (fd >= 0) ::close(fd);
    if (pid < 0) {
        for (int fd : {out[0], err[0]})
            if (fd >= 0) ::close(fd);
        return result;
    }
    // Never blocked by a read: poll said there is something, or the end.
    for (int fd : {out[0], err[0]})
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    Follow(pid, out[0], err[0], run, result);
    return result;
}

RunningProcess StartProcess(const ProcessRun& run) {
    RunningProcess child;
    child.outputPath = run.outputPath;
    child.errorPath = run.errorPath;
    child.pid = Spawn(run, Wiring{});
    return child;
}

bool ProcessRunning(const RunningProcess& child) {
    return child.pid > 0 && !Ended(child.pid);
}

ProcessResult StopProcess(RunningProcess& child, int signal, int timeoutSeconds) {
    ProcessResult result;
    if (child.pid <= 0) return result;
    ::kill(child.pid, signal);
    ProcessRun waiting;
    waiting.timeoutSeconds = timeoutSeconds;
    Follow(child.pid, -1, -1, waiting, result);
    child.pid = -1;
    return result;
}

std::string MakeTempFolder() {
    char pattern[] = "/tmp/vq-test-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return "";
    ::chmod(pattern, 0755);
    return pattern;
}

void RemoveFolder(const std::string& folder) {
    if (folder.rfind("/tmp/vq-test-", 0) != 0) return;
    ::chmod(folder.c_str(), 0755);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
