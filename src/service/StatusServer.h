// The service's status port, apart from the traffic: GET /healthz answers 200 while the relay can
// take calls and 503 otherwise (what a load balancer's health check wants), GET /metrics the
// counters in the Prometheus text format, and, given a report, GET / the status page and
// GET /status the same as JSON.
#pragma once
#include <functional>
#include <string>

#include "http/HTTPListener.h"
#include "service/CommandLine.h"
#include "service/StatusPage.h"

namespace relay {

class StatusServer {
 public:
  using HealthCheck = std::function<bool()>;
  using MetricsText = std::function<std::string()>;
  using Report = std::function<StatusReport()>;

  // Listens at once; throws ESocketError when the address cannot be bound.
  StatusServer(const ListenAddress& anAddress, HealthCheck aHealthCheck, MetricsText aMetricsText,
                Report aReport = {});
  ~StatusServer();

  int Port() const { return fListener.Bindings().front().BoundPort; }

 private:
  void Answer(HTTPRequestInfo& aRequest, HTTPResponseInfo& aReply) const;

  HealthCheck fHealthCheck;
  MetricsText fMetricsText;
  Report fReport;
  HTTPListener fListener;
};

}  // namespace relay
