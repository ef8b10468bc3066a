#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "client/HTTPClient.h"
#include "client/RelayChannel.h"
#include "contract/HalcyraLibrary_Intf.h"
#include "contract/RelaySettings.h"
#include "log/RelayLog.h"
#include "support/HttpRelayServer.h"
#include "support/SilentListener.h"
#include "support/TempFolder.h"
#include "support/UpstreamServer.h"

using namespace relay;
using namespace relay::test;

namespace {

const std::string kCode = "H12345678";

Parameters ClaimParameters() {
  Parameters parameters = {{"pUserName", "user"}, {"pUserPassword", "pass"}, {"pHospitalCode", kCode}};
  for (const char* name : {"pPIN", "pMemberLastName", "pMemberFirstName", "pMemberMiddleName", "pMemberSuffix",
                           "pMemberBirthDate", "pMailingAddress", "pZipCode", "pPatientIs", "pAdmissionDate",
                           "pDischargeDate", "pPatientLastName", "pPatientFirstName", "pPatientMiddleName",
                           "pPatientSuffix", "pPatientBirthDate", "pPatientGender", "pMembershipType", "pPEN",
                           "pEmployerName", "pRVS", "pTotalAmountActual", "pTotalAmountClaimed", "pIsFinal"})
    parameters.emplace_back(name, std::string("v-") + name);
  return parameters;
}

struct Operation {
  const char* name;
  Parameters parameters;
};

std::vector<Operation> Operations() {
  return {{"GetServerDateTime", {}},
          {"isClaimEligible", ClaimParameters()},
          {"QovixUpload", {{"pUserName", "user"}, {"pUserPassword", "pass"}, {"pHospitalCode", kCode}, {"pXML", "<c/>"}}},
          {"GetUploadedClaimsMap",
           {{"pUserName", "user"}, {"pUserPassword", "pass"}, {"pHospitalCode", kCode}, {"pReceiptTicketNumber", "T1"}}},
          {"QovixFileCheck",
           {{"pUserName", "user"}, {"pUserPassword", "pass"}, {"pHospitalCode", kCode}, {"pXML", "<c/>"}}}};
}

// The relay's listener with relay service objects that reach upstream through their own
// channel, message and TLS settings, taken from the configuration each call starts with.
class RelayServiceUpstream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterHalcyraLibraryTypes(); }
  static void TearDownTestSuite() { UnregisterHalcyraLibraryTypes(); }

  void SetUp() override { UseSettings({upstream.Url()}, "client.key", ""); }

  void UseSettings(std::vector<std::string> servers, const std::string& key, const std::string& passPhrase) {
    relay.RelayOf().Apply(
        {{std::move(servers), CertPath("client.pem"), CertPath(key), passPhrase, CertPath("ca.pem")}, kCode});
  }

  UpstreamServer upstream;
  HttpRelayServer relay{UpstreamFactory{}};
};

}  // namespace

// Every operation reaches the TLS upstream with the registered hospital's client certificate,
// with its parameters unchanged, and the upstream's result comes back unchanged.
TEST_F(RelayServiceUpstream, RelaysEveryOperationWithTheClientCertificate) {
  upstream.SetHandler([](const UpstreamRequest& request) {
    std::string operation = request.Operation();
    if (operation == "QovixFileCheck") return UpstreamReply::Soap(SoapBooleanResult(operation, true));
    return UpstreamReply::Soap(SoapStringResult(operation, "upstream says " + operation));
  });
  for (const Operation& operation : Operations()) {
    SCOPED_TRACE(operation.name);
    HttpReply reply = PostSoap(relay.Port(), operation.name, operation.parameters);
    EXPECT_EQ(reply.status, 200) << reply.body;
    std::string expected = std::string(operation.name) == "QovixFileCheck" ? "true"
                                                                            : std::string("upstream says ") + operation.name;
    EXPECT_EQ(ElementText(reply.body, "Result"), expected);

    UpstreamRequest sent = upstream.Requests().back();
    EXPECT_EQ(sent.PeerCommonName(), "H12345678 GENERAL HOSPITAL");
    EXPECT_EQ(sent.requestLine, "POST /soap HTTP/1.0");
    using Headers = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(sent.headers,
              (Headers{{"Host", "127.0.0.1:" + std::to_string(upstream.Port())},
                       {"Content-Length", std::to_string(sent.body.size())},
                       {"Content-Type", "text/xml; charset=\"utf-8\""},
                       {"SOAPAction", "\"urn:HalcyraLibrary-HalcyraService#" + std::string(operation.name) + "\""},
                       {"Accept", "text/html, */*"},
                       {"User-Agent", "Relay SDK"}}));
    for (const auto& [name, value] : operation.parameters) EXPECT_EQ(ElementText(sent.body, name), value) << name;
  }
  EXPECT_EQ(upstream.RequestCount(), Operations().size());
}

