/*
 * Runs a request message through the handler registered for its operation, on an object obtained
 * from the class factory. The handler is looked up before the object is created, so an unknown
 * operation costs no instance. Two nested try blocks pair CreateInstance with ReleaseInstance and
 * Activate with Deactivate.
 */
#include "server/uROInvoker.h"

#include "log/CallScope.h"
#include "platform/Exceptions.h"
#include "platform/StringUtils.h"

namespace relay {

void TROInvoker::RegisterHandler(const std::string& aName, THandler aHandler) {
  fHandlers.push_back({"Invoke_" + aName, std::move(aHandler)});
}

const TROInvoker::THandler* TROInvoker::FindHandler(const std::string& aMessageName) const {
  // Stored names begin with the seven characters of "Invoke_", so "Ping" can only match an entry
  // of 11. With duplicates the first one registered wins.
  for (const TEntry& entry : fHandlers)
    if (entry.name.size() == aMessageName.size() + 7 && SameText(std::string_view(entry.name).substr(7), aMessageName))
      return &entry.handler;
  return nullptr;
}

bool TROInvoker::HandleMessage(IROClassFactory& aFactory, IROMessage& aMessage, IROTransport* aTransport) {
  const THandler* handler = FindHandler(aMessage.GetMessageName());
  if (!handler) {
    RefuseCall("unknown operation");
    throw EROException(
        Format("Unknown method %s for interface %s", aMessage.GetMessageName(), aFactory.GetInterfaceName()));
  }

  TGUID clientID = aMessage.GetClientID();
  IROObjectPtr instance = aFactory.CreateInstance(clientID);
  if (!instance)
    throw EROException(
        Format("Class factory did not return an instance of \"%s\"", aMessage.GetInterfaceName()));
  auto* activation = dynamic_cast<IROServiceActivation*>(instance.get());
  try {
    if (activation) activation->Activate(clientID, &aMessage);
    // Entered only once Activate has returned: after a failed activation the object is released
    // but not deactivated.
    try {
      (*handler)(*instance, aMessage, aTransport);
    } catch (...) {
      if (activation) activation->Deactivate(clientID);
      throw;
    }
    // Kept outside the inner try, so a Deactivate that throws here is not called a second time.
    if (activation) activation->Deactivate(clientID);
  } catch (...) {
    aFactory.ReleaseInstance(clientID, instance);
    throw;
  }
  aFactory.ReleaseInstance(clientID, instance);
  return true;
}

}  // namespace relay
