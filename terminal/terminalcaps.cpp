// Reads terminfo through ncurses' libtinfo (setupterm, tigetstr, tparm);
// colours are set up by ANSI number, the cursor is placed with cup. Every
// string taken from terminfo loses its padding ("$<5>", a delay that tputs
// would sleep, never text). Strings that do not fit a capability's room
// count as absent.
#include "terminalcaps.h"

#include <cstring>
#include <term.h>

namespace {

const char* cupString = nullptr;

bool Present(const char* s) {
    return s != nullptr && s != reinterpret_cast<const char*>(-1);
}

// The length of the padding mark at s ("$<" digits, an optional fraction,
// "*" and "/" in any order, ">"), 0 when s does not start one.
std::size_t PaddingLength(const char* s) {
    if (s[0] != '$' || s[1] != '<') return 0;
    std::size_t at = 2;
    bool digits = false;
    while (s[at] >= '0' && s[at] <= '9') {
        ++at;
        digits = true;
    }
    if (s[at] == '.') {
        ++at;
        while (s[at] >= '0' && s[at] <= '9') {
            ++at;
            digits = true;
        }
    }
    while (s[at] == '*' || s[at] == '/')
        ++at;
    return digits && s[at] == '>' ? at + 1 : 0;
}

} // namespace

std::size_t StripPadding(const char* s, char* out, std::size_t room) {
    std::size_t length = 0;
    for (std::size_t at = 0; s[at] != '\0';) {
        const std::size_t padding = PaddingLength(s + at);
        if (padding > 0) {
            at += padding;
            continue;
        }
        if (length == room) return room + 1;
        out[length++] = s[at++];
    }
    return length;
}

namespace {

// A terminfo string without its padding, or nothing when it does not fit.
template <std::size_t N> void CopyStripped(const char* s, ShortString<N>& out) {
    out.length = 0;
    if (!Present(s)) return;
    char bytes[N];
    const std::size_t length = StripPadding(s, bytes, N);
    if (length > N) return;
    Assign(out, std::string_view(bytes, length));
}

void Copy(const char* s, Capability& out) {
    CopyStripped(s, out);
}

void CopyString(const char* name, Capability& out) {
    Copy(tigetstr(name), out);
}

void CursorTo(int row, int column, CursorSequence& out) {
    out.length = 0;
    if (!Present(cupString)) return;
    CopyStripped(tparm(cupString, row, column), out);
}

} // namespace

TerminfoLoad LoadTerminfo(const char* name) {
    int status = 0;
    // The size is ours to ask (TIOCGWINSZ); the descriptor here only lets
    // terminfo look, and its status is reported instead of printed.
    if (setupterm(name, 1, &status) != 0 || status != 1) return TerminfoLoad::Unknown;
    cupString = tigetstr("cup");
    return Present(cupString) ? TerminfoLoad::Loaded : TerminfoLoad::NoCursorAddressing;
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
    caps.colours = Present(setaf) && Present(setab) && colours >= 8 ? colours : 0;
    for (int n = 0; n < 16 && n < caps.colours; ++n)
        Copy(tparm(setaf, n), caps.foreground[n]);
    for (int n = 0; n < 8 && n < caps.colours; ++n)
        Copy(tparm(setab, n), caps.background[n]);
    caps.autoMargin = tigetflag("am") > 0;
    caps.lateWrap = tigetflag("xenl") > 0;
    caps.backColourErase = tigetflag("bce") > 0;
    caps.utf8 = utf8;
    caps.cursorTo = CursorTo;
    return caps;
}

int TerminfoColumns() {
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
    static constexpr Key keys[] = {
        {"kcuu1", ScanUp},     {"kcud1", ScanDown},   {"kcub1", ScanLeft}, {"kcuf1", ScanRight},
        {"khome", ScanHome},   {"kend", ScanEnd},     {"kpp", ScanPageUp}, {"knp", ScanPageDown},
        {"kich1", ScanInsert}, {"kdch1", ScanDelete}, {"kf1", ScanF1},     {"kf2", ScanF1 + 1},
        {"kf3", ScanF1 + 2},   {"kf4", ScanF1 + 3},   {"kf5", ScanF1 + 4}, {"kf6", ScanF1 + 5},
        {"kf7", ScanF1 + 6},   {"kf8", ScanF1 + 7},   {"kf9", ScanF1 + 8}, {"kf10", ScanF1 + 9},
        {"kf11", ScanF11},     {"kf12", ScanF12},
    };
    for (const Key& key : keys) {
        ShortString<15> bytes{};
        CopyStripped(tigetstr(key.name), bytes);
        if (Size(bytes) > 0) AddKeySequence(decoder, View(bytes), key.scanCode);
    }
}