// An upstream fault passes through four operations with its CODE, and isClaimEligible wraps
// it into a new exception with CODE 0 and the same text.
TEST_F(RelayServiceUpstream, PassesOrWrapsAnUpstreamFault) {
  upstream.SetReply(UpstreamReply::Soap(SoapFaultEnvelope("HalcyraException", "Claim refused", 7, "refused"), 500));
  for (const Operation& operation : Operations()) {
    SCOPED_TRACE(operation.name);
    HttpReply reply = PostSoap(relay.Port(), operation.name, operation.parameters);
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(ElementText(reply.body, "faultcode"), "HalcyraException");
    EXPECT_EQ(ElementText(reply.body, "faultstring"), "An exception was raised on the server: Claim refused");
    bool wrapped = std::string(operation.name) == "isClaimEligible";
    EXPECT_EQ(ElementText(reply.body, "CODE"), wrapped ? "0" : "7");
    EXPECT_EQ(ElementText(reply.body, "MESSAGE"),
              wrapped ? "An exception was raised on the server: Claim refused" : "refused");
  }
}

// The pass phrase comes from the settings when the TLS layer asks; a wrong one fails the call.
TEST_F(RelayServiceUpstream, ReadsThePassPhraseFromTheSettings) {
  struct Case {
    const char* passPhrase;
    int status;
  };
  for (const Case& c : {Case{"secret", 200}, Case{"wrong", 500}}) {
    SCOPED_TRACE(c.passPhrase);
    UseSettings({upstream.Url()}, "client-enc.key", c.passPhrase);
    HttpReply reply = PostSoap(relay.Port(), "GetServerDateTime", {});
    EXPECT_EQ(reply.status, c.status) << reply.body;
    if (c.status == 500) {
      EXPECT_EQ(ElementText(reply.body, "faultcode"), "ETLSError");
      EXPECT_EQ(ElementText(reply.body, "faultstring").rfind("Could not load key, check password.\n", 0), 0u);
    }
  }
}

// Each call takes the server list as it stands: a change applies to the next call, and an empty
// list fails without traffic.
TEST_F(RelayServiceUpstream, TakesTheServerListOfEachCall) {
  UpstreamServer other;
  UseSettings({"", RefusingUrl(), other.Url()}, "client.key", "");
  EXPECT_EQ(PostSoap(relay.Port(), "GetServerDateTime", {}).status, 200);
  EXPECT_EQ(other.RequestCount(), 1u);
  EXPECT_EQ(upstream.RequestCount(), 0u);

  UseSettings({}, "client.key", "");
  HttpReply reply = PostSoap(relay.Port(), "GetServerDateTime", {});
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(ElementText(reply.body, "faultstring"), "ROIndyHTTPChannel.TargetURL must be set.");
  EXPECT_EQ(other.RequestCount() + upstream.RequestCount(), 1u);
}

