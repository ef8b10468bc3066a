#include "client/TimedSocket.h"

#include "platform/Fiber.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <openssl/err.h>

#include <algorithm>
#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/error.hpp>
#include <climits>

namespace relay {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

#ifdef _WIN32
using NativeSocket = SOCKET;
int LastError() { return WSAGetLastError(); }
bool WouldBlock(int anError) { return anError == WSAEWOULDBLOCK; }
bool Interrupted(int anError) { return anError == WSAEINTR; }
constexpr int kNoSignal = 0;
constexpr int kShutBoth = SD_BOTH;
// A connect that fails shows as an error on the socket, never as the socket becoming writable.
constexpr bool kFailedConnectIsNotWritable = true;
int Poll(pollfd& anEntry, int aMilliseconds) { return WSAPoll(&anEntry, 1, aMilliseconds); }
void CloseNative(NativeSocket aSocket) { closesocket(aSocket); }
NativeSocket OpenNonBlocking(int aFamily) {
  NativeSocket s = ::socket(aFamily, SOCK_STREAM, IPPROTO_TCP);
  u_long on = 1;
  if (s != INVALID_SOCKET && ioctlsocket(s, FIONBIO, &on) != 0) {
    int error = LastError();
    closesocket(s);
    WSASetLastError(error);
    return INVALID_SOCKET;
  }
  return s;
}
#else
using NativeSocket = int;
int LastError() { return errno; }
bool WouldBlock(int anError) { return anError == EAGAIN || anError == EWOULDBLOCK || anError == EINPROGRESS; }
bool Interrupted(int anError) { return anError == EINTR; }
constexpr int kNoSignal = MSG_NOSIGNAL;  // a peer gone away is an error, not a signal
constexpr int kShutBoth = SHUT_RDWR;
constexpr bool kFailedConnectIsNotWritable = false;
int Poll(pollfd& anEntry, int aMilliseconds) { return ::poll(&anEntry, 1, aMilliseconds); }
void CloseNative(NativeSocket aSocket) { ::close(aSocket); }
NativeSocket OpenNonBlocking(int aFamily) { return ::socket(aFamily, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP); }
#endif

constexpr std::uintptr_t kNoSocket = ~std::uintptr_t(0);
// The longest single wait. A cancellation shuts the socket down, which on Linux ends a wait at once
// (connecting or connected); Windows' waits sleep on, so there a wait also looks up this often.
// A waiting call then costs no wake-ups on Linux, however long its upstream stays silent.
#ifdef _WIN32
constexpr std::chrono::milliseconds kLongestWait{200};
#else
constexpr std::chrono::milliseconds kLongestWait = std::chrono::hours(1);
#endif

NativeSocket Native(std::uintptr_t aSocket) { return static_cast<NativeSocket>(aSocket); }
error_code SystemError(int anError) { return {anError, asio::error::get_system_category()}; }
int ClampedSize(std::size_t aSize) { return static_cast<int>(std::min<std::size_t>(aSize, INT_MAX)); }

// The TLS connection's transport: the socket itself, with sends that never raise SIGPIPE and
// with "try again" passed on as the library expects, so it waits through our poll.
int BioWrite(BIO* aBio, const char* aData, int aSize) {
  BIO_clear_retry_flags(aBio);
  int sent = ::send(Native(reinterpret_cast<std::uintptr_t>(BIO_get_data(aBio))), aData, aSize, kNoSignal);
  if (sent < 0 && WouldBlock(LastError())) BIO_set_retry_write(aBio);
  return sent;
}

int BioRead(BIO* aBio, char* aData, int aSize) {
  BIO_clear_retry_flags(aBio);
  int read = ::recv(Native(reinterpret_cast<std::uintptr_t>(BIO_get_data(aBio))), aData, aSize, 0);
  if (read < 0 && WouldBlock(LastError())) BIO_set_retry_read(aBio);
  return read;
}

long BioControl(BIO*, int aCommand, long, void*) { return aCommand == BIO_CTRL_FLUSH ? 1 : 0; }

int BioCreate(BIO* aBio) {
  BIO_set_init(aBio, 1);
  return 1;
}

const BIO_METHOD* SocketBioMethod() {
  static const BIO_METHOD* method = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "relay socket");
    BIO_meth_set_write(made, BioWrite);
    BIO_meth_set_read(made, BioRead);
    BIO_meth_set_ctrl(made, BioControl);
    BIO_meth_set_create(made, BioCreate);
    return made;
  }();
  return method;
}

