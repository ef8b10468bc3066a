// Callers who hang up while their calls wait on an insurer that does not answer: their places go
// to the next calls at once, a reading call is cancelled upstream, an upload that was sent runs to
// its end, and what the relay answers alone never waits for a place.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "contract/HalcyraLibrary_Intf.h"
#include "core/Relay.h"
#include "log/CallEvents.h"
#include "support/HttpRelayServer.h"
#include "support/TestPaths.h"
#include "support/UpstreamServer.h"

using namespace relay;
using namespace relay::test;
using namespace std::chrono_literals;

namespace {

const std::string kCode = "H12345678";
constexpr std::size_t kPlaces = 20;

Parameters CodedParameters(const char* aLast, const char* aValue, const std::string& aCode = kCode) {
  return {{"pUserName", "user"}, {"pUserPassword", "pass"}, {"pHospitalCode", aCode}, {aLast, aValue}};
}

// The four reading operations; isClaimEligible is given only the parameters it needs for its code.
const std::pair<const char*, Parameters> kReadingCalls[] = {
    {"GetServerDateTime", {}},
    {"isClaimEligible", {{"pUserName", "user"}, {"pUserPassword", "pass"}, {"pHospitalCode", kCode}}},
    {"GetUploadedClaimsMap", CodedParameters("pReceiptTicketNumber", "T1")},
    {"QovixFileCheck", CodedParameters("pXML", "<c/>")},
};

std::string SoapPost(std::string_view anOperation, const Parameters& aParameters) {
  const std::string body = SoapRequest(anOperation, aParameters);
  return "POST /SOAP HTTP/1.1\r\nHost: relay\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n"
         "SOAPAction: \"urn:HalcyraLibrary-HalcyraService#" +
         std::string(anOperation) + "\"\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A caller who sent its call and waits for the answer, until it hangs up.
std::unique_ptr<HttpConnection> Caller(int aPort, std::string_view anOperation, const Parameters& aParameters) {
  auto caller = std::make_unique<HttpConnection>(aPort);
  caller->Send(SoapPost(anOperation, aParameters));
  return caller;
}

// Holds the insurer's answers until opened, counting the requests that arrived.
class AnswerGate {
 public:
  ~AnswerGate() { Open(); }

  UpstreamReply Hold(const UpstreamRequest& aRequest) {
    std::unique_lock lock(fLock);
    ++fArrived;
    fChanged.notify_all();
    fChanged.wait(lock, [this] { return fOpen; });
    return UpstreamReply::Soap(SoapStringResult(aRequest.Operation(), "ANSWER"));
  }
  bool WaitForArrivals(std::size_t aCount) {
    std::unique_lock lock(fLock);
    return fChanged.wait_for(lock, 10s, [&] { return fArrived >= aCount; });
  }
  std::size_t Arrived() {
    std::lock_guard lock(fLock);
    return fArrived;
  }
  void Open() {
    std::lock_guard lock(fLock);
    fOpen = true;
    fChanged.notify_all();
  }

 private:
  std::mutex fLock;
  std::condition_variable fChanged;
  std::size_t fArrived = 0;
  bool fOpen = false;
};

// The records of the calls that ended, as the log gets them.
class EndedCalls {
 public:
  std::vector<CallRecord> WaitFor(std::string_view anOperation, std::size_t aCount) {
    std::unique_lock lock(fLock);
    auto matching = [&] {
      std::vector<CallRecord> found;
      for (const CallRecord& call : fCalls)
        if (call.operation == anOperation) found.push_back(call);
      return found;
    };
    fChanged.wait_for(lock, 10s, [&] { return matching().size() >= aCount; });
    return matching();
  }

 private:
  std::mutex fLock;
  std::condition_variable fChanged;
  std::vector<CallRecord> fCalls;
  CallSubscription fSubscription{[this](const CallRecord& aCall) {
    std::lock_guard lock(fLock);
    fCalls.push_back(aCall);
    fChanged.notify_all();
  }};
};

class CallerHangUp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterHalcyraLibraryTypes(); }
  static void TearDownTestSuite() { UnregisterHalcyraLibraryTypes(); }

  void SetUp() override {
    upstream.SetHandler([this](const UpstreamRequest& aRequest) {
      return aRequest.Operation() == "QovixUpload" ? answers.Hold(aRequest) : UpstreamReply::HoldUntilClosed();
    });
    relay.Server().Listener().MaxRequestsHandled = kPlaces;
    relay.Apply({{{upstream.Url()}, CertPath("client.pem"), CertPath("client.key"), "", CertPath("ca.pem")}, kCode});
    relay.Server().SetActive(true);
  }

  int Port() const { return relay.Server().Port(); }

