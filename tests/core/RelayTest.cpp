#include "core/Relay.h"

#include <gtest/gtest.h>

#include "soap/ClassRegistry.h"

namespace relay {
namespace {

bool LibraryTypesRegistered() {
  return FindRemotableClass("THalcyraResponse") && FindRemotableClass("THalcyraDocument") && FindRemotableClass("THalcyraDocuments") &&
         std::string_view(FindExceptionClass("halcyraexception").name) == "HalcyraException";
}

// A relay serves its service, with every type the service's calls read, from the moment it is
// made: nothing has to be registered first.
TEST(RelayTest, ServesItsServiceFromTheStart) {
  ASSERT_FALSE(LibraryTypesRegistered());
  Relay relay("127.0.0.1", 0);
  EXPECT_NE(relay.Server().ClassFactories().FindClassFactoryByInterfaceName("HalcyraService"), nullptr);
  EXPECT_TRUE(LibraryTypesRegistered());
  EXPECT_EQ(relay.Config()->registeredHospitalCode, "");  // every call refused until configured
}

// A configuration taken stays as it was, whatever is applied or updated after.
TEST(RelayTest, ATakenConfigurationNeverChanges) {
  Relay relay("127.0.0.1", 0);
  relay.Apply({{{"https://a.example/soap"}, "c.pem", "k.pem", "phrase", "r.pem"}, "H1"});
  const RelayConfigPtr taken = relay.Config();
  relay.Update([](RelayConfig& config) { config.settings.servers.push_back("https://b.example/soap"); });
  relay.Apply({{{"https://c.example/soap"}, "", "", "", ""}, "H2"});

  EXPECT_EQ(taken->settings.servers, std::vector<std::string>{"https://a.example/soap"});
  EXPECT_EQ(taken->registeredHospitalCode, "H1");
  EXPECT_EQ(relay.Config()->settings.servers, std::vector<std::string>{"https://c.example/soap"});
  EXPECT_EQ(relay.Config()->registeredHospitalCode, "H2");
}

// The calls of one configuration share its rests and TLS contexts, which an update of a field
// keeps and a new configuration makes afresh; the relay's time limits hold for every one of them.
TEST(RelayTest, AConfigurationOwnsItsRestsAndContexts) {
  Relay relay("127.0.0.1", 0);
  relay.SetUpstreamTimeouts({.read = std::chrono::milliseconds(300)});
  relay.Apply({{{"https://a.example/soap"}, "", "", "", ""}, "H1"});
  const RelayConfigPtr applied = relay.Config();
  ASSERT_NE(applied->rests, nullptr);
  ASSERT_NE(applied->contexts, nullptr);
  EXPECT_EQ(applied->timeouts.read, std::chrono::milliseconds(300));
  EXPECT_EQ(applied->timeouts.connect, HTTPTimeouts{}.connect);

  relay.Update([](RelayConfig& config) { config.settings.servers.push_back("https://b.example/soap"); });
  EXPECT_EQ(relay.Config()->rests, applied->rests);
  EXPECT_EQ(relay.Config()->contexts, applied->contexts);

  relay.Apply({{{"https://a.example/soap"}, "", "", "", ""}, "H1"});
  EXPECT_NE(relay.Config()->rests, applied->rests);
  EXPECT_NE(relay.Config()->contexts, applied->contexts);
  EXPECT_EQ(relay.Config()->timeouts.read, std::chrono::milliseconds(300));
}

}  // namespace
}  // namespace relay
