// The relay service: the hospital code check, forwarding every parameter unchanged, and which
// upstream failures pass through and which are wrapped.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "contract/HalcyraLibrary_Intf.h"
#include "contract/HalcyraService_Impl.h"
#include "contract/RelaySettings.h"

namespace relay {
namespace {

// Records what reached it and answers with a fixed result, or throws the scripted failure.
class StandInUpstream : public IHalcyraService {
 public:
  std::vector<std::string> calls;
  // Holds the latest call alone: Answer overwrites it each time, and GetServerDateTime leaves it
  // empty.
  std::vector<std::string> lastArguments;
  // An empty function means success. A set one is run on each call until it is replaced, and it
  // fails the call by throwing.
  std::function<void()> failure;

  std::string GetServerDateTime() override { return Answer("GetServerDateTime", {}); }
  std::string isClaimEligible(const std::string& a1, const std::string& a2, const std::string& a3,
                              const std::string& a4, const std::string& a5, const std::string& a6,
                              const std::string& a7, const std::string& a8, const std::string& a9,
                              const std::string& a10, const std::string& a11, const std::string& a12,
                              const std::string& a13, const std::string& a14, const std::string& a15,
                              const std::string& a16, const std::string& a17, const std::string& a18,
                              const std::string& a19, const std::string& a20, const std::string& a21,
                              const std::string& a22, const std::string& a23, const std::string& a24,
                              const std::string& a25, const std::string& a26, const std::string& a27) override {
    return Answer("isClaimEligible", {a1,  a2,  a3,  a4,  a5,  a6,  a7,  a8,  a9,  a10, a11, a12, a13, a14,
                                      a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27});
  }
  std::string QovixUpload(const std::string& a, const std::string& b, const std::string& c,
                          const std::string& d) override {
    return Answer("QovixUpload", {a, b, c, d});
  }
  std::string GetUploadedClaimsMap(const std::string& a, const std::string& b, const std::string& c,
                                   const std::string& d) override {
    return Answer("GetUploadedClaimsMap", {a, b, c, d});
  }
  bool QovixFileCheck(const std::string& a, const std::string& b, const std::string& c,
                      const std::string& d) override {
    // The contract wants a Boolean, so the text from Answer is compared with the text it builds
    // for this operation. The result is therefore true unless failure throws first.
    return Answer("QovixFileCheck", {a, b, c, d}) == "upstream QovixFileCheck";
  }

 private:
  // Shared by all five operations. Recording comes before failure runs, so a call that ends in an
  // exception still shows up in calls and lastArguments. For "QovixUpload" the result is "upstream
  // QovixUpload", which lets a test tell which operation was reached.
  std::string Answer(std::string operation, std::vector<std::string> arguments) {
    calls.push_back(operation);
    lastArguments = std::move(arguments);
    if (failure) failure();
    return "upstream " + operation;
  }
};

class RelayServiceTest : public ::testing::Test {
 protected:
  // Starts with no code registered, so service is never null when TearDown deactivates it, even if
  // a test registers nothing itself.
  void SetUp() override { Register(""); }
  void TearDown() override { service->Deactivate(clientID); }

  // A fresh service object, relaying with code as the registered one.
  void Register(const std::string& code) {
    // On the call from SetUp there is no service yet. Later calls deactivate the old one before
    // its pointer is replaced, so each activation is paired with a deactivation under the same
    // client id.
    if (service) service->Deactivate(clientID);
    auto config = std::make_shared<const RelayConfig>(RelayConfig{{}, code});
    service = std::make_shared<HalcyraService>(config, [this](HalcyraService&) { return upstream; });
    // The service can forward only after activation, so this must happen before a test makes its
    // first call.
    service->Activate(clientID, nullptr);
  }

