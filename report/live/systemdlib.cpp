// libsystemd through dlopen: its calls taken by name once, the library kept
// open for the rest of the run.
#include "systemdlib.h"

#include <dlfcn.h>

namespace report {

namespace {

SystemdLibrary library;
bool tried = false;
bool loaded = false;

template <typename Call> bool Take(void* handle, const char* name, Call& call) {
    call = reinterpret_cast<Call>(::dlsym(handle, name));
    return call != nullptr;
}

} // namespace

const SystemdLibrary* LoadSystemd() {
    if (tried) return loaded ? &library : nullptr;
    tried = true;
    void* handle = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    SystemdLibrary found;
    if (!Take(handle, "sd_notify", found.sd_notify) ||
        !Take(handle, "sd_watchdog_enabled", found.sd_watchdog_enabled) ||
        !Take(handle, "sd_listen_fds", found.sd_listen_fds) ||
        !Take(handle, "sd_is_socket", found.sd_is_socket)) {
        ::dlclose(handle);
        return nullptr;
    }
    library = found;
    loaded = true;
    return &library;
}

} // namespace report
