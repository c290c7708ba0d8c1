// A drawn bulletin's cells written out as the board's two display files:
// .ANS (ANSI colour and a SAUCE trailer) and .MSG (the board's backquote
// codes). Both walk the same cells, so they show the same picture; neither
// lets a cell's byte act as a control. Also where --output names the file.
#include "bulletin.h"
#include "reportoptions.h"
#include "reporttext.h"
#include "snapshot.h"

#include "dospath.h"

#include <cstring>
#include <string>

namespace report {

namespace {

uint8_t CellByte(const TextScreen& screen, int column, int row) {
    return screen.memory[((row - 1) * ScreenColumns + column - 1) * 2];
}
uint8_t CellAttr(const TextScreen& screen, int column, int row) {
    return screen.memory[((row - 1) * ScreenColumns + column - 1) * 2 + 1];
}

// What goes into the file for a cell: a control byte never does.
char FileByte(uint8_t ch) {
    return char(ch < 32 || ch == 127 ? uint8_t('?') : ch);
}

// The last column of a row worth writing: blanks on black at the end show
// nothing, whatever their foreground.
int LastShown(const TextScreen& screen, int row) {
    int last = BulletinColumns;
    while (last >= 1 && CellByte(screen, last, row) == ' ' &&
           (CellAttr(screen, last, row) & 0x70) == 0)
        --last;
    return last;
}

// One SGR sequence that sets the whole attribute from a reset: bold for a
// bright foreground, blink, then the foreground and background.
void AppendSgr(std::string& out, uint8_t attribute) {
    static const char ansiOf[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
    out += "\x1b[0";
    if (attribute & 0x08) out += ";1";
    if (attribute & 0x80) out += ";5";
    out += ";3";
    out += ansiOf[attribute & 0x07];
    out += ";4";
    out += ansiOf[(attribute >> 4) & 0x07];
    out += 'm';
}

void AppendHex(std::string& out, int value) {
    out += "0123456789ABCDEF"[value & 0x0F];
}

// A SAUCE text field: the bytes (no control byte) padded with blanks.
void AppendField(std::string& out, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        out += i < text.size() ? FileByte(uint8_t(text[i])) : ' ';
}

void AppendLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// The 128-byte SAUCE record of an 80-column character file of ANSI.
void AppendSauce(std::string& out, const SauceInfo& info, uint32_t fileSize, int rows) {
    out += "SAUCE00";
    AppendField(out, info.title, 35);
    AppendField(out, "", 20); // author
    AppendField(out, info.group, 20);
    AppendField(out, info.date, 8);
    AppendLe(out, fileSize, 4);
    out += char(1); // data type: character
    out += char(1); // file type: ANSi
    AppendLe(out, ScreenColumns, 2);
    AppendLe(out, uint32_t(rows), 2);
    AppendLe(out, 0, 2);
    AppendLe(out, 0, 2);
    out += char(0); // no comment block
    out += char(0); // flags: blink is blink, the viewer's letter spacing
    out.append(22, '\0');
}

std::string BulletinTitle(Bulletin bulletin) {
    switch (bulletin) {
    case Bulletin::Callers:
        return "Last callers";
    case Bulletin::Top:
        return "Top users";
    case Bulletin::Usage:
        return "Usage";
    case Bulletin::NewPosts:
        return "New posts";
    case Bulletin::NewFiles:
        return "New files";
    case Bulletin::Today:
        break;
    }
    return "Today on the board";
}

// The rows' shown cells as file bytes, CR LF after each; a colour is
// written, in the format's own code, only where it changes.
template <typename WriteColour>
void EncodeCells(const TextScreen& screen, int rows, std::string& out, WriteColour writeColour) {
    int current = -1;
    for (int row = 1; row <= rows; ++row) {
        const int last = LastShown(screen, row);
        for (int column = 1; column <= last; ++column) {
            const uint8_t attribute = CellAttr(screen, column, row);
            if (attribute != current) {
                writeColour(attribute);
                current = attribute;
            }
            out += FileByte(CellByte(screen, column, row));
        }
        out += "\r\n";
    }
}

} // namespace

void EncodeAnsi(const TextScreen& screen, int rows, const SauceInfo& sauce, std::string& out) {
    const std::size_t start = out.size();
    EncodeCells(screen, rows, out, [&](uint8_t attribute) { AppendSgr(out, attribute); });
    out += "\x1b[0m";
    const uint32_t fileSize = uint32_t(out.size() - start);
    out += '\x1a';
    AppendSauce(out, sauce, fileSize, rows);
}

void EncodeMsg(const TextScreen& screen, int rows, std::string& out) {
    EncodeCells(screen, rows, out, [&](uint8_t attribute) {
        out += '`';
        AppendHex(out, attribute >> 4);
        AppendHex(out, attribute);
    });
}

void WriteAnsBulletin(const BoardSnapshot& snapshot, const ReportOptions& options,
                      std::string& out) {
    TextScreen screen;
    const int rows = DrawBulletin(snapshot, options, screen);
    SauceInfo sauce;
    sauce.title = BulletinTitle(options.bulletin);
    sauce.group = snapshot.boardName;
    sauce.date = LocalTimeText(snapshot.generated, LocalTimeForm::Digits);
    EncodeAnsi(screen, rows, sauce, out);
}

void WriteMsgBulletin(const BoardSnapshot& snapshot, const ReportOptions& options,
                      std::string& out) {
    TextScreen screen;
    const int rows = DrawBulletin(snapshot, options, screen);
    EncodeMsg(screen, rows, out);
}

bool IsDosShortName(const std::string& name) {
    // The characters DOS takes in a name besides letters and digits.
    constexpr std::string_view allowed = "!#$%&'()-@^_`{}~";
    const std::size_t dot = name.find('.');
    const std::size_t base = dot == std::string::npos ? name.size() : dot;
    const std::size_t extension = dot == std::string::npos ? 0 : name.size() - dot - 1;
    if (base < 1 || base > 8 || extension > 3) return false;
    if (dot != std::string::npos && extension == 0) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i == dot) continue;
        const char ch = name[i];
        const bool letterOrDigit =
            (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
        if (!letterOrDigit && allowed.find(ch) == std::string_view::npos) return false;
    }
    return true;
}

std::string OutputHostPath(const BoardSnapshot& snapshot, const ReportOptions& options) {
    const std::string& output = options.output;
    if (!options.dosNamedOutput || !LooksLikeDosPath(output)) return output;
    // Found as the board's data files are: from CONFIG.TG's folder up.
    std::string anchor = ".";
    for (const ReportFile& file : snapshot.files) {
        if (file.name == "CONFIG.TG") anchor = FolderOf(file.hostPath);
    }
    HostPath found;
    ResolveDosPath(output, anchor.c_str(), found);
    // Nothing matched at all: the name as typed, whose write then fails.
    return found.text[0] != '\0' ? std::string(found.text) : output;
}

} // namespace report
