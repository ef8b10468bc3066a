// The description documents as callers get them from the running listener.
#include <gtest/gtest.h>

#include "platform/Resources.h"
#include "server/RelayListener.h"
#include "support/HttpTestClient.h"

namespace relay {
namespace {

using test::HttpReply;

class ListenerDescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    listener.message->SetServerTargetNamespace("http://ws.example/HalcyraService/");
    listener.server->SetActive(true);
    port = listener.server->Port();
  }
  void TearDown() override { listener.server->SetActive(false); }

  HttpReply Get(const std::string& target) { return test::Get(port, target); }
  std::string Address(const HttpReply& reply) {
    constexpr std::string_view kPrefix = "<soap:address location=\"";
    const std::size_t at = reply.body.find(kPrefix);
    if (at == std::string::npos) return {};
    const std::size_t start = at + kPrefix.size();
    return reply.body.substr(start, reply.body.find('"', start) - start);
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port); }

  RelayListener listener = CreateRelayListener("127.0.0.1", 0);
  int port = 0;
};

// /rodl is the contract resource byte for byte; /doc adds the stylesheet line as line 2.
TEST_F(ListenerDescriptionTest, ContractDocumentAndDocumentationView) {
  const std::string contract(ProgramResource("RODLFILE"));
  HttpReply rodl = Get("/rodl");
  EXPECT_EQ(rodl.status, 200);
  EXPECT_EQ(rodl.body, contract);
  EXPECT_EQ(rodl.Header("Content-Type"), "text/xml; charset=utf-8");
  EXPECT_EQ(rodl.Header("Server"), "Relay SDK");

  HttpReply doc = Get("/doc");
  EXPECT_EQ(doc.status, 200);
  EXPECT_EQ(doc.Header("Content-Type"), "text/xml");
  std::string expected = contract;
  expected.insert(expected.find("\r\n") + 2, "<?xml-stylesheet type=\"text/xsl\" href=\"/doc/xslt\"?>\r\n");
  EXPECT_EQ(doc.body, expected);

  EXPECT_EQ(Get("/favicon.ico").body, ProgramResource("HtmlIcon"));
  EXPECT_EQ(Get("/doc/xslt").body, ProgramResource("HtmlServerDocumentation"));
  EXPECT_EQ(Get("/doc/css").body, ProgramResource("HtmlServerDocumentationCss"));
}

// The information page links the SOAP dispatcher with its message class and shows v0.0.0.0.
TEST_F(ListenerDescriptionTest, InformationPage) {
  HttpReply page = Get("/");
  EXPECT_EQ(page.status, 200);
  EXPECT_FALSE(page.HasHeader("Content-Type"));
  EXPECT_NE(page.body.find("<li><a href=\"/SOAP\">SOAP</a> <i>(TROSOAPMessage)</i></li>"), std::string::npos);
  EXPECT_NE(page.body.find("v0.0.0.0"), std::string::npos);
}

// GET of the SOAP path answers the WSDL, addressed by the request's Host and path.
TEST_F(ListenerDescriptionTest, WsdlAddressFollowsTheRequest) {
  struct Case {
    std::string request;
    std::string address;
  };
  const std::vector<Case> cases = {
      {"GET /SOAP HTTP/1.1\r\nHost: " + Host() + "\r\n\r\n", "http://" + Host() + "/SOAP?service=HalcyraService"},
      {"GET /soap?wsdl HTTP/1.1\r\nHost: relay.local\r\n\r\n", "http://relay.local/soap?service=HalcyraService"},
      {"GET /SOAP HTTP/1.0\r\n\r\n", "http:///SOAP?service=HalcyraService"},
      {"GET /SOAP/wsdl HTTP/1.1\r\nHost: h:1\r\n\r\n", "http://h:1/SOAP/wsdl?service=HalcyraService"},
      {"POST /SOAP/wsdl HTTP/1.1\r\nHost: h:1\r\nContent-Length: 3\r\n\r\nabc", "http://h:1/SOAP?service=HalcyraService"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    HttpReply reply = test::Exchange(port, c.request);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(Address(reply), c.address);
  }
}

// The WSDL is generated for each request and is the same each time.
TEST_F(ListenerDescriptionTest, WsdlIsTheSameEveryTime) {
  HttpReply first = Get("/SOAP");
  EXPECT_TRUE(first.body.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<wsdl:definitions \r\n"));
  EXPECT_EQ(Get("/SOAP").body, first.body);
}

// An unknown service or schema answers the error page with status 200.
TEST_F(ListenerDescriptionTest, WsdlErrorsAreAPageWithStatus200) {
  for (const std::string target : {"/SOAP?service=X", "/SOAP?xsd=anything"}) {
    SCOPED_TRACE(target);
    HttpReply reply = Get(target);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Header("Content-Type"), "text/html");
    std::string ascii;
    for (std::size_t i = 0; i < reply.body.size(); i += 2) ascii += reply.body[i];
    EXPECT_NE(ascii.find("An error occurred generating WSDL: "), std::string::npos) << ascii;
  }
}

}  // namespace
}  // namespace relay
