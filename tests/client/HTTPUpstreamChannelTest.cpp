#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <boost/asio/ssl.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "client/CertificateDates.h"
#include "client/RelayChannel.h"
#include "client/TLSContextCache.h"
#include "platform/Exceptions.h"
#include "support/SilentListener.h"
#include "support/UpstreamServer.h"

using namespace relay;
using namespace relay::test;
using namespace std::chrono_literals;

namespace {

const std::string kEnvelope = "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope/>";

std::vector<std::pair<std::string, std::string>> Headers(
    std::initializer_list<std::pair<std::string, std::string>> list) {
  return list;
}

}  // namespace

// One attempt carries exactly the relay's request line, headers and body over mutual TLS.
TEST(HTTPUpstreamChannel, PostsTheExactRequestWithTheClientCertificate) {
  UpstreamServer upstream;
  upstream.SetReply(UpstreamReply::Soap("<reply/>"));
  RelayChannel relay({upstream.Url()});

  EXPECT_EQ(relay.Send(kEnvelope), "<reply/>");

  auto requests = upstream.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestLine, "POST /soap HTTP/1.0");
  EXPECT_EQ(requests[0].headers,
            Headers({{"Host", "127.0.0.1:" + std::to_string(upstream.Port())},
                     {"Content-Length", std::to_string(kEnvelope.size())},
                     {"Content-Type", "text/xml; charset=\"utf-8\""},
                     {"SOAPAction", "\"urn:HalcyraLibrary-HalcyraService#QovixUpload\""},
                     {"Accept", "text/html, */*"},
                     {"User-Agent", "Relay SDK"}}));
  EXPECT_EQ(requests[0].body, kEnvelope);
  EXPECT_EQ(requests[0].PeerCommonName(), "H12345678 GENERAL HOSPITAL");
}

// The client hands back every reply the server completes, whatever its status, with its body:
// whether the status answers the call is the channel's judgement.
TEST(HTTPUpstreamChannel, TheClientReturnsEveryStatusWithItsBody) {
  UpstreamServer upstream;
  RelayChannel relay({upstream.Url()});
  for (int status : {200, 302, 404, 500, 503}) {
    SCOPED_TRACE(status);
    upstream.SetReply(UpstreamReply::Soap("<body/>", status));
    UpstreamAttempt attempt;
    const ServerReply reply = relay.channel.Client().Post(upstream.Url(), {}, kEnvelope, attempt);
    EXPECT_EQ(reply.status, status);
    EXPECT_EQ(reply.StatusLine().rfind("HTTP/1.", 0), 0u) << reply.StatusLine();
    EXPECT_EQ(reply.body, "<body/>");
    EXPECT_EQ(attempt.stage, UpstreamStage::Answered);
    EXPECT_EQ(attempt.status, status);
  }
}

// A host name is sent as the TLS server name and checked against the certificate.
TEST(HTTPUpstreamChannel, SendsTheServerNameForAHostName) {
  UpstreamServer upstream;
  RelayChannel relay({upstream.Url("localhost")});
  relay.Send(kEnvelope);
  auto requests = upstream.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].serverName, "localhost");
  EXPECT_EQ(requests[0].Header("Host"), "localhost:" + std::to_string(upstream.Port()));
}

