// The upstream HTTP channel: posts the request bytes to TargetURL (over TLS for https) through
// its HTTP client and hands the reply, or a 500 reply's fault body, back to the message.
#pragma once
#include <chrono>
#include <string>

#include "client/HTTPClient.h"
#include "client/uROTransportChannel.h"
#include "soap/IROTransport.h"

namespace relay {

class TROIndyHTTPChannel : public TROTransportChannel, public IROHTTPTransport {
 public:
  explicit TROIndyHTTPChannel(std::string aName = "ROIndyHTTPChannel");

  // The HTTP client the channel posts through; its TLS handler, cookie
  // setting and request headers are the client's settings.
  THTTPClient& IndyClient() noexcept { return fIndyClient; }

  const std::string& TargetURL() const noexcept { return fTargetURL; }
  void SetTargetURL(const std::string& value);

  // An attempt that cannot connect within ConnectTimeout, or waits longer than ReadTimeout for
  // the server to take or send data, fails like a refused connection.
  std::chrono::milliseconds ConnectTimeout() const noexcept { return fIndyClient.ConnectTimeout; }
  void SetConnectTimeout(std::chrono::milliseconds value) { fIndyClient.ConnectTimeout = value; }
  std::chrono::milliseconds ReadTimeout() const noexcept { return fIndyClient.ReadTimeout; }
  void SetReadTimeout(std::chrono::milliseconds value) { fIndyClient.ReadTimeout = value; }

  // IROTransport
  void* TransportObject() override { return this; }
  std::string ClientAddress() const override { return {}; }
  // IROHTTPTransport, client side: the message sets the request's content type and agent name;
  // there is no received request to read headers from.
  std::string RequestHeader(const std::string&) const override { return {}; }
  std::string ContentType() const override { return fContentType; }
  void SetContentType(const std::string& value) override { fContentType = value; }
  std::string AgentName() const override { return fIndyClient.UserAgent; }
  void SetAgentName(const std::string& value) override { fIndyClient.UserAgent = value; }
  std::string TargetUrl() const override { return fTargetURL; }
  void SetTargetUrl(const std::string& value) override { SetTargetURL(value); }
  std::string PathInfo() const override { return {}; }
  void SetPathInfo(const std::string&) override {}
  std::string QueryString() const override { return {}; }
  std::string Location() const override { return {}; }
  std::string QueryParameter(const std::string&) const override { return {}; }

 protected:
  // Sends anAction, when there is one, as the SOAPAction header.
  void SendRequest(TROBinaryMemoryStream& aRequest, TROBinaryMemoryStream& aResponse, const std::string& anAction,
                   TUpstreamAttempt& anAttempt) override;
  void ApplyLocator(TROServerLocator& aLocator) override { SetTargetURL(aLocator.Url()); }
  std::string CurrentTarget() const override { return fTargetURL; }

 private:
  THTTPClient fIndyClient;
  std::string fTargetURL;
  std::string fContentType;
};

}  // namespace relay
