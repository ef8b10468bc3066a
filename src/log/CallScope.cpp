/*
 * Keeps a pointer to the running call's scope in a fiber-local slot, where CurrentCall and
 * RefuseCall find it. Scopes nest: each remembers the one it replaced and restores it on
 * destruction, then publishes its record.
 */
#include "log/CallScope.h"

#include "log/CallEvents.h"
#include "platform/Exceptions.h"
#include "platform/Fiber.h"

namespace relay {
namespace {
// A call's own: kept per fiber where calls run on fibers.
const int kCurrentSlot = Fiber::NewLocalSlot();
CallScope* Current() { return static_cast<CallScope*>(Fiber::Local(kCurrentSlot)); }
void SetCurrent(CallScope* aScope) { Fiber::Local(kCurrentSlot) = aScope; }
}  // namespace

CallScope::CallScope(std::string aClient) : fStart(std::chrono::steady_clock::now()), fOuter(Current()) {
  fRecord.started = std::chrono::system_clock::now();
  fRecord.client = std::move(aClient);
  SetCurrent(this);
}

CallScope::~CallScope() {
  SetCurrent(fOuter);
  // Measured on the steady clock, so setting the system time during a call cannot distort it.
  fRecord.duration = std::chrono::steady_clock::now() - fStart;
  PublishCall(fRecord);
}

void CallScope::Failed(const std::exception& anError) {
  const auto* known = dynamic_cast<const Exception*>(&anError);
  // RefuseCall must have stored its reason before this runs, or the call counts as a fault.
  fRecord.result = fRecord.refusal.empty() ? CallResult::Fault : CallResult::Refused;
  fRecord.faultClass = known ? known->ClassName() : "Exception";
  fRecord.faultText = anError.what();
}

CallRecord* CurrentCall() noexcept { return Current() ? &Current()->Record() : nullptr; }

void RefuseCall(std::string aReason) {
  if (CallRecord* call = CurrentCall()) call->refusal = std::move(aReason);
}

}  // namespace relay
