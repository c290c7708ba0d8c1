// What the live loop tells systemd when it runs as a Type=notify service:
// ready once the first pass is out, its status after each pass, that it is
// alive while the loop turns, a reload, and that it stops. Outside systemd (no
// NOTIFY_SOCKET) every call here does nothing.
#pragma once

#include <cstdint>
#include <ctime>

namespace report {

struct ServiceNotifier {
    bool on = false;                    // NOTIFY_SOCKET was given
    bool ready = false;                 // READY=1 has been sent
    int64_t watchdogEveryMs = 0;        // half of WATCHDOG_USEC; 0: no watchdog for us
    int64_t nextWatchdogMs = INT64_MAX; // monotonic time of the next WATCHDOG=1
};

// What one STATUS= line says.
struct ServiceStatus {
    int boards = 0;
    int outputs = 0;
    int failing = 0;          // of the outputs and boards, those whose last pass failed
    std::time_t lastPass = 0; // when the last pass ran
};

// Reads what systemd set for this process; the watchdog's first beat is due
// half an interval from now.
void OpenServiceNotifier(ServiceNotifier& notifier);
// After a pass: READY=1 the first time, then STATUS= every time.
void TellServicePass(ServiceNotifier& notifier, const ServiceStatus& status);
// When the loop must next wake for the watchdog; INT64_MAX: never.
int64_t ServiceWakeMs(const ServiceNotifier& notifier);
// After each wait: WATCHDOG=1 once it is due.
void TellServiceAlive(ServiceNotifier& notifier);
// SIGHUP reads the configuration again: RELOADING=1 now, and READY=1
// with the next pass's status, whether the file was taken or kept out.
void TellServiceReloading(ServiceNotifier& notifier);
// The loop ends.
void TellServiceStopping(const ServiceNotifier& notifier);

} // namespace report
