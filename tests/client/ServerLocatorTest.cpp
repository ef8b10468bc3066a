#include <gtest/gtest.h>

#include "client/HTTPUrl.h"
#include "client/uROIndyHTTPChannel.h"
#include "platform/Exceptions.h"

using namespace relay;

namespace {

// A collection from a compact description: one letter per locator, E enabled, D disabled,
// B blank host, N enabled but not for load balancing.
TROServerLocatorCollection Locators(const std::string& layout) {
  TROServerLocatorCollection collection;
  for (char kind : layout) {
    TROServerLocator& locator = collection.Add();
    locator.SetHost(kind == 'B' ? "" : "https://server/soap");
    locator.SetEnabled(kind != 'D');
    locator.LoadBalancingServer = kind != 'N';
  }
  return collection;
}

}  // namespace

// Field rules: trimming, ignored negative ports, usability needs a host, the change event.
TEST(ServerLocator, AppliesItsFieldRules) {
  TROServerLocator locator;
  EXPECT_TRUE(locator.StoredEnabled());
  EXPECT_FALSE(locator.Enabled()) << "no host yet";
  locator.SetHost("  https://a/soap \t");
  locator.SetHTTPDispatcher(" bin ");
  EXPECT_EQ(locator.Host(), "https://a/soap");
  EXPECT_EQ(locator.HTTPDispatcher(), "bin");
  EXPECT_TRUE(locator.Enabled());
  locator.SetPort(8099);
  locator.SetPort(-1);
  EXPECT_EQ(locator.Port(), 8099);

  int changes = 0;
  locator.OnEnabledChanged = [&](TROServerLocator&) { ++changes; };
  locator.SetEnabled(true);
  locator.SetEnabled(false);
  locator.SetEnabled(false);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(locator.Enabled());
}

// The search for the next usable locator: start, wrap-around, give-up point, load-balancing filter.
TEST(ServerLocator, FindsTheNextUsableLocator) {
  struct Case {
    const char* layout;
    int current;
    int initial;
    bool forLoadBalancing;
    int expected;  // index found, or -1 for none
  };
  const Case cases[] = {
      {"EEE", -1, -1, false, 0},  {"EEE", 0, 0, false, 1},   {"EEE", 2, 0, false, -1},
      {"BEE", -1, -1, false, 1},  {"BDE", 1, 1, false, 2},   {"EBB", 0, 0, false, -1},
      {"DDD", -1, -1, false, -1}, {"", -1, -1, false, -1},   {"NE", -1, -1, true, 1},
      {"NE", -1, -1, false, 0},   {"EDE", 2, -1, false, 0},  {"DDE", 5, 9, false, 2},
      {"DDD", 1, 9, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " from " + std::to_string(c.current));
    TROServerLocatorCollection collection = Locators(c.layout);
    TROServerLocator* found = nullptr;
    int current = c.current;
    int initial = c.initial;
    bool result = collection.GetNextLocator(found, current, initial, c.forLoadBalancing);
    EXPECT_EQ(result, c.expected >= 0);
    EXPECT_EQ(collection.IndexOf(found), c.expected);
    if (result) {
      EXPECT_EQ(current, c.expected);
    }
  }
}

// The collection copies items on assignment and switches all of them at once.
TEST(ServerLocator, CollectionCopiesAndSwitchesItsItems) {
  TROServerLocatorCollection source = Locators("EB");
  source[0].SetPort(81);
  TROServerLocatorCollection copy;
  copy.Add();
  copy = source;
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_NE(&copy[0], &source[0]);
  EXPECT_EQ(copy[0].Port(), 81);
  copy.DisableAll();
  EXPECT_FALSE(copy[0].StoredEnabled());
  EXPECT_TRUE(source[0].StoredEnabled());
  copy.EnableAll();
  EXPECT_TRUE(copy[0].Enabled());
  EXPECT_FALSE(copy[1].Enabled()) << "still no host";
  copy.Insert(0).SetHost("first");
  EXPECT_EQ(copy[0].Host(), "first");
  EXPECT_EQ(copy.IndexOf(&source[0]), -1);
}

// A locator becomes the channel's target: a URL as it stands, anything else as an http address.
TEST(ServerLocator, BecomesTheChannelTarget) {
  struct Case {
    const char* host;
    int port;
    const char* dispatcher;
    const char* target;
  };
  for (const Case& c : {Case{"https://up.example/soap", 9, "x", "https://up.example/soap"},
                        Case{"HTTP://up.example", 0, "", "HTTP://up.example"},
                        Case{"up.example", 0, "", "http://up.example:0/"},
                        Case{"up.example", 8080, "bin", "http://up.example:8080/bin"}}) {
    TROIndyHTTPChannel channel;
    channel.DispatchOptions = doLoadBalanced;
    TROServerLocator& locator = channel.ServerLocators().Add();
    locator.SetHost(c.host);
    locator.SetPort(c.port);
    locator.SetHTTPDispatcher(c.dispatcher);
    TROBinaryMemoryStream request, response;
    try {
      channel.DispatchStreams(request, response);
    } catch (const Exception&) {
      // Nothing listens there; only the target matters here.
    }
    EXPECT_EQ(channel.TargetURL(), c.target);
    EXPECT_EQ(channel.CurrentLocator(), &locator);
  }
}

// Addresses: scheme in any case, default and explicit ports, IPv6, path and query.
TEST(HTTPUrl, ParsesTheAddressParts) {
  struct Case {
    const char* url;
    bool secure;
    const char* hostHeader;
    const char* hostName;
    unsigned short port;
    const char* target;
  };
  const Case cases[] = {
      {"https://up.example/soap", true, "up.example:443", "up.example", 443, "/soap"},
      {"HTTPS://up.example:8443", true, "up.example:8443", "up.example", 8443, "/"},
      {"http://up.example/a?b=c#frag", false, "up.example", "up.example", 80, "/a?b=c"},
      {"http://localhost:0/", false, "localhost:0", "localhost", 0, "/"},
      {"https://[::1]:9000/soap", true, "[::1]:9000", "::1", 9000, "/soap"},
      {"http://user:pw@up.example:81?x", false, "up.example:81", "up.example", 81, "/?x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    THTTPUrl url = ParseHTTPUrl(c.url);
    EXPECT_EQ(url.secure, c.secure);
    EXPECT_EQ(url.HostHeader(), c.hostHeader);
    EXPECT_EQ(url.HostName(), c.hostName);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.target, c.target);
  }
  for (const char* bad : {"", "ftp://up.example/", "https://", "https://:443/", "http://up.example:99999/",
                          "http://up.example:8o/", "http://[::1/"}) {
    EXPECT_THROW(ParseHTTPUrl(bad), EConvertError) << bad;
  }
}
