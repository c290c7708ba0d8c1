// libsystemd, loaded only when systemd gave this process something to use:
// a notification socket (NOTIFY_SOCKET) or listening sockets (LISTEN_FDS).
// Every other run of vqreport then starts without it and the compression
// and crypto libraries it brings.
#pragma once

#include <systemd/sd-daemon.h>

namespace report {

// The calls of libsystemd the live loop makes, with its names. Null until
// LoadSystemd succeeds.
struct SystemdLibrary {
    decltype(&::sd_notify) sd_notify = nullptr;
    decltype(&::sd_watchdog_enabled) sd_watchdog_enabled = nullptr;
    decltype(&::sd_listen_fds) sd_listen_fds = nullptr;
    decltype(&::sd_is_socket) sd_is_socket = nullptr;
};

// Loads it once; nullptr when it cannot be had (then there is nothing to
// tell systemd and no socket to take from it).
const SystemdLibrary* LoadSystemd();

} // namespace report
