// The upstream HTTP channel: posts the request bytes to TargetURL (over TLS for https) through
// its HTTP client, with the content type and action the message names, and hands back the reply.
#pragma once
#include <chrono>
#include <string>
#include <string_view>

#include "client/HTTPClient.h"
#include "client/FailoverChannel.h"

namespace relay {

class HTTPUpstreamChannel : public FailoverChannel {  // TROIndyHTTPChannel
 public:
  explicit HTTPUpstreamChannel(std::string aName = "ROIndyHTTPChannel");

  // The HTTP client the channel posts through; its TLS handler, cookie
  // setting and request headers are the client's settings.
  HTTPClient& Client() noexcept { return fClient; }  // IndyClient

  const std::string& TargetURL() const noexcept { return fTargetURL; }
  void SetTargetURL(const std::string& value);

  // An attempt that cannot connect within ConnectTimeout, or waits longer than ReadTimeout for
  // the server to take or send data, fails like a refused connection.
  std::chrono::milliseconds ConnectTimeout() const noexcept { return fClient.ConnectTimeout; }
  void SetConnectTimeout(std::chrono::milliseconds value) { fClient.ConnectTimeout = value; }
  std::chrono::milliseconds ReadTimeout() const noexcept { return fClient.ReadTimeout; }
  void SetReadTimeout(std::chrono::milliseconds value) { fClient.ReadTimeout = value; }

 protected:
  // Sends aContentType and anAction, when there are, as the Content-Type and SOAPAction headers.
  ServerReply SendRequest(std::string_view aRequest, const std::string& aContentType, const std::string& anAction,
                          UpstreamAttempt& anAttempt) override;
  void ApplyLocator(ServerLocator& aLocator) override { SetTargetURL(aLocator.Url()); }
  std::string CurrentTarget() const override { return fTargetURL; }

 private:
  HTTPClient fClient;  // fIndyClient
  std::string fTargetURL;
};

}  // namespace relay