// A call keeps the configuration it started with: a reload while it waits on its first server
// changes the server list for the next call only, and the waiting call fails over within its own.
TEST_F(RelayServiceUpstream, EachCallKeepsTheConfigurationItStartedWith) {
  UpstreamServer slow, other;
  std::promise<void> arrived, release;
  std::shared_future<void> released = release.get_future().share();
  slow.SetHandler([&arrived, released](const UpstreamRequest&) {
    arrived.set_value();
    released.wait();
    return UpstreamReply::Status(503);  // turned away: the call may try its next server
  });
  upstream.SetReply(UpstreamReply::Soap(SoapStringResult("GetServerDateTime", "from the first list")));
  other.SetReply(UpstreamReply::Soap(SoapStringResult("GetServerDateTime", "from the second list")));
  UseSettings({slow.Url(), upstream.Url()}, "client.key", "");

  HttpReply first;
  std::thread caller([&] { first = PostSoap(relay.Port(), "GetServerDateTime", {}); });
  arrived.get_future().wait();
  UseSettings({other.Url()}, "client.key", "");
  const HttpReply second = PostSoap(relay.Port(), "GetServerDateTime", {});
  release.set_value();
  caller.join();

  EXPECT_EQ(ElementText(first.body, "Result"), "from the first list") << first.body;
  EXPECT_EQ(ElementText(second.body, "Result"), "from the second list") << second.body;
  EXPECT_EQ(slow.RequestCount(), 1u);
  EXPECT_EQ(upstream.RequestCount(), 1u);
  EXPECT_EQ(other.RequestCount(), 1u);
}

