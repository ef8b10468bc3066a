#include "client/ServiceProxy.h"

#include <cassert>

namespace relay {

ServiceProxy::ServiceProxy(CallMessage& aMessage, UpstreamChannel& aTransportChannel)
    : fMessage(aMessage), fTransportChannel(aTransportChannel) {}

void ServiceProxy::Invoke(const std::string& aLibraryName, const std::string& aMessageName,
                      std::span<const std::string_view> aNames,
                      std::initializer_list<std::reference_wrapper<const std::string>> aValues,
                      const TypeInfo& aResultType, void* aResult) {
  assert(aNames.size() == aValues.size());
  // The channel is no transport the message writes to: it sends what the message names.
  try {
    fMessage.InitializeRequest(nullptr, aLibraryName, GetInterfaceName(), aMessageName);
    const std::string_view* name = aNames.data();
    for (const std::string& value : aValues) fMessage.Write(std::string(*name++), TypeInfo_AnsiString, &value, 0);
    fMessage.FinalizeMessage();
    fTransportChannel.Dispatch(fMessage);
    fMessage.RaiseFault();
    fMessage.Read("Result", aResultType, aResult, 0);
  } catch (...) {
    try {
      fMessage.ClearAttributes(nullptr);
    } catch (...) {
      // The call's own failure is what the caller must see.
    }
    throw;
  }
  fMessage.ClearAttributes(nullptr);
}

}  // namespace relay
