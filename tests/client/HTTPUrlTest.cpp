/*
 * Runs ParseHTTPUrl over a table of addresses and compares the parsed fields and the HostHeader
 * and HostName results with expected values, then checks that malformed addresses throw
 * EConvertError.
 */
#include <gtest/gtest.h>

#include "client/HTTPUrl.h"
#include "platform/Exceptions.h"

using namespace relay;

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
  // An https HostHeader names even the default port (up.example:443), while http leaves out 80.
  // User info and the fragment are dropped, and ?x with no path becomes /?x.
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
    HTTPUrl url = ParseHTTPUrl(c.url);
    EXPECT_EQ(url.secure, c.secure);
    EXPECT_EQ(url.HostHeader(), c.hostHeader);
    EXPECT_EQ(url.HostName(), c.hostName);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.target, c.target);
  }
  // 99999 exceeds the largest port, 65535, and 8o is not a number.
  for (const char* bad : {"", "ftp://up.example/", "https://", "https://:443/", "http://up.example:99999/",
                          "http://up.example:8o/", "http://[::1/"}) {
    EXPECT_THROW(ParseHTTPUrl(bad), EConvertError) << bad;
  }
}
