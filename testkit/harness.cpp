// The harness behind harness.h: forkpty for the terminal, pipes for
// standard error and the fake clock, libvterm for the screen. Everything is
// polled; nothing here sleeps for a fixed time.
#include "harness.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; StartSession copies the list to build the child's
// environment.
extern char** environ;

namespace {

// user is the Session handed to vterm_screen_set_callbacks, so the flags follow the program's
// output as Pump feeds it in. Returning 1 tells libvterm the property was handled, also for those
// ignored here.
int OnScreenSettermprop(VTermProp prop, VTermValue* value, void* user) {
    Session& s = *static_cast<Session*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) s.cursorVisible = value->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) s.altScreen = value->boolean != 0;
    return 1;
}

int OnScreenBell(void* user) {
    ++static_cast<Session*>(user)->bells;
    return 1;
}

// Replies of the terminal (to status queries) are not needed: dropped.
void DropReply(const char*, size_t, void*) {}

// Zeroed first, then filled by member name: libvterm skips callbacks left null. It has static
// storage because libvterm keeps the pointer, not a copy.
VTermScreenCallbacks screenCallbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = OnScreenSettermprop;
    c.bell = OnScreenBell;
    return c;
}();

// Runs tput through the shell and reads the number it prints. Falls back to 8 when the shell
// cannot start or no number comes, which makes StartSession treat bold as bright.
int TermColours(const std::string& term) {
    // Ask terminfo the way a user would, without linking it into tests.
    std::string command = "tput -T'" + term + "' colors 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return 8;
    int colours = 8;
    if (fscanf(pipe, "%d", &colours) != 1) colours = 8;
    pclose(pipe);
    return colours;
}

// Setting fd to -1 makes a second call harmless, and it is how Pump and WaitForExit see that a
// pipe is finished.
void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Moves fd to target in the child, safe when they overlap other pipes.
void PlaceFd(int fd, int target) {
    // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
    // cleared by hand. In the other case the copy dup2 makes never carries it.
    if (fd == target) {
        fcntl(fd, F_SETFD, 0);
        return;
    }
    dup2(fd, target);
}

// Reads until the descriptor would block, so fd must be non-blocking or the loop would hang after
// the last byte. End of file closes fd and leaves it at -1.
void ReadAvailable(int& fd, std::string& into) {
    if (fd < 0) return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) CloseFd(fd);
        return;
    }
}

// WNOHANG keeps this from waiting for a running program. An exit status can be collected just
// once, so it is stored here and ended stops further tries.
void CheckChild(Session& s) {
    if (s.ended || s.pid < 0) return;
    int status = 0;
    if (waitpid(s.pid, &status, WNOHANG) == s.pid) {
        s.ended = true;
        s.waitStatus = status;
    }
}

} // namespace

// The monotonic clock keeps the deadlines right when the system's time of day is changed during a
// wait.
int64_t HarnessNowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int PcColourFromAnsi(int index) {
    // Swaps the red and blue bits: ANSI 1 gives 4, 3 gives 6, and bright 9 gives map[1] + 8 = 12.
    constexpr int map[8] = {0, 4, 2, 6, 1, 5, 3, 7}; // its own inverse
    return map[index & 7] + (index >= 8 && index < 16 ? 8 : 0);
}