  Guid clientID = NewGuid();
  // The fixture keeps its own reference, so what was recorded stays readable after the service has
  // let go of its upstream.
  std::shared_ptr<StandInUpstream> upstream = std::make_shared<StandInUpstream>();
  std::shared_ptr<HalcyraService> service;
};

// The four operations that carry a hospital code, each called with the given code.
const std::vector<std::pair<const char*, std::function<std::string(IHalcyraService&, const std::string&)>>>
    kCheckedOperations = {
        {"isClaimEligible",
         [](IHalcyraService& s, const std::string& code) {
           // The code is the third of 27 parameters and the others do not matter here. This entry
           // has to stay first in the table, because later tests pick isClaimEligible as
           // kCheckedOperations[0].
           return s.isClaimEligible("u", "p", code, "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                                    "", "", "", "", "", "", "", "");
         }},
        {"QovixUpload", [](IHalcyraService& s, const std::string& code) { return s.QovixUpload("u", "p", code, "x"); }},
        {"GetUploadedClaimsMap",
         [](IHalcyraService& s, const std::string& code) { return s.GetUploadedClaimsMap("u", "p", code, "t"); }},
        {"QovixFileCheck",
         [](IHalcyraService& s, const std::string& code) {
           // The Boolean is turned into text so that all four entries can share one function
           // signature.
           return std::string(s.QovixFileCheck("u", "p", code, "x") ? "true" : "false");
         }},
};

// Only the exact registered code passes: case counts, nothing is trimmed. While no code is
// registered every call is refused, so an empty code never passes.
TEST_F(RelayServiceTest, HospitalCodeCheck) {
  const std::string unauthorized = "Unauthorized use of certificate";
  const std::string unregistered =
      "No hospital code is registered: the relay refuses every call until it is started with a client "
      "certificate whose common name begins with the hospital code";
  // The pair of empty strings is the telling case: both sides are equal, yet the expected answer
  // is the unregistered refusal, so a plain comparison of the codes would not be enough. An empty
  // registered code also decides the message when a real code is sent.
  struct Case {
    const char* registered;
    const char* sent;
    const std::string* refusal;  // none: forwarded
  } cases[] = {
      {"H12345678", "H12345678", nullptr},        {"h12345678", "H12345678", &unauthorized},
      {"H12345678", " H12345678", &unauthorized}, {"H12345678", "H12345678 ", &unauthorized},
      {"H12345678", "", &unauthorized},           {"", "", &unregistered},
      {"", "H12345678", &unregistered},
  };
  for (const Case& c : cases) {
    Register(c.registered);
    for (const auto& [name, call] : kCheckedOperations) {
      SCOPED_TRACE(std::string(name) + " registered \"" + c.registered + "\" sent \"" + c.sent + "\"");
      upstream->calls.clear();
      if (c.refusal == nullptr) {
        EXPECT_NO_THROW(call(*service, c.sent));
        // Comparing the whole list proves that the call was forwarded exactly once and to the
        // operation of the same name.
        EXPECT_EQ(upstream->calls, std::vector<std::string>{name});
        continue;
      }
      try {
        call(*service, c.sent);
        // Reached only if the call returned normally. The failure is not fatal, so the remaining
        // combinations still run.
        ADD_FAILURE() << "the call was not refused";
      } catch (const HalcyraException& refused) {
        // A refusal carries its text twice, as the exception's own message and in the contract's
        // MESSAGE field, with CODE 0. Clients may read either, so both are compared.
        EXPECT_EQ(refused.Message(), *c.refusal);
        EXPECT_EQ(refused.CODE(), 0);
        EXPECT_EQ(refused.MESSAGE(), *c.refusal);
      }
      // The refusal must come before forwarding: an exception raised after the upstream had been
      // called would pass the checks above but fail here.
      EXPECT_TRUE(upstream->calls.empty());
    }
  }
}

// GetServerDateTime takes no code: it is forwarded while a code is registered, refused while none is.
TEST_F(RelayServiceTest, ServerDateTimeNeedsARegisteredCode) {
  {
    Register("H12345678");
    EXPECT_EQ(service->GetServerDateTime(), "upstream GetServerDateTime");
  }
  Register("");
  EXPECT_THROW(service->GetServerDateTime(), HalcyraException);
  // The count spans both registrations: one call from the forwarded request, none added by the
  // refused one.
  EXPECT_EQ(upstream->calls.size(), 1u);
}

// Every parameter reaches the upstream unchanged and in order; the result comes back unchanged.
TEST_F(RelayServiceTest, ParametersAndResultsPassUnchanged) {
  // The third parameter is the hospital code, and the loop below puts "p3" there, so this
  // registration lets the call through.
  Register("p3");
  std::vector<std::string> sent;
  // Each value is different, with "p1" at index 0 and "p27" at index 26, so two swapped parameters
  // cannot go unnoticed.
  for (int i = 1; i <= 27; ++i) sent.push_back("p" + std::to_string(i));
  // Markup characters and outer spaces would reveal any escaping or trimming on the way.
  sent[5] = " <&> ";
  std::string result = service->isClaimEligible(
      sent[0], sent[1], sent[2], sent[3], sent[4], sent[5], sent[6], sent[7], sent[8], sent[9], sent[10], sent[11],
      sent[12], sent[13], sent[14], sent[15], sent[16], sent[17], sent[18], sent[19], sent[20], sent[21], sent[22],
      sent[23], sent[24], sent[25], sent[26]);
  EXPECT_EQ(result, "upstream isClaimEligible");
  EXPECT_EQ(upstream->lastArguments, sent);

  EXPECT_EQ(service->GetUploadedClaimsMap("a", "b", "p3", "ticket"), "upstream GetUploadedClaimsMap");
  EXPECT_EQ(upstream->lastArguments, (std::vector<std::string>{"a", "b", "p3", "ticket"}));
  EXPECT_TRUE(service->QovixFileCheck("a", "b", "p3", "xml"));
  EXPECT_EQ(upstream->lastArguments, (std::vector<std::string>{"a", "b", "p3", "xml"}));
}

// An upstream HalcyraException keeps its CODE through QovixUpload but arrives as CODE 0 with the
// same text through isClaimEligible, which wraps every upstream failure.
TEST_F(RelayServiceTest, UpstreamContractExceptionPassesOrIsWrapped) {
  Register("H1");
  // The outer text and the MESSAGE field differ on purpose, which shows below which of the two
  // survives wrapping.
  upstream->failure = [] { throw HalcyraException("An exception was raised on the server: busy", 7, "busy"); };

  try {
    service->QovixUpload("u", "p", "H1", "x");
    ADD_FAILURE() << "no exception";
  } catch (const HalcyraException& passed) {
    EXPECT_EQ(passed.CODE(), 7);
    EXPECT_EQ(passed.MESSAGE(), "busy");
    EXPECT_EQ(passed.Message(), "An exception was raised on the server: busy");
  }
  try {
    kCheckedOperations[0].second(*service, "H1");
    ADD_FAILURE() << "no exception";
  } catch (const HalcyraException& wrapped) {
    EXPECT_EQ(wrapped.CODE(), 0);
    // Wrapping copies the outer text into MESSAGE, so "busy" is replaced by the longer sentence
    // and the 7 is lost.
    EXPECT_EQ(wrapped.MESSAGE(), "An exception was raised on the server: busy");
    EXPECT_EQ(wrapped.Message(), "An exception was raised on the server: busy");
  }
}

// Other upstream failures keep their class in the pass-through operations and become the
// contract's exception in isClaimEligible.
TEST_F(RelayServiceTest, OtherUpstreamFailures) {
  Register("H1");
  upstream->failure = [] { throw ESocketError("Connection refused"); };
  EXPECT_THROW(service->GetServerDateTime(), ESocketError);
  // This operation carries a code, so "H1" has to match for the scripted failure to be reached at
  // all.
  EXPECT_THROW(service->QovixFileCheck("u", "p", "H1", "x"), ESocketError);
  try {
    kCheckedOperations[0].second(*service, "H1");
    ADD_FAILURE() << "no exception";
  } catch (const HalcyraException& wrapped) {
    EXPECT_EQ(wrapped.Message(), "Connection refused");
    EXPECT_EQ(wrapped.CODE(), 0);
  }
}

// The upstream exists only between activation and deactivation.
TEST(RelayServiceLifecycle, UpstreamLivesForOneActivation) {
  // A weak pointer watches the upstream without keeping it alive, so expired() tells whether the
  // service still holds it.
  std::weak_ptr<StandInUpstream> made;
  HalcyraService service(std::make_shared<const RelayConfig>(RelayConfig{{}, "H1"}), [&](HalcyraService&) {
    // The local reference ends when the factory returns, leaving the service as the owner.
    auto upstream = std::make_shared<StandInUpstream>();
    made = upstream;
    return upstream;
  });
  Guid clientID = NewGuid();
  service.Activate(clientID, nullptr);
  EXPECT_FALSE(made.expired());
  service.Deactivate(clientID);
  EXPECT_TRUE(made.expired());
  // A code is registered here, so the exception comes from the ended activation and not from the
  // hospital code check.
  EXPECT_THROW(service.GetServerDateTime(), EROException);
}

}  // namespace
}  // namespace relay
