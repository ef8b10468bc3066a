/*
 * Plays the upstream SOAP server over plain TCP or TLS, serving one request per connection.
 * AcceptLoop gives each accepted connection a thread running Serve, which reads the request, asks
 * the current handler for an UpstreamReply, records the request and then acts on the reply's kind.
 * Test threads and connection threads share the handler, the recorded requests and the stop flag
 * under fLock, and fChanged wakes those waiting for a change. Stop ends the accept thread first
 * and the connection threads after it.
 */
#include "support/UpstreamServer.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <sstream>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "platform/StringUtils.h"
#include "support/TestPaths.h"

namespace relay::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// extraNamespaces must begin with a space, since it directly follows the last attribute.
// bodyContent is inserted as markup, so callers escape their texts beforehand.
std::string Envelope(const std::string& extraNamespaces, const std::string& bodyContent) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<SOAP-ENV:Envelope xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:HNS=\"http://tempuri.org/\" "
         "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
         "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"" +
         extraNamespaces +
         "><SOAP-ENV:Header><HNS:ROClientID SOAP-ENV:mustUnderstand=\"0\">"
         "{5B1A2C3D-0000-4000-8000-0000000000AA}</HNS:ROClientID></SOAP-ENV:Header>"
         "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
         "xmlns:ro=\"urn:HalcyraLibrary\">" +
         bodyContent + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// A name longer than 255 characters is cut, and a subject without a common name gives an empty
// string because the buffer starts zeroed.
std::string CommonName(X509* certificate) {
  char name[256] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name, sizeof name);
  return name;
}

// On a server the library lists the certificates the client sent after its own one.
std::vector<std::string> PeerChain(SSL* ssl) {
  std::vector<std::string> names;
  // Both library calls only lend their certificates, so nothing is freed here. A client that sent
  // none gives an empty list.
  if (X509* leaf = SSL_get0_peer_certificate(ssl)) names.push_back(CommonName(leaf));
  if (STACK_OF(X509)* sent = SSL_get_peer_cert_chain(ssl))
    for (int i = 0; i < sk_X509_num(sent); ++i) names.push_back(CommonName(sk_X509_value(sent, i)));
  return names;
}

}  // namespace

std::string UpstreamRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (SameText(key, name)) return value;
  return {};
}

bool UpstreamRequest::HasHeader(const std::string& name) const {
  for (const auto& header : headers)
    if (SameText(header.first, name)) return true;
  return false;
}

// A header of "urn:HalcyraLibrary-HalcyraService#Ping" in quotes gives Ping: the text after the
// hash, less the closing quote. Without a hash, or without the header, the result is empty.
std::string UpstreamRequest::Operation() const {
  std::string action = Header("SOAPAction");
  std::size_t hash = action.find('#');
  if (hash == std::string::npos) return {};
  std::string operation = action.substr(hash + 1);
  if (!operation.empty() && operation.back() == '"') operation.pop_back();
  return operation;
}

