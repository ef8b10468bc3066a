#include "server/HTTPRequestTransport.h"

#include "platform/StringUtils.h"

namespace relay {

// Header names compare without regard to case, as HTTP defines them: real SOAP clients send
// "Soapaction", and a case-sensitive match would silently drop it.
std::string HTTPRequestTransport::RequestHeader(const std::string& aName) const {
  return Trim(fRequestInfo.Header(aName));
}

std::string HTTPRequestTransport::PathInfo() const {
  return fOverriddenPathInfo.empty() ? fRequestInfo.Document() : fOverriddenPathInfo;
}

std::string HTTPRequestTransport::Location() const { return "http://" + std::string(fRequestInfo.Host()); }

std::string HTTPRequestTransport::QueryParameter(const std::string& aName) const {
  std::string_view query = fRequestInfo.QueryParams();
  while (!query.empty()) {
    std::string_view pair = query.substr(0, query.find('&'));
    query.remove_prefix(std::min(pair.size() + 1, query.size()));
    std::string_view name = pair.substr(0, pair.find('='));
    if (SameText(URLDecode(name, true), aName))
      return name.size() < pair.size() ? URLDecode(pair.substr(name.size() + 1), true) : std::string();
  }
  return {};
}

}  // namespace relay
