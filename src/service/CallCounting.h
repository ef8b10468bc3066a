// Feeds the metrics from the listener: the calls being handled.
#pragma once

#include "server/uROIndyHTTPServer.h"
#include "service/RelayMetrics.h"

namespace relay {

// Counts each POST while aServer handles it. Set up before the server is switched on.
void CountCallsInFlight(TROIndyHTTPServer& aServer, TRelayMetrics& aMetrics);

}  // namespace relay
