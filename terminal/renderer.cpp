// The diffing renderer. A cell is sent only when it looks different from
// what the terminal shows (two blanks look alike when their backgrounds
// do); the cursor is placed by us, never left to wrap or scroll the
// terminal; nothing is allocated and the output fits one buffer.
#include "renderer.h"

#include "cp437.h"

#include <cstring>

namespace {

constexpr int CellCount = ScreenColumns * ScreenRows;

bool IsBlank(uint8_t ch) {
    return ch == 0 || ch == ' ';
}

bool LooksSame(uint8_t ch1, uint8_t attribute1, uint8_t ch2, uint8_t attribute2) {
    if (IsBlank(ch1) && IsBlank(ch2)) return (attribute1 & 0x70) == (attribute2 & 0x70);
    return ch1 == ch2 && attribute1 == attribute2;
}

void Append(Renderer& r, const char* bytes, int count) {
    if (count > FrameCapacity - r.length && r.send != nullptr && r.length > 0) {
        // Mid-frame: what is built so far goes out, the frame goes on.
        r.send(r.frame, r.length);
        r.length = 0;
    }
    if (count > FrameCapacity - r.length) {
        count = FrameCapacity - r.length;
        r.cut = true;
    }
    std::memcpy(r.frame + r.length, bytes, std::size_t(count));
    r.length += count;
}

void AppendCapability(Renderer& r, const Capability& c) {
    Append(r, reinterpret_cast<const char*>(c.chars), int(Size(c)));
}

void AppendGlyph(Renderer& r, uint8_t ch) {
    Append(r, r.glyphs[ch].bytes, r.glyphs[ch].length);
}

// The pen that shows a PC attribute on this terminal.
Pen PenFor(const Renderer& r, uint8_t attribute) {
    Pen p{};
    p.known = true;
    p.foreground = -1;
    p.background = -1;
    const int foreground = attribute & 0x0F;
    if (r.caps.colours >= 16) {
        p.foreground = int8_t(AnsiColour(foreground) + (foreground >= 8 ? 8 : 0));
    } else if (r.caps.colours >= 8) {
        p.foreground = int8_t(AnsiColour(foreground));
        p.bold = foreground >= 8 && Size(r.caps.bold) > 0;
    }
    if (r.caps.colours >= 8) p.background = int8_t(AnsiColour((attribute >> 4) & 7));
    p.blink = (attribute & 0x80) != 0 && Size(r.caps.blink) > 0;
    return p;
}

constexpr Pen PlainPen = {true, false, false, -1, -1};

bool SamePen(const Pen& a, const Pen& b) {
    return a.known && b.known && a.bold == b.bold && a.blink == b.blink &&
           a.foreground == b.foreground && a.background == b.background;
}

void SetPen(Renderer& r, const Pen& target) {
    if (SamePen(r.pen, target)) return;
    // Bold and blink can only be switched off all together.
    if (!r.pen.known || (r.pen.bold && !target.bold) || (r.pen.blink && !target.blink) ||
        (r.pen.foreground >= 0 && target.foreground < 0) ||
        (r.pen.background >= 0 && target.background < 0)) {
        AppendCapability(r, r.caps.normal);
        r.pen = PlainPen;
    }
    if (target.bold && !r.pen.bold) AppendCapability(r, r.caps.bold);
    if (target.blink && !r.pen.blink) AppendCapability(r, r.caps.blink);
    if (target.foreground != r.pen.foreground && target.foreground >= 0)
        AppendCapability(r, r.caps.foreground[target.foreground]);
    if (target.background != r.pen.background && target.background >= 0)
        AppendCapability(r, r.caps.background[target.background]);
    r.pen = target;
}

// A blank shows only its background: any pen with that background will do.
bool PenShowsBlank(const Renderer& r, uint8_t attribute) {
    return r.pen.known && r.pen.background == PenFor(r, attribute).background;
}

bool PenShowsCell(const Renderer& r, uint8_t ch, uint8_t attribute) {
    return IsBlank(ch) ? PenShowsBlank(r, attribute) : SamePen(r.pen, PenFor(r, attribute));
}

void SetPenForCell(Renderer& r, uint8_t ch, uint8_t attribute) {
    if (!IsBlank(ch) || !r.pen.known) {
        SetPen(r, PenFor(r, attribute));
        return;
    }
    // A blank needs only its background; the rest of the pen may stay.
    Pen target = r.pen;
    target.background = PenFor(r, attribute).background;
    SetPen(r, target);
}

int CursorMoveCost(const Renderer& r, int row, int column) {
    CursorSequence move{};
    r.caps.cursorTo(row, column, move);
    return int(Size(move));
}

void MoveTo(Renderer& r, int row, int column) {
    if (r.cursorKnown && r.cursorRow == row && r.cursorColumn == column) return;
    // A short way right along the row is cheaper written over than jumped:
    // the cells between are sent again as the terminal already shows them.
    if (r.cursorKnown && r.cursorRow == row && column > r.cursorColumn &&
        column - r.cursorColumn <= 8) {
        int cost = 0;
        bool fits = true;
        for (int c = r.cursorColumn; c < column && fits; ++c) {
            const int cell = row * ScreenColumns + c;
            fits = r.known[cell] && PenShowsCell(r, r.shown[cell * 2], r.shown[cell * 2 + 1]);
            cost += r.glyphs[r.shown[cell * 2]].length;
        }
        if (fits && cost < CursorMoveCost(r, row, column)) {
            for (int c = r.cursorColumn; c < column; ++c)
                AppendGlyph(r, r.shown[(row * ScreenColumns + c) * 2]);
            r.cursorColumn = column;
            return;
        }
    }
    CursorSequence move{};
    r.caps.cursorTo(row, column, move);
    Append(r, reinterpret_cast<const char*>(move.chars), int(Size(move)));
    r.cursorKnown = true;
    r.cursorRow = row;
    r.cursorColumn = column;
}

void MarkShown(Renderer& r, int cell, uint8_t ch, uint8_t attribute) {
    r.shown[cell * 2] = ch;
    r.shown[cell * 2 + 1] = attribute;
    r.known[cell] = true;
}

// Starts a full frame: a clear in the background most blanks have, when
// the terminal erases in colour; otherwise every cell is sent.
void ClearForFullFrame(Renderer& r, const TextScreen& screen) {
    const bool colourErase = r.caps.backColourErase || r.caps.colours < 8;
    if (Size(r.caps.clearScreen) == 0) {
        std::memset(r.known, 0, sizeof r.known);
        r.screenKnown = true;
        return;
    }
    if (!colourErase) {
        SetPen(r, PlainPen);
        AppendCapability(r, r.caps.clearScreen);
        std::memset(r.known, 0, sizeof r.known);
    } else {
        int counts[8] = {};
        uint8_t example[8] = {};
        for (int cell = 0; cell < CellCount; ++cell) {
            const uint8_t attribute = screen.memory[cell * 2 + 1];
            if (!IsBlank(screen.memory[cell * 2])) continue;
            const int background = (attribute >> 4) & 7;
            if (counts[background]++ == 0) example[background] = attribute;
        }
        int best = 0;
        for (int b = 1; b < 8; ++b)
            if (counts[b] > counts[best]) best = b;
        const uint8_t blank = counts[best] > 0 ? example[best] : uint8_t(screen.memory[1] & 0x70);
        SetPenForCell(r, ' ', blank);
        AppendCapability(r, r.caps.clearScreen);
        for (int cell = 0; cell < CellCount; ++cell)
            MarkShown(r, cell, ' ', blank);
        r.outsideBlank = blank;
    }
    r.cursorKnown = true;
    r.cursorRow = 0;
    r.cursorColumn = 0;
    r.screenKnown = true;
}

// Erases the rest of the row instead of sending its blanks, when they all
// share one background and at least a few of them need sending.
bool TryClearToEnd(Renderer& r, const TextScreen& screen, int row, int column, int visibleColumns) {
    if (Size(r.caps.clearToEnd) == 0 || !r.caps.backColourErase || r.caps.colours < 8) return false;
    const int first = row * ScreenColumns + column;
    const uint8_t attribute = screen.memory[first * 2 + 1];
    // Beyond column 80 the terminal shows the full frame's blank; erasing
    // there in another colour would paint outside the model.
    if (r.width > ScreenColumns && (attribute & 0x70) != (r.outsideBlank & 0x70)) return false;
    int differing = 0;
    for (int c = column; c < ScreenColumns; ++c) {
        const int cell = row * ScreenColumns + c;
        const uint8_t ch = screen.memory[cell * 2];
        const uint8_t a = screen.memory[cell * 2 + 1];
        if (!IsBlank(ch) || (a & 0x70) != (attribute & 0x70)) return false;
        if (c < visibleColumns &&
            !(r.known[cell] && LooksSame(ch, a, r.shown[cell * 2], r.shown[cell * 2 + 1])))
            ++differing;
    }
    if (differing < 4) return false;
    MoveTo(r, row, column);
    SetPenForCell(r, ' ', attribute);
    AppendCapability(r, r.caps.clearToEnd);
    for (int c = column; c < ScreenColumns; ++c)
        MarkShown(r, row * ScreenColumns + c, ' ', attribute);
    return true;
}

void SendCell(Renderer& r, const TextScreen& screen, int row, int column) {
    const int cell = row * ScreenColumns + column;
    const uint8_t ch = screen.memory[cell * 2];
    const uint8_t attribute = screen.memory[cell * 2 + 1];
    const bool lastColumn = column == r.width - 1;
    const bool bottomRight = lastColumn && row == r.height - 1;
    bool wrapOff = false;
    if (bottomRight && r.caps.autoMargin && !r.caps.lateWrap) {
        // Writing here would scroll the terminal.
        if (Size(r.caps.autoWrapOff) == 0 || Size(r.caps.autoWrapOn) == 0) {
            MarkShown(r, cell, ch, attribute);
            return;
        }
        wrapOff = true;
    }
    MoveTo(r, row, column);
    SetPenForCell(r, ch, attribute);
    if (wrapOff) AppendCapability(r, r.caps.autoWrapOff);
    AppendGlyph(r, ch);
    if (wrapOff) AppendCapability(r, r.caps.autoWrapOn);
    MarkShown(r, cell, ch, attribute);
    if (lastColumn)
        r.cursorKnown = false; // at the margin or wrapped: ask no terminal which
    else
        r.cursorColumn = column + 1;
}

} // namespace

