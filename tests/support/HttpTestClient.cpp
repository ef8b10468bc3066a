/*
 * Sends raw bytes to a loopback port and turns what comes back into an HttpReply. Get and Post
 * build a request for Exchange, which opens a connection, sends, reads until the server closes and
 * hands the bytes to ParseReply. Sending and connecting block the calling thread, while reads run
 * on one shared loop thread so that they can be given a deadline.
 */
#include "HttpTestClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <future>
#include <stdexcept>
#include <thread>

#include "platform/StringUtils.h"

namespace relay::test {

std::string HttpReply::Header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (SameText(key, name)) return value;
  return {};
}

bool HttpReply::HasHeader(std::string_view name) const {
  for (const auto& header : headers)
    if (SameText(header.first, name)) return true;
  return false;
}

namespace asio = boost::asio;
using asio::ip::tcp;

// One event loop on a thread of its own serves every test connection's timed reads: a loop per
// connection would cost descriptors that tests opening thousands of connections do not have.
class ReadLoopThread {
 public:
  ReadLoopThread() : fThread([this] { fIo.run(); }) {}
  ~ReadLoopThread() {
    // Dropping the guard alone would leave run() waiting for pending reads; stop() makes it return
    // at once, so the join cannot hang on them.
    fKeepRunning.reset();
    fIo.stop();
    fThread.join();
  }
  asio::io_context& Io() { return fIo; }

 private:
  asio::io_context fIo;
  // Without this guard run() would return as soon as no read is pending. The thread is declared
  // last so that it starts after the loop and the guard exist.
  asio::executor_work_guard<asio::io_context::executor_type> fKeepRunning = asio::make_work_guard(fIo);
  std::thread fThread;
};

asio::io_context& ReadLoop() {
  static ReadLoopThread loop;
  return loop.Io();
}

struct HttpConnection::Socket {
  tcp::socket socket{ReadLoop()};
};

// The error code is carried from step to step, so a failed open skips the rest and is reported as
// a connect error. The source address must be bound before connecting; its port 0 lets the system
// choose.
HttpConnection::HttpConnection(int port, std::chrono::milliseconds timeout, const char* source)
    : fSocket(std::make_unique<Socket>()), fTimeout(timeout) {
  boost::system::error_code ec;
  fSocket->socket.open(tcp::v4(), ec);
  if (!ec && source != nullptr) {
    fSocket->socket.bind(tcp::endpoint(asio::ip::make_address_v4(source), 0), ec);
    if (ec) throw std::runtime_error("bind: " + ec.message());
  }
  if (!ec) fSocket->socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)), ec);
  if (ec) throw std::runtime_error("connect: " + ec.message());
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::Send(std::string_view bytes) {
  boost::system::error_code ec;
  asio::write(fSocket->socket, asio::buffer(bytes.data(), bytes.size()), ec);
  if (ec) throw std::runtime_error("send: " + ec.message());
}

std::string HttpConnection::ReadUntilClosed() { return ReadUntil({}); }

// The deadline covers the whole call, not each read, so a server that trickles bytes cannot extend
// it. Bytes that arrive after the marker in the same read are returned too and are not kept for
// the next call.
std::string HttpConnection::ReadUntil(std::string_view marker) {
  std::string received;
  auto deadline = std::chrono::steady_clock::now() + fTimeout;
  for (;;) {
    char buffer[16384];
    std::promise<std::pair<boost::system::error_code, std::size_t>> read;
    auto result = read.get_future();
    fSocket->socket.async_read_some(asio::buffer(buffer), [&read](boost::system::error_code e, std::size_t n) {
      read.set_value({e, n});
    });
    if (result.wait_until(deadline) != std::future_status::ready) {
      // The cancel is posted because the socket must not be used from two threads at once. The
      // wait after it is needed as well: the pending read still refers to buffer and the promise
      // on this stack frame until its handler has run.
      asio::post(ReadLoop(), [this] {
        boost::system::error_code ignored;
        fSocket->socket.cancel(ignored);
      });
      result.wait();
      throw std::runtime_error("the server did not close the connection in time");
    }
    const auto [ec, count] = result.get();
    if (ec || count == 0) return received;  // closed, or reset after the reply
    received.append(buffer, count);
    if (!marker.empty() && received.find(marker) != std::string::npos) return received;
  }
}

bool HttpConnection::WaitUntilClosed() {
  try {
    ReadUntilClosed();
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

HttpReply ParseReply(std::string_view raw, std::size_t* consumed) {
  HttpReply reply;
  std::size_t headEnd = raw.find("\r\n\r\n");
  if (headEnd == std::string_view::npos) throw std::runtime_error("no complete reply head in: " + std::string(raw));
  std::string_view head = raw.substr(0, headEnd);
  std::size_t lineEnd = head.find("\r\n");
  reply.statusLine = std::string(head.substr(0, lineEnd));
  // In "HTTP/1.1 200 OK" the code is the three characters from index 9, so 12 characters are the
  // least needed; a shorter line leaves the status at 0.
  if (reply.statusLine.size() >= 12) reply.status = std::stoi(reply.statusLine.substr(9, 3));
  while (lineEnd != std::string_view::npos) {
    head.remove_prefix(lineEnd + 2);
    lineEnd = head.find("\r\n");
    std::string_view line = head.substr(0, lineEnd);
    std::size_t colon = line.find(':');
    reply.headers.emplace_back(std::string(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  std::string_view rest = raw.substr(headEnd + 4);
  std::size_t length = reply.HasHeader("Content-Length") ? std::stoul(reply.Header("Content-Length")) : rest.size();
  reply.body = std::string(rest.substr(0, length));
  // With headEnd at 40 and a Content-Length of 5 this gives 49, where a pipelined next reply
  // starts. A body cut short counts only the bytes present.
  if (consumed) *consumed = headEnd + 4 + std::min(length, rest.size());
  return reply;
}

// The server has to close the connection after its reply; if it keeps it open, the read throws
// once the default timeout has passed.
HttpReply Exchange(int port, std::string_view request) {
  HttpConnection connection(port);
  connection.Send(request);
  return ParseReply(connection.ReadUntilClosed());
}

HttpReply Get(int port, std::string_view target) {
  return Exchange(port, "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

// Each line in extraHeaders must bring its own line end, because the blank line that ends the head
// follows directly.
HttpReply Post(int port, std::string_view target, std::string_view body, std::string_view extraHeaders) {
  std::string request = "POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request.append(extraHeaders).append("\r\n").append(body);
  return Exchange(port, request);
}

}  // namespace relay::test
