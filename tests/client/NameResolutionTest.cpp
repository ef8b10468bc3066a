// Upstream server names resolved through the configuration's name cache, seen from a real name
// server of the test suite (UDP and TCP on loopback) that the cache is pointed at, and a clock of
// the test's own for the records' lifetimes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/NameCache.h"
#include "client/RelayChannel.h"
#include "client/ServerRests.h"
#include "contract/RelaySettings.h"
#include "support/DnsResponder.h"
#include "support/HttpRelayServer.h"
#include "support/UpstreamServer.h"

#ifdef __linux__
#include <dlfcn.h>
#include <pthread.h>

namespace {
std::atomic<int> gThreadsStarted{0};
}  // namespace

// Every thread this test program starts passes through here, so a test can count them.
extern "C" int pthread_create(pthread_t* aThread, const pthread_attr_t* anAttributes, void* (*aBody)(void*),
                              void* anArgument) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  ++gThreadsStarted;
  return create(aThread, anAttributes, aBody, anArgument);
}
#endif

using namespace relay;
using namespace relay::test;
using namespace std::chrono_literals;

namespace {

const std::string kName = "insurer.relay.test";
const std::string kCode = "H12345678";

class NameResolution : public ::testing::Test {
 protected:
  void SetUp() override { dns.SetAddresses(kName, {"127.0.0.1"}, 300s); }

  // Calls relay to aLine, resolving its name through the test's name server and clock.
  void Configure(const std::string& aLine) {
    RelaySettings settings;
    settings.servers = {aLine};
    RelayConfig config{std::move(settings), kCode};
    config.names = names;
    relay.RelayOf().Apply(std::move(config));
  }
  HttpReply Call() { return PostSoap(relay.Port(), "GetServerDateTime", {}); }
  void Advance(std::chrono::milliseconds aTime) { elapsed += aTime.count(); }
  int Rests(const std::string& aLine) { return relay.RelayOf().Config()->rests->StatesOf({aLine}).front().rests; }

  const NameCache::Clock::time_point start = NameCache::Clock::now();
  std::atomic<std::int64_t> elapsed{0};  // milliseconds on the cache's clock
  DnsResponder dns;
  std::shared_ptr<NameCache> names =
      NameCache::Create({dns.Servers(), [this] { return start + std::chrono::milliseconds(elapsed.load()); }});
  UpstreamServer upstream{{.tls = false}};
  HttpRelayServer relay{UpstreamFactory{}};
};

// Many calls to a server named by host name cost one query between them.
TEST_F(NameResolution, ResolvesANameOnceForManyCalls) {
  Configure(upstream.Url(kName));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Call().status, 200);
  EXPECT_EQ(dns.Queries(kName), 1u);
  EXPECT_EQ(upstream.RequestCount(), 20u);
}

// A name is kept for its record's time to live, and asked about again once that has run out.
TEST_F(NameResolution, FollowsTheRecordsTimeToLive) {
  dns.SetAddresses(kName, {"127.0.0.1"}, 2s);
  Configure(upstream.Url(kName));
  EXPECT_EQ(Call().status, 200);
  Advance(1400ms);
  EXPECT_EQ(Call().status, 200);
  EXPECT_EQ(dns.Queries(kName), 1u);
  Advance(700ms);
  EXPECT_EQ(Call().status, 200);
  EXPECT_EQ(dns.Queries(kName), 2u);
}

// A record that changed takes the calls to its new address once the old one's time to live is over.
TEST_F(NameResolution, PicksUpAChangedRecordAfterItsTimeToLive) {
  UpstreamServer moved{{.tls = false, .address = "127.0.0.2", .port = upstream.Port()}};
  dns.SetAddresses(kName, {"127.0.0.1"}, 2s);
  Configure(upstream.Url(kName));
  EXPECT_EQ(Call().status, 200);
  dns.SetAddresses(kName, {"127.0.0.2"}, 2s);
  Advance(1s);
  EXPECT_EQ(Call().status, 200);
  EXPECT_EQ(moved.RequestCount(), 0u);
  Advance(1100ms);
  EXPECT_EQ(Call().status, 200);
  EXPECT_EQ(moved.RequestCount(), 1u);
  EXPECT_EQ(upstream.RequestCount(), 2u);
}

// A name near its end is refreshed by one lookup while calls go on with the known address, even
// when that lookup gets no answer.
TEST_F(NameResolution, RefreshesANameAheadOfItsEnd) {
  dns.SetAddresses(kName, {"127.0.0.1"}, 4s);
  Configure(upstream.Url(kName));
  EXPECT_EQ(Call().status, 200);
  dns.SetSilent(true);
  Advance(3200ms);
  EXPECT_EQ(Call().status, 200);
  EXPECT_EQ(Call().status, 200);
  EXPECT_TRUE(dns.WaitForQueries(kName, 2));
  EXPECT_EQ(dns.Queries(kName), 2u);
  EXPECT_EQ(upstream.RequestCount(), 3u);
}

// A kept address that refuses the connection sends the call to the name's new address after one
// new query, and the server is not put to rest for it.
TEST_F(NameResolution, LooksTheNameUpAgainWhenAKeptAddressRefuses) {
  auto old = std::make_unique<UpstreamServer>(UpstreamOptions{.tls = false});
  UpstreamServer moved{{.tls = false, .address = "127.0.0.2", .port = old->Port()}};
  const std::string line = old->Url(kName);
  Configure(line);
  EXPECT_EQ(Call().status, 200);
  old.reset();
  dns.SetAddresses(kName, {"127.0.0.2"}, 300s);
  EXPECT_EQ(Call().status, 200);
  EXPECT_EQ(moved.RequestCount(), 1u);
  EXPECT_EQ(dns.Queries(kName), 2u);
  EXPECT_EQ(Rests(line), 0);
}