UpstreamReply UpstreamReply::Soap(std::string body, int status) {
  UpstreamReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

UpstreamReply UpstreamReply::Status(int status, std::string body) {
  UpstreamReply reply;
  reply.status = status;
  reply.contentType = "text/html";
  reply.body = std::move(body);
  return reply;
}

// Serve reads the request, then keeps the connection open without a reply until the server stops.
UpstreamReply UpstreamReply::Stall() {
  UpstreamReply reply;
  reply.kind = Kind::Stall;
  return reply;
}

// Serve sends nothing and reads on until the connection ends, which then counts towards
// WaitForClientCloses.
UpstreamReply UpstreamReply::HoldUntilClosed() {
  UpstreamReply reply;
  reply.kind = Kind::HoldUntilClosed;
  return reply;
}

UpstreamReply UpstreamReply::Close() {
  UpstreamReply reply;
  reply.kind = Kind::Close;
  return reply;
}

// Ends the connection abruptly, where Close ends it in the ordinary way; neither sends a reply.
UpstreamReply UpstreamReply::Reset() {
  UpstreamReply reply;
  reply.kind = Kind::Reset;
  return reply;
}

// The bytes stand for the whole reply, status line included, and pass through the TLS layer when
// there is one.
UpstreamReply UpstreamReply::Raw(std::string bytes) {
  UpstreamReply reply;
  reply.kind = Kind::Raw;
  reply.body = std::move(bytes);
  return reply;
}

// The bytes go to the socket underneath TLS, after the handshake, so a TLS client receives
// something that is not a valid record.
UpstreamReply UpstreamReply::BelowTLS(std::string bytes) {
  UpstreamReply reply = Raw(std::move(bytes));
  reply.kind = Kind::BelowTLS;
  return reply;
}

// Only text is escaped; operation and xsdType go in as markup and must be valid names.
std::string SoapResultEnvelope(const std::string& operation, const std::string& xsdType, const std::string& text) {
  return Envelope("", "<NS1:" + operation + "Response xmlns:NS1=\"urn:HalcyraLibrary-HalcyraService\">"
                          "<Result xsi:type=\"" + xsdType + "\">" + EscapeMarkup(text) + "</Result></NS1:" +
                          operation + "Response>");
}

std::string SoapStringResult(const std::string& operation, const std::string& result) {
  return SoapResultEnvelope(operation, "xsd:string", result);
}

std::string SoapBooleanResult(const std::string& operation, bool result) {
  return SoapResultEnvelope(operation, "xsd:boolean", result ? "true" : "false");
}

std::string SoapFaultEnvelope(const std::string& faultCode, const std::string& faultString) {
  return Envelope("", "<SOAP-ENV:Fault><faultcode>" + EscapeMarkup(faultCode) + "</faultcode><faultstring>" +
                          EscapeMarkup(faultString) + "</faultstring></SOAP-ENV:Fault>");
}

// This form adds a detail element with a typed exception. The ro prefix of its type is declared on
// the Body by Envelope, while v1 is declared through the extra namespaces.
std::string SoapFaultEnvelope(const std::string& faultCode, const std::string& faultString, int code,
                              const std::string& message) {
  return Envelope(" xmlns:v1=\"http://tempuri.org/\"",
                  "<SOAP-ENV:Fault><faultcode>" + EscapeMarkup(faultCode) + "</faultcode><faultstring>" +
                      EscapeMarkup(faultString) + "</faultstring><detail><v1:ROException xsi:type=\"ro:" +
                      EscapeMarkup(faultCode) + "\"><v1:CODE xsi:type=\"xsd:int\">" + std::to_string(code) +
                      "</v1:CODE><v1:MESSAGE xsi:type=\"xsd:string\">" + EscapeMarkup(message) +
                      "</v1:MESSAGE></v1:ROException></detail></SOAP-ENV:Fault>");
}

// The loop is never run, as accepting uses blocking calls only; it exists because the acceptor
// needs one. It is declared first so that it outlives the acceptor.
struct UpstreamServer::Impl {
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  asio::ssl::context tls{asio::ssl::context::tls_server};
};

// A connection is accepted straight onto the loop of the thread that serves it: on Windows a
// socket stays bound to the first loop's completion port, so it cannot be handed to another.
struct UpstreamServer::Accepted {
  // The loop comes before the socket so that it is built first and destroyed last.
  std::unique_ptr<asio::io_context> ioc = std::make_unique<asio::io_context>();
  tcp::socket socket{*ioc};
};

namespace {
// Discards input until a read fails, which covers an orderly close, a reset and the shutdown done
// by Stop.
void ReadUntilClosed(asio::ssl::stream<tcp::socket>& stream, bool tls) {
  char byte = 0;
  boost::system::error_code ec;
  while (!ec) {
    if (tls)
      stream.read_some(asio::buffer(&byte, 1), ec);
    else
      stream.next_layer().read_some(asio::buffer(&byte, 1), ec);
  }
}

// Shutting down wakes a read blocked in another thread but does not release the handle; closing it
// remains the task of the thread in Serve.
void ShutDown(std::uint64_t aSocket) {
  ::shutdown(static_cast<tcp::socket::native_handle_type>(aSocket), asio::socket_base::shutdown_both);
}
}  // namespace

UpstreamServer::UpstreamServer(UpstreamOptions options) : fOptions(std::move(options)), fImpl(std::make_unique<Impl>()) {
  fHandler = [](const UpstreamRequest& request) {
    return UpstreamReply::Soap(SoapStringResult(request.Operation(), "OK"));
  };
  if (fOptions.tls) {
    fImpl->tls.use_certificate_chain_file(CertPath(fOptions.certFile));
    fImpl->tls.use_private_key_file(CertPath(fOptions.keyFile), asio::ssl::context::pem);
    fImpl->tls.load_verify_file(CertPath(fOptions.clientCaFile));
    if (fOptions.requireClientCertificate)
      fImpl->tls.set_verify_mode(asio::ssl::verify_peer | asio::ssl::verify_fail_if_no_peer_cert);
    SSL_CTX* ctx = fImpl->tls.native_handle();
    static const unsigned char kSessionContext[] = "upstream";
    // OpenSSL refuses to resume sessions on a server that verifies client certificates unless a
    // session context is set. The length leaves out the terminating null: 8 bytes.
    SSL_CTX_set_session_id_context(ctx, kSessionContext, sizeof kSessionContext - 1);
    // Sessions can be resumed from the server's cache or from a ticket the client holds, so both
    // ways are closed. The callback makes the server ignore each ticket presented, which leads to
    // a full handshake.
    if (!fOptions.resumeSessions) {
      SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
      SSL_CTX_set_session_ticket_cb(
          ctx, nullptr,
          [](SSL*, SSL_SESSION*, const unsigned char*, size_t, SSL_TICKET_STATUS, void*) -> SSL_TICKET_RETURN {
            return SSL_TICKET_RETURN_IGNORE_RENEW;
          },
          nullptr);
    }
  }
  tcp::endpoint endpoint(asio::ip::make_address(fOptions.address), fOptions.port);
  fImpl->acceptor.open(endpoint.protocol());
  fImpl->acceptor.bind(endpoint);
  fImpl->acceptor.listen(asio::socket_base::max_listen_connections);
  // With port 0 in the options the system picks one, so the real number is taken from the
  // acceptor. The thread starts last because it uses everything set up before it.
  fPort = fImpl->acceptor.local_endpoint().port();
  fAcceptThread = std::thread([this] { AcceptLoop(); });
}

UpstreamServer::~UpstreamServer() { Stop(); }

// The host is taken as given and need not be the bound address, so one server can be reached under
// different names.
std::string UpstreamServer::Url(const std::string& host, const std::string& path) const {
  return std::string(fOptions.tls ? "https://" : "http://") + host + ":" + std::to_string(fPort) + path;
}

void UpstreamServer::SetReply(UpstreamReply reply) {
  SetHandler([reply](const UpstreamRequest&) { return reply; });
}

// A request whose handler has already been copied by ReplyFor still gets the old one.
void UpstreamServer::SetHandler(std::function<UpstreamReply(const UpstreamRequest&)> handler) {
  std::lock_guard lock(fLock);
  fHandler = std::move(handler);
}

std::vector<UpstreamRequest> UpstreamServer::Requests() const {
  std::lock_guard lock(fLock);
  return fRequests;
}

std::size_t UpstreamServer::RequestCount() const {
  std::lock_guard lock(fLock);
  return fRequests.size();
}

// Requests are counted from the start of the server, so one that came before the call counts too.
// Each is recorded before its reply goes out, so true does not mean that the client has been
// answered.
bool UpstreamServer::WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(fLock);
  return fChanged.wait_for(lock, limit, [&] { return fRequests.size() >= count; });
}