bool WantsIO(int aKind) { return aKind == SSL_ERROR_WANT_READ || aKind == SSL_ERROR_WANT_WRITE; }

}  // namespace

TimedSocket::~TimedSocket() { Close(); }

void TimedSocket::Connect(const asio::ip::tcp::endpoint& anEndpoint, error_code& ec) {
  ec.clear();
  Close();
  {
    std::lock_guard lock(fLock);
    if (fCancelled) {
      ec = asio::error::operation_aborted;
      return;
    }
    NativeSocket opened = OpenNonBlocking(anEndpoint.protocol().family());
    if (static_cast<std::uintptr_t>(opened) == kNoSocket) {
      ec = SystemError(LastError());
      return;
    }
    fSocket = static_cast<std::uintptr_t>(opened);
    fProtocol = anEndpoint.protocol();
  }
  if (::connect(Native(fSocket), anEndpoint.data(), static_cast<int>(anEndpoint.size())) == 0) return;
  if (int error = LastError(); !WouldBlock(error)) {
    ec = SystemError(error);
    return;
  }
  if (!Wait(true, ec)) return;
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(Native(fSocket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
    error = LastError();
  if (error != 0) ec = SystemError(error);
}

void TimedSocket::UseTLS(SSL* aSSL) {
  BIO* bio = BIO_new(SocketBioMethod());
  BIO_set_data(bio, reinterpret_cast<void*>(fSocket));
  SSL_set_bio(aSSL, bio, bio);
  SSL_set_read_ahead(aSSL, 1);  // whole segments per read, not a record header and then its body
  fSSL = aSSL;
}

void TimedSocket::Handshake(error_code& ec) {
  ec.clear();
  for (;;) {
    ERR_clear_error();
    int result = SSL_connect(fSSL);
    if (result == 1) return;
    int kind = SSL_get_error(fSSL, result);
    if (!WantsIO(kind)) {
      ec = TLSError(kind);
      return;
    }
    if (!Wait(kind == SSL_ERROR_WANT_WRITE, ec)) return;
  }
}

std::size_t TimedSocket::Transfer(bool aSending, void* aData, std::size_t aSize, error_code& ec) {
  ec.clear();
  const int size = ClampedSize(aSize);
  for (;;) {
    bool waitToWrite = aSending;
    if (fSSL != nullptr) {
      ERR_clear_error();
      int done = aSending ? SSL_write(fSSL, aData, size) : SSL_read(fSSL, aData, size);
      if (done > 0) return static_cast<std::size_t>(done);
      int kind = SSL_get_error(fSSL, done);
      if (!WantsIO(kind)) {
        ec = TLSError(kind);
        return 0;
      }
      waitToWrite = kind == SSL_ERROR_WANT_WRITE;
    } else {
      char* data = static_cast<char*>(aData);
      int done = aSending ? ::send(Native(fSocket), data, size, kNoSignal) : ::recv(Native(fSocket), data, size, 0);
      if (done > 0 || (done == 0 && aSending)) return static_cast<std::size_t>(done);
      if (done == 0) {
        ec = asio::error::eof;
        return 0;
      }
      if (int error = LastError(); !WouldBlock(error)) {
        ec = SystemError(error);
        return 0;
      }
    }
    if (!Wait(waitToWrite, ec)) return 0;
  }
}

bool TimedSocket::Wait(bool aForWriting, error_code& ec) {
  for (;;) {
    if (fCancelled) {
      ec = asio::error::operation_aborted;
      return false;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(fWaitEnd - Clock::now());
    if (left.count() <= 0) {
      ec = boost::beast::error::timeout;
      return false;
    }
    int ready = WaitOnce(aForWriting, std::min(left, kLongestWait));
    if (ready > 0 && !fCancelled) return true;
    if (ready < 0 && !Interrupted(LastError())) {
      ec = SystemError(LastError());
      return false;
    }
  }
}

int TimedSocket::WaitOnce(bool aForWriting, std::chrono::milliseconds aLimit) {
  if (Fiber* fiber = Fiber::Current(); fiber != nullptr && Watch(*fiber)) return WaitOnFiber(*fiber, aForWriting, aLimit);
  pollfd entry{};
  entry.fd = Native(fSocket);
  entry.events = aForWriting ? POLLOUT : POLLIN;
  return Poll(entry, static_cast<int>(aLimit.count()));
}

// The fiber goes on once the socket's waits and the timer have all ended, whichever ends first
// cancelling the others, so that none can resume it later for a wait that is over.
int TimedSocket::WaitOnFiber(Fiber& aFiber, bool aForWriting, std::chrono::milliseconds aLimit) {
  int pending = 2;
  bool ready = false;
  auto ended = [&] {
    if (--pending == 0) aFiber.Resume();
  };
  auto socketReady = [&](const error_code& ec) {
    ready = ready || !ec;
    fWatch->cancel();
    fWaitTimer->cancel();
    ended();
  };
  fWatch->async_wait(aForWriting ? tcp::socket::wait_write : tcp::socket::wait_read, socketReady);
  if (aForWriting && kFailedConnectIsNotWritable) {
    ++pending;
    fWatch->async_wait(tcp::socket::wait_error, socketReady);
  }
  fWaitTimer->expires_after(aLimit);
  fWaitTimer->async_wait([&](const error_code&) {
    fWatch->cancel();
    ended();
  });
  aFiber.Suspend();
  return ready ? 1 : 0;
}

// Hands the socket to the fiber's event loop once, at its first wait there; a socket the loop
// refuses is polled instead.
bool TimedSocket::Watch(Fiber& aFiber) {
  if (fWatch) return true;
  error_code ec;
  fWatch.emplace(aFiber.Executor()).assign(fProtocol, Native(fSocket), ec);
  if (ec) {
    fWatch.reset();
    return false;
  }
  fWaitTimer.emplace(aFiber.Executor());
  return true;
}

// As the library's reads end: a close-notify is the end of the stream, a connection closed without
// one is a truncated stream, and a protocol failure keeps the library's own error code.
TimedSocket::error_code TimedSocket::TLSError(int aKind) const {
  int systemError = LastError();
  if (aKind == SSL_ERROR_ZERO_RETURN) return asio::error::eof;
  if (aKind == SSL_ERROR_SSL) {
#ifdef SSL_R_UNEXPECTED_EOF_WHILE_READING
    if (ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
      ERR_clear_error();
      return asio::ssl::error::stream_truncated;
    }
#endif
    return {static_cast<int>(ERR_get_error()), asio::error::get_ssl_category()};
  }
  if (aKind == SSL_ERROR_SYSCALL && systemError != 0) return SystemError(systemError);
  return asio::ssl::error::stream_truncated;
}

void TimedSocket::Cancel() {
  std::lock_guard lock(fLock);
  fCancelled = true;
  if (fSocket != kNoSocket) ::shutdown(Native(fSocket), kShutBoth);
}

void TimedSocket::Close() {
  std::lock_guard lock(fLock);
  if (fSocket == kNoSocket) return;
  if (fWatch) {
    error_code ignored;
    fWatch->close(ignored);
    fWatch.reset();
  } else {
    CloseNative(Native(fSocket));
  }
  fSocket = kNoSocket;
}

}  // namespace relay
