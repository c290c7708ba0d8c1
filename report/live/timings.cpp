// The values of timings.h. A test copy of the program defines the macros.
#include "timings.h"

#ifndef VQREPORT_HEARTBEAT_SECONDS
#define VQREPORT_HEARTBEAT_SECONDS 60
#endif
#ifndef VQREPORT_EXEC_SECONDS
#define VQREPORT_EXEC_SECONDS 30
#endif

namespace report {

const int HeartbeatSeconds = VQREPORT_HEARTBEAT_SECONDS;
const int ExecLimitSeconds = VQREPORT_EXEC_SECONDS;

} // namespace report
