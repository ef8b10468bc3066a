// The base of a service object: told around each call that it is activated and deactivated,
// and passes each notification on through its events.
#pragma once
#include <functional>

#include "server/uROServerIntf.h"

namespace relay {

class TRORemoteDataModule : public IROObject, public IROServiceActivation {
 public:
  using TActivateEvent = std::function<void(const TGUID& aClientID, IROMessage* aMessage)>;
  using TDeactivateEvent = std::function<void(const TGUID& aClientID)>;

  TActivateEvent OnActivate;
  TDeactivateEvent OnDeactivate;

  void Activate(const TGUID& aClientID, IROMessage* aMessage) override;
  void Deactivate(const TGUID& aClientID) override;
};

}  // namespace relay
