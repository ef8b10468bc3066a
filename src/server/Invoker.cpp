/*
 * Looks up the handler for a message's operation and runs it on an instance borrowed from the
 * service factory. The order is create, activate, handle, deactivate, release, and failures on the
 * way still release the instance.
 */
#include "server/Invoker.h"

#include "log/CallScope.h"
#include "platform/Exceptions.h"
#include "platform/StringUtils.h"

namespace relay {

void Invoker::RegisterHandler(const std::string& aName, Handler aHandler) {
  fHandlers.push_back({"Invoke_" + aName, std::move(aHandler)});
}

const Invoker::Handler* Invoker::FindHandler(const std::string& aMessageName) const {
  // The 7 skips "Invoke_". Case is ignored, and of two equal names the one registered first wins.
  for (const Entry& entry : fHandlers)
    if (entry.name.size() == aMessageName.size() + 7 && SameText(std::string_view(entry.name).substr(7), aMessageName))
      return &entry.handler;
  return nullptr;
}

bool Invoker::HandleMessage(ServiceFactory& aFactory, CallMessage& aMessage, Transport* aTransport) {
  const Handler* handler = FindHandler(aMessage.GetMessageName());
  if (!handler) {
    RefuseCall("unknown operation");
    throw EROException(
        Format("Unknown method %s for interface %s", aMessage.GetMessageName(), aFactory.GetInterfaceName()));
  }

  Guid clientID = aMessage.GetClientID();
  ServiceRootPtr instance = aFactory.CreateInstance(clientID);
  if (!instance)
    throw EROException(
        Format("Class factory did not return an instance of \"%s\"", aMessage.GetInterfaceName()));
  auto* activation = dynamic_cast<ServiceActivation*>(instance.get());
  try {
    // A failing Activate skips Deactivate and goes straight to the release below.
    if (activation) activation->Activate(clientID, &aMessage);
    try {
      (*handler)(*instance, aMessage, aTransport);
    } catch (...) {
      if (activation) activation->Deactivate(clientID);
      throw;
    }
    // Deactivate sits outside the inner try, so it is not run twice if it throws here.
    if (activation) activation->Deactivate(clientID);
  } catch (...) {
    aFactory.ReleaseInstance(clientID, instance);
    throw;
  }
  aFactory.ReleaseInstance(clientID, instance);
  return true;
}

}  // namespace relay
