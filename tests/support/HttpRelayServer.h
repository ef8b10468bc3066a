// A relay for tests, listening on 127.0.0.1 with an ephemeral port from construction to end.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Relay.h"
#include "support/HttpTestClient.h"

namespace relay::test {

class THttpRelayServer {
 public:
  // Relay service objects get their upstream from anUpstream (empty: the configured servers).
  explicit THttpRelayServer(TUpstreamFactory anUpstream, TRelayConfig aConfig = {});
  ~THttpRelayServer();

  int Port() const { return fPort; }
  TRelay& Relay() { return fRelay; }
  TROIndyHTTPServer& Server() { return fRelay.Server(); }

 private:
  TRelay fRelay;
  int fPort = 0;
};

using TParameters = std::vector<std::pair<std::string, std::string>>;

// A SOAP 1.1 request envelope for a call with string parameters, as the relay's own kind of
// client writes it; the RPC element is in the namespace "urn:HalcyraLibrary-<service>".
std::string SoapRequest(std::string_view anOperation, const TParameters& aParameters,
                        std::string_view aService = "HalcyraService");

// Posts the call to /SOAP with the matching SOAPAction header.
THttpReply PostSoap(int aPort, std::string_view anOperation, const TParameters& aParameters,
                    std::string_view aService = "HalcyraService");

// The text of the first element with that local name in a reply body; empty when absent.
std::string ElementText(std::string_view aXml, std::string_view aLocalName);

}  // namespace relay::test
