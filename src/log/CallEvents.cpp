#include "log/CallEvents.h"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace relay {
namespace {

// Publishing takes the lock shared, so calls run observers in parallel; subscribing and
// unsubscribing take it alone, which is what makes an ended subscription never run again.
struct Observers {
  std::shared_mutex lock;
  std::map<unsigned long, CallObserver> byId;
  unsigned long lastId = 0;
};

Observers& TheObservers() {
  static Observers observers;
  return observers;
}

}  // namespace

CallSubscription::CallSubscription(CallObserver anObserver) {
  Observers& observers = TheObservers();
  std::unique_lock lock(observers.lock);
  fId = ++observers.lastId;
  observers.byId.emplace(fId, std::move(anObserver));
}

CallSubscription::~CallSubscription() { Unsubscribe(); }

CallSubscription::CallSubscription(CallSubscription&& anOther) noexcept : fId(anOther.fId) { anOther.fId = 0; }

CallSubscription& CallSubscription::operator=(CallSubscription&& anOther) noexcept {
  if (this != &anOther) {
    Unsubscribe();
    fId = anOther.fId;
    anOther.fId = 0;
  }
  return *this;
}

void CallSubscription::Unsubscribe() noexcept {
  if (fId == 0) return;
  Observers& observers = TheObservers();
  std::unique_lock lock(observers.lock);
  observers.byId.erase(fId);
  fId = 0;
}

void PublishCall(const CallRecord& aCall) noexcept {
  Observers& observers = TheObservers();
  std::shared_lock lock(observers.lock);
  for (const auto& [id, observer] : observers.byId) {
    // One failing observer must neither fail the call nor keep the others from seeing it.
    try {
      observer(aCall);
    } catch (...) {
    }
  }
}

}  // namespace relay
