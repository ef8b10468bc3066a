#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <atomic>
#include <thread>

#include "client/RelayChannel.h"
#include "contract/HalcyraLibrary_Intf.h"
#include "contract/HalcyraService_Proxy.h"
#include "soap/SoapMessage.h"
#include "support/UpstreamServer.h"

using namespace relay;
using namespace relay::test;

namespace {

// The relay's upstream side for one call: a client message configured as the relay service's,
// its channel and a proxy over both.
struct UpstreamCall {
  RelayChannel relay;
  SoapMessage message;
  IHalcyraServicePtr proxy;

  explicit UpstreamCall(const std::vector<std::string>& lines) : relay(lines) {
    message.SetSerializationOptions(kRelaySerializationOptions);
    proxy = CoHalcyraService::Create(message, relay.channel);
  }
};

class UpstreamCallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterHalcyraLibraryTypes(); }
  static void TearDownTestSuite() { UnregisterHalcyraLibraryTypes(); }
};

// The RPC element of a request body and its parameter elements, in order.
struct RpcCall {
  std::string name;
  std::string ns;
  std::vector<std::pair<std::string, std::string>> params;
};

RpcCall ParseRequest(const std::string& body) {
  pugi::xml_document document;
  EXPECT_TRUE(document.load_string(body.c_str(), pugi::parse_default | pugi::parse_ws_pcdata));
  pugi::xml_node rpc = document.document_element().child("SOAP-ENV:Body").first_child();
  RpcCall call{rpc.name(), rpc.attribute("xmlns:NS1").value(), {}};
  for (pugi::xml_node param : rpc.children()) call.params.emplace_back(param.name(), param.text().get());
  return call;
}

}  // namespace

// GetServerDateTime sends an RPC element without parameters and returns the upstream's text.
TEST_F(UpstreamCallTest, AsksTheUpstreamForItsTime) {
  UpstreamServer upstream;
  upstream.SetReply(UpstreamReply::Soap(SoapStringResult("GetServerDateTime", "05/06/2008 10:11:12 AM")));
  UpstreamCall call({upstream.Url()});

  EXPECT_EQ(call.proxy->GetServerDateTime(), "05/06/2008 10:11:12 AM");

  auto requests = upstream.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("SOAPAction"), "\"urn:HalcyraLibrary-HalcyraService#GetServerDateTime\"");
  EXPECT_EQ(requests[0].Header("Content-Type"), "text/xml; charset=\"utf-8\"");
  EXPECT_EQ(requests[0].Header("User-Agent"), "Relay SDK");
  RpcCall rpc = ParseRequest(requests[0].body);
  EXPECT_EQ(rpc.name, "NS1:GetServerDateTime");
  EXPECT_EQ(rpc.ns, "urn:HalcyraLibrary-HalcyraService");
  EXPECT_TRUE(rpc.params.empty());
}

// Parameters travel in contract order with their values intact; a false Boolean comes back false.
TEST_F(UpstreamCallTest, SendsTheParametersAndReadsABooleanResult) {
  UpstreamServer upstream;
  upstream.SetReply(UpstreamReply::Soap(SoapBooleanResult("QovixFileCheck", false)));
  UpstreamCall call({upstream.Url()});
  const std::string xml = "<claim no=\"1\">Dr. Müller & Söhne</claim>";

  EXPECT_FALSE(call.proxy->QovixFileCheck("user", "pass", "H12345678", xml));

  auto requests = upstream.Requests();
  ASSERT_EQ(requests.size(), 1u);
  RpcCall rpc = ParseRequest(requests[0].body);
  EXPECT_EQ(rpc.name, "NS1:QovixFileCheck");
  using Params = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(rpc.params, (Params{{"pUserName", "user"}, {"pUserPassword", "pass"}, {"pHospitalCode", "H12345678"},
                                {"pXML", xml}}));
}

// An upstream fault with status 500 is raised as the class it names, fields included, and the
// next server is not tried.
TEST_F(UpstreamCallTest, RaisesTheUpstreamFault) {
  UpstreamServer faulting;
  faulting.SetReply(UpstreamReply::Soap(SoapFaultEnvelope("HalcyraException", "Ticket unknown", 7, "no ticket"), 500));
  UpstreamServer spare;
  UpstreamCall call({faulting.Url(), spare.Url()});
  try {
    call.proxy->GetUploadedClaimsMap("user", "pass", "H12345678", "T-1");
    FAIL();
  } catch (const HalcyraException& e) {
    EXPECT_EQ(e.Message(), "An exception was raised on the server: Ticket unknown");
    EXPECT_EQ(e.CODE(), 7);
    EXPECT_EQ(e.MESSAGE(), "no ticket");
  }
  EXPECT_EQ(spare.RequestCount(), 0u);
}

// A reply that is not SOAP is the message's error, and a transport failure passes unchanged;
// either way the same message serves the next call.
TEST_F(UpstreamCallTest, ReportsUnreadableRepliesAndKeepsTheMessageUsable) {
  UpstreamServer upstream;
  upstream.SetReply(UpstreamReply::Soap("not xml"));
  UpstreamCall call({upstream.Url()});
  try {
    call.proxy->QovixUpload("u", "p", "h", "<x/>");
    FAIL();
  } catch (const EROException& e) {
    EXPECT_EQ(e.Message().rfind("Cannot parse SOAP error: ", 0), 0u) << e.Message();
  }
  upstream.SetReply(UpstreamReply::Soap(SoapStringResult("QovixUpload", "ticket 42")));
  EXPECT_EQ(call.proxy->QovixUpload("u", "p", "h", "<x/>"), "ticket 42");

  UpstreamCall unreachable({RefusingUrl()});
  EXPECT_THROW(unreachable.proxy->GetServerDateTime(), ESocketError);
}

// Threads that make a call and end while other threads are calling leave every call its answer:
// a call's event loop must outlive the thread that used it last (mingw's runtime once destroyed
// a per-thread loop on storage it had already freed, and the process crashed).
TEST_F(UpstreamCallTest, CallsFromThreadsThatEndEachGetTheirAnswer) {
  UpstreamServer upstream;
  upstream.SetReply(UpstreamReply::Soap(SoapStringResult("GetServerDateTime", "05/06/2008 10:11:12 AM")));
  constexpr int kRounds = 5, kThreads = 8;
  std::atomic<int> answered = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> callers;
    for (int i = 0; i < kThreads; ++i)
      callers.emplace_back([&] {
        UpstreamCall call({upstream.Url()});
        if (call.proxy->GetServerDateTime() == "05/06/2008 10:11:12 AM") ++answered;
      });
    for (std::thread& caller : callers) caller.join();
  }
  EXPECT_EQ(answered, kRounds * kThreads);
}
