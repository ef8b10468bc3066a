// The endpoint's routes, replies, activation and limits, over real sockets on 127.0.0.1.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/HttpTestClient.h"
#include "platform/Exceptions.h"
#include "log/CallEvents.h"
#include "platform/Resources.h"
#include "http/ConnectionLimits.h"
#include "server/HTTPEndpoint.h"

namespace relay {
namespace {

using test::Get;
using test::HttpConnection;
using test::HttpReply;

constexpr std::string_view kInvalidPathPage =
    "<font size=\"7\">500 Invalid Path</font><br />Cannot find message dispatcher. Maybe there is no message "
    "component configured for the requested path?";

void StartOnLoopback(HTTPEndpoint& server) {
  server.SetPort(0);
  server.Listener().Bindings().push_back({"127.0.0.1", 0});
  server.SetActive(true);
}

class HttpEndpointTest : public ::testing::Test {
 protected:
  // A dispatcher without a message: a request that reaches it fails inside the handler.
  void SetUp() override { server.Dispatchers().Add().PathInfo = "SOAP"; }

  // Starts the server on first use, so a test changes settings before any thread reads them.
  int Port() {
    if (!server.Active()) StartOnLoopback(server);
    return server.Port();
  }

  HTTPEndpoint server;
};

struct RouteCase {
  const char* target;
  int status;
  const char* contentType;  // nullptr: no Content-Type header
  std::string_view body;    // checked when not empty
};

// Each route answers with its status and content type; paths ignore case where they should.
TEST_F(HttpEndpointTest, RoutesWithoutDispatcher) {
  const std::string_view contract = ProgramResource("RODLFILE");
  const RouteCase cases[] = {
      {"/rodl", 200, "text/xml; charset=utf-8", contract},
      {"/RODL", 200, "text/xml; charset=utf-8", contract},
      {"/rodl/x", 500, nullptr, kInvalidPathPage},
      {"/doc", 200, "text/xml", {}},
      {"/doc/css", 200, "text/css", {}},
      {"/doc/CSS", 500, nullptr, kInvalidPathPage},
      {"/DOC/xslt", 200, "text/xml", {}},
      {"/doc/other", 500, nullptr, kInvalidPathPage},
      {"/favicon.ico", 200, "image/x-icon", {}},
      {"/favicon.ico/x", 200, "image/x-icon", {}},
      {"/Favicon.ico", 500, nullptr, kInvalidPathPage},
      {"/", 200, nullptr, {}},
      {"//anything", 200, nullptr, {}},
      {"/nowhere", 500, nullptr, kInvalidPathPage},
      {"/%72odl", 200, "text/xml; charset=utf-8", contract},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.target);
    HttpReply reply = Get(Port(), c.target);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.HasHeader("Content-Type"), c.contentType != nullptr);
    if (c.contentType) {
      EXPECT_EQ(reply.Header("Content-Type"), c.contentType);
    }
    if (!c.body.empty()) {
      EXPECT_EQ(reply.body, c.body);
    }
    EXPECT_FALSE(reply.body.empty());
  }
}

// Every reply carries the status line, length and "Connection: close"; Server only when set.
TEST_F(HttpEndpointTest, ReplyHeadersOnTheWire) {
  HttpReply page = Get(Port(), "/");
  EXPECT_EQ(page.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(page.Header("Connection"), "close");
  EXPECT_EQ(page.Header("Content-Length"), std::to_string(page.body.size()));
  EXPECT_FALSE(page.HasHeader("Server"));

  HttpReply contract = Get(Port(), "/rodl");
  EXPECT_EQ(contract.Header("Server"), "Relay SDK");

  HttpReply missing = Get(Port(), "/nowhere");
  EXPECT_EQ(missing.statusLine, "HTTP/1.1 500 Internal Server Error");
}

// No cross-domain policy is granted: the policy file is refused with an empty body.
TEST_F(HttpEndpointTest, RefusesTheClientAccessPolicy) {
  HttpReply reply = Get(Port(), "/ClientAccessPolicy.xml");
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, "");
  EXPECT_FALSE(reply.HasHeader("Content-Type"));
}

