// A small raw-socket HTTP client for tests: sends exactly the bytes a test writes and reads what
// the server answers, so malformed, partial and pipelined requests can be sent as well.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace relay::test {

struct HttpReply {
  int status = 0;
  std::string statusLine;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;

  // The value of the first header of that name (any letter case); empty when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

// A connection to 127.0.0.1:port, from another loopback address when source names one. Reads give
// up after the timeout, so a test never hangs.
class HttpConnection {
 public:
  explicit HttpConnection(int port, std::chrono::milliseconds timeout = std::chrono::seconds(20),
                           const char* source = nullptr);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  void Send(std::string_view bytes);
  // Everything until the server closes; throws when the timeout passes first.
  std::string ReadUntilClosed();
  // What arrives until it contains marker (or the server closes); throws when the timeout passes.
  std::string ReadUntil(std::string_view marker);
  // True when the server closed the connection (or reset it) within the timeout.
  bool WaitUntilClosed();

 private:
  struct Socket;
  std::unique_ptr<Socket> fSocket;
  std::chrono::milliseconds fTimeout;
};

// Parses one reply from the start of raw; its body ends after Content-Length bytes (or at the end).
HttpReply ParseReply(std::string_view raw, std::size_t* consumed = nullptr);

// Sends one request on a fresh connection and reads the reply until the server closes.
HttpReply Exchange(int port, std::string_view request);
HttpReply Get(int port, std::string_view target);
HttpReply Post(int port, std::string_view target, std::string_view body, std::string_view extraHeaders = {});

}  // namespace relay::test
