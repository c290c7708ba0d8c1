// Reads terminfo through ncurses' libtinfo (setupterm, tigetstr, tparm);
// colours are set up by ANSI number, the cursor is placed with cup. Strings
// that do not fit a capability's room count as absent.
#include "terminalcaps.h"

#include <cstring>
#include <term.h>

namespace {

// Set by LoadTerminfo and read by CursorTo at each cursor placement. It points into terminfo's own
// storage, so nothing here frees it.
const char* cupString = nullptr;

// tigetstr answers null for an absent capability and (char*)-1 for a name that is no string
// capability; neither may reach strlen.
bool Present(const char* s) {
    return s != nullptr && s != reinterpret_cast<const char*>(-1);
}

// A string that is too long leaves out empty, because Assign alone would cut it and send the
// terminal half an escape sequence.
void Copy(const char* s, Capability& out) {
    out.length = 0;
    if (!Present(s) || std::strlen(s) > sizeof out.chars) return;
    Assign(out, s);
}

void CopyString(const char* name, Capability& out) {
    Copy(tigetstr(name), out);
}

// tparm may reuse its result buffer on the next call, so the sequence is copied out at once. cup
// takes the row first.
void CursorTo(int row, int column, CursorSequence& out) {
    out.length = 0;
    if (!Present(cupString)) return;
    const char* s = tparm(cupString, row, column);
    if (s != nullptr) Assign(out, s);
}

} // namespace

// Must succeed before the other lookups here, which ask the terminal that setupterm made current.
// A null name means the one in TERM.
bool LoadTerminfo(const char* name) {
    int status = 0;
    // The size is ours to ask (TIOCGWINSZ); the descriptor here only lets
    // terminfo look, and its status is reported instead of printed.
    if (setupterm(name, 1, &status) != 0 || status != 1) return false;
    cupString = tigetstr("cup");
    // A terminal that cannot place its cursor is refused as well.
    return Present(cupString);
}

TerminalCaps TerminfoCaps(bool utf8) {
    TerminalCaps caps{};
    CopyString("clear", caps.clearScreen);
    CopyString("el", caps.clearToEnd);
    CopyString("sgr0", caps.normal);
    CopyString("bold", caps.bold);
    CopyString("blink", caps.blink);
    CopyString("civis", caps.hideCursor);
    CopyString("cnorm", caps.showCursor);
    CopyString("smcup", caps.enterAltScreen);
    CopyString("rmcup", caps.leaveAltScreen);
    CopyString("bel", caps.ringBell);
    CopyString("rmam", caps.autoWrapOff);
    CopyString("smam", caps.autoWrapOn);
    const char* setaf = tigetstr("setaf");
    const char* setab = tigetstr("setab");
    const int colours = tigetnum("colors");
    // Colour is all or nothing: without both strings and at least 8 colours the count is 0 and
    // neither loop runs. With 8, foreground 0 to 7 are filled and 8 to 15 stay empty; with 256,
    // all 16 are.
    caps.colours = Present(setaf) && Present(setab) && colours >= 8 ? colours : 0;
    for (int n = 0; n < 16 && n < caps.colours; ++n)
        Copy(tparm(setaf, n), caps.foreground[n]);
    for (int n = 0; n < 8 && n < caps.colours; ++n)
        Copy(tparm(setab, n), caps.background[n]);
    // tigetflag gives -1 for a name that is no flag, hence the test for above 0.
    caps.autoMargin = tigetflag("am") > 0;
    caps.lateWrap = tigetflag("xenl") > 0;
    caps.backColourErase = tigetflag("bce") > 0;
    caps.utf8 = utf8;
    caps.cursorTo = CursorTo;
    return caps;
}

int TerminfoColumns() {
    // An absent number is negative and becomes 0, on which QuerySize falls back to its default.
    const int n = tigetnum("cols");
    return n > 0 ? n : 0;
}

int TerminfoRows() {
    const int n = tigetnum("lines");
    return n > 0 ? n : 0;
}

void AddTerminfoKeys(KeyDecoder& decoder) {
    struct Key {
        const char* name;
        uint8_t scanCode;
    };
    // F1 to F10 count up from ScanF1, so kf10 is ScanF1 + 9; F11 and F12 have constants of their
    // own.
    static constexpr Key keys[] = {
        {"kcuu1", ScanUp},     {"kcud1", ScanDown},   {"kcub1", ScanLeft}, {"kcuf1", ScanRight},
        {"khome", ScanHome},   {"kend", ScanEnd},     {"kpp", ScanPageUp}, {"knp", ScanPageDown},
        {"kich1", ScanInsert}, {"kdch1", ScanDelete}, {"kf1", ScanF1},     {"kf2", ScanF1 + 1},
        {"kf3", ScanF1 + 2},   {"kf4", ScanF1 + 3},   {"kf5", ScanF1 + 4}, {"kf6", ScanF1 + 5},
        {"kf7", ScanF1 + 6},   {"kf8", ScanF1 + 7},   {"kf9", ScanF1 + 8}, {"kf10", ScanF1 + 9},
        {"kf11", ScanF11},     {"kf12", ScanF12},
    };
    for (const Key& key : keys) {
        const char* s = tigetstr(key.name);
        if (Present(s)) AddKeySequence(decoder, s, key.scanCode);
    }
}
