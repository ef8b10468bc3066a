#include "client/uROIndyHTTPChannel.h"

#include "platform/StringUtils.h"

namespace relay {

TROIndyHTTPChannel::TROIndyHTTPChannel(std::string aName) : TROTransportChannel(std::move(aName)) {}

void TROIndyHTTPChannel::SetTargetURL(const std::string& value) { fTargetURL = Trim(value); }

void TROIndyHTTPChannel::SetResponseHeader(const std::string& name, const std::string& value) {
  for (auto& header : fHeaders) {
    if (SameText(header.first, name)) {
      header.second = value;
      return;
    }
  }
  fHeaders.emplace_back(name, value);
}

std::string TROIndyHTTPChannel::RequestHeader(const std::string& name) const {
  for (const auto& [key, value] : fIndyClient.LastRequestHeaders())
    if (SameText(key, name)) return Trim(value);
  return {};
}

void TROIndyHTTPChannel::SendRequest(TROBinaryMemoryStream& aRequest, TROBinaryMemoryStream& aResponse,
                                     TUpstreamAttempt& anAttempt) {
  THTTPHeaders headers;
  if (!fContentType.empty()) headers.emplace_back("Content-Type", fContentType);
  for (const auto& header : fHeaders)
    if (!SameText(header.first, "Content-Type")) headers.push_back(header);
  try {
    fIndyClient.Post(fTargetURL, headers, aRequest.Remaining(), aResponse, anAttempt);
  } catch (const EHTTPProtocolError& error) {
    // A 500 reply carries a SOAP fault: it is the answer, not a failed attempt.
    if (error.Status() != 500) throw;
    aResponse.Clear();
    aResponse.Write(error.Body());
    aResponse.Rewind();
  }
}

}  // namespace relay
