// systemd's notifications through libsystemd's sd_notify, loaded only when
// NOTIFY_SOCKET is set. A message that cannot be sent is dropped: systemd
// then judges the service by what it missed (a start that never got ready,
// a watchdog that stopped), which is what it is for; so is a libsystemd
// that cannot be loaded.
#include "servicenotify.h"

#include "monotonic.h"
#include "reporttext.h"
#include "systemdlib.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace report {

namespace {

std::string Counted(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Only called once OpenServiceNotifier has loaded the library.
void Notify(const char* state) {
    LoadSystemd()->sd_notify(0, state);
}

} // namespace

void OpenServiceNotifier(ServiceNotifier& notifier) {
    notifier = ServiceNotifier{};
    const char* socket = std::getenv("NOTIFY_SOCKET");
    if (socket == nullptr || *socket == '\0') return;
    const SystemdLibrary* systemd = LoadSystemd();
    if (systemd == nullptr) return;
    notifier.on = true;
    uint64_t usec = 0;
    // Only when WATCHDOG_PID is this process (or unset): a child of ours
    // that inherited the variables is not watched for us.
    if (systemd->sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        notifier.watchdogEveryMs = std::max<int64_t>(1, int64_t(usec / 2000));
        notifier.nextWatchdogMs = MonotonicMs() + notifier.watchdogEveryMs;
    }
}

void TellServicePass(ServiceNotifier& notifier, const ServiceStatus& status) {
    if (!notifier.on) return;
    const std::string line = "STATUS=" + Counted(status.boards, "board", "boards") + ", " +
                             Counted(status.outputs, "output", "outputs") + ", " +
                             std::to_string(status.failing) + " failing; last pass " +
                             LocalTimeText(status.lastPass);
    if (!notifier.ready) {
        Notify(("READY=1\n" + line).c_str());
        notifier.ready = true;
    } else {
        Notify(line.c_str());
    }
}

int64_t ServiceWakeMs(const ServiceNotifier& notifier) {
    return notifier.nextWatchdogMs;
}

void TellServiceAlive(ServiceNotifier& notifier) {
    if (notifier.watchdogEveryMs == 0) return;
    const int64_t now = MonotonicMs();
    if (now < notifier.nextWatchdogMs) return;
    Notify("WATCHDOG=1");
    notifier.nextWatchdogMs = now + notifier.watchdogEveryMs;
}

void TellServiceReloading(ServiceNotifier& notifier) {
    if (!notifier.on) return;
    // systemd matches the reload by the monotonic clock's time of it.
    const std::string line =
        "RELOADING=1\nSTATUS=reading the configuration again\nMONOTONIC_USEC=" +
        std::to_string(uint64_t(MonotonicMs()) * 1000);
    Notify(line.c_str());
    notifier.ready = false;
}

void TellServiceStopping(const ServiceNotifier& notifier) {
    if (notifier.on) Notify("STOPPING=1\nSTATUS=stopping");
}

} // namespace report
