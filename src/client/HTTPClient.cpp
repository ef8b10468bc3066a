#include "client/HTTPClient.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "client/CertificateDates.h"
#include "client/CookieJar.h"
#include "client/HTTPUrl.h"
#include "client/NameCache.h"
#include "client/TLSErrors.h"
#include "client/TimedSocket.h"
#include "platform/CallerLink.h"
#include "platform/Exceptions.h"
#include "platform/StopSignal.h"
#include "platform/StringUtils.h"

namespace relay {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Request = http::request<http::span_body<const char>>;
using ReplyParser = http::response_parser<http::string_body>;

std::string Seconds(std::chrono::milliseconds limit) {
  auto ms = limit.count();
  return ms % 1000 == 0 ? Format("%d s", ms / 1000) : Format("%d ms", ms);
}

bool CertificateNames(const X509* certificate, const std::string& host, bool isAddress) {
  if (certificate == nullptr) return false;
  X509* named = const_cast<X509*>(certificate);  // the library's checks only read it
  return isAddress ? X509_check_ip_asc(named, host.c_str(), 0) == 1
                   : X509_check_host(named, host.data(), host.size(), 0, nullptr) == 1;
}

bool IsClosedEarly(const error_code& ec) {
  return ec == http::error::end_of_stream || ec == http::error::partial_message || ec == asio::error::eof ||
         ec == asio::ssl::error::stream_truncated;
}

// A server that closes an HTTP/1.0 reply by ending the connection: over TLS the close may come
// without the close-notify message, which is the normal end of such a reply, not an attack on it.
bool EndsReplyByClosing(const error_code& ec, ReplyParser& parser) {
  if (ec != asio::ssl::error::stream_truncated || !parser.is_header_done() || !parser.need_eof()) return false;
  error_code eofError;
  parser.put_eof(eofError);
  return !eofError;
}

// A connect that failed without using up its time: refused, unreachable and the like.
bool FailedAtOnce(const error_code& ec) {
  return ec && ec != beast::error::timeout && ec != asio::error::operation_aborted;
}

bool IsAddress(const std::string& host) {
  error_code notAnAddress;
  asio::ip::make_address(host, notAnAddress);
  return !notAnAddress;
}

struct Exchange {
  using Clock = std::chrono::steady_clock;

  const HTTPUrl& url;
  Request& request;
  std::chrono::milliseconds connectTimeout;
  std::chrono::milliseconds readTimeout;
  std::chrono::milliseconds attemptTimeout;
  std::size_t maxReplySize;
  UpstreamAttempt& attempt;
  TimedSocket& socket;
  NameCache& names;
  NameWaitCancel nameWait{};
  SSL* ssl = nullptr;       // none: plain HTTP
  SSLSessionPtr offered{};  // a kept session to resume; empty: a full handshake
  bool replyStarted = false;
  Clock::time_point deadline = Clock::now() + attemptTimeout;
  Clock::time_point connectEnd{};  // connecting and the TLS handshake both end by then
  bool deadlineNearer = false;  // the last wait was cut short by the attempt's deadline

  // The next waits last at most aLimit and also end at the attempt's deadline.
  void Expire(std::chrono::milliseconds aLimit) {
    auto now = Clock::now();
    deadlineNearer = deadline - now <= aLimit;
    socket.WaitUntil(std::min(now + aLimit, deadline));
  }

  // A wait that ran out: the attempt's deadline when that came first, else the wait's own limit.
  [[noreturn]] void FailTimeout(const std::string& inactivityText) const {
    attempt.timedOut = true;
    if (deadlineNearer)
      throw ESocketError(Format("Gave up after %s, the time one attempt may take (%s).", Seconds(attemptTimeout),
                                url.HostHeader()));
    throw ESocketError(inactivityText);
  }

