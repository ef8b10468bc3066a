// The service's status port, apart from the traffic: GET /healthz answers 200 while the relay can
// take calls and 503 otherwise (what a load balancer's health check wants), GET /metrics the
// counters in the Prometheus text format, and, given a report, GET / the status page and
// GET /status the same as JSON.
#pragma once
#include <functional>
#include <string>

#include "http/ROIdHTTPServer.h"
#include "service/CommandLine.h"
#include "service/StatusPage.h"

namespace relay {

class TStatusServer {
 public:
  using THealthCheck = std::function<bool()>;
  using TMetricsText = std::function<std::string()>;
  using TReport = std::function<TStatusReport()>;

  // Listens at once; throws ESocketError when the address cannot be bound.
  TStatusServer(const TListenAddress& anAddress, THealthCheck aHealthCheck, TMetricsText aMetricsText,
                TReport aReport = {});
  ~TStatusServer();

  int Port() const { return fListener.Bindings().front().BoundPort; }

 private:
  void Answer(THTTPRequestInfo& aRequest, THTTPResponseInfo& aReply) const;

  THealthCheck fHealthCheck;
  TMetricsText fMetricsText;
  TReport fReport;
  TROIdHTTPServer fListener;
};

}  // namespace relay
