// Cookies the upstream servers set, kept per host and sent back to that host on later requests.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace relay {

class CookieJar {
 public:
  // The Cookie header for host: every cookie it set, the last set last; empty for none.
  std::string Header(const std::string& host) const;
  // Keeps the name and value of one Set-Cookie header of host's; a later one of the same name
  // replaces it. Attributes (path, expiry, ...) are not kept.
  void Store(const std::string& host, std::string_view setCookie);

 private:
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> fCookies;  // by lower-case host name
};

}  // namespace relay
