/*
 * Keeps a set of callbacks that a single stop runs and clears, plus a per-fiber pointer to the
 * signal of the current call. One lock guards the stopped flag and the callbacks, so a
 * subscription is either run by Stop or refused.
 */
#include "platform/StopSignal.h"

#include "platform/Fiber.h"

namespace relay {

namespace {
// A call's own: kept per fiber where calls run on fibers.
const int kCurrentSlot = Fiber::NewLocalSlot();
StopSignal* CurrentSignal() { return static_cast<StopSignal*>(Fiber::Local(kCurrentSlot)); }
void SetCurrentSignal(StopSignal* aSignal) { Fiber::Local(kCurrentSlot) = aSignal; }
}  // namespace

// The lock is held while callbacks run, so a callback must not call back into the same signal.
void StopSignal::Stop() {
  std::lock_guard lock(fLock);
  if (fStopped) return;
  fStopped = true;
  for (auto& [id, callback] : fCallbacks) callback();
  fCallbacks.clear();
}

bool StopSignal::Stopped() const {
  std::lock_guard lock(fLock);
  return fStopped;
}

bool StopSignal::Subscribe(std::uint64_t& aId, Callback aCallback) {
  std::lock_guard lock(fLock);
  if (fStopped) return false;
  aId = fNextId++;
  fCallbacks.emplace(aId, std::move(aCallback));
  return true;
}

// An unknown id, or one already cleared by Stop, is ignored.
void StopSignal::Unsubscribe(std::uint64_t aId) {
  std::lock_guard lock(fLock);
  fCallbacks.erase(aId);
}

StopSignal* StopSignal::Current() { return CurrentSignal(); }

// Keeps the earlier signal, so scopes can nest.
StopSignal::Scope::Scope(StopSignal& aSignal) : fPrevious(CurrentSignal()) { SetCurrentSignal(&aSignal); }

StopSignal::Scope::~Scope() { SetCurrentSignal(fPrevious); }

}  // namespace relay
