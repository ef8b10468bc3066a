// A connected non-blocking socket read and written under a deadline, so a client that stalls is
// cut off instead of holding its connection thread forever. Reads fit the parser's stream model.
#pragma once
#include <boost/asio/buffer.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>
#include <cstddef>
#include <string_view>

namespace relay {

class TSocketStream {
 public:
  using TClock = std::chrono::steady_clock;

  explicit TSocketStream(int aSocket) : fSocket(aSocket) {}
  void SetDeadline(TClock::time_point aDeadline) { fDeadline = aDeadline; }

  template <class MutableBufferSequence>
  std::size_t read_some(const MutableBufferSequence& buffers, boost::system::error_code& ec) {
    for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers); ++it) {
      boost::asio::mutable_buffer buffer = *it;
      if (buffer.size() > 0) return Receive(buffer.data(), buffer.size(), ec);
    }
    ec = {};
    return 0;
  }
  template <class MutableBufferSequence>
  std::size_t read_some(const MutableBufferSequence& buffers) {
    boost::system::error_code ec;
    std::size_t count = read_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return count;
  }

  // Sends both parts whole; false when the peer went away or the deadline passed.
  bool WriteAll(std::string_view aHead, std::string_view aBody);
  // Ends our side and reads what the peer still sends for a moment, so a reply is not lost to a
  // reset caused by request bytes we never read (a pipelined request, an unread body). With
  // aMoreMayFollow false (the request was read whole) it waits only when bytes are already there.
  void ShutdownGracefully(bool aMoreMayFollow);

 private:
  std::size_t Receive(void* aData, std::size_t aSize, boost::system::error_code& ec);
  // Waits until the socket is ready for the events; false when the deadline passed first.
  bool WaitFor(short aEvents);

  int fSocket;
  TClock::time_point fDeadline = TClock::time_point::max();
};

}  // namespace relay