// Concurrent calls share nothing per call: each caller gets the answer to its own request.
TEST_F(RelayServiceUpstream, KeepsConcurrentCallsApart) {
  upstream.SetHandler([](const UpstreamRequest& request) {
    std::string claim = ElementText(request.body, "pXML");
    if (claim.back() % 2 == 0) return UpstreamReply::Soap(SoapStringResult("QovixUpload", "ticket for " + claim));
    return UpstreamReply::Soap(SoapFaultEnvelope("HalcyraException", "refused " + claim, 1, claim), 500);
  });
  std::atomic<int> mismatches{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        std::string claim = "claim-" + std::to_string(t) + "-" + std::to_string(i);
        HttpReply reply = PostSoap(relay.Port(), "QovixUpload",
                                    {{"pUserName", "u"}, {"pUserPassword", "p"}, {"pHospitalCode", kCode}, {"pXML", claim}});
        bool answered = i % 2 == 0;
        std::string text = ElementText(reply.body, answered ? "Result" : "faultstring");
        std::string expected =
            answered ? "ticket for " + claim : "An exception was raised on the server: refused " + claim;
        if (reply.status != (answered ? 200 : 500) || text != expected) ++mismatches;
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(upstream.RequestCount(), 20u);
}

// An upload that reached a server which then gave no answer saying what became of it is not
// sent to the server behind it: the caller hears that its outcome is unknown. Where nothing can
// have reached the server, or a status proves the server turned it away, the upload fails over;
// a reading call in the same setting fails over as before.
TEST_F(RelayServiceUpstream, NeverSendsAnUploadToASecondServerOnceOneReceivedIt) {
  relay.RelayOf().SetUpstreamTimeouts({.read = std::chrono::milliseconds(300)});
  struct Case {
    const char* name;
    UpstreamReply reply;
    bool refuses;
    bool uploadFailsOver;
    bool readingFailsOver = true;
  };
  const Case cases[] = {
      {"refused", UpstreamReply::Soap(""), true, true},
      {"404", UpstreamReply::Status(404), false, true},
      {"302", UpstreamReply::Status(302), false, true},
      {"503", UpstreamReply::Status(503), false, true},
      {"reset", UpstreamReply::Reset(), false, false},
      {"stalled", UpstreamReply::Stall(), false, false},
      {"garbage", UpstreamReply::Raw("garbage\r\n\r\n"), false, false},
      {"bytes below TLS", UpstreamReply::BelowTLS("HTTP/1.1 200 OK\r\n\r\n"), false, false},
      {"502", UpstreamReply::Status(502), false, false},
      {"504", UpstreamReply::Status(504), false, false},
      {"500 without a fault", UpstreamReply::Status(500, "busy"), false, false, false},
  };
  const Parameters upload = {{"pUserName", "u"}, {"pUserPassword", "p"}, {"pHospitalCode", kCode}, {"pXML", "<c/>"}};
  const Parameters claimsMap = {
      {"pUserName", "u"}, {"pUserPassword", "p"}, {"pHospitalCode", kCode}, {"pReceiptTicketNumber", "T1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpstreamServer failing;
    failing.SetReply(c.reply);
    UpstreamServer spare;
    spare.SetHandler([](const UpstreamRequest& request) {
      return UpstreamReply::Soap(SoapStringResult(request.Operation(), "spare"));
    });
    std::string failingUrl = c.refuses ? RefusingUrl() : failing.Url();
    UseSettings({failingUrl, spare.Url()}, "client.key", "");

    HttpReply reply = PostSoap(relay.Port(), "QovixUpload", upload);
    if (c.uploadFailsOver) {
      EXPECT_EQ(ElementText(reply.body, "Result"), "spare") << reply.body;
    } else {
      EXPECT_EQ(reply.status, 500);
      EXPECT_EQ(ElementText(reply.body, "faultcode"), "HalcyraException");
      std::string fault = ElementText(reply.body, "faultstring");
      for (const std::string& part : {std::string("outcome is unknown"), failingUrl, std::string("QovixFileCheck"),
                                      std::string("GetUploadedClaimsMap")})
        EXPECT_NE(fault.find(part), std::string::npos) << part << " in " << fault;
      EXPECT_EQ(spare.RequestCount(), 0u);
      EXPECT_EQ(ElementText(failing.Requests().at(0).body, "pXML"), "<c/>");
    }

    reply = PostSoap(relay.Port(), "GetUploadedClaimsMap", claimsMap);
    EXPECT_EQ(ElementText(reply.body, "Result") == "spare", c.readingFailsOver) << reply.body;
  }
}

// An upload that went out whole and got a reply that cannot be read as its answer may well be
// stored: the caller hears that its outcome is unknown, naming the server, the call's log line
// shows the broken reply, and the server behind it receives nothing. A reading call keeps
// today's result for the same reply, and a SOAP fault stays the insurer's answer.
TEST_F(RelayServiceUpstream, AnUploadsUnreadableReplyIsAnUnknownOutcome) {
  const std::string answer = SoapStringResult("QovixUpload", "RECEIPT 1");
  UpstreamReply cutOff = UpstreamReply::Soap(answer.substr(0, answer.find("RECEIPT")));
  cutOff.sendContentLength = false;  // the reply ends where the connection closes
  const std::size_t resultStart = answer.find("<Result"), resultEnd = answer.find("</Result>") + 9;
  const std::string withoutResult = answer.substr(0, resultStart) + answer.substr(resultEnd);
  struct Case {
    const char* name;
    UpstreamReply reply;
    int readingStatus;
    std::string reading;  // the start of the reading call's fault, or its Result when answered
  };
  const Case cases[] = {
      {"not XML", UpstreamReply::Soap("not xml!!"), 500, "Cannot parse SOAP error: "},
      {"an empty body", UpstreamReply::Soap(""), 500, "Cannot parse SOAP error: "},
      {"XML cut off by the closed connection", cutOff, 500, "Cannot parse SOAP error: "},
      {"XML that is no envelope", UpstreamReply::Soap("<html><body>busy</body></html>"), 500,
       "Invalid SOAP Envelope. SOAP Envelope node missing or not root."},
      {"another operation's response", UpstreamReply::Soap(SoapStringResult("GetServerDateTime", "2026-12-18")), 200,
       "2026-12-18"},
      {"the response without its Result", UpstreamReply::Soap(withoutResult), 200, ""},
  };
  const Parameters upload = {{"pUserName", "u"}, {"pUserPassword", "p"}, {"pHospitalCode", kCode}, {"pXML", "<c/>"}};
  const Parameters claimsMap = {
      {"pUserName", "u"}, {"pUserPassword", "p"}, {"pHospitalCode", kCode}, {"pReceiptTicketNumber", "T1"}};
  TempFolder folder;
  RelayLog log({folder.File("ProxyServer.log")});
  UpstreamServer spare;
  spare.SetHandler([](const UpstreamRequest& request) {
    return UpstreamReply::Soap(SoapStringResult(request.Operation(), "spare"));
  });
  UseSettings({upstream.Url(), spare.Url()}, "client.key", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    upstream.SetReply(c.reply);
    HttpReply reply = PostSoap(relay.Port(), "QovixUpload", upload);
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(ElementText(reply.body, "faultcode"), "HalcyraException");
    const std::string unknown = "The upload's outcome is unknown: " + upstream.Url() + " received it";
    EXPECT_EQ(ElementText(reply.body, "faultstring").rfind(unknown, 0), 0u) << reply.body;
    const std::string logged = folder.Read("ProxyServer.log");
    const std::string line = logged.substr(logged.rfind(" call from="));
    for (const std::string& part : {std::string(" op=QovixUpload "), std::string(" result=fault "), " fault.text=\"" + unknown,
                                    " attempts=1 attempt1.server=" + upstream.Url() + " attempt1.outcome=broken-reply "})
      EXPECT_NE(line.find(part), std::string::npos) << part << " not in\n" << line;

    reply = PostSoap(relay.Port(), "GetUploadedClaimsMap", claimsMap);
    EXPECT_EQ(reply.status, c.readingStatus);
    if (c.readingStatus == 200)
      EXPECT_EQ(ElementText(reply.body, "Result"), c.reading) << reply.body;
    else
      EXPECT_EQ(ElementText(reply.body, "faultstring").rfind(c.reading, 0), 0u) << reply.body;
  }
  EXPECT_EQ(spare.RequestCount(), 0u);

  upstream.SetReply(UpstreamReply::Soap(SoapFaultEnvelope("HalcyraException", "Claim refused", 7, "refused")));
  HttpReply reply = PostSoap(relay.Port(), "QovixUpload", upload);
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(ElementText(reply.body, "faultstring"), "An exception was raised on the server: Claim refused");
  EXPECT_EQ(ElementText(reply.body, "CODE"), "7");
}

// A reference to a character XML does not allow makes a document unreadable, as the raw
// character does: a request holding one gets the fault of any unreadable request and nothing
// goes upstream; an upstream reply holding one is refused in the same way.
TEST_F(RelayServiceUpstream, RefusesReferencesToCharactersXmlForbids) {
  auto postUpload = [&](const std::string& rawClaim) {
    std::string body = SoapRequest(
        "QovixUpload", {{"pUserName", "u"}, {"pUserPassword", "p"}, {"pHospitalCode", kCode}, {"pXML", "CLAIM"}});
    body.replace(body.find("CLAIM"), 5, rawClaim);
    return Post(relay.Port(), "/SOAP", body,
                "Content-Type: text/xml; charset=\"utf-8\"\r\n"
                "SOAPAction: \"urn:HalcyraLibrary-HalcyraService#QovixUpload\"\r\n");
  };
  auto reasonless = [](const std::string& fault) { return fault.substr(0, fault.find("Reason:")); };
  HttpReply malformed = postUpload("<claim>");
  ASSERT_EQ(malformed.status, 500);
  for (const char* reference : {"&#0;", "&#xD800;"}) {
    SCOPED_TRACE(reference);
    HttpReply reply = postUpload(std::string("<claim>a") + reference + "b</claim>");
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(ElementText(reply.body, "faultcode"), ElementText(malformed.body, "faultcode"));
    std::string fault = ElementText(reply.body, "faultstring");
    EXPECT_EQ(reasonless(fault), reasonless(ElementText(malformed.body, "faultstring")));
    EXPECT_NE(fault.find("character a document may not hold"), std::string::npos) << fault;
  }
  EXPECT_EQ(upstream.RequestCount(), 0u);

  std::string answer = SoapStringResult("QovixFileCheck", "RESULT");
  answer.replace(answer.find("RESULT"), 6, "ok&#0;");
  upstream.SetReply(UpstreamReply::Soap(answer));
  HttpReply reply = PostSoap(relay.Port(), "GetUploadedClaimsMap",
                              {{"pUserName", "u"}, {"pUserPassword", "p"}, {"pHospitalCode", kCode},
                               {"pReceiptTicketNumber", "T1"}});
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(ElementText(reply.body, "faultstring").rfind("Cannot parse SOAP error: ", 0), 0u) << reply.body;
}

// Switching the listener off while a call waits upstream returns after the grace, not after the
// upstream's limits, and the caller gets a fault saying the relay is stopping: whether the
// upstream took the request and stalls, or never completes the connection.
TEST_F(RelayServiceUpstream, StopCancelsACallHangingUpstream) {
  SilentListener unreachable;
  const struct {
    const char* what;
    std::string server;
  } cases[] = {{"stalled after the request", upstream.Url()}, {"never connected", unreachable.Url()}};
  upstream.SetReply(UpstreamReply::Stall());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The call asks the rests for its servers' order just before its first attempt.
    std::promise<void> goingUpstream;
    std::once_flag once;
    HttpRelayServer stopping{UpstreamFactory{}};
    RelayConfig config{{{c.server}, CertPath("client.pem"), CertPath("client.key"), "", CertPath("ca.pem")}, kCode};
    config.rests = std::make_shared<ServerRests>([&] {
      std::call_once(once, [&] { goingUpstream.set_value(); });
      return ServerRests::Clock::now();
    });
    stopping.RelayOf().Apply(std::move(config));
    HttpReply reply;
    std::thread caller([&] {
      reply = PostSoap(stopping.Port(), "QovixUpload",
                       {{"pUserName", "user"}, {"pUserPassword", "pass"}, {"pHospitalCode", kCode}, {"pXML", "<c/>"}});
    });
    goingUpstream.get_future().wait();
    if (c.server == upstream.Url()) {
      EXPECT_TRUE(upstream.WaitForRequests(1));
    }
    auto started = std::chrono::steady_clock::now();
    stopping.Server().SetActive(false);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    caller.join();
    EXPECT_EQ(reply.status, 500);
    EXPECT_NE(reply.body.find("The relay is stopping"), std::string::npos) << reply.body;
  }
}

namespace {

// The peak resident memory of this process since the last ResetPeakMemory, in bytes.
std::size_t PeakMemory() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
  return 0;
}
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// An isClaimEligible call whose parameters, but for the hospital code, all refer to one value.
std::string SharedReferenceCall(const std::string& aValue) {
  Parameters parameters = ClaimParameters();
  std::string body = SoapRequest("isClaimEligible", parameters);
  for (const auto& [name, value] : parameters) {
    if (name == "pHospitalCode") continue;
    std::string element = "<" + name + " xsi:type=\"xsd:string\">" + value + "</" + name + ">";
    body.replace(body.find(element), element.size(), "<" + name + " href=\"#r1\"/>");
  }
  std::string shared = "<value id=\"r1\" xsi:type=\"xsd:string\">" + aValue + "</value>";
  body.insert(body.find("</SOAP-ENV:Body>"), shared);
  return body;
}

}  // namespace

