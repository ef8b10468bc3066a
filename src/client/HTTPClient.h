// The upstream channel's HTTP client: one HTTP/1.0 POST per call on a new connection, over TLS
// for https addresses, never following redirects, with time limits for connecting and for every
// wait on the network so that a dead server fails the attempt instead of holding the caller.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/CookieJar.h"
#include "client/UpstreamTLS.h"
#include "client/NameCache.h"
#include "client/ServerReply.h"
#include "client/TLSSessions.h"
#include "client/UpstreamAttempt.h"
#include "platform/BuildSettings.h"

namespace relay {

using HTTPHeaders = std::vector<std::pair<std::string, std::string>>;

// The time limits of an upstream exchange: the build settings unless its owner sets others (a
// test that stalls a server must not wait minutes for it).
struct HTTPTimeouts {
  std::chrono::milliseconds connect{std::chrono::seconds(build::kConnectTimeoutSeconds)};
  std::chrono::milliseconds read{std::chrono::seconds(build::kIoTimeoutSeconds)};
  // One attempt as a whole, from connecting to the last reply byte: a server that keeps sending
  // a byte now and then never trips the inactivity limit.
  std::chrono::milliseconds attempt{std::chrono::seconds(build::kUpstreamDeadlineSeconds)};
};

class HTTPClient {
 public:
  HTTPClient();
  ~HTTPClient();

  // ConnectTimeout, ReadTimeout and AttemptTimeout at once.
  void SetTimeouts(const HTTPTimeouts& value) {
    ConnectTimeout = value.connect;
    ReadTimeout = value.read;
    AttemptTimeout = value.attempt;
  }

  std::string Accept = "text/html, */*";
  std::string UserAgent = "Relay SDK";
  // Cookies a server sets are kept by this client object and sent back to that host later.
  bool AllowCookies = true;
  // TLS for https addresses; owned by whoever set it and must outlive the client. When none is
  // set, the client uses a handler of its own with default settings (no client certificate).
  UpstreamTLS* TLSSettings = nullptr;  // IOHandler
  // Where TLS sessions are kept for resumption, owned by whoever set it; none: every connection
  // makes a full handshake.
  TLSSessions* Sessions = nullptr;
  // Where server names are resolved and kept, owned by whoever set it; none: the client keeps a
  // cache of its own.
  NameCache* Names = nullptr;
  std::chrono::milliseconds ConnectTimeout = HTTPTimeouts{}.connect;
  std::chrono::milliseconds ReadTimeout = HTTPTimeouts{}.read;
  std::chrono::milliseconds AttemptTimeout = HTTPTimeouts{}.attempt;
  // A reply body beyond this ends the attempt instead of filling memory.
  std::size_t MaxReplySize = build::kMaxReplySize;
  // Off for an exchange that must run to its end once begun, whether its caller waits for the
  // answer or not: one whose request the server may act upon.
  bool CancelWhenCallerHangsUp = true;

  // Posts body to url with the given headers after Host and Content-Length and returns the
  // server's reply, whatever its status. No reply raises: connection and time-out failures, a
  // reply cut short and a reply body over MaxReplySize raise ESocketError, TLS failures ETLSError;
  // switching off the listener whose call this fiber handles cancels the exchange with
  // ERelayStopping, and the call's caller hanging up with ECallerHungUp. The attempt's stage,
  // time-out flag and status follow the exchange as it goes, so they say where it failed.
  ServerReply Post(const std::string& url, const HTTPHeaders& headers, std::string_view body,
                   UpstreamAttempt& attempt);

 private:
  UpstreamTLS& TLSHandler();
  NameCache& NamesInUse();

  CookieJar fCookies;  // filled and read only while AllowCookies is on
  std::unique_ptr<UpstreamTLS> fOwnHandler;
  std::shared_ptr<NameCache> fOwnNames;
};

}  // namespace relay