// Switching the description routes off leaves only the invalid-path page.
TEST_F(HttpEndpointTest, DescriptionRoutesCanBeSwitchedOff) {
  server.ServeRodl = false;
  server.ServeInfoPage = false;
  for (const char* target : {"/rodl", "/doc", "/favicon.ico", "/", "/SOAP"}) {
    SCOPED_TRACE(target);
    HttpReply reply = Get(Port(), target);
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, kInvalidPathPage);
  }
}

// Without 500 for failures, a failed request still gets its page, with status 200.
TEST_F(HttpEndpointTest, FailuresAs200) {
  server.SendExceptionsAs500 = false;
  HttpReply reply = Get(Port(), "/nowhere");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, kInvalidPathPage);
}

// Methods other than GET, HEAD and POST get the default page and never reach the handler.
TEST_F(HttpEndpointTest, OtherMethodsGetTheDefaultPage) {
  for (const char* method : {"DELETE", "PUT", "OPTIONS"}) {
    SCOPED_TRACE(method);
    HttpReply reply = test::Exchange(Port(), std::string(method) + " /SOAP HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "<HTML><BODY><B>200 OK</B></BODY></HTML>");
  }
}

// HEAD is answered like GET, without the body.
TEST_F(HttpEndpointTest, HeadSendsNoBody) {
  HttpConnection connection(Port());
  connection.Send("HEAD /rodl HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string raw = connection.ReadUntilClosed();
  HttpReply reply = test::ParseReply(raw);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.Header("Content-Length"), std::to_string(ProgramResource("RODLFILE").size()));
  EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), "");
}

// An error escaping the handler becomes status 500 with the error's text.
TEST_F(HttpEndpointTest, HandlerErrorBecomes500WithItsText) {
  HttpReply reply = test::Post(Port(), "/SOAP", "some request body");
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, "Message is NIL");
}

// Two requests on one connection: one reply with "Connection: close", then the server closes.
TEST_F(HttpEndpointTest, SecondRequestOnAConnectionIsNotServed) {
  HttpConnection connection(Port());
  connection.Send("GET /rodl HTTP/1.1\r\nHost: x\r\n\r\nGET /rodl HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string raw = connection.ReadUntilClosed();
  std::size_t consumed = 0;
  HttpReply first = test::ParseReply(raw, &consumed);
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.Header("Connection"), "close");
  EXPECT_EQ(consumed, raw.size());
}

// With keep-alive on, a client asking for it gets several replies on one connection.
TEST_F(HttpEndpointTest, KeepAliveServesSeveralRequests) {
  server.SetKeepAlive(true);
  HttpConnection connection(Port());
  connection.Send("GET /rodl HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\nGET /doc/css HTTP/1.1\r\n\r\n");
  std::string raw = connection.ReadUntilClosed();
  std::size_t consumed = 0;
  HttpReply first = test::ParseReply(raw, &consumed);
  HttpReply second = test::ParseReply(std::string_view(raw).substr(consumed));
  EXPECT_EQ(first.Header("Connection"), "keep-alive");
  EXPECT_EQ(second.Header("Content-Type"), "text/css");
  EXPECT_EQ(second.Header("Connection"), "close");
}

// Garbage on the socket gets at most an error status and never stops the listener.
TEST_F(HttpEndpointTest, GarbageNeverStopsTheListener) {
  const std::string garbage[] = {
      std::string("\x00\xff\xfe\x01 garbage\r\n\r\n", 15),
      "GET\r\n\r\n",
      "GET / HTTP/9.9\r\n\r\n",
      "POST /SOAP HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
      "POST /SOAP HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
      "POST /SOAP HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
      "GET /" + std::string(100000, 'a') + " HTTP/1.1\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: x",  // then the client goes away
  };
  for (const std::string& bytes : garbage) {
    SCOPED_TRACE(bytes.substr(0, 40));
    HttpConnection connection(Port());
    connection.Send(bytes);
    if (bytes.find("\r\n\r\n") == std::string::npos) continue;
    std::string raw = connection.ReadUntilClosed();
    if (!raw.empty()) {
      EXPECT_GE(test::ParseReply(raw).status, 400);
    }
  }
  EXPECT_EQ(Get(Port(), "/rodl").status, 200);
}

