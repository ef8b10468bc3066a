#include "service/CallCounting.h"

#include <sstream>

namespace relay {

void CountCallsInFlight(TROIndyHTTPServer& aServer, TRelayMetrics& aMetrics) {
  TROIdHTTPServer::TCommandEvent serve = aServer.IndyServer().OnCommandGet;
  aServer.IndyServer().OnCommandGet = [serve, &aMetrics](THTTPRequestInfo& aRequest, THTTPResponseInfo& aReply) {
    if (aRequest.Command() != "POST") return serve(aRequest, aReply);
    aMetrics.CallStarted();
    struct TEnded {
      TRelayMetrics& metrics;
      ~TEnded() { metrics.CallEnded(); }
    } ended{aMetrics};
    serve(aRequest, aReply);
  };
}

std::int64_t EstablishedConnections(std::string_view aTable, int aPort) {
  std::istringstream lines{std::string(aTable)};
  std::string line;
  std::getline(lines, line);  // the column titles
  std::int64_t count = 0;
  while (std::getline(lines, line)) {
    // "  sl  local_address rem_address   st ...": local "0100007F:1FA2", state 01 = established.
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    if (!(fields >> slot >> local >> remote >> state)) continue;
    const std::size_t colon = local.rfind(':');
    if (colon == std::string::npos || state != "01") continue;
    if (std::stoi(local.substr(colon + 1), nullptr, 16) == aPort) ++count;
  }
  return count;
}

}  // namespace relay
