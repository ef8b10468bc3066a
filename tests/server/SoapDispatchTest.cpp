// SOAP calls through the endpoint: routes of the SOAP path, the special request sizes, dispatch
// to the relay service and its faults, with a stand-in upstream, over real sockets.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "contract/HalcyraLibrary_Intf.h"
#include "contract/HalcyraLibrary_Invk.h"
#include "contract/RelaySettings.h"
#include "platform/Resources.h"
#include "server/RelayListener.h"
#include "server/ServiceFactories.h"
#include "support/HttpRelayServer.h"
#include "support/StartGate.h"

namespace relay {
namespace {

using test::Get;
using test::Post;
using test::PostSoap;
using test::Parameters;
using test::HttpReply;

constexpr const char* kCode = "H12345678";

// Answers from its arguments so concurrent calls can tell their replies apart; an argument
// "fail:<n>" makes it raise the contract's exception with CODE n.
class ScriptedUpstream : public IHalcyraService {
 public:
  std::string GetServerDateTime() override { return "12/31/2025 11:59:58 PM"; }
  std::string isClaimEligible(const std::string&, const std::string&, const std::string&, const std::string& pPIN,
                              const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&, const std::string& pIsFinal) override {
    return Answer(pPIN) + "/" + pIsFinal;
  }
  std::string QovixUpload(const std::string&, const std::string&, const std::string&, const std::string& pXML) override {
    return Answer(pXML);
  }
  std::string GetUploadedClaimsMap(const std::string&, const std::string&, const std::string&,
                                   const std::string& pReceiptTicketNumber) override {
    return Answer(pReceiptTicketNumber);
  }
  bool QovixFileCheck(const std::string&, const std::string&, const std::string&, const std::string& pXML) override {
    return Answer(pXML) == "echo:yes";
  }

 private:
  static std::string Answer(const std::string& argument) {
    if (argument.starts_with("fail:")) {
      int code = std::stoi(argument.substr(5));
      throw HalcyraException("upstream refused " + std::to_string(code), code, "refused " + std::to_string(code));
    }
    return "echo:" + argument;
  }
};

Parameters FourParameters(const std::string& code, const char* lastName, const std::string& last) {
  return {{"pUserName", "user"}, {"pUserPassword", "secret"}, {"pHospitalCode", code}, {lastName, last}};
}

Parameters ClaimParameters(const std::string& code, const std::string& pin) {
  const char* names[] = {"pUserName", "pUserPassword", "pHospitalCode", "pPIN", "pMemberLastName",
                         "pMemberFirstName", "pMemberMiddleName", "pMemberSuffix", "pMemberBirthDate",
                         "pMailingAddress", "pZipCode", "pPatientIs", "pAdmissionDate", "pDischargeDate",
                         "pPatientLastName", "pPatientFirstName", "pPatientMiddleName", "pPatientSuffix",
                         "pPatientBirthDate", "pPatientGender", "pMembershipType", "pPEN", "pEmployerName", "pRVS",
                         "pTotalAmountActual", "pTotalAmountClaimed", "pIsFinal"};
  Parameters parameters;
  for (const char* name : names) parameters.emplace_back(name, std::string(name) + "-value");
  parameters[2].second = code;
  parameters[3].second = pin;
  return parameters;
}

// A HalcyraService factory that counts the service objects it makes and remembers the last.
struct CountingFactory {
  std::atomic<int> created{0};
  std::weak_ptr<HalcyraService> lastService;
  std::weak_ptr<IHalcyraService> lastUpstream;
  std::mutex lock;

  ServiceFactoryPtr Make() {
    RegisterHalcyraLibraryTypes();
    return std::make_shared<ServiceObjectFactory>(
        "HalcyraService",
        [this]() -> ServiceRootPtr {
          ++created;
          auto config = std::make_shared<const RelayConfig>(RelayConfig{{}, kCode});
          auto service = std::make_shared<HalcyraService>(config, [this](HalcyraService&) {
            auto upstream = std::make_shared<ScriptedUpstream>();
            std::lock_guard guard(lock);
            lastUpstream = upstream;
            return upstream;
          });
          std::lock_guard guard(lock);
          lastService = service;
          return service;
        },
        [] { return std::make_unique<HalcyraServiceInvoker>(); });
  }
};

// The SOAP endpoint serving through the counting factory alone.
class SoapDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.ClassFactories().Add(counting.Make());
    server.SetActive(true);
    port = server.Port();
  }
  void TearDown() override { server.SetActive(false); }

  CountingFactory counting;
  RelayListener listener = CreateRelayListener("127.0.0.1", 0);
  HTTPEndpoint& server = *listener.server;
  int port = 0;
};

