// The base of a service object: told around each call that it is activated and deactivated and
// which transport the call came on, and passes each notification on through its events.
#pragma once
#include <functional>
#include <memory>

#include "server/uROServerIntf.h"

namespace relay {

// Sessions are not kept by this server; the events carry an empty one.
struct TROSession {};

class TRORemoteDataModule : public IROObject, public IROServiceActivation, public IRODispatchInfoReceiver {
 public:
  using TActivateEvent = std::function<void(const TGUID& aClientID, TROSession* aSession, IROMessage* aMessage)>;
  using TDeactivateEvent = std::function<void(const TGUID& aClientID, TROSession* aSession)>;
  using TGetDispatchInfoEvent = std::function<void(IROTransport* aTransport, IROMessage* aMessage)>;

  TActivateEvent OnActivate;
  TDeactivateEvent OnDeactivate;
  TGetDispatchInfoEvent OnGetDispatchInfo;

  void Activate(const TGUID& aClientID, IROMessage* aMessage) override;
  void Deactivate(const TGUID& aClientID) override;
  void SetDispatchInfo(IROTransport* aTransport, IROMessage* aMessage) override;

  const TGUID& ClientID() const { return fClientID; }
  // The transport of the call in progress; it belongs to the request and is dropped at deactivation.
  IROTransport* Transport() const { return fTransport; }

 private:
  TGUID fClientID;
  IROTransport* fTransport = nullptr;
};

}  // namespace relay
