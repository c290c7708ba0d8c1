// The renderer: turns the text screen into the bytes that make a terminal
// show it, sending only cells that look different from what the terminal
// shows (a shadow of it is kept) and carrying the pen over from frame to
// frame. Pure: it writes into its own byte buffer, never to a file; a
// frame larger than the buffer is handed out in parts through the send
// routine its owner gives, never cut.
#pragma once

#include "shortstring.h"
#include "textscreen.h"

#include <cstdint>

using Capability = ShortString<47>;
using CursorSequence = ShortString<31>;

// What the renderer needs of a terminal; an empty string is a capability
// the terminal lacks. Built from terminfo by the terminal, or by hand in a
// test.
struct TerminalCaps {
    Capability clearScreen; // home and erase everything
    Capability clearToEnd;  // erase to the end of the line
    Capability normal;      // all attributes off, the terminal's own colours
    Capability bold;
    Capability blink;
    Capability hideCursor;
    Capability showCursor;
    Capability enterAltScreen;
    Capability leaveAltScreen;
    Capability ringBell;
    Capability autoWrapOff;
    Capability autoWrapOn;
    Capability foreground[16]; // by ANSI colour number
    Capability background[8];
    int colours;          // below 8: no colour at all
    bool autoMargin;      // writing the last column wraps
    bool lateWrap;        // ... but only at the next character (xenl)
    bool backColourErase; // erasing paints in the current background
    bool utf8;            // glyphs as UTF-8, else their ASCII stand-ins
    // The sequence that puts the cursor at (row, column), both from 0.
    void (*cursorTo)(int row, int column, CursorSequence& out);
};

struct Glyph {
    uint8_t length;
    char bytes[3];
};

// The terminal's pen as the renderer last set it; foreground and background
// are ANSI colour numbers, -1 the terminal's own.
struct Pen {
    bool known;
    bool bold;
    bool blink;
    int8_t foreground;
    int8_t background;
};

// Large enough for the worst full frame: every cell with a cursor move, a
// pen change and a three-byte glyph.
constexpr int FrameCapacity = 1 << 17;

struct Renderer {
    TerminalCaps caps;
    Glyph glyphs[256];
    int width; // the terminal's size; the model is drawn at its top left
    int height;
    // What the terminal shows, in the model's layout; known[cell] is false
    // where the terminal's content is not known.
    uint8_t shown[ScreenBytes];
    bool known[ScreenColumns * ScreenRows];
    bool screenKnown;     // false: the next frame starts with a clear
    uint8_t outsideBlank; // attribute of the clear, for cells beyond the model
    Pen pen;
    bool cursorKnown;
    int cursorRow;
    int cursorColumn;
    bool cursorVisibilityKnown;
    bool cursorVisible;
    int length; // bytes of the frame in progress
    // Takes the buffer's bytes when a frame outgrows it (the terminal sends
    // them at once); the buffer is then empty. Without it the bytes that do
    // not fit are dropped and the next frame draws the whole screen again.
    void (*send)(const char* bytes, int length);
    bool cut; // bytes were dropped: what the terminal shows is not known
    char frame[FrameCapacity];
};

// A renderer for a terminal of the given size that knows nothing of what
// it shows, with the terminal's own pen. Fills r (a large record: keep it
// in static storage).
void StartRenderer(Renderer& r, const TerminalCaps& caps, int columns, int rows);
// The terminal changed size or its content is lost: the next frame sends
// the whole screen.
void RenderForgetScreen(Renderer& r, int columns, int rows);
// Appends what makes the terminal show the screen, its cursor included.
void RenderFrame(Renderer& r, const TextScreen& screen);
// Appends one byte of line-mode output: CR, LF and BS as such, other bytes
// as glyphs; attribute 7 in the terminal's own colours.
void RenderLineByte(Renderer& r, uint8_t ch, uint8_t attribute);
// Back to the terminal's own colours, if the pen is not there.
void RenderNormalPen(Renderer& r);
void RenderCapability(Renderer& r, const Capability& capability);
// Puts the terminal's cursor where the screen's is (inside the terminal).
void RenderPlaceCursor(Renderer& r, const TextScreen& screen);
// The cursor shown (the terminal's normal cursor) or hidden.
void RenderCursorVisible(Renderer& r, bool visible);
// Bytes still free in the frame buffer.
int RenderRoom(const Renderer& r);
// The frame has been sent (or dropped): the buffer is empty again.
void RenderClearFrame(Renderer& r);

// The ANSI colour number of PC colour 0-7.
constexpr int AnsiColour(int pcColour) {
    constexpr int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return map[pcColour & 7];
}
