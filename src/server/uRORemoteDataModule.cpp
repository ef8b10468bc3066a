/*
 * Relays activation notices to optional events; an unset one is skipped, since calling an empty
 * std::function throws.
 */
#include "server/uRORemoteDataModule.h"

namespace relay {

void TRORemoteDataModule::Activate(const TGUID& aClientID, IROMessage* aMessage) {
  if (OnActivate) OnActivate(aClientID, aMessage);
}

void TRORemoteDataModule::Deactivate(const TGUID& aClientID) {
  if (OnDeactivate) OnDeactivate(aClientID);
}

}  // namespace relay
