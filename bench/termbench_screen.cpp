// The screens of the terminal benchmark: a typical viewer-like screen drawn
// through the console library (or, with --ncurses, through ncurses' own
// screen management, for comparison only), then the same screen unchanged,
// then a two-digit change in the top right corner. A pause of the fake
// clock follows each, so the benchmark can count the bytes of each frame.
#include "console.h"
#include "vqscreen.h"

#include <clocale>
#include <cstring>
#include <curses.h>
#include <unistd.h>

namespace {

struct Piece {
    int column;
    int row;
    uint8_t attribute;
    const char* text; // code page 437 bytes
};

// Title, board name, separators, statistics in label and value colours, and
// a caller log in four columns: about the mix of the viewer's screen.
int TypicalPieces(Piece* pieces) {
    static char separator[81];
    std::memset(separator, 196, 80);
    static const char* labels[] = {
        "Minutes Active:", "Calls Today:", "New Users:", "Errors:", "Public Posts:"};
    static const char* values[] = {"412", "37", "2", "0", "18"};
    static const char* more[] = {
        "Private Posts:", "Netmail Posts:", "Uploads:", "Downloads:", "Usage:"};
    static const char* moreValues[] = {"5", "1", "4 (812k)", "22 (5120k)", "28.61%"};
    static const char* names[] = {"John Smith",  "Mary Jones", "Sysop",     "Night Owl",
                                  "Dave Miller", "Sue Brown",  "Tom Green", "Ann White",
                                  "Bob Black",   "Kim Young"};
    int n = 0;
    pieces[n++] = {1, 1, 0x0F, "VANTORIQ Stats v1.06"};
    pieces[n++] = {64, 1, 0x07, "Update In:"};
    pieces[n++] = {75, 1, 0x0E, "7190"};
    pieces[n++] = {1, 2, 0x0B, "The Sample Board BBS"};
    pieces[n++] = {1, 3, 0x08, separator};
    for (int i = 0; i < 5; ++i) {
        pieces[n++] = {1, 4 + i, 0x03, labels[i]};
        pieces[n++] = {17, 4 + i, 0x0B, values[i]};
        pieces[n++] = {40, 4 + i, 0x03, more[i]};
        pieces[n++] = {56, 4 + i, 0x0B, moreValues[i]};
    }
    pieces[n++] = {1, 9, 0x08, separator};
    for (int i = 0; i < 40; ++i)
        pieces[n++] = {1 + (i / 10) * 20, 10 + i % 10, 0x0D, names[i % 10]};
    return n;
}

// The fake clock's handshake, for the ncurses variant.
void Pause() {
    char byte = 'p';
    if (write(3, &byte, 1) != 1) return;
    if (read(4, &byte, 1) != 1) return;
}

int CursesPair(uint8_t attribute) {
    return 1 + (attribute & 0x7F);
}

void CursesScreens() {
    std::setlocale(LC_ALL, "");
    newterm(nullptr, stdout, stdin);
    raw();
    noecho();
    curs_set(0);
    start_color();
    constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const bool sixteen = COLORS >= 16;
    for (int a = 0; a < 128; ++a) {
        const int foreground = a & 15;
        init_pair(short(CursesPair(uint8_t(a))),
                  short(sixteen ? ansi[foreground & 7] + (foreground >= 8 ? 8 : 0)
                                : ansi[foreground & 7]),
                  short(ansi[(a >> 4) & 7]));
    }
    bkgdset(COLOR_PAIR(CursesPair(0x07)));
    clear();
    Piece pieces[80];
    const int count = TypicalPieces(pieces);
    for (int i = 0; i < count; ++i) {
        const Piece& p = pieces[i];
        const int foreground = p.attribute & 15;
        attr_t attributes = COLOR_PAIR(CursesPair(p.attribute));
        if (!sixteen && foreground >= 8) attributes |= A_BOLD;
        attrset(attributes);
        move(p.row - 1, p.column - 1);
        for (const char* c = p.text; *c != '\0'; ++c) {
            if (uint8_t(*c) == 196) {
                addstr("\xe2\x94\x80");
            } else {
                addch(chtype(uint8_t(*c)));
            }
        }
    }
    refresh();
    Pause();
    refresh();
    Pause();
    attrset(COLOR_PAIR(CursesPair(0x0E)));
    mvaddstr(0, 74, "7189");
    refresh();
    Pause();
    endwin();
}

void ConsoleScreens() {
    ConsoleStart(ConsoleOptions{});
    SaveScreen();
    HideCursor();
    SetForeground(7);
    SetBackground(0);
    ClearScreen();
    Piece pieces[80];
    const int count = TypicalPieces(pieces);
    for (int i = 0; i < count; ++i) {
        const Piece& p = pieces[i];
        GotoXY(p.column, p.row);
        console.attribute = p.attribute;
        ScreenWrite(p.text);
    }
    Delay(1000);
    Delay(1000);
    // The viewer's countdown step: blank the field, write the new value.
    GotoXY(75, 1);
    SetForeground(14);
    BlankField(5);
    WriteColored(Join("7189"), false);
    Delay(1000);
    SetForeground(7);
    ShowCursor();
    ClearScreen();
    RestoreScreen();
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--ncurses") == 0)
        CursesScreens();
    else
        ConsoleScreens();
    return 0;
}
