#include "platform/StopSignal.h"

#include "platform/Fiber.h"

namespace relay {

namespace {
// A call's own: kept per fiber where calls run on fibers.
const int kCurrentSlot = TFiber::NewLocalSlot();
TStopSignal* CurrentSignal() { return static_cast<TStopSignal*>(TFiber::Local(kCurrentSlot)); }
void SetCurrentSignal(TStopSignal* aSignal) { TFiber::Local(kCurrentSlot) = aSignal; }
}  // namespace

void TStopSignal::Stop() {
  std::lock_guard lock(fLock);
  if (fStopped) return;
  fStopped = true;
  for (auto& [id, callback] : fCallbacks) callback();
  fCallbacks.clear();
}

bool TStopSignal::Stopped() const {
  std::lock_guard lock(fLock);
  return fStopped;
}

bool TStopSignal::Subscribe(std::uint64_t& aId, TCallback aCallback) {
  std::lock_guard lock(fLock);
  if (fStopped) return false;
  aId = fNextId++;
  fCallbacks.emplace(aId, std::move(aCallback));
  return true;
}

void TStopSignal::Unsubscribe(std::uint64_t aId) {
  std::lock_guard lock(fLock);
  fCallbacks.erase(aId);
}

TStopSignal* TStopSignal::Current() { return CurrentSignal(); }

TStopSignal::TScope::TScope(TStopSignal& aSignal) : fPrevious(CurrentSignal()) { SetCurrentSignal(&aSignal); }

TStopSignal::TScope::~TScope() { SetCurrentSignal(fPrevious); }

}  // namespace relay