  [[noreturn]] void FailIO(const error_code& ec, const char* waitingFor) const {
    if (ec == beast::error::timeout)
      FailTimeout(Format("Timed out after %s waiting for %s (%s).", Seconds(readTimeout), waitingFor, url.HostHeader()));
    if (ec == http::error::body_limit)
      throw ESocketError(Format("The reply from %s is larger than the %d bytes a reply may have.", url.HostHeader(),
                                maxReplySize));
    if (IsTLSFailure(ec)) {
      // With TLS 1.3 the server judges our certificate only after our side has finished the
      // handshake, so its refusal arrives where the reply should: the request never got past
      // the server's TLS layer.
      if (!replyStarted && IsCertificateRefusal(ec)) attempt.stage = UpstreamStage::TLSHandshake;
      throw ETLSError("Error connecting with SSL.\n" + TLSErrorText(ec, ssl));
    }
    if (IsClosedEarly(ec))
      throw ESocketError(Format("Connection closed by %s before a complete reply.", url.HostHeader()));
    throw ESocketError(ec.message());
  }

  // The lookup shares the connect time-out: a name server that never answers costs no more than
  // a server that never takes the connection.
  void Connect() {
    connectEnd = Clock::now() + connectTimeout;
    const std::string host = url.HostName();
    error_code notAnAddress;
    const asio::ip::address address = asio::ip::make_address(host, notAnAddress);
    error_code ec;
    if (!notAnAddress) {
      ec = ConnectToAny({address});
    } else {
      NameCache::Resolved resolved = LookUp(host, false);
      ec = ConnectToAny(resolved.addresses);
      // A kept address that no longer takes connections may be one the name has left: the name
      // is looked up again before the server is blamed.
      if (resolved.outcome == LookupOutcome::Cached && FailedAtOnce(ec)) {
        NameCache::Resolved again = LookUp(host, true, false);
        if (!again.addresses.empty() && again.addresses != resolved.addresses) ec = ConnectToAny(again.addresses);
      }
    }
    if (ec == beast::error::timeout)
      FailTimeout(Format("Timed out after %s connecting to %s.", Seconds(connectTimeout), url.HostHeader()));
    if (ec) throw ESocketError(ec.message());
  }

  // The addresses of host from the configuration's cache. A name that does not resolve fails the
  // attempt unless aMustResolve is off; a wait cut short by a cancellation leaves the socket
  // cancelled, which the caller reports.
  NameCache::Resolved LookUp(const std::string& host, bool aFresh, bool aMustResolve = true) {
    attempt.stage = UpstreamStage::NameLookup;
    NameCache::Resolved resolved = names.Resolve(host, connectEnd, nameWait, aFresh);
    attempt.lookup = resolved.outcome;
    if (resolved.cancelled) throw ESocketError("The name lookup was cancelled.");
    if (resolved.addresses.empty() && aMustResolve) {
      if (resolved.timedOut)
        throw ESocketError(Format("%s: no answer from the name servers within %s.", host, Seconds(connectTimeout)));
      throw ESocketError(Format("%s: %s", host, resolved.error));
    }
    attempt.stage = UpstreamStage::Connecting;
    return resolved;
  }

  // Each address in turn, all within the one limit.
  error_code ConnectToAny(const NameCache::Addresses& addresses) {
    attempt.stage = UpstreamStage::Connecting;
    Expire(std::max(std::chrono::duration_cast<std::chrono::milliseconds>(connectEnd - Clock::now()),
                    std::chrono::milliseconds(0)));
    error_code ec = asio::error::host_not_found;
    for (const auto& address : addresses) {
      socket.Connect(tcp::endpoint(address, url.port), ec);
      if (!ec || ec == beast::error::timeout || ec == asio::error::operation_aborted) break;
    }
    return ec;
  }

  void Cancel() {
    socket.Cancel();
    nameWait.Cancel();
  }