// Fail-over over three servers: which servers see a request, and what the caller gets.
TEST(HTTPUpstreamChannel, FailsOverInListOrderAndReportsTheLastError) {
  struct Case {
    const char* name;
    std::vector<UpstreamReply> replies;  // per server
    std::vector<bool> refuses;           // per server: its line names an address where nothing listens
    std::vector<std::size_t> expectedRequests;
    std::string expectedBody;    // on success
    std::string expectedError;   // on failure, the start of the message
  };
  const std::vector<Case> cases = {
      {"first refuses: second answers",
       {UpstreamReply::Soap(""), UpstreamReply::Soap("<second/>"), UpstreamReply::Soap("<third/>")},
       {true, false, false}, {0, 1, 0}, "<second/>", ""},
      {"all fail: three attempts, last error",
       {UpstreamReply::Soap(""), UpstreamReply::Close(), UpstreamReply::Status(404)},
       {true, false, false}, {0, 1, 1}, "", "HTTP/1.1 404 Not Found"},
      {"500 answers with its fault: no second attempt",
       {UpstreamReply::Soap("<fault/>", 500), UpstreamReply::Soap("<second/>"), UpstreamReply::Soap("<third/>")},
       {false, false, false}, {1, 0, 0}, "<fault/>", ""},
      {"a redirect is not followed but fails the attempt",
       {UpstreamReply::Status(302), UpstreamReply::Soap("<second/>"), UpstreamReply::Soap("<third/>")},
       {false, false, false}, {1, 1, 0}, "<second/>", ""},
      {"a reply ended by closing the connection is complete",
       {[] { auto r = UpstreamReply::Soap("<unsized/>"); r.sendContentLength = false; return r; }(),
        UpstreamReply::Soap("<second/>"), UpstreamReply::Soap("<third/>")},
       {false, false, false}, {1, 0, 0}, "<unsized/>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<UpstreamServer>> servers;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < c.replies.size(); ++i) {
      servers.push_back(std::make_unique<UpstreamServer>());
      servers.back()->SetReply(c.replies[i]);
      lines.push_back(c.refuses[i] ? RefusingUrl() : servers.back()->Url());
    }
    RelayChannel relay(lines);
    try {
      EXPECT_EQ(relay.Send(kEnvelope), c.expectedBody);
      EXPECT_TRUE(c.expectedError.empty());
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.Message()).substr(0, c.expectedError.size()), c.expectedError) << e.Message();
      EXPECT_FALSE(c.expectedError.empty()) << e.Message();
    }
    for (std::size_t i = 0; i < servers.size(); ++i) EXPECT_EQ(servers[i]->RequestCount(), c.expectedRequests[i]) << i;
    // Targets were taken in list order, each once at most.
    const std::vector<UpstreamAttempt>& attempts = relay.channel.Attempts();
    ASSERT_LE(attempts.size(), lines.size());
    for (std::size_t i = 0; i < attempts.size(); ++i) EXPECT_EQ(attempts[i].url, lines[i]);
  }
}