void StartRenderer(Renderer& r, const TerminalCaps& caps, int columns, int rows) {
    r.caps = caps;
    for (int ch = 0; ch < 256; ++ch) {
        Glyph& g = r.glyphs[ch];
        if (caps.utf8) {
            char bytes[4];
            g.length = uint8_t(EncodeUtf8(Cp437ToUnicode(uint8_t(ch)), bytes));
            std::memcpy(g.bytes, bytes, 3);
        } else {
            g.length = 1;
            g.bytes[0] = Cp437ToAscii(uint8_t(ch));
        }
    }
    r.pen = PlainPen;
    r.cursorVisibilityKnown = false;
    r.cursorVisible = true;
    r.length = 0;
    RenderForgetScreen(r, columns, rows);
}

void RenderForgetScreen(Renderer& r, int columns, int rows) {
    r.width = columns > 0 ? columns : 1;
    r.height = rows > 0 ? rows : 1;
    r.screenKnown = false;
    r.cursorKnown = false;
    std::memset(r.known, 0, sizeof r.known);
    r.outsideBlank = NormalAttribute;
}

void RenderFrame(Renderer& r, const TextScreen& screen) {
    if (!r.screenKnown) ClearForFullFrame(r, screen);
    const int visibleRows = r.height < ScreenRows ? r.height : ScreenRows;
    const int visibleColumns = r.width < ScreenColumns ? r.width : ScreenColumns;
    for (int row = 0; row < visibleRows; ++row) {
        for (int column = 0; column < visibleColumns; ++column) {
            const int cell = row * ScreenColumns + column;
            if (r.known[cell] && LooksSame(screen.memory[cell * 2], screen.memory[cell * 2 + 1],
                                           r.shown[cell * 2], r.shown[cell * 2 + 1]))
                continue;
            if (TryClearToEnd(r, screen, row, column, visibleColumns)) break;
            SendCell(r, screen, row, column);
        }
    }
    // A hidden cursor may stay wherever the drawing left it.
    const bool visible = screen.cursorShape == CursorShape::Underline;
    if (visible) RenderPlaceCursor(r, screen);
    RenderCursorVisible(r, visible);
    if (r.cut) {
        // The cells marked as shown were not all sent: trust none of them.
        r.cut = false;
        RenderForgetScreen(r, r.width, r.height);
        r.pen.known = false;
        r.cursorVisibilityKnown = false;
    }
}

