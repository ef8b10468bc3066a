/*
 * Makes each attempt one HTTP POST of the bytes left in the request stream, so the base channel
 * must rewind it first. Other HTTP errors leave as exceptions and drive the base channel's
 * failover.
 */
#include "client/uROIndyHTTPChannel.h"

#include "platform/StringUtils.h"

namespace relay {

TROIndyHTTPChannel::TROIndyHTTPChannel(std::string aName) : TROTransportChannel(std::move(aName)) {}

void TROIndyHTTPChannel::SetTargetURL(const std::string& value) { fTargetURL = Trim(value); }

void TROIndyHTTPChannel::SendRequest(TROBinaryMemoryStream& aRequest, TROBinaryMemoryStream& aResponse,
                                     const std::string& anAction, TUpstreamAttempt& anAttempt) {
  THTTPHeaders headers;
  if (!fContentType.empty()) headers.emplace_back("Content-Type", fContentType);
  if (!anAction.empty()) headers.emplace_back("SOAPAction", anAction);
  try {
    fIndyClient.Post(fTargetURL, headers, aRequest.Remaining(), aResponse, anAttempt);
  } catch (const EHTTPProtocolError& error) {
    // A 500 reply carries a SOAP fault: it is the answer, not a failed attempt.
    if (error.Status() != 500) throw;
    // Clearing first leaves the fault body as the whole response, readable from its start.
    aResponse.Clear();
    aResponse.Write(error.Body());
    aResponse.Rewind();
  }
}

}  // namespace relay
