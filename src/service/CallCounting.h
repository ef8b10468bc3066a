// Feeds the metrics from the listener: the calls being handled, and the connections open to it.
#pragma once
#include <cstdint>
#include <string_view>

#include "server/uROIndyHTTPServer.h"
#include "service/RelayMetrics.h"

namespace relay {

// Counts each POST while aServer handles it. Set up before the server is switched on.
void CountCallsInFlight(TROIndyHTTPServer& aServer, TRelayMetrics& aMetrics);

// Established TCP connections whose local port is aPort, from a /proc/net/tcp style table.
std::int64_t EstablishedConnections(std::string_view aTable, int aPort);

}  // namespace relay