// A single server's failure reaches the caller with its own class and text after one attempt.
TEST(HTTPUpstreamChannel, ReportsEachKindOfFailedAttempt) {
  UpstreamServer missing;
  missing.SetReply(UpstreamReply::Status(404, "<html>missing</html>"));
  UpstreamServer closing;
  closing.SetReply(UpstreamReply::Close());
  UpstreamServer plain(UpstreamOptions{.tls = false});
  std::string plainAsHttps = "https://127.0.0.1:" + std::to_string(plain.Port()) + "/soap";
  struct Case {
    std::string url;
    std::string error;  // class, then the start of the message
  };
  const Case cases[] = {
      {missing.Url(), "EHTTPProtocolError: HTTP/1.1 404 Not Found"},
      {closing.Url(), "ESocketError: Connection closed by 127.0.0.1:" + std::to_string(closing.Port()) +
                          " before a complete reply."},
      {RefusingUrl(), "ESocketError: Connection refused"},
      {"https://nonexistent.invalid/soap", "ESocketError: nonexistent.invalid: "},
      {plainAsHttps, "ETLSError: Error connecting with SSL.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    RelayChannel relay({c.url});
    try {
      relay.Send(kEnvelope);
      ADD_FAILURE();
    } catch (const Exception& e) {
      std::string error = std::string(e.ClassName()) + ": " + e.Message();
      EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    }
  }
  EXPECT_EQ(missing.RequestCount(), 1u);
  EXPECT_EQ(closing.RequestCount(), 1u);
}

// Server lines the relay cannot use: nothing is sent, or the attempt fails cleanly.
TEST(HTTPUpstreamChannel, HandlesUnusableServerLines) {
  for (const std::vector<std::string>& lines : {std::vector<std::string>{}, std::vector<std::string>{"", "   "}}) {
    RelayChannel relay(lines);
    try {
      relay.Send(kEnvelope);
      FAIL();
    } catch (const EROException& e) {
      EXPECT_EQ(e.Message(), "ROIndyHTTPChannel.TargetURL must be set.");
    }
  }

  // A line that is no http or https address is never sent to: the next server is tried.
  UpstreamServer upstream;
  RelayChannel bare({"127.0.0.1:" + std::to_string(upstream.Port()) + "/soap", upstream.Url()});
  bare.Send(kEnvelope);
  EXPECT_EQ(upstream.RequestCount(), 1u);
  ASSERT_EQ(bare.channel.Attempts().size(), 2u);
  EXPECT_EQ(bare.channel.Attempts()[0].errorClass, "EConvertError");
}

// Blank lines are skipped, scheme letters may be capitals, and http goes out without TLS.
TEST(HTTPUpstreamChannel, TakesEachKindOfServerLine) {
  UpstreamServer tls;
  UpstreamServer plain(UpstreamOptions{.tls = false});
  struct Case {
    std::vector<std::string> lines;
    UpstreamServer* expected;
  };
  std::string upper = tls.Url();
  upper.replace(0, 5, "HTTPS");
  for (const Case& c : {Case{{"", "  " + tls.Url() + "  "}, &tls}, Case{{upper}, &tls}, Case{{plain.Url()}, &plain}}) {
    SCOPED_TRACE(c.lines.back());
    std::size_t before = c.expected->RequestCount();
    RelayChannel relay(c.lines);
    relay.Send(kEnvelope);
    EXPECT_EQ(c.expected->RequestCount(), before + 1);
  }
  auto plainRequests = plain.Requests();
  ASSERT_EQ(plainRequests.size(), 1u);
  EXPECT_EQ(plainRequests[0].PeerCommonName(), "");
  EXPECT_EQ(plainRequests[0].Header("Host"), "127.0.0.1:" + std::to_string(plain.Port()));
}

// An upstream that takes the request and never answers fails over after the inactivity limit.
TEST(HTTPUpstreamChannel, FailsOverFromAStalledServerAfterTheInactivityLimit) {
  UpstreamServer stalled;
  stalled.SetReply(UpstreamReply::Stall());
  UpstreamServer healthy;
  healthy.SetReply(UpstreamReply::Soap("<healthy/>"));
  RelayChannel relay({stalled.Url(), healthy.Url()});
  relay.channel.SetReadTimeout(300ms);

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(relay.Send(kEnvelope), "<healthy/>");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_EQ(stalled.RequestCount(), 1u);

  RelayChannel alone({stalled.Url()});
  alone.channel.SetReadTimeout(200ms);
  try {
    alone.Send(kEnvelope);
    FAIL();
  } catch (const ESocketError& e) {
    EXPECT_NE(e.Message().find("Timed out after 200 ms"), std::string::npos) << e.Message();
  }
}

// A server that takes the connection (and the TLS handshake) but drops it unread while a large
// request is on its way: the attempt fails, and the process lives on, as writing to a dropped
// connection must not raise a signal.
TEST(HTTPUpstreamChannel, AConnectionDroppedWhileSendingFailsOnlyTheAttempt) {
  namespace asio = boost::asio;
  for (bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "https" : "http");
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    std::thread server([&] {
      asio::ip::tcp::socket socket(io);
      acceptor.accept(socket);
      try {
        if (tls) {
          asio::ssl::context context(asio::ssl::context::tls_server);
          context.use_certificate_chain_file(CertPath("server.pem"));
          context.use_private_key_file(CertPath("server.key"), asio::ssl::context::pem);
          asio::ssl::stream<asio::ip::tcp::socket&> stream(socket, context);
          stream.handshake(asio::ssl::stream_base::server);
        }
      } catch (const std::exception&) {
      }
      // An end of stream first and then a reset for the unread bytes: the next write meets a
      // broken pipe.
      boost::system::error_code ignored;
      socket.shutdown(asio::socket_base::shutdown_send, ignored);
      std::this_thread::sleep_for(50ms);
      socket.close();
    });
    std::string url = std::string(tls ? "https" : "http") + "://127.0.0.1:" +
                      std::to_string(acceptor.local_endpoint().port()) + "/soap";
    RelayChannel relay({url});
    EXPECT_THROW(relay.Send(std::string(16 << 20, 'x')), Exception);
    server.join();
  }
}

