// The fixture board of the publishing tests: today's date by the local
// clock, fourteen days of history, nodes and callers with hostile and
// hidden ones, and the means to change each file as the host would.
#pragma once

#include "hostfiles.h"

#include <string>

constexpr const char* publishBoardName = "The Rusty Anchor BBS";
constexpr const char* hostileHandle = "<script>alert(1)</script>";

struct PublishBoard {
    fixtures::Board board;
    fixtures::Day today;
    int todaysCalls = 0; // calls of the newest day in HISTORY.DAT
    int callers = 0;     // records in LASTON.DAT
};

// Writes every file: the day has todaysCalls calls, node 1 has the hostile
// handle on, node 2 a hidden caller on, node 3 needs reset; LASTON.DAT
// holds Night Owl, the hostile handle and a hidden caller today.
PublishBoard MakePublishBoard(int todaysCalls = 25);

void WriteConfigTg(const PublishBoard& board, const std::string& name);
void WriteHistory(PublishBoard& board, int todaysCalls);
// Node 1's status: 3 connected, 4 waiting for reset, 0 waiting.
void WritePublishNodes(const PublishBoard& board, uint8_t nodeOneStatus);
// Appends one call today by "Late Caller".
void AddCall(PublishBoard& board);
// Appends count calls by "Late Caller" made yesterday, all at once: the
// watch tells each, and today's list stays as it is however many there are.
void AppendEarlierCalls(PublishBoard& board, int count);
std::string LastOnBytes(const PublishBoard& board);
