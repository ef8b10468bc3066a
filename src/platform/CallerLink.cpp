#include "platform/CallerLink.h"

#include <boost/asio/post.hpp>

#include "platform/Fiber.h"

namespace relay {

namespace {
// A call's own: kept per fiber where calls run on fibers.
const int kCurrentSlot = Fiber::NewLocalSlot();
CallerLink* CurrentLink() { return static_cast<CallerLink*>(Fiber::Local(kCurrentSlot)); }
void SetCurrentLink(CallerLink* aLink) { Fiber::Local(kCurrentSlot) = aLink; }

// A waiter is resumed from its own thread's loop: until it has suspended, its fiber holds that thread.
void ResumeLater(Fiber& aFiber) {
  boost::asio::post(aFiber.Executor(), [fiber = &aFiber] { fiber->Resume(); });
}
}  // namespace

void UpstreamPlaces::SetCount(std::size_t aCount) {
  std::lock_guard lock(fLock);
  fCount = aCount;
}

bool UpstreamPlaces::Take(Fiber& aFiber, StopSignal* aStop, StopSignal& aHangUp) {
  Waiter waiter{&aFiber};
  {
    std::lock_guard lock(fLock);
    if (fQueue.empty() && fTaken < fCount) {
      ++fTaken;
      return true;
    }
    waiter.at = fQueue.insert(fQueue.end(), &waiter);
  }
  StopSignal* cancels[] = {aStop, &aHangUp};
  std::uint64_t ids[2] = {};
  for (int i = 0; i < 2; ++i) {
    if (cancels[i] != nullptr && !cancels[i]->Subscribe(ids[i], [this, &waiter] { Withdraw(waiter); })) {
      cancels[i] = nullptr;
      Withdraw(waiter);
    }
  }
  aFiber.Suspend();
  for (int i = 0; i < 2; ++i)
    if (cancels[i] != nullptr) cancels[i]->Unsubscribe(ids[i]);
  return waiter.granted;
}

// A freed place goes straight to the first waiter, so no call can overtake the queue.
void UpstreamPlaces::Give() {
  std::unique_lock lock(fLock);
  if (fQueue.empty() || fTaken > fCount) {
    --fTaken;
    return;
  }
  Waiter& next = *fQueue.front();
  fQueue.pop_front();
  next.queued = false;
  next.granted = true;
  lock.unlock();
  ResumeLater(*next.fiber);
}

void UpstreamPlaces::Withdraw(Waiter& aWaiter) {
  std::unique_lock lock(fLock);
  if (!aWaiter.queued) return;
  fQueue.erase(aWaiter.at);
  aWaiter.queued = false;
  lock.unlock();
  ResumeLater(*aWaiter.fiber);
}

void CallerLink::HangUp() {
  fHungUp.Stop();
  GivePlace();
}

// The caller may hang up between the place being given to this call and the call going on.
bool CallerLink::TakePlace(StopSignal* aStop) {
  Fiber* fiber = Fiber::Current();
  if (fiber == nullptr || fHoldsPlace) return true;  // off a fiber no call can wait its turn
  fHoldsPlace = fPlaces.Take(*fiber, aStop, fHungUp);
  if (fHungUp.Stopped() || (aStop != nullptr && aStop->Stopped())) GivePlace();
  return fHoldsPlace;
}

void CallerLink::GivePlace() {
  if (!fHoldsPlace) return;
  fHoldsPlace = false;
  fPlaces.Give();
}

CallerLink* CallerLink::Current() { return CurrentLink(); }

CallerLink::Scope::Scope(CallerLink& aLink) : fPrevious(CurrentLink()) { SetCurrentLink(&aLink); }

CallerLink::Scope::~Scope() { SetCurrentLink(fPrevious); }

}  // namespace relay