// A declared body over the limit is refused with 413 before it is read.
TEST_F(HttpEndpointTest, BodyOverTheLimitGets413) {
  server.Listener().MaxRequestBody = 1000;
  HttpReply declared = test::Exchange(Port(), "POST /SOAP HTTP/1.1\r\nContent-Length: 1001\r\n\r\n");
  EXPECT_EQ(declared.status, 413);
  EXPECT_EQ(declared.Header("Connection"), "close");

  std::string chunk(600, 'x');
  HttpReply chunked = test::Exchange(Port(), "POST /SOAP HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n258\r\n" + chunk +
                                                "\r\n258\r\n" + chunk + "\r\n0\r\n\r\n");
  EXPECT_EQ(chunked.status, 413);

  EXPECT_EQ(test::Post(Port(), "/SOAP", std::string(1000, 'x')).body, "Message is NIL");
}

// A client that never finishes its request is cut off after the limit; other calls go on.
TEST_F(HttpEndpointTest, SlowClientIsCutOff) {
  server.Listener().RequestTimeout = std::chrono::milliseconds(300);
  HttpConnection slow(Port());
  slow.Send("GET /rodl HTTP/1.1\r\nHost: x");
  EXPECT_EQ(Get(Port(), "/rodl").status, 200);
  EXPECT_EQ(slow.ReadUntilClosed(), "");
}

// Beyond the connection cap a new connection is closed at once; once one ends, others are served.
TEST_F(HttpEndpointTest, ConnectionsBeyondTheCapAreClosed) {
  server.Listener().MaxConnections = 2;
  auto first = std::make_unique<HttpConnection>(Port());
  HttpConnection second(Port());
  HttpConnection refused(Port());
  EXPECT_EQ(refused.ReadUntilClosed(), "");
  EXPECT_EQ(server.Listener().OpenConnections(), 2u);

  first->Send("GET /rodl HTTP/1.1\r\n\r\n");
  EXPECT_EQ(test::ParseReply(first->ReadUntilClosed()).status, 200);
  first.reset();
  // The slot frees when the server has finished with the connection, a moment after the reply.
  HttpReply later;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       later.status == 0 && std::chrono::steady_clock::now() < until;)
    later = Get(Port(), "/rodl");
  EXPECT_EQ(later.status, 200);
  second.Send("GET /rodl HTTP/1.1\r\n\r\n");
  EXPECT_EQ(test::ParseReply(second.ReadUntilClosed()).status, 200);
}

