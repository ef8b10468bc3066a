#include "client/ServiceProxy.h"

namespace relay {

ServiceProxy::ServiceProxy(CallMessage& aMessage, UpstreamChannel& aTransportChannel)
    : fMessage(aMessage), fTransportChannel(aTransportChannel) {}

void ServiceProxy::Invoke(const std::string& aLibraryName, const std::string& aMessageName,
                      std::initializer_list<ProxyParam> aParams, const TypeInfo& aResultType, void* aResult) {
  // The message talks HTTP to the channel itself (SOAPAction, content type) when it can.
  Transport* transport = dynamic_cast<Transport*>(&fTransportChannel);
  try {
    fMessage.InitializeRequest(transport, aLibraryName, GetInterfaceName(), aMessageName);
    for (const ProxyParam& param : aParams) fMessage.Write(param.name, TypeInfo_AnsiString, &param.value, 0);
    fMessage.FinalizeMessage();
    fTransportChannel.Dispatch(fMessage);
    fMessage.Read("Result", aResultType, aResult, 0);
  } catch (...) {
    try {
      fMessage.ClearAttributes(transport);
    } catch (...) {
      // The call's own failure is what the caller must see.
    }
    throw;
  }
  fMessage.ClearAttributes(transport);
}

}  // namespace relay
