// What the endpoint's transport tells a message about its request, and where its settings go.
#include <gtest/gtest.h>

#include "server/HTTPRequestTransport.h"

namespace relay {
namespace {

namespace http = boost::beast::http;

HTTPRequestInfo Request(http::verb method, const char* target,
                         std::initializer_list<std::pair<const char*, const char*>> headers = {}) {
  HTTPRequestInfo::BeastRequest message(method, target, 11);
  for (const auto& [name, value] : headers) message.insert(name, value);
  return HTTPRequestInfo(std::move(message), "10.1.2.3");
}

// Header names match without regard to case (clients send "Soapaction"); values come trimmed.
TEST(HTTPRequestTransport, RequestHeaders) {
  HTTPRequestInfo request = Request(http::verb::post, "/SOAP",
                                     {{"Soapaction", "\"urn:HalcyraLibrary-HalcyraService#QovixUpload\""},
                                      {"X-Padded", "  value  "},
                                      {"X-Twice", "first"},
                                      {"X-Twice", "second"}});
  HTTPResponseInfo reply;
  HTTPRequestTransport transport(request, reply);
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {
      {"SOAPAction", "\"urn:HalcyraLibrary-HalcyraService#QovixUpload\""},
      {"soapaction", "\"urn:HalcyraLibrary-HalcyraService#QovixUpload\""},
      {"X-Padded", "value"},
      {"X-Twice", "first"},
      {"Missing", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(transport.RequestHeader(c.name), c.value) << c.name;
}

// The path comes URL-decoded without the query; query parameters are decoded on request.
TEST(HTTPRequestTransport, PathAndQuery) {
  HTTPRequestInfo request =
      Request(http::verb::get, "/SOAP%20x/y?service=Halcyra%20Service&flag&a=1+2&=z", {{"Host", "relay:8098"}});
  HTTPResponseInfo reply;
  HTTPRequestTransport transport(request, reply);
  EXPECT_EQ(transport.PathInfo(), "/SOAP x/y");
  EXPECT_EQ(transport.QueryString(), "service=Halcyra%20Service&flag&a=1+2&=z");
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {{"service", "Halcyra Service"}, {"SERVICE", "Halcyra Service"}, {"flag", ""}, {"a", "1 2"},
               {"missing", ""}};
  for (const Case& c : cases) EXPECT_EQ(transport.QueryParameter(c.name), c.value) << c.name;
  EXPECT_EQ(transport.Location(), "http://relay:8098");
  EXPECT_EQ(transport.ClientAddress(), "10.1.2.3");

  transport.SetPathInfo("/SOAP");
  EXPECT_EQ(transport.PathInfo(), "/SOAP");
  EXPECT_EQ(Request(http::verb::get, "http://relay:8098/rodl?x").Document(), "/rodl");
}

// Content type and agent name land on the reply; the target is ignored.
TEST(HTTPRequestTransport, ReplySettings) {
  HTTPRequestInfo request = Request(http::verb::get, "/");
  HTTPResponseInfo reply;
  HTTPRequestTransport transport(request, reply);
  transport.SetContentType("text/xml");
  transport.SetAgentName("Relay SDK");
  transport.SetTargetUrl("http://elsewhere/");
  EXPECT_EQ(reply.ContentType, "text/xml");
  EXPECT_EQ(reply.ServerSoftware, "Relay SDK");
  EXPECT_EQ(transport.TargetUrl(), "");
  EXPECT_EQ(transport.TransportObject(), &transport);
}

// Only a request that carried a body has a post stream, even an empty one.
TEST(HTTPRequestTransport, PostStream) {
  EXPECT_EQ(Request(http::verb::get, "/SOAP").PostStream(), nullptr);
  HTTPRequestInfo::BeastRequest message(http::verb::post, "/SOAP", 11);
  message.content_length(0);
  HTTPRequestInfo empty(std::move(message), "");
  ASSERT_NE(empty.PostStream(), nullptr);
  EXPECT_EQ(empty.PostStream()->Size(), 0u);
}

}  // namespace
}  // namespace relay
