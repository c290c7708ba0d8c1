// --mqtt inside the watch: the board's state kept retained on a broker and
// each change published once, through libmosquitto driven from the watch's
// own ppoll (its socket, read, write and misc), so no second thread ever
// touches the program's state.
#pragma once

#include "changes.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "sink.h"
#include "snapshot.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct mosquitto;

namespace report {

struct MqttState {
    mosquitto* client = nullptr;
    std::string user;                         // from --mqtt-auth
    std::string password;                     // from --mqtt-auth; never in a message
    std::string base;                         // PREFIX/BOARD/
    std::string where;                        // HOST:PORT, for messages
    bool connected = false;                   // the broker took the connection
    bool tellLost = false;                    // a loss not said yet
    int refusal = 0;                          // the broker's CONNACK code when it refused; 0: none
    bool toldFailing = false;                 // a failure to connect was said
    int64_t nextTryMs = 0;                    // monotonic; 0: a try is not due
    int64_t backoffMs = 1000;                 // doubles up to 30 s
    std::map<std::string, std::string> state; // the retained topics as they should be
    std::map<std::string, std::string> published; // as the broker was last given them
    std::deque<Change> waiting;                   // changes not published yet, oldest first
    std::size_t inFlight = 0;                     // given to libmosquitto and not acknowledged yet
    int64_t ackWaitUntilMs = 0; // monotonic; a full bound waits for acknowledgements till then
    uint64_t dropped = 0;       // dropped since last said
};

// Reads --mqtt-auth's file: ReportOk, or ReportNoInput (missing or
// unreadable), ReportUsage (others may read it), ReportDataError (no
// user:password in it) with error set. Called before the first pass.
int MqttPrepare(MqttState& mqtt, const ReportOptions& options, ReportError& error);
// A good pass: the retained state it shows and its changes; the first one
// names the board and starts the connection.
void MqttPass(MqttState& mqtt, const BoardSnapshot& snapshot, const ReportOptions& options,
              const std::vector<Change>& changes);
// A failed pass's change, an error.
void MqttChange(MqttState& mqtt, const Change& change);
// The socket to wait on (-1: none) and the events to wait for.
int MqttFd(const MqttState& mqtt);
short MqttPollEvents(const MqttState& mqtt);
// The monotonic time the client must next be tended by (INT64_MAX: never).
int64_t MqttLookMs(const MqttState& mqtt);
// Reads, writes, keeps the connection alive, reconnects when due, and
// publishes what waits once connected.
void MqttTend(MqttState& mqtt, short revents);
// A clean stop: offline is told and the connection closed.
void MqttStop(MqttState& mqtt);

// The broker as a sink of the loop: ReportOk with sink set, or why it
// cannot be had (MqttPrepare's failures).
int MakeMqttSink(const ReportOptions& options, std::unique_ptr<Sink>& sink, ReportError& error);

} // namespace report
