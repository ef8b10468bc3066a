/*
 * Passes each notification to its event if one is set, since calling an empty std::function
 * throws.
 */
#include "server/ServiceObject.h"

namespace relay {

void ServiceObject::Activate(const Guid& aClientID, CallMessage* aMessage) {
  if (OnActivate) OnActivate(aClientID, aMessage);
}

void ServiceObject::Deactivate(const Guid& aClientID) {
  if (OnDeactivate) OnDeactivate(aClientID);
}

}  // namespace relay
