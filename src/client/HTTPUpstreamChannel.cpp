/*
 * Makes one POST per attempt to the address held at that moment, which the owner or a locator sets
 * beforehand.
 */
#include "client/HTTPUpstreamChannel.h"

#include "platform/StringUtils.h"

namespace relay {

HTTPUpstreamChannel::HTTPUpstreamChannel(std::string aName) : FailoverChannel(std::move(aName)) {}

// ParseHTTPUrl expects the scheme at the first character, so a leading blank would make the
// address invalid.
void HTTPUpstreamChannel::SetTargetURL(const std::string& value) { fTargetURL = Trim(value); }

ServerReply HTTPUpstreamChannel::SendRequest(std::string_view aRequest, const std::string& aContentType,
                                            const std::string& anAction, UpstreamAttempt& anAttempt) {
  HTTPHeaders headers;
  if (!aContentType.empty()) headers.emplace_back("Content-Type", aContentType);
  if (!anAction.empty()) headers.emplace_back("SOAPAction", anAction);
  return fClient.Post(fTargetURL, headers, aRequest, anAttempt);
}

}  // namespace relay
