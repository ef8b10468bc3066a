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

void TROIndyHTTPChannel::ApplyLocator(TROServerLocator& aLocator) {
  const std::string& host = aLocator.Host();
  if (StartsText("http://", host) || StartsText("https://", host))
    SetTargetURL(host);
  else
    SetTargetURL(Format("http://%s:%d/%s", host, aLocator.Port(), aLocator.HTTPDispatcher()));
}

// An empty target is first repaired from the locators: once by load balancing, then by
// fail-over for as long as that finds another server.
void TROIndyHTTPChannel::CheckProperties() {
  bool firstFailure = true;
  int startIndex = -1;
  while (fTargetURL.empty()) {
    EROException error(Name() + ".TargetURL must be set.");
    if (firstFailure) {
      firstFailure = false;
      startIndex = SelectLoadBalancedLocator();
      continue;
    }
    bool retry = false;
    HandleFailover(startIndex, retry, &error);
    if (!retry) throw error;
  }
}

void TROIndyHTTPChannel::SendRequest(TROBinaryMemoryStream& aRequest, TROBinaryMemoryStream& aResponse) {
  CheckProperties();
  THTTPHeaders headers;
  if (!fContentType.empty()) headers.emplace_back("Content-Type", fContentType);
  for (const auto& header : fHeaders)
    if (!SameText(header.first, "Content-Type")) headers.push_back(header);
  try {
    fIndyClient.Post(fTargetURL, headers, aRequest.Remaining(), aResponse);
  } catch (const EHTTPProtocolError& error) {
    // A 500 reply carries a SOAP fault: it is the answer, not a failed attempt.
    if (error.Status() != 500) throw;
    aResponse.Clear();
    aResponse.Write(error.Body());
    aResponse.Rewind();
  }
}

}  // namespace relay
