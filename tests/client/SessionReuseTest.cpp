// Resuming upstream TLS sessions, asked for by the settings: seen from a real TLS server, which
// records whether each connection resumed an earlier session.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "contract/RelaySettings.h"
#include "support/HttpRelayServer.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"
#include "support/UpstreamServer.h"

using namespace relay;
using namespace relay::test;

namespace {

const std::string kCode = "H12345678";

class SessionReuse : public ::testing::Test {
 protected:
  void Configure(std::vector<std::string> servers, bool reuse, const std::string& clientCert = CertPath("client.pem")) {
    RelaySettings settings{std::move(servers), clientCert, CertPath("client.key"), "", CertPath("ca.pem"), reuse};
    relay.RelayOf().Apply({std::move(settings), kCode});
  }
  // Makes count calls and gives, for each, whether the server saw a resumed session.
  std::vector<bool> Calls(UpstreamServer& server, int count) {
    const std::size_t before = server.RequestCount();
    for (int i = 0; i < count; ++i) EXPECT_EQ(PostSoap(relay.Port(), "GetServerDateTime", {}).status, 200);
    std::vector<bool> resumed;
    const std::vector<UpstreamRequest> requests = server.Requests();
    for (std::size_t i = before; i < requests.size(); ++i) resumed.push_back(requests[i].resumed);
    return resumed;
  }

  UpstreamServer upstream;
  HttpRelayServer relay{UpstreamFactory{}};
};

TEST_F(SessionReuse, ResumesOnlyWhenTheSettingsAskForIt) {
  Configure({upstream.Url()}, false);
  EXPECT_EQ(Calls(upstream, 3), (std::vector<bool>{false, false, false}));
  Configure({upstream.Url()}, true);
  EXPECT_EQ(Calls(upstream, 3), (std::vector<bool>{false, true, true}));
  // New settings start without sessions.
  Configure({upstream.Url()}, true);
  EXPECT_EQ(Calls(upstream, 2), (std::vector<bool>{false, true}));
}

// A server that declines the offered session gets a full handshake and the call all the same.
TEST_F(SessionReuse, AServerThatDeclinesStillGetsTheCall) {
  UpstreamOptions declining;
  declining.resumeSessions = false;
  UpstreamServer server(declining);
  Configure({server.Url()}, true);
  EXPECT_EQ(Calls(server, 3), (std::vector<bool>{false, false, false}));
}

// A session belongs to the server line it came from: the same server under another name (another
// line) starts with a full handshake, whose certificate is checked against that name.
TEST_F(SessionReuse, NeverCrossesServerLines) {
  Configure({upstream.Url("127.0.0.1")}, true);
  EXPECT_EQ(Calls(upstream, 2), (std::vector<bool>{false, true}));
  relay.RelayOf().Update([&](RelayConfig& config) { config.settings.servers = {upstream.Url("localhost")}; });
  EXPECT_EQ(Calls(upstream, 2), (std::vector<bool>{false, true}));
  EXPECT_EQ(upstream.Requests().back().serverName, "localhost");
}

// A client certificate file replaced in place is used at the next call, with a full handshake:
// no session made with the old certificate is offered.
TEST_F(SessionReuse, AChangedCertificateFileDropsTheSessions) {
  TempFolder folder;
  const std::string cert = folder.File("client.pem");
  std::filesystem::copy_file(CertPath("client.pem"), cert);
  Configure({upstream.Url()}, true, cert);
  EXPECT_EQ(Calls(upstream, 2), (std::vector<bool>{false, true}));
  const std::string replacement = folder.File("client.pem.new");
  std::filesystem::copy_file(CertPath("client.pem"), replacement);
  std::filesystem::rename(replacement, cert);
  EXPECT_EQ(Calls(upstream, 2), (std::vector<bool>{false, true}));
}

}  // namespace
