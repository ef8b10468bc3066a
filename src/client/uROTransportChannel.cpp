#include "client/uROTransportChannel.h"

namespace relay {
namespace {

class TBusyGuard {
 public:
  TBusyGuard(bool& busy, bool skip) : fBusy(skip ? nullptr : &busy) {
    if (fBusy == nullptr) return;
    if (*fBusy) throw EROChannelBusy("Channel is busy. Try again later.");
    *fBusy = true;
  }
  ~TBusyGuard() {
    if (fBusy != nullptr) *fBusy = false;
  }
  TBusyGuard(const TBusyGuard&) = delete;
  TBusyGuard& operator=(const TBusyGuard&) = delete;

 private:
  bool* fBusy;
};

}  // namespace

TROTransportChannel::TROTransportChannel(std::string aName) : fName(std::move(aName)) {}

void TROTransportChannel::SetCurrentLocator(TROServerLocator* aLocator) {
  if (aLocator == nullptr || fServerLocators.IndexOf(aLocator) >= 0) fCurrentLocator = aLocator;
}

void TROTransportChannel::BeforeDispatch(IROMessage&) {}

void TROTransportChannel::CheckProperties() {}

void TROTransportChannel::AssignLocator(TROServerLocator& aLocator, const Exception* anException) {
  if (OnServerLocatorAssignment) OnServerLocatorAssignment(*this, aLocator, anException);
  ApplyLocator(aLocator);
}

int TROTransportChannel::SelectLoadBalancedLocator() {
  TROServerLocator* locator = nullptr;
  if ((DispatchOptions & doLoadBalanced) &&
      fServerLocators.GetNextLocator(locator, fLoadBalancerLocatorIdx, fLoadBalancerLocatorIdx, true)) {
    AssignLocator(*locator, nullptr);
    SetCurrentLocator(locator);
    fFaultToleranceLocatorIdx = fLoadBalancerLocatorIdx;
  }
  return fFaultToleranceLocatorIdx;
}

void TROTransportChannel::HandleFailover(int& initialIndex, bool& retry, const Exception* anException) {
  if (!(DispatchOptions & doFaultTolerant)) return;
  if (fCurrentLocator != nullptr && fCurrentLocator->DisableOnFailure) fCurrentLocator->SetEnabled(false);
  TROServerLocator* locator = nullptr;
  if (fServerLocators.GetNextLocator(locator, fFaultToleranceLocatorIdx, initialIndex, false)) {
    retry = true;
    AssignLocator(*locator, anException);
    SetCurrentLocator(locator);
  }
}

void TROTransportChannel::DispatchStreams(TROBinaryMemoryStream& aRequest, TROBinaryMemoryStream& aResponse) {
  TBusyGuard busy(fBusy, ThreadSafe);
  int initialIndex = SelectLoadBalancedLocator();
  if (OnSendStream) OnSendStream(aRequest);
  for (;;) {
    try {
      aRequest.Rewind();
      SendRequest(aRequest, aResponse);
      aResponse.Rewind();
      if (OnReceiveStream) {
        OnReceiveStream(aResponse);
        aResponse.Rewind();
      }
      return;
    } catch (const Exception& error) {
      bool retry = false;
      HandleFailover(initialIndex, retry, &error);
      if (!retry) throw;
    }
  }
}

bool TROTransportChannel::HandleDispatchError(const Exception& anException) {
  bool retry = false;
  bool sessionLost = dynamic_cast<const EROSessionNotFound*>(&anException) != nullptr;
  if (sessionLost && OnLoginNeeded)
    OnLoginNeeded(*this, anException, retry);
  else if (!sessionLost && OnException)
    OnException(*this, anException, retry);
  return retry;
}

void TROTransportChannel::Dispatch(IROMessage& aMessage) {
  bool again = false;
  try {
    BeforeDispatch(aMessage);
  } catch (const Exception& error) {
    if (!HandleDispatchError(error)) throw;
    again = true;
  }
  TROBinaryMemoryStream request;
  aMessage.WriteToStream(request);
  for (;;) {
    try {
      TROBinaryMemoryStream response;
      if (again) BeforeDispatch(aMessage);
      DispatchStreams(request, response);
      aMessage.ReadTransportProperties(dynamic_cast<IROTransport*>(this));
      aMessage.ReadFromStream(response);
      return;
    } catch (const Exception& error) {
      if (!HandleDispatchError(error)) throw;
      again = true;
    }
  }
}

}  // namespace relay
