/*
 * Builds a listener in one call: the message is configured before the dispatcher gets it, and the
 * server comes back with its port set but not switched on.
 */
#include "server/RelayListener.h"

#include "platform/BuildSettings.h"

namespace relay {

RelayListener CreateRelayListener(const std::string& anAddress, int aPort) {
  RelayListener listener{std::make_shared<SoapMessage>(), std::make_unique<HTTPEndpoint>()};
  listener.message->SetName("ROSOAPMessage");
  listener.message->SetSerializationOptions(kRelaySerializationOptions);
  listener.message->SetServerTargetNamespace(build::kServerTargetNamespace);
  HTTPDispatcher& dispatcher = listener.server->Dispatchers().Add();
  dispatcher.PathInfo = "SOAP";
  dispatcher.SetMessage(listener.message);
  listener.server->SetPort(aPort);
  // A binding carries its own port, so the port is given here again.
  if (!anAddress.empty()) listener.server->Listener().Bindings().push_back({anAddress, aPort});
  return listener;
}

}  // namespace relay