void ExpectFault(const HttpReply& reply, const std::string& faultcode, const std::string& faultstring) {
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(test::ElementText(reply.body, "faultcode"), faultcode);
  EXPECT_EQ(test::ElementText(reply.body, "faultstring"), faultstring);
}

// The WSDL answers every request on the SOAP path that carries no body, whatever follows the path.
TEST_F(SoapDispatchTest, EmptyRequestsGetTheWsdl) {
  const HttpReply replies[] = {Get(port, "/SOAP"), Get(port, "/soap?wsdl"), Get(port, "/SOAP/rodl"),
                                Post(port, "/SOAP", "")};
  for (const HttpReply& reply : replies) {
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find("definitions"), std::string::npos);
  }
  EXPECT_EQ(counting.created, 0);
}

// With a body, "rodl" and "wsdl" after the path give the documents; anything else is a call.
TEST_F(SoapDispatchTest, ExtraPathWithABody) {
  HttpReply contract = Post(port, "/SOAP/rodl", "anything");
  EXPECT_EQ(contract.status, 200);
  EXPECT_EQ(contract.body, ProgramResource("RODLFILE"));

  HttpReply wsdl = Post(port, "/SOAP/WSDL", "anything");
  EXPECT_EQ(wsdl.status, 200);
  EXPECT_NE(wsdl.body.find("location=\"http://127.0.0.1/SOAP?service="), std::string::npos);

  HttpReply call = Post(port, "/SOAP/other", test::SoapRequest("GetServerDateTime", {}));
  EXPECT_EQ(call.status, 200);
  EXPECT_EQ(test::ElementText(call.body, "Result"), "12/31/2025 11:59:58 PM");
}

// The size of the body alone picks the WSDL (0), the contract document (4) and the probe (5).
TEST_F(SoapDispatchTest, SpecialRequestSizes) {
  HttpReply contract = Post(port, "/SOAP", "<a/>");
  EXPECT_EQ(contract.status, 200);
  EXPECT_EQ(contract.body, ProgramResource("RODLFILE"));
  EXPECT_EQ(contract.Header("Content-Type"), "text/xml; charset=utf-8");
  EXPECT_EQ(contract.Header("Server"), "Relay SDK");

  HttpReply probe = Post(port, "/SOAP", "hello");
  EXPECT_EQ(probe.status, 200);
  EXPECT_EQ(probe.body, "PROBEDOK");
  EXPECT_EQ(counting.created, 0);
}

// A call's reply: status 200, the response element with its Result, our content type and agent.
TEST_F(SoapDispatchTest, CallsAnswerWithTheirResult) {
  HttpReply upload = PostSoap(port, "QovixUpload", FourParameters(kCode, "pXML", "<claims/>"));
  EXPECT_EQ(upload.status, 200);
  EXPECT_EQ(upload.Header("Content-Type"), "text/xml; charset=utf-8");
  EXPECT_EQ(upload.Header("Server"), "Relay SDK");
  EXPECT_NE(upload.body.find("QovixUploadResponse"), std::string::npos);
  EXPECT_EQ(test::ElementText(upload.body, "Result"), "echo:<claims/>");

  HttpReply check = PostSoap(port, "QovixFileCheck", FourParameters(kCode, "pXML", "yes"));
  EXPECT_EQ(test::ElementText(check.body, "Result"), "true");
  HttpReply map = PostSoap(port, "GetUploadedClaimsMap", FourParameters(kCode, "pReceiptTicketNumber", "T-1"));
  EXPECT_EQ(test::ElementText(map.body, "Result"), "echo:T-1");
  HttpReply claim = PostSoap(port, "isClaimEligible", ClaimParameters(kCode, "PIN-9"));
  EXPECT_EQ(test::ElementText(claim.body, "Result"), "echo:PIN-9/pIsFinal-value");
  EXPECT_EQ(counting.created, 4);
}

// Operation and service names are found without regard to letter case.
TEST_F(SoapDispatchTest, NamesIgnoreCase) {
  HttpReply reply = PostSoap(port, "qovixUPLOAD", FourParameters(kCode, "pXML", "x"), "halcyraservice");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(test::ElementText(reply.body, "Result"), "echo:x");
}

// The SOAPAction header is found whatever the letter case of its name, and it picks the operation.
TEST_F(SoapDispatchTest, SoapActionHeaderNameIgnoresCase) {
  HttpReply reply = Post(port, "/SOAP", test::SoapRequest("QovixUpload", FourParameters(kCode, "pXML", "x")),
                          "soapaction: urn:HalcyraLibrary-HalcyraService#GetServerDateTime\r\n");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(test::ElementText(reply.body, "Result"), "12/31/2025 11:59:58 PM");
}

