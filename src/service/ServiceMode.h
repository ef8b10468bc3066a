// The relay without a window: for systemd and other supervisors. It needs no display.
#pragma once
#include "service/CommandLine.h"

namespace relay {

// Checks and starts the relay, reports readiness to systemd, then serves until SIGTERM or SIGINT
// (SIGHUP reloads). Returns the process's exit status: 0 after a clean stop, 1 when it could not
// start (the reason is on standard error). Call it before the process starts any thread.
int RunService(const ServiceOptions& options, const std::string& executablePath);

}  // namespace relay
