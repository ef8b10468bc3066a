#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/TempFolder.h"
#include "client/HTTPClient.h"
#include "client/RelayChannel.h"
#include "contract/HalcyraLibrary_Intf.h"
#include "contract/RelaySettings.h"
#include "log/CallScope.h"
#include "log/RelayLog.h"
#include "support/HttpRelayServer.h"
#include "support/TestPaths.h"
#include "support/UpstreamServer.h"

using namespace relay;
using namespace relay::test;

namespace {

const std::string kCode = "H12345678";
// Parameter contents that must never reach the log; the key's pass phrase is "secret".
const std::string kPasswordMarker = "PASSWORD-MARKER-4711";
const std::string kClaimMarker = "CLAIM-MARKER-0815";
const std::string kUserMarker = "USER-MARKER-2202";
const std::string kPassPhrase = "secret";

Parameters Upload(const std::string& code = kCode) {
  return {{"pUserName", kUserMarker},
          {"pUserPassword", kPasswordMarker},
          {"pHospitalCode", code},
          {"pXML", "<CLAIM>" + kClaimMarker + "</CLAIM>"}};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The relay's listener relaying through its own channel to real TLS upstreams, with the log open
// in a fresh folder.
class CallLogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterHalcyraLibraryTypes(); }
  static void TearDownTestSuite() { UnregisterHalcyraLibraryTypes(); }

  void SetUp() override {
    UseServers({upstream.Url()});
    upstream.SetReply(UpstreamReply::Soap(SoapStringResult("QovixUpload", "RECEIPT 1")));
  }

  void UseServers(std::vector<std::string> servers) {
    relay.RelayOf().Apply(
        {{std::move(servers), CertPath("client.pem"), CertPath("client-enc.key"), kPassPhrase, CertPath("ca.pem")},
         kCode});
  }
  std::string LogText() const { return folder.Read("ProxyServer.log"); }
  // The line of the last call, after checking that the log holds none of the call's secrets.
  std::string LastCallLine() const {
    const std::string text = LogText();
    for (const std::string& secret : {kPasswordMarker, kClaimMarker, kUserMarker, kPassPhrase})
      EXPECT_EQ(text.find(secret), std::string::npos) << secret << " is in the log:\n" << text;
    const std::vector<std::string> lines = Lines(text);
    return lines.empty() ? std::string() : lines.back();
  }
  static void ExpectHolds(const std::string& line, std::initializer_list<std::string> parts) {
    for (const std::string& part : parts) EXPECT_NE(line.find(part), std::string::npos) << part << " not in\n" << line;
  }

  TempFolder folder;
  RelayLog log{{folder.File("ProxyServer.log")}};
  UpstreamServer upstream;
  HttpRelayServer relay{UpstreamFactory{}};
};

// A call that failed over past a refusing server logs both attempts, in order, and the answer.
TEST_F(CallLogTest, FailedOverCallShowsEveryAttempt) {
  const std::string refusing = RefusingUrl();
  UseServers({refusing, upstream.Url()});
  ASSERT_EQ(PostSoap(relay.Port(), "QovixUpload", Upload()).status, 200);

  const std::string line = LastCallLine();
  ExpectHolds(line, {" info call from=127.0.0.1 op=QovixUpload code=H12345678 result=answered ", " attempts=2 ",
                     " attempt1.server=" + refusing + " attempt1.outcome=refused attempt1.reason=",
                     " attempt2.server=" + upstream.Url() + " attempt2.outcome=answered attempt2.ms="});
  EXPECT_EQ(line.find("fault"), std::string::npos) << line;
}

// An upstream fault is logged with its class and text; the attempt itself was answered.
TEST_F(CallLogTest, UpstreamFaultShowsItsClassAndText) {
  upstream.SetReply(UpstreamReply::Soap(SoapFaultEnvelope("HalcyraException", "Claim rejected", 7, "Claim rejected"), 500));
  ASSERT_EQ(PostSoap(relay.Port(), "QovixUpload", Upload()).status, 500);

  ExpectHolds(LastCallLine(), {" warning call from=127.0.0.1 op=QovixUpload code=H12345678 result=fault ",
                               " fault.class=HalcyraException fault.text=\"", "Claim rejected\"", " attempts=1 ",
                               " attempt1.outcome=answered "});
}

