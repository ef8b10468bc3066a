/*
 * Wraps the server's request handler so that a POST is bracketed by a start and an end in the
 * metrics, while other requests pass straight through.
 */
#include "service/CallCounting.h"

namespace relay {

void CountCallsInFlight(TROIndyHTTPServer& aServer, TRelayMetrics& aMetrics) {
  TROIdHTTPServer::TCommandEvent serve = aServer.IndyServer().OnCommand;
  // Holds aMetrics by reference, so the metrics must outlive the handler.
  aServer.IndyServer().OnCommand = [serve, &aMetrics](THTTPRequestInfo& aRequest, THTTPResponseInfo& aReply) {
    if (aRequest.Command() != "POST") return serve(aRequest, aReply);
    aMetrics.CallStarted();
    // Its destructor ends the count also when serve throws.
    struct TEnded {
      TRelayMetrics& metrics;
      ~TEnded() { metrics.CallEnded(); }
    } ended{aMetrics};
    serve(aRequest, aReply);
  };
}

}  // namespace relay
