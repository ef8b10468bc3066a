/*
 * Serves TLS connections, each on its own detached thread that reads one request, calls the
 * handler and writes one response or holds the connection open. The handler therefore runs on
 * several threads at once. fLock guards the set of open sockets and the count of running threads;
 * since detached threads cannot be joined, Stop waits for that count to reach zero.
 */
#include "SandboxServer.h"


#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace sandbox {
namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {
std::string PeerCommonName(SSL* ssl) {
  // This call hands over a reference that must be freed. The zeroed buffer yields an empty name
  // when the certificate has no common name; a longer one is cut to 255 characters.
  X509* peer = SSL_get1_peer_certificate(ssl);
  if (!peer) return {};
  char name[256] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, name, sizeof name);
  X509_free(peer);
  return name;
}
}  // namespace

SandboxServer::SandboxServer(const TlsFiles& files, Handler handler)
    : fTls(asio::ssl::context::tls_server), fAcceptor(fIo), fHandler(std::move(handler)) {
  fTls.use_certificate_chain_file(files.certificate);
  fTls.use_private_key_file(files.key, asio::ssl::context::pem);
  fTls.load_verify_file(files.clientCa);
  // Verifying alone would still admit a client that sends no certificate; the second flag refuses
  // it.
  fTls.set_verify_mode(asio::ssl::verify_peer | asio::ssl::verify_fail_if_no_peer_cert);
  // A server that verifies clients must name its sessions, or a client resuming one gets an
  // internal-error alert instead of a handshake.
  static const unsigned char kSessionContext[] = "sandbox-insurer";
  SSL_CTX_set_session_id_context(fTls.native_handle(), kSessionContext, sizeof kSessionContext - 1);
}

SandboxServer::~SandboxServer() { Stop(); }

unsigned short SandboxServer::Start(const std::string& address, unsigned short port) {
  tcp::endpoint endpoint(asio::ip::make_address(address), port);
  fAcceptor.open(endpoint.protocol());
#ifndef _WIN32
  fAcceptor.set_option(asio::socket_base::reuse_address(true));
#endif
  fAcceptor.bind(endpoint);
  fAcceptor.listen(asio::socket_base::max_listen_connections);
  fAcceptThread = std::thread([this] { AcceptLoop(); });
  // Read back from the bound socket, so a request for port 0 returns the port the system chose.
  return fAcceptor.local_endpoint().port();
}

void SandboxServer::Stop() {
  // Only the first call does the work, so the destructor may follow an explicit Stop.
  if (fStopping.exchange(true)) return;
  // A connection of our own wakes the accepting thread (on Windows neither closing nor shutting
  // down a listening socket does); shutdown() unblocks the reading threads without racing their sockets.
  {
    boost::system::error_code ignored;
    tcp::socket(fIo).connect(fAcceptor.local_endpoint(ignored), ignored);
  }
  {
    // The flag is already set, and taking the lock before notifying means a thread in
    // WaitUntilStopped either sees the flag or is already waiting; no wake-up is lost.
    std::unique_lock lock(fLock);
    for (auto fd : fOpenSockets) ::shutdown(fd, asio::socket_base::shutdown_both);
    fStopped.notify_all();
  }
  // Joined without holding fLock, which the accepting thread needs. After it ends nothing raises
  // fRunning, so zero is final.
  if (fAcceptThread.joinable()) fAcceptThread.join();
  std::unique_lock lock(fLock);
  fAllDone.wait(lock, [this] { return fRunning == 0; });
}

void SandboxServer::AcceptLoop() {
  while (!fStopping) {
    boost::system::error_code error;
    tcp::socket socket(fIo);
    fAcceptor.accept(socket, error);
    if (error) {
      if (fStopping) break;
      continue;
    }
    std::lock_guard lock(fLock);
    // Counted before the thread exists, so Stop cannot see zero while a connection is about to be
    // served. The handle is taken before the socket is moved away.
    ++fRunning;
    fOpenSockets.insert(socket.native_handle());
    std::thread([this, s = std::move(socket)]() mutable { Serve(std::move(s)); }).detach();
  }
}

void SandboxServer::WaitUntilStopped() {
  std::unique_lock lock(fLock);
  fStopped.wait(lock, [this] { return fStopping.load(); });
}

void SandboxServer::Serve(tcp::socket socket) {
  const auto fd = socket.native_handle();
  try {
    // The stream only refers to the socket, which therefore outlives it and can be closed under
    // the lock below.
    asio::ssl::stream<tcp::socket&> tls(socket, fTls);
    tls.handshake(asio::ssl::stream_base::server);
    boost::beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::read(tls, buffer, request);
    Request in{std::string(request.target()), std::string(request["SOAPAction"]), request.body(),
               PeerCommonName(tls.native_handle())};
    Reply out = fHandler(in);
    if (out.kind == Reply::Kind::Stall) {
      WaitUntilStopped();
    } else {
      http::response<http::string_body> response{static_cast<http::status>(out.status), 11};
      response.set(http::field::content_type, out.contentType);
      response.set(http::field::connection, "close");
      response.body() = std::move(out.body);
      // Sets the content length from the body, so it must follow the body's assignment.
      response.prepare_payload();
      http::write(tls, response);
      boost::system::error_code ignored;
      tls.shutdown(ignored);
    }
  } catch (const std::exception&) {
    // A peer that fails the handshake or drops the connection ends only its own connection.
  }
  std::lock_guard lock(fLock);
  // The handle leaves the set before the socket closes, all under the lock: the system may reuse
  // the number at once, and Stop must not shut down a stranger's socket.
  fOpenSockets.erase(fd);
  boost::system::error_code ignored;
  socket.close(ignored);
  --fRunning;
  fAllDone.notify_all();
}

}  // namespace sandbox