// A reply that keeps coming a byte at a time past the attempt's overall limit, and one larger
// than a reply may be, each end the attempt with their own error.
TEST(HTTPUpstreamChannel, BoundsTheReplyInTimeAndSize) {
  UpstreamReply dripping = UpstreamReply::Soap("<slow/>");
  dripping.dripInterval = 20ms;
  struct Case {
    const char* name;
    UpstreamReply reply;
    std::function<void(HTTPClient&)> limit;
    const char* error;
  } cases[] = {
      {"dripping", dripping, [](HTTPClient& client) { client.AttemptTimeout = 300ms; },
       "Gave up after 300 ms, the time one attempt may take"},
      {"too large", UpstreamReply::Soap(std::string(2000, 'x')), [](HTTPClient& client) { client.MaxReplySize = 1000; },
       "larger than the 1000 bytes a reply may have"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpstreamServer upstream;
    upstream.SetReply(c.reply);
    RelayChannel relay({upstream.Url()});
    c.limit(relay.channel.Client());
    try {
      relay.Send(kEnvelope);
      ADD_FAILURE() << "the reply was taken";
    } catch (const ESocketError& e) {
      EXPECT_NE(e.Message().find(c.error), std::string::npos) << e.Message();
    }
  }
}

// Calls waiting on stalled upstreams, more of them than the machine has cores, hold up no other
// call to another upstream.
TEST(HTTPUpstreamChannel, StalledCallsHoldUpNoOtherCall) {
  UpstreamServer stalled;
  stalled.SetReply(UpstreamReply::Stall());
  UpstreamServer healthy;
  healthy.SetReply(UpstreamReply::Soap("<healthy/>"));
  std::size_t waiting = std::thread::hardware_concurrency() * 2 + 2;
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < waiting; ++i)
    callers.emplace_back([&] {
      RelayChannel relay({stalled.Url()});
      relay.channel.SetReadTimeout(3s);
      EXPECT_THROW(relay.Send(kEnvelope), ESocketError);
    });
  ASSERT_TRUE(stalled.WaitForRequests(waiting));

  auto start = std::chrono::steady_clock::now();
  RelayChannel relay({healthy.Url()});
  EXPECT_EQ(relay.Send(kEnvelope), "<healthy/>");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  for (std::thread& caller : callers) caller.join();
}

// A server that never completes the connection fails over after the connect limit.
TEST(HTTPUpstreamChannel, FailsOverFromAnUnreachableServerAfterTheConnectLimit) {
  SilentListener silent;
  UpstreamServer healthy;
  healthy.SetReply(UpstreamReply::Soap("<healthy/>"));
  RelayChannel relay({silent.Url(), healthy.Url()});
  relay.channel.SetConnectTimeout(200ms);
  EXPECT_EQ(relay.Send(kEnvelope), "<healthy/>");

  RelayChannel alone({silent.Url()});
  alone.channel.SetConnectTimeout(200ms);
  try {
    alone.Send(kEnvelope);
    FAIL();
  } catch (const ESocketError& e) {
    EXPECT_NE(e.Message().find("Timed out after 200 ms connecting to"), std::string::npos) << e.Message();
  }
}

// A server that takes the connection but never answers the TLS handshake gets the connect limit
// for connecting and handshake together, not the much longer inactivity limit, and the attempt
// counts as timed out during the handshake.
TEST(HTTPUpstreamChannel, BoundsTheHandshakeByTheConnectLimit) {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor mute(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});  // never accepts
  RelayChannel relay({"https://127.0.0.1:" + std::to_string(mute.local_endpoint().port()) + "/soap"});
  relay.channel.SetConnectTimeout(300ms);
  relay.channel.SetReadTimeout(30s);
  const auto started = std::chrono::steady_clock::now();
  try {
    relay.Send(kEnvelope);
    FAIL();
  } catch (const ESocketError& e) {
    EXPECT_NE(e.Message().find("Timed out after 300 ms connecting to"), std::string::npos) << e.Message();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  const UpstreamAttempt& attempt = relay.channel.Attempts().at(0);
  EXPECT_EQ(attempt.stage, UpstreamStage::TLSHandshake);
  EXPECT_TRUE(attempt.timedOut);
}

// The time-outs start from the build settings.
TEST(HTTPUpstreamChannel, TimeOutsDefaultToTheBuildSettings) {
  HTTPUpstreamChannel channel;
  EXPECT_EQ(channel.ConnectTimeout(), std::chrono::seconds(build::kConnectTimeoutSeconds));
  EXPECT_EQ(channel.ReadTimeout(), std::chrono::seconds(build::kIoTimeoutSeconds));
}

// Cookies a server sets go back to that host on the same client's later requests, never earlier.
TEST(HTTPUpstreamChannel, ReturnsCookiesOnlyAfterReceivingThem) {
  UpstreamServer first;
  auto refused = UpstreamReply::Status(404);
  refused.headers = {{"Set-Cookie", "session=abc; Path=/"}};
  first.SetReply(refused);
  UpstreamServer second;
  RelayChannel relay({first.Url(), second.Url()});

  relay.Send(kEnvelope);
  ASSERT_EQ(first.Requests().size(), 1u);
  EXPECT_FALSE(first.Requests()[0].HasHeader("Cookie"));
  ASSERT_EQ(second.Requests().size(), 1u);
  EXPECT_EQ(second.Requests()[0].Header("Cookie"), "session=abc");
}

