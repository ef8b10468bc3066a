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

class HttpRelayServer {
 public:
  // Relay service objects get their upstream from anUpstream (empty: the configured servers).
  explicit HttpRelayServer(UpstreamFactory anUpstream, RelayConfig aConfig = {});
  ~HttpRelayServer();

  int Port() const { return fPort; }
  Relay& RelayOf() { return fRelay; }
  HTTPEndpoint& Server() { return fRelay.Server(); }

 private:
  Relay fRelay;
  int fPort = 0;
};

using Parameters = std::vector<std::pair<std::string, std::string>>;

// A SOAP 1.1 request envelope for a call with string parameters, as the relay's own kind of
// client writes it; the RPC element is in the namespace "urn:HalcyraLibrary-<service>".
std::string SoapRequest(std::string_view anOperation, const Parameters& aParameters,
                        std::string_view aService = "HalcyraService");

// Posts the call to /SOAP with the matching SOAPAction header.
HttpReply PostSoap(int aPort, std::string_view anOperation, const Parameters& aParameters,
                    std::string_view aService = "HalcyraService");

// The text of the first element with that local name in a reply body; empty when absent.
std::string ElementText(std::string_view aXml, std::string_view aLocalName);

}  // namespace relay::test