// Each way an attempt can fail has its own outcome in the log, with the failure's reason.
TEST_F(CallLogTest, AttemptOutcomesAreNamed) {
  relay.RelayOf().SetUpstreamTimeouts({.connect = std::chrono::milliseconds(500), .read = std::chrono::milliseconds(500)});
  UpstreamServer plain(UpstreamOptions{.tls = false});
  const struct {
    const char* what;
    std::string server;
    UpstreamReply reply;
    std::string logged;
  } cases[] = {
      {"a name that does not resolve", "https://nonexistent.invalid/soap", {}, "attempt1.outcome=name-not-found"},
      {"no TLS on the server's side", "https://127.0.0.1:" + std::to_string(plain.Port()) + "/soap", {},
       "attempt1.outcome=tls-failure attempt1.reason=\"Error connecting with SSL."},
      {"a status other than 2xx and 500", upstream.Url(), UpstreamReply::Status(404),
       "attempt1.outcome=http-status attempt1.reason=\"HTTP/1.1 404 Not Found\""},
      {"a reply that is not SOAP", upstream.Url(), UpstreamReply::Soap("garbage"),
       "attempt1.outcome=broken-reply attempt1.reason=\"Cannot parse SOAP error: "},
      {"no reply in time", upstream.Url(), UpstreamReply::Stall(), "attempt1.outcome=timed-out attempt1.reason="},
      {"a connection closed without a reply", upstream.Url(), UpstreamReply::Close(),
       "attempt1.outcome=connection-lost attempt1.reason="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UseServers({c.server});
    upstream.SetReply(c.reply);
    EXPECT_EQ(PostSoap(relay.Port(), "GetUploadedClaimsMap", {{"pHospitalCode", kCode}}).status, 500);
    ExpectHolds(LastCallLine(), {" result=fault ", " attempts=1 attempt1.server=" + c.server + " " + c.logged});
  }
}

// A call refused by the hospital code check says why and never reached a server. A code that
// tries to start a line of its own stays on its call's line; a huge code is cut with its length
// noted, so a few calls cannot rotate the log away; bytes that are not UTF-8 are escaped.
TEST_F(CallLogTest, RefusedHospitalCodeSaysWhy) {
  const struct {
    std::string code;
    std::string logged;
  } cases[] = {
      {"H99999999", "code=H99999999"},
      {"H1\n2026-01-01T00:00:00.000+00:00 info call result=answered", "code=\"H1\\n2026-01-01T00:00:00.000+00:00 info call result=answered\""},
      {std::string(1 << 20, 'A'), "code=\"" + std::string(256, 'A') + "\u2026\" code.bytes=1048576"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::size_t linesBefore = Lines(LogText()).size();
    ASSERT_EQ(PostSoap(relay.Port(), "QovixUpload", Upload(c.code)).status, 500);

    const std::string line = LastCallLine();
    EXPECT_EQ(Lines(LogText()).size(), linesBefore + 1);
    EXPECT_LT(line.size(), 1024u);
    ExpectHolds(line, {" op=QovixUpload " + c.logged + " result=refused why=\"hospital code is not the registered one\" ",
                       " fault.class=HalcyraException fault.text=\"Unauthorized use of certificate\" ", " attempts=0"});
  }
  EXPECT_EQ(upstream.RequestCount(), 0u);
}

// A request that cannot be read is refused and logged as such, without any of its content.
TEST_F(CallLogTest, UnreadableRequestIsLoggedWithoutItsContent) {
  const std::string body = "<SOAP-ENV:Envelope><pUserPassword>" + kPasswordMarker + "</pUserPassword><pXML>" +
                           kClaimMarker + "</pXML><pUserName>" + kUserMarker + "</oops>";
  ASSERT_EQ(Post(relay.Port(), "/SOAP", body).status, 500);

  ExpectHolds(LastCallLine(), {" call from=127.0.0.1 op=\"\" code=\"\" result=refused why=\"unreadable request\" ",
                               " attempts=0"});
  EXPECT_EQ(upstream.RequestCount(), 0u);
}

// A value is written as it is when it can be; otherwise quoted, with what could break the line or
// the reader's terminal escaped, and cut after 256 characters with its length in bytes after it.
// The window shows the same cut, with each byte that is not UTF-8 as a replacement character.
TEST(LogLineTest, CutsAndEscapesCallerValues) {
  const std::string longValue = std::string(255, 'a') + "\xC3\xBC" + "tail";
  const struct {
    std::string value;
    std::string logged;
    std::string shown;
  } cases[] = {
      {"H123", "k=H123", "H123"},
      {"", "k=\"\"", ""},
      {"a \"b\"\\", "k=\"a \\\"b\\\"\\\\\"", "a \"b\"\\"},
      {"M\xC3\xBCller", "k=\"M\xC3\xBCller\"", "M\xC3\xBCller"},
      {"H\xFF\xC3(\xED\xA0\x80", "k=\"H\\xff\\xc3(\\xed\\xa0\\x80\"", "H\uFFFD\uFFFD(\uFFFD\uFFFD\uFFFD"},
      {longValue, "k=\"" + std::string(255, 'a') + "\xC3\xBC\u2026\" k.bytes=261", std::string(255, 'a') + "\xC3\xBC\u2026"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LogLine("e").Add("k", c.value).Text(), "e " + c.logged);
    EXPECT_EQ(ShownValue(c.value), c.shown);
  }
}

// Once the file is full it is renamed and a new one started; the oldest files go, so the number
// of files stays at the limit and the newest line is in the current file.
TEST(LogRotationTest, KeepsTheNumberOfFiles) {
  TempFolder folder;
  {
    RelayLog log({folder.File("ProxyServer.log"), 2048, 3});
    for (int i = 0; i < 200; ++i) {
      CallScope call("127.0.0.1");
      call.Record().operation = "Call" + std::to_string(i);
    }
  }
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Folder()))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"ProxyServer.1.log", "ProxyServer.2.log", "ProxyServer.log"}));
  const std::vector<std::string> lines = Lines(folder.Read("ProxyServer.log"));
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(" op=Call199 "), std::string::npos) << lines.back();
  EXPECT_LE(std::filesystem::file_size(folder.File("ProxyServer.1.log")), 2048u);
}

// A log whose file cannot be opened says so instead of dropping every line; a folder that does
// not exist is not made, since a mistyped path would otherwise scatter logs where nobody looks.
TEST(RelayLogTest, UnwritableFileIsAnError) {
  TempFolder folder;
  folder.Write("taken", "a file where the log's folder should be");
  EXPECT_THROW(RelayLog({folder.File("taken/ProxyServer.log")}), EFOpenError);
  EXPECT_THROW(RelayLog({folder.File("missing/ProxyServer.log")}), EFOpenError);
  EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));
}

}  // namespace
