/*
 * Reads and writes a non-blocking socket under one absolute deadline. Receive and WriteAll try the
 * socket first and call WaitFor only when it would block, then try again. As the deadline is a
 * point in time, a peer that trickles bytes gains no extra time by it.
 */
#include "server/SocketStream.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <boost/asio/error.hpp>
#include <cerrno>

namespace relay {

namespace {
// How long a closing connection keeps reading leftover bytes, and how many it reads at most.
constexpr auto kLingerTime = std::chrono::seconds(1);
constexpr std::size_t kLingerBytes = 1 << 20;
}  // namespace

bool TSocketStream::WaitFor(short aEvents) {
  for (;;) {
    // Rounded up, so 0.4 ms left polls for 1 ms instead of counting as expired.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(fDeadline - TClock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fSocket, aEvents, 0};
    // The default deadline lies too far ahead for poll's int timeout, so very long waits become
    // unlimited ones.
    int timeout = left.count() > 1'000'000'000 ? -1 : static_cast<int>(left.count());
    int ready = ::poll(&entry, 1, timeout);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the next socket call reports the error
  }
}

std::size_t TSocketStream::Receive(void* aData, std::size_t aSize, boost::system::error_code& ec) {
  for (;;) {
    ssize_t count = ::recv(fSocket, aData, aSize, 0);
    if (count > 0) {
      ec = {};
      return static_cast<std::size_t>(count);
    }
    // Zero bytes means the peer ended its side; reported as eof so that it differs from a timeout.
    if (count == 0) {
      ec = boost::asio::error::eof;
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      ec.assign(errno, boost::system::system_category());
      return 0;
    }
    if (!WaitFor(POLLIN)) {
      ec = boost::asio::error::timed_out;
      return 0;
    }
  }
}

bool TSocketStream::WriteAll(std::string_view aHead, std::string_view aBody) {
  // iovec has no const form; sendmsg only reads from these buffers.
  iovec parts[2] = {{const_cast<char*>(aHead.data()), aHead.size()}, {const_cast<char*>(aBody.data()), aBody.size()}};
  iovec* next = parts;
  int count = aBody.empty() ? 1 : 2;
  while (count > 0) {
    msghdr message{};
    message.msg_iov = next;
    message.msg_iovlen = count;
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // could end the process.
    ssize_t sent = ::sendmsg(fSocket, &message, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(POLLOUT)) continue;
      return false;
    }
    auto done = static_cast<std::size_t>(sent);
    // A send may stop anywhere: with a head of 100 and a body of 50, 120 sent drops the head and
    // leaves the body 20 bytes on with 30 to go.
    while (count > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
  return true;
}

void TSocketStream::ShutdownGracefully(bool aMoreMayFollow) {
  ::shutdown(fSocket, SHUT_WR);
  char scratch[4096];
  ssize_t pending = ::recv(fSocket, scratch, sizeof scratch, 0);
  // Nothing waiting after a whole request: the peer has nothing more to say, close at once.
  if (pending == 0 || (pending < 0 && !aMoreMayFollow)) return;
  // Taking the earlier time means lingering can shorten the deadline but never extend it.
  fDeadline = std::min(fDeadline, TClock::now() + kLingerTime);
  boost::system::error_code ec;
  // The byte limit stops a peer that keeps sending quickly within the linger time.
  for (std::size_t total = 0; total < kLingerBytes;) {
    std::size_t count = Receive(scratch, sizeof scratch, ec);
    if (ec) break;
    total += count;
  }
}

}  // namespace relay
