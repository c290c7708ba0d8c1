// The session-leader run: fork, setsid, a sibling that waits in pause()
// holding a pipe open (its end is the sign of a hang-up), then exec.
#include "sessionleader.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs a program as the leader of a new session and tells from a pipe whether its end hung up its
// process group. The leader forks a sibling that alone keeps the pipe's writing end, sends the
// sibling's id to the parent, then execs the program. The parent polls for the leader's end or the
// deadline, and only then watches the pipe, ends the sibling and collects standard error. The
// pseudo-terminal helper supplies the descriptor such a run can be given.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(got));
    return text;
}

// The waiting sibling: only the pipe's writing end open, the hang-up's
// default action ending it (and so closing the pipe).
[[noreturn]] void WaitBeside(int sign) {
    for (int fd = 0; fd < 1024; ++fd)
        if (fd != sign) ::close(fd);
    ::signal(SIGHUP, SIG_DFL);
    // A blocked signal stays blocked across fork, so an inherited mask could keep the hang-up from
    // ending this process.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (;;)
        ::pause();
}

} // namespace

LeaderRun RunAsSessionLeader(const std::vector<std::string>& argv, const std::string& folder,
                             const std::vector<std::string>& environment, int terminal,
                             int timeoutSeconds) {
    LeaderRun run;
    char errName[] = "/tmp/vq-leader-err-XXXXXX";
    // A file, not a pipe: the program can write any amount without blocking while the parent only
    // waits.
    const int errFile = ::mkstemp(errName);
    if (errFile < 0) return run;
    ::unlink(errName);
    int sign[2], pidPipe[2];
    if (::pipe(sign) != 0 || ::pipe(pidPipe) != 0) return run;
    std::vector<char*> args, envp;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    const pid_t leader = ::fork();
    if (leader == 0) {
        ::setsid();
        // Forked after setsid, so it belongs to the new session and to the leader's own group.
        const pid_t sibling = ::fork();
        if (sibling == 0) WaitBeside(sign[1]);
        (void)!::write(pidPipe[1], &sibling, sizeof sibling);
        ::close(sign[0]);
        ::close(sign[1]);
        ::close(pidPipe[0]);
        ::close(pidPipe[1]);
        const int in = terminal >= 0 ? terminal : ::open("/dev/null", O_RDONLY | O_NOCTTY);
        ::dup2(in, 0);
        ::dup2(terminal >= 0 ? terminal : errFile, 1);
        ::dup2(errFile, 2);
        if (errFile > 2) ::close(errFile);
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(sign[1]);
    ::close(pidPipe[1]);
    pid_t sibling = -1;
    if (::read(pidPipe[0], &sibling, sizeof sibling) != ssize_t(sizeof sibling)) sibling = -1;
    ::close(pidPipe[0]);

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        const pid_t done = ::waitpid(leader, &status, WNOHANG);
        if (done == leader) {
            run.ended = true;
            break;
        }
        if (done < 0 && errno != EINTR) break;
        // The kill gives exitCode 128 + 9 = 137 below, while ended stays false.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(leader, SIGKILL);
            ::waitpid(leader, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.exitCode = 128 + WTERMSIG(status);
    // The hang-up is sent as the leader ends, before its parent hears of it;
    // the second is only the time the sibling takes to be scheduled.
    pollfd hungUp{sign[0], POLLIN, 0};
    // Nothing is ever written to this pipe, so poll returns above 0 only when the last writing end
    // closes; 0 means the sibling outlived the second.
    run.tookTerminal = ::poll(&hungUp, 1, 1000) > 0;
    // The guard matters: kill with -1 would signal every process the test may signal.
    if (sibling > 0) ::kill(sibling, SIGKILL);
    ::close(sign[0]);
    run.err = ReadAll(errFile);
    ::close(errFile);
    return run;
}

PseudoTerminal::~PseudoTerminal() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
}

// On failure, whatever was opened stays in terminal for its destructor to close.
bool OpenPseudoTerminal(PseudoTerminal& terminal) {
    terminal.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal.master < 0 || ::grantpt(terminal.master) != 0 || ::unlockpt(terminal.master) != 0)
        return false;
    const char* name = ::ptsname(terminal.master);
    if (name == nullptr) return false;
    terminal.slavePath = name;
    // Close-on-exec drops this descriptor at exec; the copies dup2 makes on 0 and 1 stay open.
    terminal.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    return terminal.slave >= 0;
}
