// The upstream HTTP channel: posts the request bytes to TargetURL (over TLS for https) through
// its HTTP client and hands the reply, or a 500 reply's fault body, back to the message.
#pragma once
#include <chrono>
#include <string>

#include "client/HTTPClient.h"
#include "client/FailoverChannel.h"
#include "soap/Transport.h"

namespace relay {

class HTTPUpstreamChannel : public FailoverChannel, public HTTPTransport {  // TROIndyHTTPChannel
 public:
  explicit HTTPUpstreamChannel(std::string aName = "ROIndyHTTPChannel");

  // The HTTP client the channel posts through; its TLS handler, cookie
  // setting and request headers are the client's settings.
  HTTPClient& Client() noexcept { return fClient; }

  const std::string& TargetURL() const noexcept { return fTargetURL; }
  void SetTargetURL(const std::string& value);

  // An attempt that cannot connect within ConnectTimeout, or waits longer than ReadTimeout for
  // the server to take or send data, fails like a refused connection.
  std::chrono::milliseconds ConnectTimeout() const noexcept { return fClient.ConnectTimeout; }
  void SetConnectTimeout(std::chrono::milliseconds value) { fClient.ConnectTimeout = value; }
  std::chrono::milliseconds ReadTimeout() const noexcept { return fClient.ReadTimeout; }
  void SetReadTimeout(std::chrono::milliseconds value) { fClient.ReadTimeout = value; }

  // Transport
  void* TransportObject() override { return this; }
  std::string ClientAddress() const override { return {}; }
  // HTTPTransport, client side: the message sets the request's content type and agent name;
  // there is no received request to read headers from.
  std::string RequestHeader(const std::string&) const override { return {}; }
  std::string ContentType() const override { return fContentType; }
  void SetContentType(const std::string& value) override { fContentType = value; }
  std::string AgentName() const override { return fClient.UserAgent; }
  void SetAgentName(const std::string& value) override { fClient.UserAgent = value; }
  std::string TargetUrl() const override { return fTargetURL; }
  void SetTargetUrl(const std::string& value) override { SetTargetURL(value); }
  std::string PathInfo() const override { return {}; }
  void SetPathInfo(const std::string&) override {}
  std::string QueryString() const override { return {}; }
  std::string Location() const override { return {}; }
  std::string QueryParameter(const std::string&) const override { return {}; }

 protected:
  // Sends anAction, when there is one, as the SOAPAction header.
  void SendRequest(ByteStream& aRequest, ByteStream& aResponse, const std::string& anAction,
                   UpstreamAttempt& anAttempt) override;
  void ApplyLocator(ServerLocator& aLocator) override { SetTargetURL(aLocator.Url()); }
  std::string CurrentTarget() const override { return fTargetURL; }

 private:
  HTTPClient fClient;
  std::string fTargetURL;
  std::string fContentType;
};

}  // namespace relay
