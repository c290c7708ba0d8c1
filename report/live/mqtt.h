// --mqtt inside the watch: the board's state kept retained on a broker and
// each change published once, through libmosquitto driven from the watch's
// own ppoll (its socket, read, write and misc), so no second thread ever
// touches the program's state. The boards of one [mqtt] share one
// connection.
#pragma once

#include "reporterror.h"
#include "reportoptions.h"
#include "sink.h"

#include <memory>

namespace report {

// The broker as a sink of the loop: ReportOk with sink set, or why it
// cannot be had (--mqtt-auth's file missing or unreadable, 66; readable by
// others, 64; no user:password in it, 65; no libmosquitto, 74). Called
// before the first pass. With options.mqttShared, a connection to the same
// broker that another board's sink holds is joined instead of made.
int MakeMqttSink(const ReportOptions& options, std::unique_ptr<Sink>& sink, ReportError& error);

} // namespace report
