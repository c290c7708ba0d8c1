// The sinks the options ask for. A new sink is made here, and nowhere in
// the loop.
#include "sink.h"

#include "follow.h"
#include "mqtt.h"
#include "outputsink.h"
#include "reporterror.h"
#include "reportoptions.h"

namespace report {

int MakeSinks(const ReportOptions& options, Sinks& sinks, ReportError& error) {
    // The stream and the broker tell changes; a watch without them keeps a file.
    if (!ChangesWanted(options)) sinks.push_back(MakeOutputSink(options));
    if (options.follow) sinks.push_back(MakeStreamSink(options));
    if (!options.mqtt.empty()) {
        std::unique_ptr<Sink> mqtt;
        if (const int code = MakeMqttSink(options, mqtt, error); code != ReportOk) return code;
        sinks.push_back(std::move(mqtt));
    }
    return ReportOk;
}

} // namespace report
