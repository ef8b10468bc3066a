// Tells systemd how the service is doing. Without systemd (no $NOTIFY_SOCKET) each call does nothing.
#pragma once
#include <string>

namespace relay {

void NotifyReady(const std::string& status);
void NotifyReloading();
void NotifyStopping();

}  // namespace relay