// Request bodies share one budget, taken by the bytes that arrive and never by a declared length:
// connections that announce huge bodies and send nothing hold none of it. A body whose bytes
// would pass it gets 503 with Retry-After, which reaches a client still busy sending, and is
// published as a refused call. The request holding the budget is served and frees it.
TEST_F(HttpEndpointTest, BodyBudgetCountsArrivedBytes) {
  server.Listener().RequestBodyBudget = 1000;
  std::mutex lock;
  std::vector<CallRecord> refusals;
  CallSubscription calls([&](const CallRecord& call) {
    std::lock_guard guard(lock);
    if (call.result == CallResult::Refused) refusals.push_back(call);
  });
  std::vector<std::unique_ptr<HttpConnection>> announcers;
  for (int i = 0; i < 4; ++i) {
    announcers.push_back(std::make_unique<HttpConnection>(Port()));
    announcers.back()->Send("POST /SOAP HTTP/1.1\r\nContent-Length: 268435456\r\n\r\n");
  }
  EXPECT_EQ(test::Post(Port(), "/SOAP", std::string(300, 'x')).body, "Message is NIL");

  HttpConnection holder(Port());
  holder.Send("POST /SOAP HTTP/1.1\r\nContent-Length: 900\r\n\r\n" + std::string(800, 'x'));
  // The holder's bytes take the budget once the server has read them.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.Listener().RequestBodyBytes() != 800) ASSERT_LT(std::chrono::steady_clock::now(), deadline);
  const std::string small = "POST /SOAP HTTP/1.1\r\nContent-Length: 300\r\n\r\n" + std::string(300, 'x');

  const std::string refusedRequests[] = {
      small,
      "POST /SOAP HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n12c\r\n" + std::string(300, 'x') + "\r\n0\r\n\r\n",
      "POST /SOAP HTTP/1.1\r\nContent-Length: 4194304\r\n\r\n" + std::string(4 << 20, 'x'),
  };
  for (const std::string& request : refusedRequests) {
    SCOPED_TRACE(request.substr(0, 60));
    HttpReply refused = test::Exchange(Port(), request);
    EXPECT_EQ(refused.status, 503);
    EXPECT_FALSE(refused.Header("Retry-After").empty());
    EXPECT_EQ(refused.Header("Connection"), "close");
  }

  holder.Send(std::string(100, 'x'));
  EXPECT_EQ(test::ParseReply(holder.ReadUntilClosed()).body, "Message is NIL");
  EXPECT_EQ(test::Post(Port(), "/SOAP", std::string(300, 'x')).body, "Message is NIL");
  std::lock_guard guard(lock);
  ASSERT_EQ(refusals.size(), 3u);
  EXPECT_EQ(refusals.back().refusal, "over the body budget");
  EXPECT_EQ(refusals.back().client, "127.0.0.1");
}

// One address cannot take every connection: beyond the cap per source, its connections are closed
// as soon as they are accepted and counted, while a call from another address is still answered.
TEST_F(HttpEndpointTest, OneSourceCannotTakeEveryConnection) {
  const std::size_t sockets = server.Listener().MaxConnections + 50;
#ifndef _WIN32
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < sockets + server.Listener().MaxConnectionsPerSource + 256)
    GTEST_SKIP() << "this process may open only " << limit.rlim_cur << " files";
#endif
  std::vector<std::unique_ptr<HttpConnection>> idle;
  for (std::size_t i = 0; i < sockets; ++i) idle.push_back(std::make_unique<HttpConnection>(Port()));

  HttpConnection other(Port(), std::chrono::seconds(20), "127.0.0.2");
  other.Send("GET /rodl HTTP/1.1\r\n\r\n");
  EXPECT_EQ(test::ParseReply(other.ReadUntilClosed()).status, 200);
  EXPECT_LE(server.Listener().OpenConnections(), server.Listener().MaxConnectionsPerSource + 1);
  EXPECT_GE(server.Listener().RefusedConnections().sourceFull, sockets - server.Listener().MaxConnectionsPerSource);
}

// With a list of allowed sources, a connection from any other address is closed at once.
TEST_F(HttpEndpointTest, OnlyAllowedSourcesConnect) {
  server.Listener().SetAllowedSources(ParseSourceNetworks("127.0.0.2/32, 10.0.0.0/8"));
  HttpConnection outsider(Port());
  EXPECT_TRUE(outsider.WaitUntilClosed());
  HttpConnection allowed(Port(), std::chrono::seconds(20), "127.0.0.2");
  allowed.Send("GET /rodl HTTP/1.1\r\n\r\n");
  EXPECT_EQ(test::ParseReply(allowed.ReadUntilClosed()).status, 200);
  EXPECT_EQ(server.Listener().RefusedConnections().notAllowed, 1u);
}

