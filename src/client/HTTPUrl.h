// The parts of an http or https address that a request needs.
#pragma once
#include <string>

namespace relay {

struct HTTPUrl {
  bool secure = false;       // https
  std::string host;          // as written; an IPv6 address keeps its brackets
  unsigned short port = 0;   // the given port, else 443 or 80
  std::string target;        // path and query, "/" when the address has none

  // The host without IPv6 brackets, for name resolution and certificate checks.
  std::string HostName() const;
  // The Host header: host, then ":" and the port unless the port is 80.
  std::string HostHeader() const;
};

// Scheme letters in any case; anything that is not an absolute http(s) address with a host and
// a valid port raises EConvertError naming the address.
HTTPUrl ParseHTTPUrl(const std::string& url);

}  // namespace relay