  // Server name indication and host-name verification on every handshake, so a certificate
  // issued under a trusted root for another host is refused. A kept session is offered when
  // there is one; a server that declines it gets a full handshake in the same connection.
  void Handshake() {
    std::string host = url.HostName();
    const bool isAddress = IsAddress(host);
    if ((!isAddress && SSL_set_tlsext_host_name(ssl, host.c_str()) != 1) || SSL_set1_host(ssl, host.c_str()) != 1)
      throw ETLSError("Error connecting with SSL.\n" + OpenSSLErrorText());
    if (offered && SSL_set_session(ssl, offered.get()) != 1)
      throw ETLSError("Error connecting with SSL.\n" + OpenSSLErrorText());
    attempt.stage = UpstreamStage::TLSHandshake;
    // A server that takes the connection but never finishes the handshake is as dead as one
    // that never takes it: both get the connect time-out, not the inactivity limit.
    Expire(std::max(std::chrono::duration_cast<std::chrono::milliseconds>(connectEnd - Clock::now()),
                    std::chrono::milliseconds(0)));
    socket.UseTLS(ssl);
    error_code ec;
    socket.Handshake(ec);
    if (ec == beast::error::timeout)
      FailTimeout(Format("Timed out after %s connecting to %s: the TLS handshake did not finish.",
                         Seconds(connectTimeout), url.HostHeader()));
    if (ec) throw ETLSError("Error connecting with SSL.\n" + TLSErrorText(ec, ssl));
    attempt.handshake = SSL_session_reused(ssl) == 1 ? TLSHandshake::Resumed : TLSHandshake::Full;
    const X509* server = SSL_get0_peer_certificate(ssl);
    // A resumed session brings the certificate its first handshake verified; it must still name
    // this host, whatever the session was kept under.
    if (attempt.handshake == TLSHandshake::Resumed && !CertificateNames(server, host, isAddress))
      throw ETLSError("Error connecting with SSL.\nThe resumed session's certificate does not name " + host + ".");
    if (server) attempt.serverCertificateEnd = NotAfter(server);
  }

  void Send() {
    http::request_serializer<http::span_body<const char>> serializer(request);
    error_code ec;
    while (!serializer.is_done()) {
      Expire(readTimeout);
      std::size_t written = http::write_some(socket, serializer, ec);
      if (written > 0 && attempt.stage < UpstreamStage::Sending) attempt.stage = UpstreamStage::Sending;
      if (ec) FailIO(ec, "the server to take the request");
    }
  }

  void Receive(beast::flat_buffer& buffer, ReplyParser& parser) {
    parser.body_limit(maxReplySize);
    error_code ec;
    while (!parser.is_done()) {
      Expire(readTimeout);
      if (http::read_some(socket, buffer, parser, ec) > 0) replyStarted = true;
      if (ec && !EndsReplyByClosing(ec, parser)) FailIO(ec, "the reply");
      if (ec) break;
    }
  }

  std::unique_ptr<ReplyParser> Run() {
    Connect();
    if (ssl != nullptr) Handshake();
    Send();
    attempt.stage = UpstreamStage::WaitingForReply;
    beast::flat_buffer buffer;
    std::unique_ptr<ReplyParser> parser;
    do {  // interim 1xx replies precede the real one
      parser = std::make_unique<ReplyParser>();
      Receive(buffer, *parser);
    } while (parser->get().result_int() / 100 == 1 && parser->get().result_int() != 101);
    socket.Close();
    return parser;
  }
};

// A listener switching off ends the exchange of the call this fiber handles, and so does the call's
// caller hanging up, unless the call is to run to its end.
class CancelOnStop {
 public:
  CancelOnStop(Exchange& exchange, bool cancelOnHangUp) {
    Watch(StopSignal::Current(), exchange, 0);
    CallerLink* caller = cancelOnHangUp ? CallerLink::Current() : nullptr;
    if (caller != nullptr) Watch(&caller->HungUp(), exchange, 1);
  }
  ~CancelOnStop() {
    for (int i = 0; i < 2; ++i)
      if (fSignals[i] != nullptr) fSignals[i]->Unsubscribe(fIds[i]);
  }
  CancelOnStop(const CancelOnStop&) = delete;
  CancelOnStop& operator=(const CancelOnStop&) = delete;

  bool ByHangUp() const { return fByHangUp; }

 private:
  void Watch(StopSignal* signal, Exchange& exchange, int index) {
    if (signal == nullptr) return;
    auto cancel = [this, &exchange, index] {
      if (!exchange.socket.Cancelled()) fByHangUp = index == 1;
      exchange.Cancel();
    };
    if (signal->Subscribe(fIds[index], cancel))
      fSignals[index] = signal;
    else
      cancel();
  }