// Each attempt records how far it got, so a failure tells whether the server can hold the request.
TEST(HTTPUpstreamChannel, RecordsHowFarEachAttemptGot) {
  UpstreamServer closing;
  closing.SetReply(UpstreamReply::Close());
  UpstreamServer missing;
  missing.SetReply(UpstreamReply::Status(404));
  UpstreamServer answering;
  RelayChannel relay({"https://nonexistent.invalid/soap", RefusingUrl(), closing.Url(), missing.Url(), answering.Url()});
  relay.Send(kEnvelope);

  struct Expected {
    UpstreamStage stage;
    int status;
    bool failed;
    bool outcomeUnknown;
  };
  const Expected expected[] = {{UpstreamStage::NameLookup, 0, true, false},
                               {UpstreamStage::Connecting, 0, true, false},
                               {UpstreamStage::WaitingForReply, 0, true, true},
                               {UpstreamStage::Answered, 404, true, false},
                               {UpstreamStage::Answered, 200, false, false}};
  const auto& attempts = relay.channel.Attempts();
  ASSERT_EQ(attempts.size(), std::size(expected));
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    SCOPED_TRACE(attempts[i].url);
    EXPECT_EQ(attempts[i].stage, expected[i].stage);
    EXPECT_EQ(attempts[i].status, expected[i].status);
    EXPECT_EQ(attempts[i].Failed(), expected[i].failed) << attempts[i].error;
    EXPECT_EQ(attempts[i].OutcomeUnknown(), expected[i].outcomeUnknown);
    EXPECT_FALSE(attempts[i].timedOut);
  }
  EXPECT_EQ(attempts[2].url, closing.Url());
}

