/*
 * Tells systemd of the relay's state through sd_notify, which does nothing when the process was
 * given no notify socket.
 */
#include <systemd/sd-daemon.h>

#include "service/ServiceNotify.h"

namespace relay {

void NotifyReady(const std::string& status) { sd_notify(0, ("READY=1\nSTATUS=" + status).c_str()); }

void NotifyReloading() { sd_notify(0, "RELOADING=1"); }

void NotifyStopping(std::chrono::seconds) {
  sd_notify(0, "STOPPING=1\nSTATUS=Stopping: finishing the calls in flight");
}

void WriteSystemLog(SystemLogKind, const std::string&) {}

}  // namespace relay