  StopSignal* fSignals[2] = {};
  std::uint64_t fIds[2] = {};
  std::atomic<bool> fByHangUp = false;
};

// A cancellation that came after the reply was complete changes nothing.
std::unique_ptr<ReplyParser> RunExchange(Exchange& exchange, bool cancelOnHangUp) {
  CancelOnStop cancelOnStop(exchange, cancelOnHangUp);
  try {
    return exchange.Run();
  } catch (const std::exception&) {
    if (!exchange.socket.Cancelled()) throw;
  }
  if (cancelOnStop.ByHangUp())
    throw ECallerHungUp(Format("The caller hung up: the call to %s was cancelled.", exchange.url.HostHeader()));
  throw ERelayStopping(Format("The relay is stopping: the call to %s was cancelled.", exchange.url.HostHeader()));
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

HTTPClient::HTTPClient() = default;
HTTPClient::~HTTPClient() = default;

UpstreamTLS& HTTPClient::TLSHandler() {
  if (TLSSettings != nullptr) return *TLSSettings;
  if (!fOwnHandler) fOwnHandler = std::make_unique<UpstreamTLS>();
  return *fOwnHandler;
}

NameCache& HTTPClient::NamesInUse() {
  if (Names != nullptr) return *Names;
  if (!fOwnNames) fOwnNames = NameCache::Create();
  return *fOwnNames;
}

ServerReply HTTPClient::Post(const std::string& url, const HTTPHeaders& headers, std::string_view body,
                              UpstreamAttempt& attempt) {
  attempt.stage = UpstreamStage::NameLookup;
  HTTPUrl target = ParseHTTPUrl(url);
  Request request{http::verb::post, target.target, 10};
  auto add = [&](const std::string& name, const std::string& value) {
    if (HasLineBreak(name) || HasLineBreak(value))
      throw EHTTPProtocolError(Format("Invalid request header %s", name));
    request.insert(name, value);
  };
  add("Host", target.HostHeader());
  add("Content-Length", std::to_string(body.size()));
  for (const auto& [name, value] : headers)
    if (!SameText(name, "Host") && !SameText(name, "Content-Length")) add(name, value);
  add("Accept", Accept);
  add("User-Agent", UserAgent);
  if (std::string cookies = AllowCookies ? fCookies.Header(target.HostName()) : std::string(); !cookies.empty())
    add("Cookie", cookies);
  request.body() = {body.data(), body.size()};

  TimedSocket socket;
  Exchange exchange{target,  request, ConnectTimeout, ReadTimeout, AttemptTimeout, MaxReplySize,
                     attempt, socket,  NamesInUse()};
  std::unique_ptr<ReplyParser> parser;
  if (target.secure) {
    // A context that cannot be built fails the attempt as a TLS failure, before any connection.
    attempt.stage = UpstreamStage::TLSHandshake;
    SSLContextPtr context = TLSHandler().Context();
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), SSL_free);
    if (!ssl) throw ETLSError("Error connecting with SSL.\n" + OpenSSLErrorText());
    exchange.ssl = ssl.get();
    if (Sessions) exchange.offered = Sessions->Find(url, context);
    parser = RunExchange(exchange, CancelWhenCallerHangsUp);
    if (Sessions) {
      // The exchange ended well: marked as closed cleanly, the connection leaves its session
      // resumable (the library spoils the session of a connection freed in any other state).
      // By the end of the reply the server's session tickets have arrived too.
      SSL_set_shutdown(ssl.get(), SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
      Sessions->Keep(url, context, ssl.get());
    }
  } else {
    parser = RunExchange(exchange, CancelWhenCallerHangsUp);
  }

  auto& reply = parser->get();
  attempt.stage = UpstreamStage::Answered;
  attempt.status = reply.result_int();
  if (AllowCookies) {
    auto [cookie, end] = reply.equal_range(http::field::set_cookie);
    for (; cookie != end; ++cookie)
      fCookies.Store(target.HostName(), std::string_view(cookie->value().data(), cookie->value().size()));
  }
  return {static_cast<int>(reply.result_int()), static_cast<int>(reply.version()),
          std::string(reply.reason().data(), reply.reason().size()), std::move(reply.body())};
}

}  // namespace relay
