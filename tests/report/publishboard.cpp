// The publishing tests' board, built from the host-file writers. The hidden
// marks (NODES.DAT flags bit 0, LASTON.DAT hidden) are set on the records
// by their offsets, since the writers leave them clear.
#include "publishboard.h"

namespace {

// The i-th record of LASTON.DAT, logged on at logonTime.
std::string CallRecord(int i, int32_t logonTime) {
    // Indexes 0 to 2 pick these handles, and from index 3 on each call is "Late Caller", so the
    // array is never read past its end.
    const char* handles[] = {"Night Owl", hostileHandle, "Hidden Harry"};
    fixtures::Call call;
    call.number = 15000 + i + 1;
    call.handle = i < 3 ? handles[i] : "Late Caller";
    call.logonTime = logonTime;
    call.node = uint8_t(1 + i % 2);
    call.newUser = i == 0;
    call.realName = "Real Name " + std::to_string(i);
    std::string record = fixtures::LastOnRecord(call);
    // Index 2 alone is hidden, however many calls are written.
    if (i == 2) record[119] = 1; // hidden
    return record;
}

// Records are built from index 0 each time, so the same count gives the same bytes. Logons are a
// minute apart: index 2 falls at today.start + 720.
std::string Calls(const PublishBoard& board, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += CallRecord(i, board.today.start + 600 + i * 60);
    return bytes;
}

} // namespace

PublishBoard MakePublishBoard(int todaysCalls) {
    PublishBoard board{fixtures::MakeBoard(publishBoardName, true), fixtures::LocalToday()};
    WriteHistory(board, todaysCalls);
    WritePublishNodes(board, 3);
    board.callers = 3;
    fixtures::WriteFile(board.board.Data("LASTON.DAT"), Calls(board, board.callers));
    return board;
}

void WriteConfigTg(const PublishBoard& board, const std::string& name) {
    fixtures::WriteFile(board.board.Path("CONFIG.TG"),
                        fixtures::TgConfigRecord(board.board.dataFolder + "/", name));
}

// Writes fourteen days, oldest first. The calls of past days follow their age: back = 13 gives 23
// calls and 161 minutes, back = 1 gives 11 and 77; today takes todaysCalls.
void WriteHistory(PublishBoard& board, int todaysCalls) {
    board.todaysCalls = todaysCalls;
    std::string bytes;
    for (int back = 13; back >= 0; --back) {
        fixtures::HistoryDay day;
        day.date = fixtures::DateDaysBefore(board.today, back);
        day.calls = uint16_t(back == 0 ? todaysCalls : 10 + back);
        day.minutesActive = uint16_t(day.calls * 7);
        day.publicPosts = 3;
        day.uploads = 2;
        day.uploadKb = 640;
        bytes += fixtures::HistoryRecord(day);
    }
    fixtures::WriteFile(board.board.Data("HISTORY.DAT"), bytes);
}

// Only node one's status varies; node two stays hidden, and node three gets a status but no
// handle.
void WritePublishNodes(const PublishBoard& board, uint8_t nodeOneStatus) {
    fixtures::Node one;
    one.status = nodeOneStatus;
    one.handle = hostileHandle;
    one.activity = "Reading mail";
    one.bpsRate = 33600;
    one.realName = "Mallory Real";
    one.logonTime = board.today.start + 3600;
    fixtures::Node two;
    two.status = 3;
    two.handle = "Secret Sam";
    two.activity = "Sysop menu";
    two.bpsRate = 2400;
    two.flags = 1; // hidden
    fixtures::Node three;
    three.status = 4;
    fixtures::WriteNodes(board.board, {one, two, three});
}

// Rewrites the whole file, every record dated today. After AppendEarlierCalls this would also
// redate the calls it appended.
void AddCall(PublishBoard& board) {
    ++board.callers;
    fixtures::WriteFile(board.board.Data("LASTON.DAT"), Calls(board, board.callers));
}

void AppendEarlierCalls(PublishBoard& board, int count) {
    std::string bytes;
    // callers moves on with each record, so call numbers continue from those already in the file.
    // The remainder stays below 80000 seconds, which keeps each logon before today.start.
    for (int i = 0; i < count; ++i, ++board.callers)
        bytes += CallRecord(board.callers, board.today.start - 86400 + board.callers % 80000);
    fixtures::AppendFile(board.board.Data("LASTON.DAT"), bytes);
}

// Rebuilt from callers, not read from disk, so it matches LASTON.DAT only while no earlier calls
// were appended.
std::string LastOnBytes(const PublishBoard& board) {
    return Calls(board, board.callers);
}
