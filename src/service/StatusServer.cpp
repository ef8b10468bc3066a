#include "service/StatusServer.h"

namespace relay {

StatusServer::StatusServer(const ListenAddress& anAddress, HealthCheck aHealthCheck, MetricsText aMetricsText,
                             Report aReport)
    : fHealthCheck(std::move(aHealthCheck)), fMetricsText(std::move(aMetricsText)), fReport(std::move(aReport)) {
  fListener.OnCommand = [this](HTTPRequestInfo& aRequest, HTTPResponseInfo& aReply) { Answer(aRequest, aReply); };
  // Silent connections cost a socket each and are cut off soon; no one address may hold more than
  // a few of them, and when all are taken a new connection ends the one that has waited longest,
  // so a health check gets through however many silent connections many addresses open.
  fListener.MaxConnections = 1024;
  fListener.MaxConnectionsPerSource = 64;
  fListener.EndOldestWaitingWhenFull = true;
  fListener.RequestTimeout = std::chrono::seconds(5);
  fListener.Bindings().push_back({anAddress.address, anAddress.port});
  fListener.SetListening(true);
}

StatusServer::~StatusServer() { fListener.SetListening(false); }

void StatusServer::Answer(HTTPRequestInfo& aRequest, HTTPResponseInfo& aReply) const {
  aReply.ContentType = "text/plain; charset=utf-8";
  if (aRequest.Document() == "/healthz") {
    const bool healthy = fHealthCheck();
    aReply.ResponseNo = healthy ? 200 : 503;
    aReply.ContentStream.Write(healthy ? "ok\n" : "unavailable\n");
  } else if (aRequest.Document() == "/metrics") {
    aReply.ContentType = "text/plain; version=0.0.4; charset=utf-8";
    aReply.ContentStream.Write(fMetricsText());
  } else if (fReport && aRequest.Document() == "/") {
    aReply.ContentType = "text/html; charset=utf-8";
    aReply.ContentStream.Write(StatusPageHtml(fReport()));
  } else if (fReport && aRequest.Document() == "/status") {
    aReply.ContentType = "application/json";
    aReply.ContentStream.Write(StatusJson(fReport()));
  } else {
    aReply.ResponseNo = 404;
    aReply.ContentStream.Write("not found; try /healthz or /metrics\n");
  }
}

}  // namespace relay