// Builds everything the child needs before the fork, then sets up the parent's pipe ends and the
// emulated screen. options must not refer to s.options, which the reset below empties before it is
// read.
bool StartSession(Session& s, const RunOptions& options) {
    signal(SIGPIPE, SIG_IGN); // a program that died must not take the test along
    // Must come before the reset, which would forget the old pid, descriptors and libvterm object
    // while they are still live.
    StopSession(s);
    s = Session{};
    s.options = options;
    // An explicit 0 or 1 wins. At -1 terminfo decides: 8 colours means bold shows as bright, 256
    // means it does not.
    s.boldIsBright =
        options.boldIsBright >= 0 ? options.boldIsBright != 0 : TermColours(options.term) < 16;
    int errorPipe[2];
    int announce[2] = {-1, -1};
    int end[2] = {-1, -1};
    if (pipe2(errorPipe, O_CLOEXEC) != 0) {
        s.failure = "pipe failed";
        return false;
    }
    if (options.fakeClock && (pipe2(announce, O_CLOEXEC) != 0 || pipe2(end, O_CLOEXEC) != 0)) {
        s.failure = "pipe failed";
        return false;
    }
    // Environment: ours, with the terminal's and locale's settings replaced.
    std::vector<std::string> environment;
    // Inherited values for these names are dropped so that the machine running the tests cannot
    // change the outcome. With an empty locale, LANG and the LC_ names stay unset.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        if (entry.rfind("TERM=", 0) == 0 || entry.rfind("LANG=", 0) == 0 ||
            entry.rfind("LC_", 0) == 0 || entry.rfind("COLUMNS=", 0) == 0 ||
            entry.rfind("LINES=", 0) == 0)
            continue;
        environment.emplace_back(entry);
    }
    environment.push_back("TERM=" + options.term);
    if (!options.locale.empty()) {
        environment.push_back("LANG=" + options.locale);
        environment.push_back("LC_ALL=" + options.locale);
    }
    for (const std::string& e : options.environment)
        environment.push_back(e);
    // The pointers lead into the strings of environment, so that vector must not change from here
    // until execve. The same holds for argv and argvText.
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvText = {options.program};
    for (const std::string& a : options.arguments)
        argvText.push_back(a);
    std::vector<char*> argv;
    for (std::string& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    winsize size{};
    size.ws_col = uint16_t(options.columns);
    size.ws_row = uint16_t(options.rows);
    // The child starts with the new terminal as its standard input, output and error, already at
    // the requested size; its standard error is then moved to the pipe.
    const pid_t pid = forkpty(&s.master, nullptr, nullptr, &size);
    if (pid < 0) {
        s.failure = std::string("forkpty failed: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        // Lift the pipe ends above the targets first, so none is overwritten.
        const int err = fcntl(errorPipe[1], F_DUPFD, 20);
        const int ann = options.fakeClock ? fcntl(announce[1], F_DUPFD, 20) : -1;
        const int en = options.fakeClock ? fcntl(end[0], F_DUPFD, 20) : -1;
        PlaceFd(err, 2);
        if (options.fakeClock) {
            PlaceFd(ann, 3);
            PlaceFd(en, 4);
            // Closes all but the descriptors the program should have, including the lifted copies:
            // F_DUPFD cleared their close-on-exec flag, so they would reach the program.
            close_range(5, ~0U, 0);
        } else {
            close_range(3, ~0U, 0);
        }
        // A blocked signal mask and ignored signals survive execve. Without these steps the
        // program would inherit the test's mask and the SIGPIPE setting made above.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
            _exit(126);
        // Only a failed execve returns. _exit skips the exit handlers and buffered output copied
        // from the test process; WaitForExit then reports 127, or 126 when the working directory
        // could not be entered.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    s.pid = pid;
    // The parent must drop its copy of the write end, or the error pipe would never reach end of
    // file and WaitForExit would run to its timeout.
    close(errorPipe[1]);
    s.errorPipe = errorPipe[0];
    if (options.fakeClock) {
        close(announce[1]);
        close(end[0]);
        // The harness reads one byte per announced pause from pauseAnnounce and writes one byte
        // per release to pauseEnd.
        s.pauseAnnounce = announce[0];
        s.pauseEnd = end[1];
        fcntl(s.pauseAnnounce, F_SETFL, O_NONBLOCK);
    }
    // Close-on-exec keeps the master out of other programs the test starts. Non-blocking mode is
    // what lets the read loops in Pump stop and SendBytes notice a full terminal.
    fcntl(s.master, F_SETFD, FD_CLOEXEC);
    fcntl(s.master, F_SETFL, O_NONBLOCK);
    fcntl(s.errorPipe, F_SETFL, O_NONBLOCK);

    s.vt = vterm_new(options.rows, options.columns);
    vterm_set_utf8(s.vt, 1);
    vterm_output_set_callback(s.vt, DropReply, nullptr);
    s.screen = vterm_obtain_screen(s.vt);
    // libvterm keeps the address of s, so the Session must not move or be destroyed before
    // StopSession.
    vterm_screen_set_callbacks(s.screen, &screenCallbacks, &s);
    vterm_screen_enable_altscreen(s.screen, options.altScreen ? 1 : 0);
    // libvterm needs a reset before its first input; 1 asks for a hard one, which also clears the
    // screen.
    vterm_screen_reset(s.screen, 1);
    return true;
}

void StopSession(Session& s) {
    // Skipped once the child has been collected, since the system may have given its pid to
    // another process. The blocking waitpid after SIGKILL leaves no zombie behind.
    if (s.pid > 0 && !s.ended) {
        kill(s.pid, SIGKILL);
        int status = 0;
        waitpid(s.pid, &status, 0);
        s.ended = true;
        s.waitStatus = status;
    }
    CloseFd(s.master);
    CloseFd(s.errorPipe);
    CloseFd(s.pauseAnnounce);
    CloseFd(s.pauseEnd);
    // Freeing the VTerm also frees its screen, so the screen pointer is only cleared.
    if (s.vt != nullptr) vterm_free(s.vt);
    s.vt = nullptr;
    s.screen = nullptr;
}

// The one place where the program's output is taken in, used by the waits and by SendBytes. It
// polls once, drains whatever is ready, then checks for the program's end. An end of file or
// hang-up also counts as something that came.
bool Pump(Session& s, int timeoutMs) {
    pollfd fds[3];
    int count = 0;
    const bool terminal = s.master >= 0 && !s.masterClosed && s.reading;
    if (terminal) fds[count++] = {s.master, POLLIN, 0};
    if (s.errorPipe >= 0) fds[count++] = {s.errorPipe, POLLIN, 0};
    if (s.pauseAnnounce >= 0) fds[count++] = {s.pauseAnnounce, POLLIN, 0};
    bool got = false;
    if (count > 0 && poll(fds, nfds_t(count), timeoutMs) > 0) got = true;
    // With nothing left to poll, a short sleep keeps WaitUntil from spinning until the child is
    // collected; a timeout of 50 sleeps 20 ms.
    if (count == 0 && timeoutMs > 0) {
        const timespec wait = {0, long(timeoutMs < 20 ? timeoutMs : 20) * 1000000L};
        nanosleep(&wait, nullptr);
    }
    if (terminal) {
        char buffer[8192];
        for (;;) {
            const ssize_t n = read(s.master, buffer, sizeof buffer);
            if (n > 0) {
                // The bytes go both to the raw log and to the emulator, so a test can check what
                // was sent as well as what it looks like.
                s.output.append(buffer, std::size_t(n));
                vterm_input_write(s.vt, buffer, std::size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // EIO: the program and all it started have closed the terminal.
            if (n == 0 || (n < 0 && errno == EIO)) s.masterClosed = true;
            break;
        }
        vterm_screen_flush_damage(s.screen);
    }
    ReadAvailable(s.errorPipe, s.errorText);
    if (s.pauseAnnounce >= 0) {
        std::string bytes;
        ReadAvailable(s.pauseAnnounce, bytes);
        // Each byte counts as one pause, whatever its value, so several pauses arriving in one
        // read are all counted.
        s.pausesAnnounced += int(bytes.size());
    }
    CheckChild(s);
    return got;
}

// Gives up silently after DefaultWaitMs or on a write error, so a test learns of lost input only
// from what the screen shows.
void SendBytes(Session& s, std::string_view bytes) {
    std::size_t offset = 0;
    const int64_t deadline = HarnessNowMs() + DefaultWaitMs;
    while (offset < bytes.size() && HarnessNowMs() < deadline) {
        const ssize_t n = write(s.master, bytes.data() + offset, bytes.size() - offset);
        if (n > 0) {
            offset += std::size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The program may itself be stuck writing to a full terminal; reading its output lets
            // it go on and take the input.
            Pump(s, 10);
        } else {
            return;
        }
    }
}

void SendSignal(Session& s, int sig) {
    if (s.pid > 0 && !s.ended) kill(s.pid, sig);
}

void ResizeTerminal(Session& s, int columns, int rows) {
    Pump(s, 0); // what was drawn at the old size is read at the old size
    // The emulator is resized before the ioctl raises SIGWINCH, so the program's redraw lands on a
    // screen of the new size. libvterm takes rows first.
    vterm_set_size(s.vt, rows, columns);
    winsize size{};
    size.ws_col = uint16_t(columns);
    size.ws_row = uint16_t(rows);
    ioctl(s.master, TIOCSWINSZ, &size);
}

// The screen is checked before any reading, so text still standing from an earlier step matches at
// once. Rows lose trailing blanks, so text ending in blanks at a row's end is not found.
bool WaitForText(Session& s, std::string_view text, int timeoutMs) {
    return WaitUntil(
        s, [text](Session& session) { return ScreenText(session).find(text) != std::string::npos; },
        timeoutMs);
}

ScreenCell CellAt(Session& s, int column, int row) {
    ScreenCell cell{};
    VTermScreenCell v{};
    // libvterm counts from 0 and puts the row first: column 80, row 25 becomes {24, 79}.
    VTermPos pos{row - 1, column - 1};
    vterm_screen_get_cell(s.screen, pos, &v);
    // Only the cell's first code point is kept; combining marks after it are left out.
    cell.ch = v.chars[0];
    if (cell.ch != 0) {
        char bytes[4];
        const char32_t c = cell.ch;
        int n = 0;
        if (c < 0x80) {
            bytes[n++] = char(c);
        } else if (c < 0x800) {
            bytes[n++] = char(0xC0 | (c >> 6));
            bytes[n++] = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // For example U+2588 becomes the bytes E2 96 88.
            bytes[n++] = char(0xE0 | (c >> 12));
            bytes[n++] = char(0x80 | ((c >> 6) & 0x3F));
            bytes[n++] = char(0x80 | (c & 0x3F));
        } else {
            bytes[n++] = char(0xF0 | (c >> 18));
            bytes[n++] = char(0x80 | ((c >> 12) & 0x3F));
            bytes[n++] = char(0x80 | ((c >> 6) & 0x3F));
            bytes[n++] = char(0x80 | (c & 0x3F));
        }
        cell.text.assign(bytes, std::size_t(n));
    }
    cell.bold = v.attrs.bold != 0;
    cell.blink = v.attrs.blink != 0;
    // Direct RGB colours have no palette index and so also read as -1, like the terminal's own
    // colour.
    cell.foreground =
        VTERM_COLOR_IS_DEFAULT_FG(&v.fg) || !VTERM_COLOR_IS_INDEXED(&v.fg) ? -1 : v.fg.indexed.idx;
    cell.background =
        VTERM_COLOR_IS_DEFAULT_BG(&v.bg) || !VTERM_COLOR_IS_INDEXED(&v.bg) ? -1 : v.bg.indexed.idx;
    cell.pcForeground = cell.foreground < 0 ? 7 : PcColourFromAnsi(cell.foreground);
    // Bold red on such a terminal: ANSI 1 maps to 4 and becomes 12. Bold in the terminal's own
    // colour goes from 7 to 15; a colour already at 8 or above is left alone.
    if (s.boldIsBright && cell.bold && cell.pcForeground < 8) cell.pcForeground += 8;
    cell.pcBackground = cell.background < 0 ? 0 : PcColourFromAnsi(cell.background);
    return cell;
}

std::string RowText(Session& s, int row) {
    std::string text;
    int columns = 0;
    int rows = 0;
    vterm_get_size(s.vt, &rows, &columns);
    for (int column = 1; column <= columns; ++column) {
        const ScreenCell cell = CellAt(s, column, row);
        text += cell.ch == 0 ? std::string(" ") : cell.text;
    }
    // Blanks the program wrote go too, so a test cannot tell them here from cells never written;
    // CellAt shows the difference.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string ScreenText(Session& s) {
    std::string text;
    for (int row = 1; row <= TerminalRows(s); ++row) {
        if (row > 1) text += '\n';
        text += RowText(s, row);
    }
    return text;
}

CursorState Cursor(Session& s) {
    VTermPos pos{};
    // The position is libvterm's, counted from 0; visibility comes from the flag
    // OnScreenSettermprop keeps.
    vterm_state_get_cursorpos(vterm_obtain_state(s.vt), &pos);
    return {pos.col + 1, pos.row + 1, s.cursorVisible};
}

bool AltScreenActive(Session& s) {
    return s.altScreen;
}

// Asks for the attributes the next character would get, not those of a cell on the screen. One
// value is reused, so each answer is taken out before the next query overwrites it.
bool PenIsDefault(Session& s) {
    VTermState* state = vterm_obtain_state(s.vt);
    VTermValue value{};
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
    const bool foreground = VTERM_COLOR_IS_DEFAULT_FG(&value.color);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
    const bool background = VTERM_COLOR_IS_DEFAULT_BG(&value.color);
    vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &value);
    const bool bold = value.boolean != 0;
    vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &value);
    const bool blink = value.boolean != 0;
    return foreground && background && !bold && !blink;
}

void InjectTerminalOutput(Session& s, std::string_view bytes) {
    // Output already waiting is drawn first, so the injected bytes come after it. They are not
    // added to s.output, which holds the program's bytes only.
    Pump(s, 0);
    vterm_input_write(s.vt, bytes.data(), bytes.size());
    vterm_screen_flush_damage(s.screen);
}

int TerminalColumns(Session& s) {
    int rows = 0;
    int columns = 0;
    vterm_get_size(s.vt, &rows, &columns);
    return columns;
}

int TerminalRows(Session& s) {
    int rows = 0;
    int columns = 0;
    vterm_get_size(s.vt, &rows, &columns);
    return rows;
}

// The exit alone is not enough, since output may still be waiting in the terminal or the error
// pipe. If a process left behind holds either open, the wait runs to its timeout, yet ended is
// still true.
ExitStatus WaitForExit(Session& s, int timeoutMs) {
    WaitUntil(
        s,
        [](Session& session) {
            return session.ended && (session.masterClosed || !session.reading) &&
                   session.errorPipe < 0;
        },
        timeoutMs);
    ExitStatus e{};
    e.ended = s.ended;
    if (s.ended) {
        e.signalled = WIFSIGNALED(s.waitStatus);
        // code is -1 for a program killed by a signal, so it cannot be mistaken for a normal exit
        // with 0.
        e.code = WIFEXITED(s.waitStatus) ? WEXITSTATUS(s.waitStatus) : -1;
        e.signal = e.signalled ? WTERMSIG(s.waitStatus) : 0;
    }
    return e;
}

void SetReading(Session& s, bool reading) {
    // While false, Pump leaves the terminal unread, so its buffer can fill and block the program's
    // writes; standard error is still read.
    s.reading = reading;
}

bool TerminalModes(Session& s, termios& modes) {
    // On Linux the master reports the modes of the terminal side.
    return s.master >= 0 && tcgetattr(s.master, &modes) == 0;
}

bool WaitForPause(Session& s, int timeoutMs) {
    // With 3 pauses announced and 2 ended, this returns at once; at 3 and 3 it waits for another
    // announcement.
    return WaitUntil(
        s, [](Session& session) { return session.pausesAnnounced > session.pausesEnded; },
        timeoutMs);
}

bool StepClock(Session& s, int timeoutMs) {
    if (!WaitForPause(s, timeoutMs)) return false;
    const char byte = 's';
    if (write(s.pauseEnd, &byte, 1) != 1) return false;
    // Counted only after the byte has gone out, so a failed write leaves the pause open for
    // WaitForPause.
    ++s.pausesEnded;
    return true;
}
