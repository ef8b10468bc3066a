// Feeds the metrics from the listener: every SOAP call it handles, and the connections open to it.
#pragma once
#include <cstdint>
#include <string_view>

#include "server/uROIndyHTTPServer.h"
#include "service/RelayMetrics.h"

namespace relay {

// Counts each SOAP call (a POST with a SOAPAction header) by operation and outcome, with its
// duration, while aServer serves. Set up before the server is switched on.
void CountRelayedCalls(TROIndyHTTPServer& aServer, TRelayMetrics& aMetrics);

// Established TCP connections whose local port is aPort, from a /proc/net/tcp style table.
std::int64_t EstablishedConnections(std::string_view aTable, int aPort);

}  // namespace relay
