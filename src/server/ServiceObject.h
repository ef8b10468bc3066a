// The base of a service object: told around each call that it is activated and deactivated,
// and passes each notification on through its events.
#pragma once
#include <functional>

#include "server/ServiceInterfaces.h"

namespace relay {

class ServiceObject : public ServiceRoot, public ServiceActivation {  // TRORemoteDataModule
 public:
  using ActivateEvent = std::function<void(const Guid& aClientID, CallMessage* aMessage)>;
  using DeactivateEvent = std::function<void(const Guid& aClientID)>;

  ActivateEvent OnActivate;
  DeactivateEvent OnDeactivate;

  void Activate(const Guid& aClientID, CallMessage* aMessage) override;
  void Deactivate(const Guid& aClientID) override;
};

}  // namespace relay
