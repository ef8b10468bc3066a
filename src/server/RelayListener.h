// The relay's listener as every host sets it up: one dispatcher at "SOAP" over a SOAP message with
// the relay's serialization options and served namespace. The window, the service and the tests
// all start from it, so none of them can drift from the others.
#pragma once
#include <memory>
#include <string>

#include "server/HTTPEndpoint.h"
#include "soap/SoapMessage.h"

namespace relay {

struct RelayListener {
  std::shared_ptr<SoapMessage> message;
  std::unique_ptr<HTTPEndpoint> server;  // inactive; the caller switches it on
};

// anAddress empty: every IPv4 interface, bound afresh on every start. A given address is bound
// on the first start only, as switching off forgets bindings. aPort 0: an ephemeral port,
// readable from the server's Port() once listening.
RelayListener CreateRelayListener(const std::string& anAddress, int aPort);

}  // namespace relay
