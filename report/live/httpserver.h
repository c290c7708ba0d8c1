// --listen inside the watch: the board over HTTP, read-only, from the last
// pass. libmicrohttpd runs in the watch's own ppoll (its epoll descriptor
// and its timeout), never on a thread of its own, so a slow client holds
// only its own connection and never the loop.
#pragma once

#include "reporterror.h"
#include "reportoptions.h"
#include "sink.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace report {

// What the server bounds. A client past a bound is refused, and each
// reason is logged at most once a minute.
struct HttpLimits {
    unsigned connections = 256;      // open at once, in all
    unsigned perAddress = 16;        // open at once from one client address
    int64_t requestMs = 10000;       // to send a whole request
    unsigned idleSeconds = 30;       // a connection that does nothing is closed
    std::size_t headerBytes = 16384; // request line and headers together (414, 431)
    std::size_t streams = 128;       // change streams open at once (the next: 503)
    std::size_t changesKept = 1000;  // what a reconnecting stream may resume from
    int64_t streamCommentMs = 15000; // a comment line this often keeps proxies open
};

// The server as a sink of the loop: ReportOk with sink set, or why it
// cannot be had (the library, or the address that cannot be listened on).
int MakeHttpSink(const ReportOptions& options, std::unique_ptr<Sink>& sink, ReportError& error);

} // namespace report