// A name that does not exist fails the call at once, and is asked about again only after a few
// seconds.
TEST_F(NameResolution, RemembersANameThatDoesNotResolveForAFewSeconds) {
  const std::string missing = "missing.relay.test";
  Configure(upstream.Url(missing));
  const HttpReply first = Call();
  EXPECT_EQ(first.status, 500);
  EXPECT_NE(first.body.find(missing), std::string::npos) << first.body;
  EXPECT_EQ(Call().status, 500);
  EXPECT_EQ(dns.Queries(missing), 1u);
  Advance(NameCache::kFailureLife + 1ms);
  EXPECT_EQ(Call().status, 500);
  EXPECT_EQ(dns.Queries(missing), 2u);
  EXPECT_EQ(upstream.RequestCount(), 0u);
}

// A name server that never answers costs the call its connect time-out and no more, and puts the
// server to rest as a server that never answers would.
TEST_F(NameResolution, ANameServerThatNeverAnswersCostsTheConnectTimeOut) {
  relay.RelayOf().SetUpstreamTimeouts({.connect = 800ms});
  dns.SetSilent(true);
  const std::string line = upstream.Url(kName);
  Configure(line);
  const auto began = std::chrono::steady_clock::now();
  const HttpReply reply = Call();
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_EQ(reply.status, 500);
  EXPECT_NE(reply.body.find("no answer from the name servers"), std::string::npos) << reply.body;
  EXPECT_GE(took, 800ms);
  EXPECT_LT(took, 3s);
  EXPECT_GE(dns.Queries(kName), 1u);
  EXPECT_EQ(Rests(line), 1);
}

// An answer too long for UDP is asked for again over TCP.
TEST_F(NameResolution, ResolvesOverTcpWhenTheUdpAnswerIsTruncated) {
#ifdef _WIN32
  // Open fault: under Wine the lookup's TCP exchange never completes (the UDP one does).
  GTEST_SKIP() << "the lookup over TCP does not complete on Windows yet";
#endif
  dns.SetTruncatedOverUdp(true);
  Configure(upstream.Url(kName));
  EXPECT_EQ(Call().status, 200);
  EXPECT_GE(dns.TcpQueries(), 1u);
}

// Neither an address nor a name the hosts file gives is asked of the name server, nor a loopback
// name the hosts file leaves out: that is this machine.
TEST_F(NameResolution, AsksNoNameServerForAnAddressOrALocalName) {
  for (const std::string host : {"127.0.0.1", "localhost", "insurer.localhost"}) {
    Configure(upstream.Url(host));
    EXPECT_EQ(Call().status, 200) << host;
  }
  EXPECT_EQ(dns.AllQueries(), 0u);
}

// Start and every reload begin with nothing kept: each configuration applied brings a new cache,
// while a change of a field or two keeps the one in use.
TEST_F(NameResolution, EachAppliedConfigurationBringsANewCache) {
  relay.RelayOf().Apply(RelayConfig{});
  const std::shared_ptr<NameCache> first = relay.RelayOf().Config()->names;
  ASSERT_NE(first, nullptr);
  relay.RelayOf().Update([](RelayConfig& config) { config.registeredHospitalCode = kCode; });
  EXPECT_EQ(relay.RelayOf().Config()->names, first);
  relay.RelayOf().Apply(RelayConfig{});
  EXPECT_NE(relay.RelayOf().Config()->names, first);
}

// Each attempt says where its server's addresses came from, as the metrics count them; a caller
// outside the relay's event loops waits for its lookup all the same.
TEST_F(NameResolution, AttemptsSayWhereTheAddressesCameFrom) {
  const struct {
    std::string host;
    std::vector<LookupOutcome> expected;
  } cases[] = {
      {kName, {LookupOutcome::Answered, LookupOutcome::Cached}},
      {"127.0.0.1", {LookupOutcome::None, LookupOutcome::None}},
      {"missing.relay.test", {LookupOutcome::Failed, LookupOutcome::Failed}},
  };
  for (const auto& c : cases) {
    RelayChannel channel({upstream.Url(c.host)});
    channel.channel.Client().Names = names.get();
    std::vector<LookupOutcome> seen;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      try {
        channel.Send("<call/>");
      } catch (const std::exception&) {
      }
      seen.push_back(channel.channel.Attempts().back().lookup);
    }
    EXPECT_EQ(seen, c.expected) << c.host;
  }
}

#ifdef __linux__
// Resolving starts no thread: 200 calls, each of which looks the name up again because its kept
// address refuses, start none between them.
TEST_F(NameResolution, StartsNoThreadPerCall) {
  std::string line;
  {
    UpstreamServer gone{{.tls = false}};
    line = gone.Url(kName);
  }
  Configure(line);
  EXPECT_EQ(Call().status, 500);  // the name is kept from here on
  const int before = gThreadsStarted.load();
  std::thread([] {}).join();
  ASSERT_EQ(gThreadsStarted.load(), before + 1) << "threads are not being counted";
  for (int i = 0; i < 200; ++i) ASSERT_EQ(Call().status, 500);
  EXPECT_EQ(gThreadsStarted.load(), before + 1);
  EXPECT_EQ(dns.Queries(kName), 201u);
}
#endif

}  // namespace
