// Fuzz target: the whole report. The input is a board: a control byte (bit
// 0 --public, bit 1 today's date set to the fuzz day and every logon moved
// into it, bit 2 an --exclude of the first handle, bit 3 a TIMELOG.DAT),
// the counts of HISTORY.DAT (1 to 64) and NODES.DAT (0 to 15) records, a
// byte of the USERS.DAT (low four bits, 0 to 15, 15 meaning none) and
// EVENTS.DAT (high four bits, likewise) records, then their bytes, the
// time log's, and the rest whole LASTON.DAT records. The pass runs on it and every format is
// rendered: the JSON must parse, no output may carry a control byte (ESC
// only in coloured text), and ASCII text only ASCII. Both bulletins are
// drawn in both encodings: a .MSG holds no escape byte, an .ANS none
// outside its own SGR sequences, and its SAUCE trailer is whole.
#include "fuzzboard.h"

#include "boardrecords.h"
#include "formats.h"
#include "gather.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

using namespace board;
using namespace report;

namespace {

std::string Take(const uint8_t*& data, std::size_t& size, std::size_t count) {
    const std::size_t taken = count < size ? count : size;
    std::string bytes(reinterpret_cast<const char*>(data), taken);
    bytes.resize(count, '\0');
    data += taken;
    size -= taken;
    return bytes;
}

void CheckBytes(const std::string& out, const char* allowed, bool asciiOnly) {
    for (char ch : out) {
        const uint8_t byte = uint8_t(ch);
        FUZZ_CHECK(byte >= 0x20 || std::strchr(allowed, ch) != nullptr);
        FUZZ_CHECK(byte != 0x7F);
        FUZZ_CHECK(!asciiOnly || byte < 0x80);
    }
}

// An .ANS: CR, LF and the SGR sequences of the encoder in the text, then
// the end-of-file byte and the 128-byte SAUCE record.
void CheckAns(const std::string& out) {
    const std::size_t end = out.find('\x1a');
    FUZZ_CHECK(end != std::string::npos && out.size() - end - 1 == 128);
    FUZZ_CHECK(out.compare(end + 1, 7, "SAUCE00") == 0);
    for (std::size_t i = end + 8; i < end + 1 + 90; ++i)
        FUZZ_CHECK(uint8_t(out[i]) >= 0x20 && uint8_t(out[i]) != 0x7F);
    for (std::size_t i = 0; i < end; ++i) {
        const uint8_t byte = uint8_t(out[i]);
        FUZZ_CHECK(byte != 0x7F);
        if (byte >= 0x20 || byte == '\r' || byte == '\n') continue;
        FUZZ_CHECK(byte == 0x1B && i + 1 < end && out[i + 1] == '[');
        std::size_t at = i + 2;
        while (at < end && ((out[at] >= '0' && out[at] <= '9') || out[at] == ';'))
            ++at;
        FUZZ_CHECK(at < end && out[at] == 'm' && out[i + 2] == '0');
        i = at;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const fixtures::Board& board = FuzzBoard();
    const uint8_t control = size > 0 ? data[0] : 0;
    const std::size_t historyCount = size > 1 ? data[1] % 64 + 1 : 1;
    const std::size_t nodeCount = size > 2 ? data[2] % 16 : 0;
    const uint8_t optional = size > 3 ? data[3] : 0xFF;
    const std::size_t userCount = optional & 15, eventCount = optional >> 4;
    const std::size_t skipped = size < 4 ? size : 4;
    data += skipped;
    size -= skipped;

    std::string history = Take(data, size, historyCount * sizeof(HistoryRecord));
    const std::string nodes = Take(data, size, nodeCount * sizeof(HostNodeRecord));
    // 15: the board lacks the file, so missing files are fuzzed too.
    const std::string users = Take(data, size, userCount % 15 * UserRecordSize);
    const std::string events = Take(data, size, eventCount % 15 * EventRecordSize);
    const std::string timeLog =
        (control & 8) ? Take(data, size, sizeof(HostTimeLogRecord)) : std::string();
    std::string calls = WholeRecords(data, size, sizeof(HostLastOnRecord), 0);
    const int32_t dayStart = fixtures::DayStart(FuzzYear, FuzzMonth, FuzzDay);
    if (control & 2) {
        const std::string date = fixtures::DateText(FuzzYear, FuzzMonth, FuzzDay);
        const std::size_t last = history.size() - sizeof(HistoryRecord);
        history[last] = char(date.size());
        history.replace(last + 1, date.size(), date);
        for (std::size_t at = 0; at < calls.size(); at += sizeof(HostLastOnRecord)) {
            const std::size_t field = at + offsetof(HostLastOnRecord, logonTime);
            uint32_t t = 0;
            std::memcpy(&t, calls.data() + field, 4);
            fixtures::PutLong(calls, field, int32_t(uint32_t(dayStart) + t % 86400));
        }
    }
    fixtures::WriteFile(board.Data("HISTORY.DAT"), history);
    fixtures::WriteFile(board.Data("NODES.DAT"), nodes);
    fixtures::WriteFile(board.Data("LASTON.DAT"), calls);
    const std::pair<const char*, const std::string*> optionalFiles[] = {
        {"USERS.DAT", userCount == 15 ? nullptr : &users},
        {"EVENTS.DAT", eventCount == 15 ? nullptr : &events},
        {"TIMELOG.DAT", (control & 8) ? &timeLog : nullptr}};
    for (const auto& [name, bytes] : optionalFiles) {
        if (bytes != nullptr)
            fixtures::WriteFile(board.Data(name), *bytes);
        else
            std::remove(board.Data(name).c_str());
    }

    ReportOptions options;
    options.board = board.root;
    options.recentCalls = true; // for the bulletin of last callers
    options.palette = true;     // and the colours every bulletin draws in
    options.publicOnly = (control & 1) != 0;
    if ((control & 4) && calls.size() >= sizeof(HostLastOnRecord)) {
        const std::size_t length = uint8_t(calls[offsetof(HostLastOnRecord, handle)]) % 37;
        options.excludes.push_back(calls.substr(offsetof(HostLastOnRecord, handle) + 1, length));
    }
    BoardSnapshot snapshot;
    ReportError error;
    FUZZ_CHECK(GatherSnapshot(options, snapshot, error) == ReportOk);
    FUZZ_CHECK(snapshot.history.size() == (historyCount < 14 ? historyCount : 14));
    FUZZ_CHECK(snapshot.nodes.size() == nodeCount);
    FUZZ_CHECK(snapshot.callers.size() <= calls.size() / sizeof(HostLastOnRecord));
    FUZZ_CHECK(snapshot.usersPresent == (userCount != 15));
    FUZZ_CHECK(snapshot.eventsPresent == (eventCount != 15));
    FUZZ_CHECK(snapshot.timeLogPresent == ((control & 8) != 0));
    FUZZ_CHECK(snapshot.users.count <= users.size() / UserRecordSize);
    FUZZ_CHECK(snapshot.events.size() <= events.size() / EventRecordSize);
    for (const auto& list : snapshot.users.top) {
        FUZZ_CHECK(list.size() <= std::size_t(options.top));
        for (const ReportTopUser& entry : list)
            FUZZ_CHECK(entry.count > 0);
    }

    const ReportFormat formats[] = {ReportFormat::Text, ReportFormat::Json, ReportFormat::Csv,
                                    ReportFormat::Html, ReportFormat::Prometheus};
    for (ReportFormat format : formats) {
        for (int variant = 0; variant < (format == ReportFormat::Text ? 3 : 1); ++variant) {
            options.format = format;
            SettleFormat(options);
            options.utf8 = variant != 1;
            options.colored = variant == 2;
            std::string out;
            RenderReport(snapshot, options, out);
            FUZZ_CHECK(!out.empty());
            switch (format) {
            case ReportFormat::Text:
                CheckBytes(out, options.colored ? "\n\x1b" : "\n", !options.utf8);
                break;
            case ReportFormat::Json:
                CheckBytes(out, "\n", false);
                FUZZ_CHECK(nlohmann::json::accept(out));
                break;
            case ReportFormat::Csv:
                CheckBytes(out, "\r\n", false);
                FUZZ_CHECK(out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0);
                break;
            default:
                CheckBytes(out, "\n", false);
                break;
            }
        }
    }
    for (const Bulletin bulletin : {Bulletin::Today, Bulletin::Callers}) {
        for (const ReportFormat format : {ReportFormat::Ans, ReportFormat::Msg}) {
            options.format = format;
            options.bulletin = bulletin;
            SettleFormat(options);
            std::string out;
            RenderReport(snapshot, options, out);
            if (format == ReportFormat::Msg)
                CheckBytes(out, "\r\n", false);
            else
                CheckAns(out);
        }
    }
    return 0;
}
