// The sinks the options ask for. A new sink is made here, and nowhere in
// the loop.
#include "sink.h"

#include "follow.h"
#include "httpserver.h"
#include "mqtt.h"
#include "outputsink.h"
#include "reporterror.h"
#include "reportoptions.h"

namespace report {

int MakeSinks(const ReportOptions& options, HttpServer* server, Sinks& sinks, ReportError& error) {
    if (options.watch) sinks.push_back(MakeOutputSink(options));
    if (options.follow) sinks.push_back(MakeStreamSink(options));
    if (!options.mqtt.empty()) {
        std::unique_ptr<Sink> mqtt;
        if (const int code = MakeMqttSink(options, mqtt, error); code != ReportOk) return code;
        sinks.push_back(std::move(mqtt));
    }
    if (!options.listen.empty() && server != nullptr)
        sinks.push_back(server->ServeBoard(options, options.boardId));
    return ReportOk;
}

} // namespace report
