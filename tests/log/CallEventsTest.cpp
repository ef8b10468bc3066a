#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "log/CallEvents.h"
#include "log/CallScope.h"
#include "platform/Exceptions.h"

using namespace relay;

namespace {

void ServeCall(const std::string& anOperation) {
  CallScope call("127.0.0.1");
  call.Record().operation = anOperation;
}

// Each observer sees every call that ends while it is subscribed, even when another observer
// throws, and none after its subscription has ended.
TEST(CallEventsTest, ObserversSeeCallsWhileSubscribed) {
  std::vector<std::string> seen;
  CallSubscription failing([](const CallRecord&) { throw std::runtime_error("observer failed"); });
  {
    CallSubscription watching([&](const CallRecord& call) { seen.push_back(call.operation); });
    ServeCall("first");
    ServeCall("second");
  }
  ServeCall("third");
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
}

// A failure becomes the call's result: a refusal when a step said why the call was refused,
// otherwise a fault; the record keeps the error's class and text.
TEST(CallEventsTest, FailureBecomesFaultOrRefusal) {
  std::vector<CallRecord> seen;
  CallSubscription watching([&](const CallRecord& call) { seen.push_back(call); });
  {
    CallScope call("10.0.0.7");
    call.Failed(ESocketError("Connection reset by peer"));
  }
  {
    CallScope call("10.0.0.7");
    RefuseCall("unreadable request");
    call.Failed(std::runtime_error("Cannot load XML document"));
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].result, CallResult::Fault);
  EXPECT_EQ(seen[0].faultClass, "ESocketError");
  EXPECT_EQ(seen[0].faultText, "Connection reset by peer");
  EXPECT_EQ(seen[1].result, CallResult::Refused);
  EXPECT_EQ(seen[1].refusal, "unreadable request");
  EXPECT_EQ(seen[1].faultClass, "Exception");
  EXPECT_EQ(CurrentCall(), nullptr);
}

}  // namespace
