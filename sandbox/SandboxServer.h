// A small HTTPS server for the sandbox insurer: TLS on one address, a client certificate issued
// by the configured CA required, one thread per connection, one request per connection.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

namespace sandbox {

struct TlsFiles {
  std::string certificate;  // server certificate (PEM)
  std::string key;          // its private key (PEM, unencrypted)
  std::string clientCa;     // CA whose client certificates are accepted (PEM)
};

struct Request {
  std::string target;
  std::string soapAction;
  std::string body;
  std::string clientCommonName;
};

struct Reply {
  enum class Kind { Answer, Stall };
  Kind kind = Kind::Answer;
  int status = 200;
  std::string contentType = "text/xml; charset=utf-8";
  std::string body;
};

class SandboxServer {
 public:
  using Handler = std::function<Reply(const Request&)>;

  SandboxServer(const TlsFiles& files, Handler handler);
  ~SandboxServer();

  // Binds and starts serving; returns the bound port (port 0 picks a free one).
  unsigned short Start(const std::string& address, unsigned short port);
  // Stops accepting, ends stalled and open connections, and joins every thread.
  void Stop();

 private:
  void AcceptLoop();
  void Serve(boost::asio::ip::tcp::socket socket);
  void WaitUntilStopped();

  boost::asio::io_context fIo;
  boost::asio::ssl::context fTls;
  boost::asio::ip::tcp::acceptor fAcceptor;
  Handler fHandler;
  std::thread fAcceptThread;
  std::mutex fLock;
  std::condition_variable fStopped;
  std::set<boost::asio::ip::tcp::socket::native_handle_type> fOpenSockets;
  std::size_t fRunning = 0;
  std::condition_variable fAllDone;
  std::atomic<bool> fStopping{false};
};

}  // namespace sandbox
