// The writer of the format asked for: every format is one routine over the
// same snapshot, so they all say the same of the board.
#include "report.h"

void RenderReport(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out) {
    switch (options.format) {
    case ReportFormat::Text:
        WriteText(snapshot, options, out);
        return;
    case ReportFormat::Json:
        WriteJson(snapshot, options, out);
        return;
    case ReportFormat::Csv:
        WriteCsv(snapshot, options, out);
        return;
    case ReportFormat::Html:
        WriteHtml(snapshot, options, out);
        return;
    case ReportFormat::Prometheus:
        WritePrometheus(snapshot, options, out);
        return;
    }
}
