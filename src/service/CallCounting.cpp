#include "service/CallCounting.h"

#include <chrono>
#include <sstream>

#include "contract/HalcyraLibrary_Intf.h"

namespace relay {
namespace {

// The operation a SOAPAction names after its "#"; "other" for anything the contract lacks, so a
// caller cannot make up label values.
std::string OperationOf(std::string_view aSoapAction) {
  if (!aSoapAction.empty() && aSoapAction.front() == '"') aSoapAction.remove_prefix(1);
  if (!aSoapAction.empty() && aSoapAction.back() == '"') aSoapAction.remove_suffix(1);
  const std::size_t hash = aSoapAction.rfind('#');
  const std::string_view name = hash == std::string_view::npos ? aSoapAction : aSoapAction.substr(hash + 1);
  return FindHalcyraOperation(name) ? std::string(name) : "other";
}

}  // namespace

void CountRelayedCalls(TROIndyHTTPServer& aServer, TRelayMetrics& aMetrics) {
  TROIdHTTPServer::TCommandEvent serve = aServer.IndyServer().OnCommandGet;
  aServer.IndyServer().OnCommandGet = [serve, &aMetrics](THTTPRequestInfo& aRequest, THTTPResponseInfo& aReply) {
    if (aRequest.Command() != "POST" || aRequest.Header("SOAPAction").empty()) return serve(aRequest, aReply);
    const auto started = std::chrono::steady_clock::now();
    aMetrics.CallStarted();
    auto finish = [&](const char* anOutcome) {
      aMetrics.CallFinished(OperationOf(aRequest.Header("SOAPAction")), anOutcome,
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    };
    try {
      serve(aRequest, aReply);
    } catch (...) {
      finish("error");
      throw;
    }
    finish(aReply.ResponseNo == 200 ? "answered" : "fault");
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
