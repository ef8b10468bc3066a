#include "server/uRORemoteDataModule.h"

namespace relay {

void TRORemoteDataModule::Activate(const TGUID& aClientID, IROMessage* aMessage) {
  fClientID = aClientID;
  if (OnActivate) OnActivate(aClientID, nullptr, aMessage);
}

void TRORemoteDataModule::SetDispatchInfo(IROTransport* aTransport, IROMessage* aMessage) {
  if (OnGetDispatchInfo) OnGetDispatchInfo(aTransport, aMessage);
  fTransport = aTransport;
}

void TRORemoteDataModule::Deactivate(const TGUID& aClientID) {
  if (OnDeactivate) OnDeactivate(aClientID, nullptr);
  fTransport = nullptr;
}

}  // namespace relay
