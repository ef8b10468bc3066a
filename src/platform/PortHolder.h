// Which program holds a listening port, so a window that cannot listen can say what to stop.
#pragma once
#include <optional>
#include <string>

namespace relay {

struct PortHolder {
  std::string program;  // "ProxyServer.exe"
  unsigned long process = 0;
  std::string service;  // the Windows service that runs in the process; empty: none
};

// Who listens on aPort (IPv4, TCP); nothing when the system does not tell (Linux) or nobody does.
// Where the system lists the port without its process (Wine), a running aLikelyService is named.
std::optional<PortHolder> FindPortHolder(int aPort, const std::string& aLikelyService);

}  // namespace relay
