#include "client/HTTPUpstreamChannel.h"

#include "platform/StringUtils.h"

namespace relay {

HTTPUpstreamChannel::HTTPUpstreamChannel(std::string aName) : FailoverChannel(std::move(aName)) {}

void HTTPUpstreamChannel::SetTargetURL(const std::string& value) { fTargetURL = Trim(value); }

void HTTPUpstreamChannel::SendRequest(ByteStream& aRequest, ByteStream& aResponse,
                                     const std::string& anAction, UpstreamAttempt& anAttempt) {
  HTTPHeaders headers;
  if (!fContentType.empty()) headers.emplace_back("Content-Type", fContentType);
  if (!anAction.empty()) headers.emplace_back("SOAPAction", anAction);
  try {
    fClient.Post(fTargetURL, headers, aRequest.Remaining(), aResponse, anAttempt);
  } catch (const EHTTPProtocolError& error) {
    // A 500 reply carries a SOAP fault: it is the answer, not a failed attempt.
    if (error.Status() != 500) throw;
    aResponse.Clear();
    aResponse.Write(error.Body());
    aResponse.Rewind();
  }
}

}  // namespace relay
