// The one start, reload and stop of a relay. Named to run after RelayTest, which must see the
// first relay the process makes.
#include "core/RelayStart.h"

#include <gtest/gtest.h>

#include "support/HttpTestClient.h"
#include "support/TestPaths.h"

namespace relay {
namespace {

// Stored settings every start check accepts.
StoredSettings WorkingSettings() {
  return {test::CertPath("client.pem"), test::CertPath("client.key"), test::CertPath("ca.pem"),
          {"https://a.example/soap"}};
}

// A start that passes every check registers the certificate's hospital, applies the settings
// with the pass phrase and the file's hand-written values, and listens; its calls find the TLS
// context the checks built.
TEST(StartRelayTest, StartAppliesTheSettingsAndListens) {
  Relay relay("127.0.0.1", 0);
  StoredSettings stored = WorkingSettings();
  stored.servers.push_back("http://plain.example/soap");
  stored.allowedSources = "127.0.0.1";
  stored.sessionReuse = "1";
  const RelayStart start = StartRelay(relay, stored, "unused phrase");

  EXPECT_EQ(start.identity.commonName, "H12345678 GENERAL HOSPITAL");
  EXPECT_TRUE(start.identity.sendsUnencrypted);
  EXPECT_TRUE(start.settings.sessionReuse);
  EXPECT_EQ(start.settings.keyPassPhrase, "unused phrase");
  ASSERT_EQ(start.allowedSources.size(), 1u);
  EXPECT_EQ(start.allowedSources[0].Text(), "127.0.0.1");
  ASSERT_TRUE(relay.Server().Active());
  EXPECT_EQ(start.port, relay.Server().Port());
  EXPECT_EQ(relay.Config()->registeredHospitalCode, "H12345678");
  EXPECT_EQ(relay.Config()->settings.servers, stored.servers);
  EXPECT_NE(relay.Config()->sessions, nullptr);
  EXPECT_EQ(relay.Config()->contexts, start.contexts);
  EXPECT_EQ(test::Get(start.port, "/SOAP").status, 200);

  StopRelay(relay);
  EXPECT_FALSE(relay.Server().Active());
}

// A refused start or reload raises the check's message and changes nothing: the configuration in
// use stays, and a listening relay goes on listening.
TEST(StartRelayTest, ARefusedStartOrReloadChangesNothing) {
  Relay relay("127.0.0.1", 0);
  StoredSettings refused = WorkingSettings();
  refused.allowedSources = "";
  const RelayConfigPtr before = relay.Config();
  EXPECT_THROW(
      try { StartRelay(relay, refused, ""); } catch (const ERelaySettingsError& error) {
        EXPECT_STREQ(error.what(), "The [LISTENER] ALLOW line allows no source; remove the line to allow every source.");
        throw;
      },
      ERelaySettingsError);
  EXPECT_EQ(relay.Config(), before);
  EXPECT_FALSE(relay.Server().Active());

  const int port = StartRelay(relay, WorkingSettings(), "").port;
  const RelayConfigPtr started = relay.Config();
  refused = WorkingSettings();
  refused.keyFile = test::CertPath("other-client.key");
  EXPECT_THROW(ApplyRelayStart(relay, CheckRelaySettings(refused, "")), ERelaySettingsError);
  EXPECT_EQ(relay.Config(), started);
  EXPECT_TRUE(relay.Server().Active());
  EXPECT_EQ(relay.Server().Port(), port);
}

// A reload puts the new settings in place while the relay goes on listening on its port; every
// server starts afresh.
TEST(StartRelayTest, ReloadKeepsListening) {
  Relay relay("127.0.0.1", 0);
  const int port = StartRelay(relay, WorkingSettings(), "").port;
  const std::shared_ptr<ServerRests> startedRests = relay.Config()->rests;
  StoredSettings changed = WorkingSettings();
  changed.servers = {"https://b.example/soap"};
  ApplyRelayStart(relay, CheckRelaySettings(changed, ""));

  EXPECT_TRUE(relay.Server().Active());
  EXPECT_EQ(relay.Config()->settings.servers, changed.servers);
  EXPECT_NE(relay.Config()->rests, startedRests);
  EXPECT_EQ(test::Get(port, "/SOAP").status, 200);
}

}  // namespace
}  // namespace relay
