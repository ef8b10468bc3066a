// Finished calls, for whoever shows or counts them: the log, the window, a metrics endpoint.
//
//   relay::CallSubscription calls([](const relay::CallRecord& call) { ... });
//
// Every SOAP call the listener serves, relayed or refused, is published once, when it has ended.
// An observer runs on the thread that served the call, right after the call, while other calls
// may run other observers at the same time: it must be quick and thread-safe, must never block
// (hand the record over to its own thread, e.g. with a queued Qt signal, when it needs more) and
// must not subscribe or unsubscribe from inside. An exception it throws is dropped.
//
// The subscription ends with its object; the destructor waits for observer runs in progress, so
// after it an observer never runs again and may capture objects that live as long as the
// subscription.
#pragma once
#include <functional>

#include "log/CallRecord.h"

namespace relay {

using CallObserver = std::function<void(const CallRecord& aCall)>;

class CallSubscription {
 public:
  CallSubscription() = default;
  explicit CallSubscription(CallObserver anObserver);
  ~CallSubscription();
  CallSubscription(CallSubscription&& anOther) noexcept;
  CallSubscription& operator=(CallSubscription&& anOther) noexcept;
  CallSubscription(const CallSubscription&) = delete;
  CallSubscription& operator=(const CallSubscription&) = delete;

 private:
  void Unsubscribe() noexcept;
  unsigned long fId = 0;  // 0: no subscription
};

// Runs every current observer with the finished call.
void PublishCall(const CallRecord& aCall) noexcept;

}  // namespace relay