void RenderPlaceCursor(Renderer& r, const TextScreen& screen) {
    const int visibleRows = r.height < ScreenRows ? r.height : ScreenRows;
    const int visibleColumns = r.width < ScreenColumns ? r.width : ScreenColumns;
    const int row = (screen.row <= visibleRows ? screen.row : visibleRows) - 1;
    const int column = (screen.column <= visibleColumns ? screen.column : visibleColumns) - 1;
    MoveTo(r, row, column);
}

void RenderLineByte(Renderer& r, uint8_t ch, uint8_t attribute) {
    r.cursorKnown = false;
    switch (ch) {
    case '\r':
        Append(r, "\r", 1);
        return;
    case '\n':
        // A coloured pen would paint the new line's background as it scrolls in.
        RenderNormalPen(r);
        Append(r, "\n", 1);
        return;
    case '\b':
        Append(r, "\b", 1);
        return;
    case 7:
        return; // the bell rings once per frame, from the bell count
    default:
        break;
    }
    if (attribute == NormalAttribute)
        RenderNormalPen(r);
    else
        SetPen(r, PenFor(r, attribute));
    AppendGlyph(r, ch);
}

void RenderNormalPen(Renderer& r) {
    SetPen(r, PlainPen);
}

void RenderCapability(Renderer& r, const Capability& capability) {
    AppendCapability(r, capability);
}

void RenderCursorVisible(Renderer& r, bool visible) {
    if (r.cursorVisibilityKnown && r.cursorVisible == visible) return;
    AppendCapability(r, visible ? r.caps.showCursor : r.caps.hideCursor);
    r.cursorVisibilityKnown = true;
    r.cursorVisible = visible;
}

int RenderRoom(const Renderer& r) {
    return FrameCapacity - r.length;
}

void RenderClearFrame(Renderer& r) {
    r.length = 0;
}