// Only connections answered with HoldUntilClosed are counted.
bool UpstreamServer::WaitForClientCloses(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(fLock);
  return fChanged.wait_for(lock, limit, [&] { return fClientCloses >= count; });
}

// A second call returns at once, so a test may stop the server before the destructor does. The
// flag is set before anything is woken, since each woken thread checks it to decide whether to
// end.
void UpstreamServer::Stop() {
  {
    std::lock_guard lock(fLock);
    if (fStopping) return;
    fStopping = true;
  }
  fChanged.notify_all();
  // A blocked accept wakes up for a connection (neither closing nor, on Windows, shutting down
  // its socket wakes it); it then sees the stop.
  {
    boost::system::error_code ignored;
    asio::io_context wake;
    tcp::socket(wake).connect(fImpl->acceptor.local_endpoint(ignored), ignored);
  }
  // Once this thread has ended nobody adds to fOpen or erases from it, so the list can be walked
  // below without the lock.
  fAcceptThread.join();
  {
    std::lock_guard lock(fLock);
    // Serve sets the handle to 0 under this same lock before closing it, so a handle the system
    // has since given to another socket is never shut down.
    for (Connection& connection : fOpen)
      if (connection.socket != 0) ShutDown(connection.socket);
  }
  // The joins happen outside the lock because each connection thread takes it once more in order
  // to finish.
  for (Connection& connection : fOpen) connection.thread.join();
  fOpen.clear();
  boost::system::error_code ignored;
  fImpl->acceptor.close(ignored);
}

