#include "client/uROProxy.h"

#include <map>
#include <mutex>

namespace relay {
namespace {

struct TProxyRegistry {
  std::mutex lock;
  std::map<std::string, TROProxyCreator> creators;  // by the identity's string form
};

TProxyRegistry& Registry() {
  static TProxyRegistry registry;
  return registry;
}

}  // namespace

TROProxy::TROProxy(IROMessage& aMessage, IROTransportChannel& aTransportChannel)
    : fMessage(aMessage), fTransportChannel(aTransportChannel) {}

TROProxy::TROProxy(std::string anInterfaceName, IROMessage& aMessage, IROTransportChannel& aTransportChannel)
    : fMessage(aMessage), fTransportChannel(aTransportChannel), fInterfaceName(std::move(anInterfaceName)) {}

std::string TROProxy::InterfaceName() const { return fInterfaceName.empty() ? GetInterfaceName() : fInterfaceName; }

void TROProxy::Invoke(const std::string& aLibraryName, const std::string& aMessageName,
                      std::initializer_list<TROProxyParam> aParams, const TTypeInfo& aResultType, void* aResult) {
  // The message talks HTTP to the channel itself (SOAPAction, content type) when it can.
  IROTransport* transport = dynamic_cast<IROTransport*>(&fTransportChannel);
  auto cleanUp = [&] {
    fMessage.ClearAttributes(transport);
    fMessage.ReleaseBuffers();
  };
  try {
    fMessage.InitializeRequest(transport, aLibraryName, InterfaceName(), aMessageName);
    for (const TROProxyParam& param : aParams) fMessage.Write(param.name, TypeInfo_AnsiString, &param.value, 0);
    fMessage.FinalizeMessage();
    fTransportChannel.Dispatch(fMessage);
    fMessage.Read("Result", aResultType, aResult, 0);
  } catch (...) {
    try {
      cleanUp();
    } catch (...) {
      // The call's own failure is what the caller must see.
    }
    throw;
  }
  cleanUp();
}

void RegisterProxyClass(const TGUID& anInterfaceID, TROProxyCreator aCreator) {
  std::lock_guard lock(Registry().lock);
  Registry().creators.emplace(GUIDToString(anInterfaceID), std::move(aCreator));
}

void UnregisterProxyClass(const TGUID& anInterfaceID) {
  std::lock_guard lock(Registry().lock);
  Registry().creators.erase(GUIDToString(anInterfaceID));
}

TROProxyCreator FindProxyClass(const TGUID& anInterfaceID) {
  std::lock_guard lock(Registry().lock);
  auto found = Registry().creators.find(GUIDToString(anInterfaceID));
  return found == Registry().creators.end() ? TROProxyCreator() : found->second;
}

}  // namespace relay
