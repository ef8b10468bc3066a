#include "client/uROProxy.h"

namespace relay {

TROProxy::TROProxy(IROMessage& aMessage, IROTransportChannel& aTransportChannel)
    : fMessage(aMessage), fTransportChannel(aTransportChannel) {}

void TROProxy::Invoke(const std::string& aLibraryName, const std::string& aMessageName,
                      std::initializer_list<TROProxyParam> aParams, const TTypeInfo& aResultType, void* aResult) {
  // The message talks HTTP to the channel itself (SOAPAction, content type) when it can.
  IROTransport* transport = dynamic_cast<IROTransport*>(&fTransportChannel);
  try {
    fMessage.InitializeRequest(transport, aLibraryName, GetInterfaceName(), aMessageName);
    for (const TROProxyParam& param : aParams) fMessage.Write(param.name, TypeInfo_AnsiString, &param.value, 0);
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