// Allowed sources are addresses or networks of either family, an IPv4-mapped entry matching the IPv4
// addresses it maps; anything else is refused by name.
TEST(SourceNetworks, ParseAndMatch) {
  const auto networks = ParseSourceNetworks(" 192.168.10.0/24,10.1.2.3  fd00::/8 ::ffff:127.0.0.1 ::ffff:172.16.0.0/108");
  ASSERT_EQ(networks.size(), 5u);
  const struct {
    const char* source;
    bool allowed;
  } cases[] = {{"192.168.10.77", true}, {"192.168.11.1", false}, {"10.1.2.3", true},  {"10.1.2.4", false},
               {"fd12::1", true},       {"fe80::1", false},     {"::ffff:10.1.2.3", true},
               {"127.0.0.1", true},     {"::ffff:127.0.0.1", true}, {"127.0.0.2", false},
               {"172.31.1.1", true},    {"172.32.0.1", false}};
  for (const auto& c : cases) {
    const auto source = boost::asio::ip::make_address(c.source);
    EXPECT_EQ(std::any_of(networks.begin(), networks.end(), [&](const auto& n) { return n.Contains(source); }),
              c.allowed)
        << c.source;
  }
  EXPECT_TRUE(ParseSourceNetworks("").empty());
  for (const char* bad : {"10.0.0.0/33", "hospital.lan", "10.0.0.0/", "10.0.0.0/x", "::/129", "::ffff:0.0.0.0/95"})
    EXPECT_THROW(ParseSourceNetworks(bad), EConvertError) << bad;
}

// Switching off closes the listening socket and ends the connections waiting for a request.
TEST_F(HttpEndpointTest, SwitchingOffClosesEverything) {
  int port = Port();
  HttpConnection idle(port);
  server.SetActive(false);
  EXPECT_FALSE(server.Active());
  EXPECT_TRUE(idle.WaitUntilClosed());
  EXPECT_THROW(HttpConnection refused(port), std::runtime_error);
  EXPECT_TRUE(server.Listener().Bindings().empty());
}

struct EventLog {
  std::vector<std::string> events;
  void Attach(MessageServer& server) {
    server.OnAfterServerActivate = [this](MessageServer*) { events.push_back("after on"); };
    server.OnAfterServerDeactivate = [this](MessageServer*) { events.push_back("after off"); };
  }
};

// Setting Active to the state it has fires nothing; each real change fires its event.
TEST(HttpEndpointActivation, EventsFireOnlyOnRealChanges) {
  HTTPEndpoint server;
  EventLog log;
  log.Attach(server);
  server.SetActive(false);
  StartOnLoopback(server);
  server.SetActive(true);
  server.SetActive(false);
  EXPECT_EQ(log.events, (std::vector<std::string>{"after on", "after off"}));
}

// A port in use raises the listener's error, fires no After event and leaves the server off;
// the failed binding is kept and works once the port is free.
TEST(HttpEndpointActivation, PortInUse) {
  HTTPEndpoint holder;
  StartOnLoopback(holder);
  HTTPEndpoint server;
  EventLog log;
  log.Attach(server);
  server.SetPort(holder.Port());
  server.Listener().Bindings().push_back({"127.0.0.1", holder.Port()});
  EXPECT_THROW(server.SetActive(true), ESocketError);
  EXPECT_FALSE(server.Active());
  EXPECT_TRUE(log.events.empty());

  holder.SetActive(false);
  server.SetActive(true);
  EXPECT_EQ(Get(server.Port(), "/rodl").status, 200);
}

// Without a binding the listener binds every interface on the configured port.
TEST(HttpEndpointActivation, DefaultBindingUsesThePort) {
  HTTPEndpoint server;
  EXPECT_EQ(server.Port(), 8099);
  server.SetPort(0);
  server.SetActive(true);
  ASSERT_EQ(server.Listener().Bindings().size(), 1u);
  EXPECT_EQ(server.Listener().Bindings()[0].IP, "");
  EXPECT_NE(server.Port(), 0);
  EXPECT_EQ(Get(server.Port(), "/rodl").status, 200);
}

}  // namespace
}  // namespace relay