void UpstreamServer::AcceptLoop() {
  for (;;) {
    auto accepted = std::make_shared<Accepted>();
    boost::system::error_code ec;
    fImpl->acceptor.accept(accepted->socket, ec);
    // The lock is held to the end of the round, so Stop sees either no trace of a connection or a
    // complete entry with its handle and thread.
    std::lock_guard lock(fLock);
    if (fStopping) return;
    if (ec) continue;
    ++fConnections;
    // Ended connections are cleared away whenever a new one arrives. Joining under the lock cannot
    // deadlock: done is set after the thread's last use of fLock.
    for (auto it = fOpen.begin(); it != fOpen.end();) {
      if (!it->done) {
        ++it;
        continue;
      }
      it->thread.join();
      it = fOpen.erase(it);
    }
    Connection& connection = fOpen.emplace_back();
    connection.socket = static_cast<std::uint64_t>(accepted->socket.native_handle());
    // The thread keeps a reference to its entry, so fOpen must not move entries when others are
    // added or erased. Capturing accepted keeps the socket's loop alive for as long as Serve runs.
    connection.thread = std::thread([this, &connection, accepted] { Serve(connection, *accepted); });
  }
}

UpstreamReply UpstreamServer::ReplyFor(const UpstreamRequest& request) {
  std::function<UpstreamReply(const UpstreamRequest&)> handler;
  {
    std::lock_guard lock(fLock);
    handler = fHandler;
  }
  // The handler runs on a copy and outside the lock, so it may take its time or call the server's
  // own methods, such as SetReply, without a deadlock.
  return handler(request);
}

void UpstreamServer::Record(UpstreamRequest request) {
  {
    std::lock_guard lock(fLock);
    fRequests.push_back(std::move(request));
  }
  fChanged.notify_all();
}

void UpstreamServer::CountClientClose() {
  {
    std::lock_guard lock(fLock);
    if (fStopping) return;  // the server ended the connection
    ++fClientCloses;
  }
  fChanged.notify_all();
}

// Nothing but Stop ends this wait; notifications for new requests wake it, but the condition sends
// it back to sleep.
void UpstreamServer::WaitWhileStalled() {
  std::unique_lock lock(fLock);
  fChanged.wait(lock, [&] { return fStopping; });
}

// True when the full time has passed, false as soon as the server is stopping.
bool UpstreamServer::Pause(std::chrono::milliseconds aTime) {
  std::unique_lock lock(fLock);
  return !fChanged.wait_for(lock, aTime, [&] { return fStopping; });
}

