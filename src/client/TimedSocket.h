// One upstream connection whose every wait ends by a set time. The socket is non-blocking and the
// exchange reads as if it were blocking: on a fiber a wait suspends the fiber until the fiber's
// event loop sees the socket ready, elsewhere a wait is one poll for the time left. With TLS
// attached, reads and writes go through the TLS connection. Reads and writes meet Beast's
// synchronous stream requirements, and their errors are the ones Asio gives.
#pragma once
#include <openssl/ssl.h>

#include <atomic>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace relay {

class Fiber;

class TimedSocket {
 public:
  using Clock = std::chrono::steady_clock;
  using error_code = boost::system::error_code;

  TimedSocket() = default;
  ~TimedSocket();
  TimedSocket(const TimedSocket&) = delete;
  TimedSocket& operator=(const TimedSocket&) = delete;

  // The time every wait from now on ends by; a wait that reaches it fails with beast's timeout.
  void WaitUntil(Clock::time_point anEnd) { fWaitEnd = anEnd; }
  // Opens a new socket (closing any earlier one) and connects it to anEndpoint.
  void Connect(const boost::asio::ip::tcp::endpoint& anEndpoint, error_code& ec);
  // From now on reads and writes go through aSSL, which is bound to this socket and must outlive
  // the exchange; Handshake runs the client side of its handshake.
  void UseTLS(SSL* aSSL);
  void Handshake(error_code& ec);
  // Ends the wait in progress and fails every later one. Safe from another thread.
  void Cancel();
  bool Cancelled() const { return fCancelled; }
  void Close();

  template <typename MutableBuffers>
  std::size_t read_some(const MutableBuffers& buffers, error_code& ec) {
    boost::asio::mutable_buffer first = *boost::asio::buffer_sequence_begin(buffers);
    return Transfer(false, first.data(), first.size(), ec);
  }
  template <typename ConstBuffers>
  std::size_t write_some(const ConstBuffers& buffers, error_code& ec) {
    // A header and its body leave in one send (and one TLS record) when they fit a small copy.
    boost::asio::const_buffer first = *boost::asio::buffer_sequence_begin(buffers);
    char gathered[16 * 1024];
    if (first.size() >= sizeof gathered || boost::asio::buffer_size(buffers) == first.size())
      return Transfer(true, const_cast<void*>(first.data()), first.size(), ec);
    return Transfer(true, gathered, boost::asio::buffer_copy(boost::asio::buffer(gathered), buffers), ec);
  }
  template <typename MutableBuffers>
  std::size_t read_some(const MutableBuffers& buffers) {
    error_code ec;
    return Checked(read_some(buffers, ec), ec);
  }
  template <typename ConstBuffers>
  std::size_t write_some(const ConstBuffers& buffers) {
    error_code ec;
    return Checked(write_some(buffers, ec), ec);
  }

 private:
  // Sends (or receives) at least one byte of aData, waiting as long as the socket asks for.
  std::size_t Transfer(bool aSending, void* aData, std::size_t aSize, error_code& ec);
  static std::size_t Checked(std::size_t aCount, const error_code& ec) {
    if (ec) throw boost::system::system_error(ec);
    return aCount;
  }
  // Waits until the socket can be read (or written), the wait's end or a cancellation.
  bool Wait(bool aForWriting, error_code& ec);
  // One wait of at most aLimit: 1 when the socket is ready, 0 when the time ran out, -1 on error.
  int WaitOnce(bool aForWriting, std::chrono::milliseconds aLimit);
  int WaitOnFiber(Fiber& aFiber, bool aForWriting, std::chrono::milliseconds aLimit);
  bool Watch(Fiber& aFiber);
  // What a failed TLS call means (aKind from SSL_get_error), as Asio's TLS stream reports it.
  error_code TLSError(int aKind) const;

  std::uintptr_t fSocket = ~std::uintptr_t(0);  // the platform's socket handle
  boost::asio::ip::tcp fProtocol = boost::asio::ip::tcp::v4();
  // On a fiber: the socket as the fiber's event loop watches it (closing it closes the socket).
  std::optional<boost::asio::ip::tcp::socket> fWatch;
  std::optional<boost::asio::steady_timer> fWaitTimer;
  SSL* fSSL = nullptr;
  Clock::time_point fWaitEnd = Clock::time_point::max();
  std::mutex fLock;  // between Cancel and the socket being opened or closed
  std::atomic<bool> fCancelled = false;
};

}  // namespace relay
