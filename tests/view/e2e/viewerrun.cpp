// The viewer in the harness: how it is started (directly, behind a shell
// line, as nobody) and what its screen shows, read cell by cell.
#include "viewerrun.h"

#include "unprivileged.h"

#include <sys/inotify.h>
#include <unistd.h>

std::string ViewerProgram(bool fakeClock) {
    return fakeClock ? VQVIEW_FAKECLOCK_PATH : VQVIEW_PATH;
}

// Builds the command from the inside out: the viewer and its arguments, then the optional shell
// around them, then the rights-dropping prefix in front. With all three the result is prefix,
// /bin/sh -c script, shell text, viewer, arguments.
bool StartViewer(Session& s, const fixtures::Board& board, const ViewerStart& start) {
    std::vector<std::string> command = {ViewerProgram(start.fakeClock)};
    std::vector<std::string> dropRights;
    if (start.unprivileged) {
        // setpriv and the copy nobody can reach; the shell (when there is
        // one) runs as nobody too, so it must find the copy.
        dropRights = UnprivilegedCommand(command.front());
        // The last word is the program to run, so it takes the viewer's place here and only the
        // prefix stays behind. The shell can then be put between the two.
        command.front() = dropRights.back();
        dropRights.pop_back();
    }
    command.insert(command.end(), start.arguments.begin(), start.arguments.end());
    if (!start.shellText.empty()) {
        // The line goes out through the terminal's own line discipline, as a
        // shell's would, before the viewer takes the terminal over.
        std::vector<std::string> shell = {"/bin/sh", "-c",
                                          start.errorsOnTerminal
                                              ? "printf '%s\\n' \"$0\"; exec \"$@\" 2>&1"
                                              : "printf '%s\\n' \"$0\"; exec \"$@\"",
                                          start.shellText};
        // After the script, sh takes the next word as $0, here the shell text, and the rest as
        // "$@". The viewer's arguments thus arrive unsplit, and exec lets its exit status stand
        // for the session's.
        shell.insert(shell.end(), command.begin(), command.end());
        command = shell;
    } else if (start.errorsOnTerminal) {
        // The extra "sh" fills $0; without it the viewer's path would land there and exec would
        // get only the arguments.
        command.insert(command.begin(), {"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh"});
    }
    // Comes last so that the shell is started without rights too; an empty prefix inserts nothing.
    command.insert(command.begin(), dropRights.begin(), dropRights.end());
    RunOptions options;
    options.program = command.front();
    options.arguments.assign(command.begin() + 1, command.end());
    options.term = start.term;
    options.workingDirectory = board.root;
    options.fakeClock = start.fakeClock;
    return StartSession(s, options);
}

fixtures::Board MakeViewerBoard(std::string_view bbsName,
                                const std::vector<fixtures::HistoryDay>& days) {
    fixtures::Board board = fixtures::MakeBoard(bbsName);
    WriteHistory(board, days);
    // Empty but present: the file holds no calls until a test writes some.
    fixtures::WriteFile(board.Data("LASTON.DAT"), "");
    return board;
}

// Returns once a 50 ms pump brings no new output, or at the deadline. The caller is not told
// which.
void Settle(Session& s) {
    const int64_t deadline = HarnessNowMs() + DefaultWaitMs;
    for (;;) {
        const std::size_t before = s.output.size();
        // Pump also wakes for an ended program's closed pipes: only new
        // terminal output counts as not quiet.
        Pump(s, 50);
        if (s.output.size() == before || HarnessNowMs() >= deadline) return;
    }
}

bool WaitForDrawing(Session& s, int timeoutMs) {
    const bool drawn = WaitUntil(
        s,
        [](Session& session) {
            // Row 1 alone can match while lower rows are still on their way, hence the Settle
            // below.
            return AltScreenActive(session) &&
                   RowText(session, 1).rfind("VANTORIQ v1.06 - 01/09/97", 0) == 0;
        },
        timeoutMs);
    if (drawn) Settle(s);
    return drawn;
}

// Reads columns 75 to 79 of row 1 and trims both ends, so a blank field gives "".
std::string Countdown(Session& s) {
    std::string text = Cells(s, 75, 1, 5);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    while (!text.empty() && text.front() == ' ')
        text.erase(0, 1);
    return text;
}

bool WaitForCountdown(Session& s, std::string_view text, int timeoutMs) {
    return WaitUntil(
        s, [text](Session& session) { return Countdown(session) == text; }, timeoutMs);
}

// Keeps blanks, trailing ones too. The count is in cells, not bytes: 80 cells of a line-drawing
// character give 240 bytes of UTF-8.
std::string Cells(Session& s, int column, int row, int count) {
    std::string text;
    for (int c = column; c < column + count; ++c) {
        const ScreenCell cell = CellAt(s, c, row);
        text += cell.ch == 0 ? std::string(" ") : cell.text;
    }
    return text;
}

namespace {

char HexDigit(int value) {
    return "0123456789abcdef"[value & 15];
}

} // namespace

std::string Foregrounds(Session& s, int column, int row, int count) {
    std::string digits;
    for (int c = column; c < column + count; ++c) {
        const ScreenCell cell = CellAt(s, c, row);
        // A blank shows no foreground: the terminal may keep any pen there.
        digits += cell.ch == 0 || cell.ch == ' ' ? ' ' : HexDigit(cell.pcForeground);
    }
    return digits;
}

std::string Backgrounds(Session& s, int column, int row, int count) {
    std::string digits;
    for (int c = column; c < column + count; ++c)
        digits += HexDigit(CellAt(s, c, row).pcBackground);
    return digits;
}

// The file must exist already. The watch follows that file, not its name, and counts opens by any
// process, the test's own included.
bool StartOpenWatch(OpenWatch& watch, const std::string& path) {
    watch = OpenWatch{};
    watch.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch.fd < 0) return false;
    return inotify_add_watch(watch.fd, path.c_str(), IN_OPEN | IN_CLOSE) >= 0;
}

void ReadOpenWatch(OpenWatch& watch) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        // The descriptor does not block, so a drained queue makes read fail and ends the loop.
        // Counts add up over calls.
        const ssize_t n = read(watch.fd, buffer, sizeof buffer);
        if (n <= 0) return;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_OPEN) ++watch.opens;
            if (event->mask & IN_CLOSE) ++watch.closes;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

void StopOpenWatch(OpenWatch& watch) {
    if (watch.fd >= 0) close(watch.fd);
    watch.fd = -1;
}

// For 130 characters this reads two rows, 160 cells, and cuts the padding off. The cut is in
// bytes, so it suits one-byte characters only.
std::string WrappedLine(Session& s, int row, std::size_t length) {
    std::string text;
    for (int r = row; r < row + RowsTaken(length); ++r)
        text += Cells(s, 1, r, 80);
    text.resize(length);
    return text;
}

// Rounds up: 80 characters take one row, 81 take two. An empty line still takes one.
int RowsTaken(std::size_t length) {
    return length == 0 ? 1 : int((length + 79) / 80);
}

std::string Shown(Session& s) {
    return "the screen:\n" + ScreenText(s) + "\nstandard error: " + s.errorText;
}