// References may name one value many times, but the values read from a request add up to at most
// its size and a small allowance: beyond that the request is unreadable, is refused before its
// hospital code is even checked, and costs little memory. An honest shared value is relayed.
TEST_F(RelayServiceUpstream, RefusesRequestsWhoseReferencesMultiplyThem) {
  upstream.SetReply(UpstreamReply::Soap(SoapStringResult("isClaimEligible", "eligible")));
  auto post = [&](const std::string& body) {
    return Post(relay.Port(), "/SOAP", body,
                "Content-Type: text/xml; charset=\"utf-8\"\r\n"
                "SOAPAction: \"urn:HalcyraLibrary-HalcyraService#isClaimEligible\"\r\n");
  };
  HttpReply honest = post(SharedReferenceCall("same"));
  EXPECT_EQ(ElementText(honest.body, "Result"), "eligible") << honest.body;
  ASSERT_EQ(upstream.RequestCount(), 1u);
  EXPECT_EQ(ElementText(upstream.Requests()[0].body, "pEmployerName"), "same");

  const std::string large = SharedReferenceCall(std::string(10'000'000, 'A'));
  ResetPeakMemory();
  const std::size_t before = PeakMemory();
  HttpReply multiplied = post(large);
  const std::size_t growth = PeakMemory() - before;
  EXPECT_EQ(multiplied.status, 500);
  EXPECT_EQ(ElementText(multiplied.body, "faultcode"), "EROException");
  EXPECT_EQ(ElementText(multiplied.body, "faultstring").rfind("Cannot parse SOAP error: Cannot load XML document.", 0),
            0u)
      << multiplied.body.substr(0, 500);
  EXPECT_EQ(upstream.RequestCount(), 1u);
  EXPECT_LT(growth, 120u << 20) << "peak memory grew by " << (growth >> 20) << " MiB for a 10 MB request";
}