void UpstreamServer::Serve(Connection& connection, Accepted& accepted) {
  // The stream is built without TLS too, and then only its inner socket is used. Moving the socket
  // keeps its native handle, so the number stored in the connection stays valid for Stop.
  asio::ssl::stream<tcp::socket> stream(std::move(accepted.socket), fImpl->tls);
  tcp::socket& socket = stream.next_layer();
  // The order matters: the handle is withdrawn before it is closed, and done comes last because
  // AcceptLoop may then join the thread and erase the entry.
  auto finish = [&] {
    {
      std::lock_guard lock(fLock);
      connection.socket = 0;
    }
    boost::system::error_code ignored;
    socket.close(ignored);
    connection.done = true;
  };
  try {
    UpstreamRequest recorded;
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    // Beast limits request bodies to 1 MB by default; lifting this lets tests send larger ones.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    if (fOptions.tls) {
      stream.handshake(asio::ssl::stream_base::server);
      recorded.peerChain = PeerChain(stream.native_handle());
      recorded.resumed = SSL_session_reused(stream.native_handle()) == 1;
      // The name is null when the client did not send one, and serverName is then left alone.
      if (const char* name = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name))
        recorded.serverName = name;
      http::read(stream, buffer, parser);
    } else {
      http::read(socket, buffer, parser);
    }
    auto& request = parser.get();
    // Beast holds the version as one number, so 11 is written as HTTP/1.1.
    recorded.requestLine = std::string(request.method_string().data(), request.method_string().size()) + " " +
                           std::string(request.target().data(), request.target().size()) +
                           Format(" HTTP/%d.%d", request.version() / 10, request.version() % 10);
    for (const auto& field : request)
      recorded.headers.emplace_back(std::string(field.name_string().data(), field.name_string().size()),
                                    std::string(field.value().data(), field.value().size()));
    recorded.body = request.body();
    // The handler runs before the request is recorded, so a RequestCount made inside it leaves out
    // the present request, and a handler that throws leaves no record.
    UpstreamReply reply = ReplyFor(recorded);
    Record(std::move(recorded));

    if (reply.kind == UpstreamReply::Kind::Stall) WaitWhileStalled();
    if (reply.kind == UpstreamReply::Kind::HoldUntilClosed) {
      ReadUntilClosed(stream, fOptions.tls);
      CountClientClose();
    }
    // A linger time of zero makes the close in finish drop the connection with a reset instead of
    // an orderly end.
    if (reply.kind == UpstreamReply::Kind::Reset) socket.set_option(asio::socket_base::linger(true, 0));
    if (reply.kind == UpstreamReply::Kind::BelowTLS) asio::write(socket, asio::buffer(reply.body));
    if (reply.kind == UpstreamReply::Kind::Raw) {
      if (fOptions.tls)
        asio::write(stream, asio::buffer(reply.body));
      else
        asio::write(socket, asio::buffer(reply.body));
    }
    // Close has no step of its own above and comes straight here; the other special kinds have
    // done their work by now.
    if (reply.kind != UpstreamReply::Kind::Answer) return finish();

    http::response<http::string_body> response{static_cast<http::status>(reply.status), 11};
    response.set(http::field::connection, "close");
    if (!reply.contentType.empty()) response.set(http::field::content_type, reply.contentType);
    // insert keeps fields that repeat a name, such as two Set-Cookie headers, where set would
    // replace the earlier one.
    for (const auto& [name, value] : reply.headers) response.insert(name, value);
    response.body() = reply.body;
    // This fills in the Content-Length; when it is skipped, only the end of the connection marks
    // the end of the body.
    if (reply.sendContentLength) response.prepare_payload();
    // The whole reply, head included, is turned into bytes and sent one at a time with a pause
    // before each: 200 bytes at 10 ms take about 2 seconds. Stopping the server breaks this off.
    if (reply.dripInterval.count() > 0) {
      std::ostringstream wire;
      wire << response;
      for (char byte : wire.str()) {
        if (!Pause(reply.dripInterval)) break;
        if (fOptions.tls)
          asio::write(stream, asio::buffer(&byte, 1));
        else
          asio::write(socket, asio::buffer(&byte, 1));
      }
    } else if (fOptions.tls) {
      http::write(stream, response);
      // Without a length the client must take the end of the connection as the end of the reply.
      if (reply.sendContentLength) SSL_shutdown(stream.native_handle());
    } else {
      http::write(socket, response);
    }
  } catch (const std::exception&) {
    // A client that gave up, or a refused handshake: nothing to answer.
  }
  // Reached after exceptions too, so that a failed connection is also closed and marked done for
  // AcceptLoop to clear away.
  finish();
}

}  // namespace relay::test
