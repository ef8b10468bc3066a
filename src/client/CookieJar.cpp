/*
 * Keeps cookies as name and value pairs in a list per host, and joins a host's list into one
 * header such as "a=1; b=2".
 */
#include "client/CookieJar.h"

#include <algorithm>

#include "platform/StringUtils.h"

namespace relay {

std::string CookieJar::Header(const std::string& host) const {
  auto found = fCookies.find(LowerCase(host));
  if (found == fCookies.end()) return {};
  std::string header;
  for (const auto& [name, value] : found->second) header += (header.empty() ? "" : "; ") + name + "=" + value;
  return header;
}

void CookieJar::Store(const std::string& host, std::string_view setCookie) {
  std::string pair = Trim(setCookie.substr(0, setCookie.find(';')));
  std::size_t equals = pair.find('=');
  // A cookie without a name is ignored, but "a=" is kept with an empty value, and "a=b=c" gives a
  // the value "b=c".
  if (equals == std::string::npos || equals == 0) return;
  std::string name = Trim(pair.substr(0, equals));
  std::string value = Trim(pair.substr(equals + 1));
  auto& jar = fCookies[LowerCase(host)];
  std::erase_if(jar, [&](const auto& cookie) { return cookie.first == name; });
  jar.emplace_back(std::move(name), std::move(value));
}

}  // namespace relay
