// Processing one request body on a message, without a socket: the special sizes, the client ID
// and what a fault leaves behind.
#include <gtest/gtest.h>

#include "contract/HalcyraLibrary_Invk.h"
#include "contract/RelaySettings.h"
#include "platform/Resources.h"
#include "server/HTTPRequestTransport.h"
#include "server/ServiceFactories.h"
#include "soap/SoapMessage.h"
#include "support/HttpRelayServer.h"

namespace relay {
namespace {

// Fails every call the way a channel does that must not answer.
class SilentUpstream : public IHalcyraService {
 public:
  std::string GetServerDateTime() override { throw EROSendNoResponse("no response"); }
  std::string isClaimEligible(const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&, const std::string&) override {
    return {};
  }
  std::string QovixUpload(const std::string&, const std::string&, const std::string&, const std::string&) override {
    return {};
  }
  std::string GetUploadedClaimsMap(const std::string&, const std::string&, const std::string&,
                                   const std::string&) override {
    return {};
  }
  bool QovixFileCheck(const std::string&, const std::string&, const std::string&, const std::string&) override {
    return false;
  }
};

std::string CallWithClientID(const char* clientID) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
             "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Header><HNS:ROClientID "
             "xmlns:HNS=\"urn:x\">") +
         clientID +
         "</HNS:ROClientID></SOAP-ENV:Header><SOAP-ENV:Body><NS1:GetServerDateTime "
         "xmlns:NS1=\"urn:HalcyraLibrary-HalcyraService\"/></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

class ProcessIncomingMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    factories.Add(CreateHalcyraServiceClassFactory(
        [] { return std::make_shared<const RelayConfig>(RelayConfig{{}, "H12345678"}); },
        [](HalcyraService&) { return std::make_shared<SilentUpstream>(); }));
  }

  bool Process(std::string body) {
    ByteStream requestStream(std::move(body));
    CallMessagePtr clone = message.Clone();
    return ProcessIncomingMessage(clone.get(), &transport, requestStream, response, factories);
  }

  ServiceFactoryList factories;
  SoapMessage message;
  HTTPRequestInfo request{HTTPRequestInfo::BeastRequest(boost::beast::http::verb::post, "/SOAP", 11), "127.0.0.1"};
  HTTPResponseInfo reply;
  HTTPRequestTransport transport{request, reply};
  ByteStream response;
};

// The description sizes answer with the contract and our agent; the probe with its word.
TEST_F(ProcessIncomingMessageTest, SpecialSizes) {
  EXPECT_TRUE(Process("1234"));
  EXPECT_EQ(response.Bytes(), ProgramResource("RODLFILE"));
  EXPECT_EQ(reply.ContentType, "text/xml; charset=\"utf-8\"");
  EXPECT_EQ(reply.ServerSoftware, "Relay SDK");

  response.Clear();
  EXPECT_TRUE(Process("12345"));
  EXPECT_EQ(response.Bytes(), "PROBEDOK");
}

// A call that must not be answered is still answered with its fault.
TEST_F(ProcessIncomingMessageTest, SendNoResponseIsAFault) {
  EXPECT_FALSE(Process(test::SoapRequest("GetServerDateTime", {})));
  EXPECT_EQ(test::ElementText(response.Bytes(), "faultcode"), "EROSendNoResponse");
}

// The caller's client ID comes back in the reply; an all-zero one is replaced by a new one.
TEST_F(ProcessIncomingMessageTest, ClientID) {
  const char* given = "{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";
  Process(CallWithClientID(given));
  EXPECT_EQ(test::ElementText(response.Bytes(), "ROClientID"), given);

  response.Clear();
  const char* zero = "{00000000-0000-0000-0000-000000000000}";
  Process(CallWithClientID(zero));
  std::string replaced = test::ElementText(response.Bytes(), "ROClientID");
  EXPECT_EQ(replaced.size(), 38u);
  EXPECT_NE(replaced, zero);
}

}  // namespace
}  // namespace relay