  // What the relay answers without an insurer comes at once, however many calls wait upstream.
  void ExpectOwnAnswersAtOnce() {
    const auto started = std::chrono::steady_clock::now();
    const HttpReply wsdl = Get(Port(), "/SOAP");
    EXPECT_EQ(wsdl.status, 200);
    EXPECT_NE(wsdl.body.find("definitions"), std::string::npos);
    const HttpReply refused = PostSoap(Port(), "QovixFileCheck", CodedParameters("pXML", "<c/>", "H00000000"));
    EXPECT_EQ(refused.status, 500);
    EXPECT_NE(refused.body.find("Unauthorized use of certificate"), std::string::npos) << refused.body;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  }

  EndedCalls ended;
  AnswerGate answers;
  UpstreamServer upstream;  // after the gate: it waits for the handlers the gate holds
  Relay relay{"127.0.0.1", 0};
};

}  // namespace

// Uploads held by the insurer take every place, and more wait for one; the relay's own answers
// need none. When the uploads' callers hang up, a reading call gets a place within a second, an
// upload still waiting for a place when its caller's hang-up is seen is not sent, and those sent
// run to their end and are logged.
TEST_F(CallerHangUp, UploadsFreeTheirPlacesAndRunToTheirEnd) {
  std::vector<std::unique_ptr<HttpConnection>> callers;
  for (std::size_t i = 0; i < kPlaces + 5; ++i) callers.push_back(Caller(Port(), "QovixUpload", CodedParameters("pXML", "<c/>")));
  ASSERT_TRUE(answers.WaitForArrivals(kPlaces));
  ExpectOwnAnswersAtOnce();

  callers.clear();
  const auto reader = Caller(Port(), "GetServerDateTime", {});
  EXPECT_TRUE(upstream.WaitForRequests(1, 1s));
  ExpectOwnAnswersAtOnce();

  answers.Open();
  const std::vector<CallRecord> logged = ended.WaitFor("QovixUpload", kPlaces + 5);
  ASSERT_EQ(logged.size(), kPlaces + 5);
  std::size_t answered = 0;
  for (const CallRecord& call : logged) {
    if (call.result == CallResult::Answered) {
      ++answered;
      EXPECT_EQ(call.attempts.size(), 1u);
    } else {
      EXPECT_TRUE(call.attempts.empty());
      EXPECT_NE(call.faultText.find("The caller hung up before the call went upstream"), std::string::npos)
          << call.faultText;
    }
  }
  EXPECT_EQ(answered, answers.Arrived());
}

// A reading call of each kind whose caller hangs up while it waits upstream is cancelled there
// (the insurer sees its connection close), gives its place to a waiting call at once, and is
// logged as cancelled.
TEST_F(CallerHangUp, AReadingCallIsCancelledUpstreamAndFreesItsPlace) {
  std::vector<std::unique_ptr<HttpConnection>> callers;
  for (std::size_t i = 0; i < kPlaces; ++i) {
    const auto& [operation, parameters] = kReadingCalls[i % std::size(kReadingCalls)];
    callers.push_back(Caller(Port(), operation, parameters));
  }
  ASSERT_TRUE(upstream.WaitForRequests(kPlaces));
  std::vector<std::unique_ptr<HttpConnection>> waiting;
  for (const auto& [operation, parameters] : kReadingCalls) waiting.push_back(Caller(Port(), operation, parameters));

  for (std::size_t i = 0; i < std::size(kReadingCalls); ++i) callers[i].reset();
  EXPECT_TRUE(upstream.WaitForClientCloses(std::size(kReadingCalls), 1s));
  EXPECT_TRUE(upstream.WaitForRequests(kPlaces + std::size(kReadingCalls), 1s));
  for (const auto& [operation, parameters] : kReadingCalls) {
    SCOPED_TRACE(operation);
    const std::vector<CallRecord> logged = ended.WaitFor(operation, 1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].result, CallResult::Fault);
    EXPECT_NE(logged[0].faultText.find("The caller hung up: the call to 127.0.0.1:"), std::string::npos)
        << logged[0].faultText;
  }
}

// Bytes a caller sends after its complete request are no hang-up: the call goes on and is answered.
TEST_F(CallerHangUp, BytesAfterTheRequestAreNoHangUp) {
  upstream.SetHandler([this](const UpstreamRequest& aRequest) { return answers.Hold(aRequest); });
  HttpConnection caller(Port());
  caller.Send(SoapPost("GetUploadedClaimsMap", CodedParameters("pReceiptTicketNumber", "T1")));
  ASSERT_TRUE(answers.WaitForArrivals(1));
  caller.Send("more bytes than the request");
  answers.Open();
  const HttpReply reply = ParseReply(caller.ReadUntilClosed());
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(ElementText(reply.body, "Result"), "ANSWER");
}