// With fail-over after sending switched off, a server that took the request and then failed
// ends the dispatch with its own error; failures before sending still move on.
TEST(HTTPUpstreamChannel, StopsAfterAServerThatMayHoldTheRequest) {
  struct Case {
    const char* name;
    UpstreamReply reply;
    bool refuses;
    bool failsOver;
    std::string error;  // class, then the start of the message
  };
  const Case cases[] = {
      {"refused", UpstreamReply::Soap(""), true, true, ""},
      {"404", UpstreamReply::Status(404), false, true, ""},
      {"closed", UpstreamReply::Close(), false, false, "ESocketError: Connection closed by"},
      {"reset", UpstreamReply::Reset(), false, false, "ESocketError: "},
      {"stalled", UpstreamReply::Stall(), false, false, "ESocketError: Timed out after 300 ms waiting for the reply"},
      {"garbage", UpstreamReply::Raw("garbage\r\n\r\n"), false, false, "ESocketError: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpstreamServer first;
    first.SetReply(c.reply);
    UpstreamServer second;
    RelayChannel relay({c.refuses ? RefusingUrl() : first.Url(), second.Url()});
    relay.channel.SetReadTimeout(300ms);
    relay.channel.FailOverAfterSending = false;
    try {
      relay.Send(kEnvelope);
      EXPECT_TRUE(c.failsOver);
    } catch (const Exception& e) {
      std::string error = std::string(e.ClassName()) + ": " + e.Message();
      EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
      EXPECT_FALSE(c.failsOver) << error;
      EXPECT_TRUE(relay.channel.Attempts().back().OutcomeUnknown());
    }
    EXPECT_EQ(second.RequestCount(), c.failsOver ? 1u : 0u);
    if (!c.refuses) {
      EXPECT_EQ(first.Requests().at(0).body, kEnvelope) << "the whole request arrived";
    }
  }
}

// Over TLS 1.3 a server refuses our certificate only after our side has finished the handshake,
// so the refusal arrives while we wait for the reply. The request never got past the server's TLS
// layer: it counts as a failed handshake, and even a request that must not arrive twice moves on.
TEST(HTTPUpstreamChannel, ACertificateRefusedAfterTheHandshakeIsAHandshakeFailure) {
  UpstreamServer strict;
  UpstreamServer lenient(UpstreamOptions{.requireClientCertificate = false});
  RelayChannel relay({strict.Url(), lenient.Url()});
  relay.tls.SSLOptions.CertFile = CertPath("other-client.pem");
  relay.tls.SSLOptions.KeyFile = CertPath("other-client.key");
  relay.channel.FailOverAfterSending = false;

  relay.Send(kEnvelope);
  EXPECT_EQ(strict.RequestCount(), 0u);
  EXPECT_EQ(lenient.RequestCount(), 1u);
  ASSERT_EQ(relay.channel.Attempts().size(), 2u);
  EXPECT_EQ(relay.channel.Attempts()[0].stage, UpstreamStage::TLSHandshake);
  EXPECT_EQ(relay.channel.Attempts()[0].errorClass, "ETLSError");
}

// A silent first server costs one connect time-out, not one per call: after its first failure it
// rests and the calls go straight to the live second server; once the rest is over, a call tries
// it again in its place, and each further failure in a row doubles the rest.
TEST(HTTPUpstreamChannel, ASilentServerRestsAfterItFails) {
  SilentListener silent;
  UpstreamServer live;
  live.SetReply(UpstreamReply::Soap("<live/>"));
  ServerRests::Clock::time_point now = ServerRests::Clock::now();  // the rests' time, set by the test
  ServerRests rests([&] { return now; });
  SSLContextCache contexts;  // the calls share one TLS context, as the relay's calls do
  auto send = [&] {
    RelayChannel relay({silent.Url(), live.Url()});
    relay.channel.SetConnectTimeout(300ms);
    relay.channel.Rests = &rests;
    relay.tls.ContextCache = &contexts;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(relay.Send(kEnvelope), "<live/>");
    return std::make_pair(relay.channel.Attempts().size(), std::chrono::steady_clock::now() - started);
  };
  auto [attempts, took] = send();
  EXPECT_EQ(attempts, 2u);
  EXPECT_GE(took, 300ms);
  for (int call = 0; call < 3; ++call) {
    std::tie(attempts, took) = send();
    EXPECT_EQ(attempts, 1u);
    EXPECT_LT(took, 250ms);
  }
  std::vector<ServerState> states = rests.States();
  auto silentState = std::find_if(states.begin(), states.end(), [&](auto& s) { return s.server == silent.Url(); });
  ASSERT_NE(silentState, states.end());
  EXPECT_EQ(silentState->failuresInRow, 1);
  EXPECT_NE(silentState->reason.find("Timed out"), std::string::npos) << silentState->reason;

  EXPECT_EQ(silentState->restingUntil - now, rests.FirstRest);

  now = silentState->restingUntil - 1ms;  // the rest's last moment
  EXPECT_EQ(send().first, 1u);
  now = silentState->restingUntil;  // the rest is over
  std::tie(attempts, took) = send();
  EXPECT_EQ(attempts, 2u);
  states = rests.States();
  silentState = std::find_if(states.begin(), states.end(), [&](auto& s) { return s.server == silent.Url(); });
  EXPECT_EQ(silentState->failuresInRow, 2);
  EXPECT_EQ(silentState->rests, 2u);
  EXPECT_EQ(silentState->restingUntil - now, 2 * rests.FirstRest);
}

// When every server rests, a call still tries each once, in list order; an answer (a status
// reply included) ends a server's rest. The record keeps the end of each server's certificate.
TEST(HTTPUpstreamChannel, RestingServersStillGetTheirAttempt) {
  UpstreamServer notFound;
  notFound.SetReply(UpstreamReply::Status(404));
  const std::string refusing = RefusingUrl();
  ServerRests rests;
  auto send = [&](const std::vector<std::string>& lines) {
    RelayChannel relay(lines);
    relay.channel.Rests = &rests;
    EXPECT_THROW(relay.Send(kEnvelope), Exception);
    std::vector<std::string> tried;
    for (const UpstreamAttempt& attempt : relay.channel.Attempts()) tried.push_back(attempt.url);
    return tried;
  };
  EXPECT_EQ(send({refusing, notFound.Url()}), (std::vector<std::string>{refusing, notFound.Url()}));
  EXPECT_EQ(send({refusing, notFound.Url()}), (std::vector<std::string>{notFound.Url(), refusing}));
  const std::string secondRefusing = RefusingUrl();
  EXPECT_EQ(send({secondRefusing, refusing}), (std::vector<std::string>{secondRefusing, refusing}));
  EXPECT_EQ(send({refusing, secondRefusing}), (std::vector<std::string>{refusing, secondRefusing}));
  FILE* file = std::fopen(CertPath("server.pem").c_str(), "r");
  ASSERT_NE(file, nullptr);
  X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  const auto serverEnd = NotAfter(certificate);
  X509_free(certificate);
  for (const ServerState& state : rests.States()) {
    EXPECT_EQ(state.failuresInRow > 0, state.server != notFound.Url()) << state.server;
    EXPECT_EQ(state.certificateEnd, state.server == notFound.Url() ? serverEnd : ServerRests::Clock::time_point{});
  }
}
