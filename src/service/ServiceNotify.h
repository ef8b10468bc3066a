// Tells the service manager how the service is doing: systemd on Linux (nothing happens without
// $NOTIFY_SOCKET), the Service Control Manager on Windows (nothing happens outside it).
#pragma once
#include <chrono>
#include <string>

namespace relay {

void NotifyReady(const std::string& status);
void NotifyReloading();
// The grace is how long the stop may take before the manager may call the service hung.
void NotifyStopping(std::chrono::seconds grace);

// Start, stop and refused starts for the system's own log where the operator looks first: the
// Windows event log. On Linux the journal already holds standard error, so nothing is written.
enum class SystemLogKind { kInformation, kWarning, kError };
void WriteSystemLog(SystemLogKind kind, const std::string& text);

}  // namespace relay
