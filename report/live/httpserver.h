// The HTTP server inside the watch: every board of the process over HTTP,
// read-only, from each board's last pass. libmicrohttpd runs in the
// watch's own ppoll (its epoll descriptor and its timeout), never on a
// thread of its own, so a slow client holds only its own connection and
// never the loop.
#pragma once

#include "reportconfig.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "sink.h"

#include <memory>
#include <string>

namespace report {

// The one server of a process, polled by the loop as a sink of its own;
// it is handed no pass itself. Each board it serves is a sink of that
// board's passes, made by ServeBoard, and served until that sink goes.
class HttpServer : public Sink {
  public:
    // A board served under its id: id as the configuration settled it, or
    // empty to take it from the board's first pass (as the metrics do).
    // The server outlives the sink.
    virtual std::unique_ptr<Sink> ServeBoard(const ReportOptions& options,
                                             const std::string& id) = 0;
};

// The server listening on host:port, or on the socket systemd passed:
// ReportOk with server set, or why it cannot be had (the library, or the
// address that cannot be listened on). named is what the address was
// given as, for the messages ("--listen", "listen").
int MakeHttpServer(const std::string& host, int port, const HttpLimits& limits, const char* named,
                   std::unique_ptr<HttpServer>& server, ReportError& error);

// A server to take running's place (null: none runs), made in two steps
// so that nothing running changes until the rest is had too. Prepared: a
// new address is listened on at once; the running one's (or the socket
// systemd passed, which comes once) is to be taken over. ReportOk, or why
// not (error set). Its boards may be served before it starts.
int PrepareHttpServer(const HttpServer* running, const std::string& host, int port,
                      const HttpLimits& limits, const char* named,
                      std::unique_ptr<HttpServer>& server, ReportError& error);
// Starts a prepared server, on running's socket when it takes it over:
// running then accepts no connection and ends those it has when stopped.
// ReportOk, or why not (error set; it then serves nothing).
int StartHttpServer(HttpServer& server, HttpServer* running, const char* named, ReportError& error);

} // namespace report
