// The record of the call in progress. A call runs on one thread (or fiber) from its request to its
// reply, so the dispatch opens a scope there and the parts further down (the relay service, the
// upstream channel) find the record through CurrentCall() without it being passed through every
// interface. Outside a call, CurrentCall() is null and nothing is recorded.
#pragma once
#include <chrono>
#include <exception>
#include <string>

#include "log/CallRecord.h"

namespace relay {

class CallScope {
 public:
  explicit CallScope(std::string aClient);
  // Stamps the duration and publishes the record (see CallEvents.h).
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  CallRecord& Record() noexcept { return fRecord; }
  // The caller gets a fault for this error: a refusal when the call was refused, a fault otherwise.
  void Failed(const std::exception& anError);

 private:
  CallRecord fRecord;
  std::chrono::steady_clock::time_point fStart;
  CallScope* fOuter;
};

// The record of the call this thread serves; null outside a call.
CallRecord* CurrentCall() noexcept;

// Marks the call in progress (if any) as not relayed, for the given reason.
void RefuseCall(std::string aReason);

}  // namespace relay
