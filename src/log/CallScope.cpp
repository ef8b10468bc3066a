#include "log/CallScope.h"

#include "log/CallEvents.h"
#include "platform/Exceptions.h"

namespace relay {
namespace {
thread_local CallScope* tCurrent = nullptr;
}

CallScope::CallScope(std::string aClient) : fStart(std::chrono::steady_clock::now()), fOuter(tCurrent) {
  fRecord.started = std::chrono::system_clock::now();
  fRecord.client = std::move(aClient);
  tCurrent = this;
}

CallScope::~CallScope() {
  tCurrent = fOuter;
  fRecord.duration = std::chrono::steady_clock::now() - fStart;
  PublishCall(fRecord);
}

void CallScope::Failed(const std::exception& anError) {
  const auto* known = dynamic_cast<const Exception*>(&anError);
  fRecord.result = fRecord.refusal.empty() ? CallResult::Fault : CallResult::Refused;
  fRecord.faultClass = known ? known->ClassName() : "Exception";
  fRecord.faultText = anError.what();
}

CallRecord* CurrentCall() noexcept { return tCurrent ? &tCurrent->Record() : nullptr; }

void RefuseCall(std::string aReason) {
  if (CallRecord* call = CurrentCall()) call->refusal = std::move(aReason);
}

}  // namespace relay
