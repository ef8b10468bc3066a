#include "server/RelayListener.h"

#include "platform/BuildSettings.h"

namespace relay {

TRelayListener CreateRelayListener(const std::string& anAddress, int aPort) {
  TRelayListener listener{std::make_shared<TROSOAPMessage>(), std::make_unique<TROIndyHTTPServer>()};
  listener.message->SetName("ROSOAPMessage");
  listener.message->SetSerializationOptions(kRelaySerializationOptions);
  listener.message->SetServerTargetNamespace(build::kServerTargetNamespace);
  TROHTTPDispatcher& dispatcher = listener.server->Dispatchers().Add();
  dispatcher.PathInfo = "SOAP";
  dispatcher.SetMessage(listener.message);
  listener.server->SetPort(aPort);
  if (!anAddress.empty()) listener.server->IndyServer().Bindings().push_back({anAddress, aPort});
  return listener;
}

}  // namespace relay
