#include "client/HTTPUrl.h"

#include <charconv>

#include "platform/Exceptions.h"
#include "platform/StringUtils.h"

namespace relay {
namespace {

[[noreturn]] void Invalid(const std::string& url) { throw EConvertError(Format("Invalid URL: %s", url)); }

}  // namespace

std::string HTTPUrl::HostName() const {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

std::string HTTPUrl::HostHeader() const { return port == 80 ? host : host + ":" + std::to_string(port); }

HTTPUrl ParseHTTPUrl(const std::string& url) {
  HTTPUrl result;
  std::string_view rest(url);
  if (StartsText("https://", rest)) {
    result.secure = true;
    rest.remove_prefix(8);
  } else if (StartsText("http://", rest)) {
    rest.remove_prefix(7);
  } else {
    Invalid(url);
  }

  std::size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view tail = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  // User information goes before the port is looked for; otherwise the colon in user:pw@host would
  // be taken for the port's.
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::size_t portColon = std::string_view::npos;
  // Colons inside the brackets belong to the IPv6 address, so only one directly after the closing
  // bracket starts a port.
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) Invalid(url);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') Invalid(url);
      portColon = close + 1;
    }
  } else {
    portColon = authority.rfind(':');
  }
  result.host = std::string(authority.substr(0, portColon));
  if (result.host.empty() || result.host == "[]") Invalid(url);

  result.port = result.secure ? 443 : 80;
  if (portColon != std::string_view::npos) {
    std::string_view digits = authority.substr(portColon + 1);
    unsigned value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A colon with nothing after it keeps the scheme's port, while 80x, which leaves a character
    // unread, and 65536 are refused.
    if (!digits.empty() && (error != std::errc() || end != digits.data() + digits.size() || value > 65535))
      Invalid(url);
    if (!digits.empty()) result.port = static_cast<unsigned short>(value);
  }

  if (std::size_t hash = tail.find('#'); hash != std::string_view::npos) tail = tail.substr(0, hash);
  result.target = std::string(tail);
  // An address with a query but no path, such as ?q=1, still needs the leading slash.
  if (result.target.empty() || result.target.front() != '/') result.target.insert(0, "/");
  return result;
}

}  // namespace relay
