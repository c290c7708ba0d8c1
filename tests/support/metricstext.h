// Metrics text for the tests that read its figures: the board label every
// sample carries taken out, so a figure reads as "telegard_today_calls 25"
// whatever the board is called. One test checks the label itself.
#pragma once

#include <string>

inline std::string WithoutBoardLabel(const std::string& text) {
    std::string out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t label = text.find("{board=\"", at);
        if (label == std::string::npos) break;
        const std::size_t close = text.find('"', label + 8);
        if (close == std::string::npos) break;
        out.append(text, at, label - at);
        // {board="x"} goes whole; {board="x",more} keeps {more}.
        if (close + 1 < text.size() && text[close + 1] == '}') {
            at = close + 2;
        } else {
            out += '{';
            at = close + 2;
        }
    }
    out.append(text, at, std::string::npos);
    return out;
}
