// What the service manager or the operator asks of a running service: stop (SIGTERM, SIGINT, the
// Service Control Manager's stop, Ctrl-C) or read the settings again (SIGHUP, the reload control).
#pragma once
#include <chrono>

namespace relay {

enum class ServiceEvent { kStop, kReload, kTimeout };

// Made on the main thread before any other thread starts: on Linux it blocks the signals in every
// thread, so they arrive only where WaitForServiceEvent waits for them.
class ServiceEvents {
 public:
  ServiceEvents();
  ServiceEvents(const ServiceEvents&) = delete;
  ServiceEvents& operator=(const ServiceEvents&) = delete;

  // The next request, or kTimeout when none came within the time given.
  ServiceEvent Wait(std::chrono::seconds timeout);
};

// Hands a request to the waiting service (Windows: from the control handler or Ctrl-C).
void PostServiceEvent(ServiceEvent event);

}  // namespace relay