// Unknown services and operations and unreadable bodies are faults; an unknown operation creates
// no service object.
TEST_F(SoapDispatchTest, UnknownServiceAndMethod) {
  ExpectFault(PostSoap(port, "QovixUpload", FourParameters(kCode, "pXML", "x"), "OtherService"), "EROException",
              "Class factory for interface OtherService not found");
  HttpReply unknown = PostSoap(port, "Transfer", FourParameters(kCode, "pXML", "x"));
  ExpectFault(unknown, "EROException", "Unknown method Transfer for interface HalcyraService");
  EXPECT_EQ(counting.created, 0);

  HttpReply notXml = Post(port, "/SOAP", "this is not XML");
  EXPECT_EQ(notXml.status, 500);
  EXPECT_EQ(test::ElementText(notXml.body, "faultcode"), "EROException");
  EXPECT_TRUE(test::ElementText(notXml.body, "faultstring").starts_with("Cannot parse SOAP error: "));
}

// A refused hospital code is the contract's fault with CODE 0, and nothing goes upstream.
TEST_F(SoapDispatchTest, RefusedHospitalCode) {
  HttpReply reply = PostSoap(port, "QovixUpload", FourParameters("h12345678", "pXML", "x"));
  ExpectFault(reply, "HalcyraException", "Unauthorized use of certificate");
  EXPECT_EQ(test::ElementText(reply.body, "CODE"), "0");
  EXPECT_EQ(test::ElementText(reply.body, "MESSAGE"), "Unauthorized use of certificate");
}

// An upstream CODE 7 passes through QovixUpload but arrives as 0 through isClaimEligible; the
// failed call's service object and its upstream are released all the same.
TEST_F(SoapDispatchTest, UpstreamFaultCodes) {
  HttpReply upload = PostSoap(port, "QovixUpload", FourParameters(kCode, "pXML", "fail:7"));
  ExpectFault(upload, "HalcyraException", "upstream refused 7");
  EXPECT_EQ(test::ElementText(upload.body, "CODE"), "7");
  EXPECT_EQ(test::ElementText(upload.body, "MESSAGE"), "refused 7");
  {
    std::lock_guard guard(counting.lock);
    EXPECT_TRUE(counting.lastService.expired());
    EXPECT_TRUE(counting.lastUpstream.expired());
  }

  HttpReply claim = PostSoap(port, "isClaimEligible", ClaimParameters(kCode, "fail:7"));
  ExpectFault(claim, "HalcyraException", "upstream refused 7");
  EXPECT_EQ(test::ElementText(claim.body, "CODE"), "0");
  EXPECT_EQ(test::ElementText(claim.body, "MESSAGE"), "upstream refused 7");
}

// Many calls at once, each with its own outcome: no reply carries another call's result or fault.
TEST_F(SoapDispatchTest, ConcurrentCallsNeverMix) {
  constexpr int kCalls = 200;
  std::vector<HttpReply> replies(kCalls);
  std::vector<std::string> errors(kCalls);
  test::StartGate start(kCalls);
  std::vector<std::thread> callers;
  for (int i = 0; i < kCalls; ++i) {
    callers.emplace_back([&, i] {
      std::string argument = (i % 3 == 0 ? "fail:" : "ok-") + std::to_string(i);
      start.ArriveAndWait();
      try {
        replies[i] = i % 2 == 0 ? PostSoap(port, "QovixUpload", FourParameters(kCode, "pXML", argument))
                                : PostSoap(port, "GetUploadedClaimsMap",
                                           FourParameters(i % 5 == 0 ? "wrong" : kCode, "pReceiptTicketNumber", argument));
      } catch (const std::exception& error) {
        errors[i] = error.what();
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  for (int i = 0; i < kCalls; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(errors[i], "");
    const HttpReply& reply = replies[i];
    if (i % 2 != 0 && i % 5 == 0) {
      EXPECT_EQ(test::ElementText(reply.body, "faultstring"), "Unauthorized use of certificate");
    } else if (i % 3 == 0) {
      EXPECT_EQ(test::ElementText(reply.body, "CODE"), std::to_string(i));
    } else {
      EXPECT_EQ(test::ElementText(reply.body, "Result"), "echo:ok-" + std::to_string(i));
      EXPECT_NE(reply.body.find(i % 2 == 0 ? "QovixUploadResponse" : "GetUploadedClaimsMapResponse"),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace relay
