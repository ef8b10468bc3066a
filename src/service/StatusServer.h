// The service's status port, apart from the traffic: GET /healthz answers 200 while the relay can
// take calls and 503 otherwise (what a load balancer's health check wants), GET /metrics the
// counters in the Prometheus text format.
#pragma once
#include <functional>
#include <string>

#include "server/ROIdHTTPServer.h"
#include "service/CommandLine.h"

namespace relay {

class TStatusServer {
 public:
  using THealthCheck = std::function<bool()>;
  using TMetricsText = std::function<std::string()>;

  // Listens at once; throws ESocketError when the address cannot be bound.
  TStatusServer(const TListenAddress& anAddress, THealthCheck aHealthCheck, TMetricsText aMetricsText);
  ~TStatusServer();

  int Port() const { return fListener.Bindings().front().BoundPort; }

 private:
  void Answer(THTTPRequestInfo& aRequest, THTTPResponseInfo& aReply) const;

  THealthCheck fHealthCheck;
  TMetricsText fMetricsText;
  TROIdHTTPServer fListener;
};

}  // namespace relay
