// screenshot: runs a program in the e2e harness's pseudo-terminal, waits for
// a text to appear, optionally types keys, and writes what the emulated
// terminal shows as an SVG picture in the PC's colours. The README's
// pictures are made with it, so they can be made again after any change.
//
//   screenshot OUT.svg FOLDER WAIT-TEXT KEYS PROGRAM [ARGUMENTS...]
#include "harness.h"

#include <cstdio>
#include <string>

namespace {

// The PC palette, 0 black to 15 white.
const char* const pcColours[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                   "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                   "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

std::string Escaped(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '<')
            out += "&lt;";
        else if (ch == '>')
            out += "&gt;";
        else if (ch == '&')
            out += "&amp;";
        else
            out += ch;
    }
    return out;
}

bool WriteSvg(Session& s, const char* path) {
    FILE* f = std::fopen(path, "w");
    if (!f) return false;
    constexpr int width = 9, height = 18;
    std::fprintf(f,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                 "font-family=\"DejaVu Sans Mono, monospace\" font-size=\"15\">\n",
                 80 * width, 25 * height);
    std::fprintf(f, "<rect width=\"100%%\" height=\"100%%\" fill=\"#000000\"/>\n");
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            const ScreenCell cell = CellAt(s, column, row);
            if (cell.pcBackground != 0)
                std::fprintf(f,
                             "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"/>\n",
                             (column - 1) * width, (row - 1) * height, width, height,
                             pcColours[cell.pcBackground & 15]);
            if (cell.text.empty() || cell.text == " ") continue;
            std::fprintf(f, "<text x=\"%d\" y=\"%d\" fill=\"%s\" textLength=\"%d\">%s</text>\n",
                         (column - 1) * width, row * height - 4, pcColours[cell.pcForeground & 15],
                         width, Escaped(cell.text).c_str());
        }
    std::fprintf(f, "</svg>\n");
    return std::fclose(f) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: screenshot OUT.svg FOLDER WAIT-TEXT KEYS PROGRAM [ARGS...]\n");
        return 2;
    }
    RunOptions options;
    options.workingDirectory = argv[2];
    options.program = argv[5];
    for (int i = 6; i < argc; ++i)
        options.arguments.push_back(argv[i]);
    Session s;
    if (!StartSession(s, options)) {
        std::fprintf(stderr, "screenshot: %s\n", s.failure.c_str());
        return 1;
    }
    if (!WaitForText(s, argv[3])) {
        std::fprintf(stderr, "screenshot: \"%s\" never appeared:\n%s\n", argv[3],
                     ScreenText(s).c_str());
        StopSession(s);
        return 1;
    }
    if (argv[4][0] != '\0') {
        SendBytes(s, argv[4]);
        Pump(s, 500);
    }
    Pump(s, 300); // let the frame that follows the wait settle
    const bool written = WriteSvg(s, argv[1]);
    StopSession(s);
    return written ? 0 : 1;
}
