#include "platform/StopSignal.h"

namespace relay {

namespace {
thread_local TStopSignal* tCurrent = nullptr;
}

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

TStopSignal* TStopSignal::Current() { return tCurrent; }

TStopSignal::TScope::TScope(TStopSignal& aSignal) : fPrevious(tCurrent) { tCurrent = &aSignal; }

TStopSignal::TScope::~TScope() { tCurrent = fPrevious; }

}  // namespace relay
