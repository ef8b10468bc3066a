// A small real upstream server for the tests: HTTPS on 127.0.0.1 (port 0) that requires a client
// certificate issued under the tests' root, or plain HTTP. It records every request and answers
// as the test says: a SOAP body, another status, a stall, a closed or reset connection, or bytes
// that are no HTTP reply; it notices a client that gives up on a reply held back.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace relay::test {

struct UpstreamRequest {
  std::string requestLine;  // e.g. "POST /soap HTTP/1.0"
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;
  std::vector<std::string> peerChain;  // common names of the certificates the client sent, in order
  std::string serverName;      // the name the client asked for in its TLS hello, if any
  bool resumed = false;        // the TLS connection resumed an earlier session

  // The client certificate's common name; empty over plain HTTP.
  std::string PeerCommonName() const { return peerChain.empty() ? std::string() : peerChain.front(); }
  // The value of the named header (name compared without regard to case), empty if absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
  // The operation named by the SOAPAction header ("urn:Lib-Service#Op" gives "Op").
  std::string Operation() const;
};

struct UpstreamReply {
  enum class Kind { Answer, Stall, HoldUntilClosed, Close, Reset, Raw, BelowTLS };
  Kind kind = Kind::Answer;
  int status = 200;
  std::string contentType = "text/xml; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Without a length the reply ends where the server closes the connection.
  bool sendContentLength = true;
  // When set, the reply goes out one byte at a time, this long apart.
  std::chrono::milliseconds dripInterval{0};

  static UpstreamReply Soap(std::string body, int status = 200);
  static UpstreamReply Status(int status, std::string body = {});
  // Reads the request, then never answers until the server stops.
  static UpstreamReply Stall();
  // Reads the request, then never answers; the client closing the connection is counted.
  static UpstreamReply HoldUntilClosed();
  // Reads the request, then closes the connection without a reply.
  static UpstreamReply Close();
  // Reads the request, then resets the connection.
  static UpstreamReply Reset();
  // Reads the request, then sends these bytes as they are and closes.
  static UpstreamReply Raw(std::string bytes);
  // Reads the request, then sends these bytes on the socket beneath TLS, breaking the TLS layer.
  static UpstreamReply BelowTLS(std::string bytes);
};

// Answer envelopes in the service's wire format.
std::string SoapResultEnvelope(const std::string& operation, const std::string& xsdType, const std::string& text);
std::string SoapStringResult(const std::string& operation, const std::string& result);
std::string SoapBooleanResult(const std::string& operation, bool result);
// A fault naming faultCode; with a code, the detail carries the contract exception's CODE and MESSAGE.
std::string SoapFaultEnvelope(const std::string& faultCode, const std::string& faultString);
std::string SoapFaultEnvelope(const std::string& faultCode, const std::string& faultString, int code,
                              const std::string& message);

struct UpstreamOptions {
  bool tls = true;
  std::string certFile = "server.pem";  // names under the test certificate folder
  std::string keyFile = "server.key";
  std::string clientCaFile = "ca.pem";
  bool requireClientCertificate = true;
  // Off: session tickets are still issued, but every offered one is declined with a full handshake.
  bool resumeSessions = true;
  // Where it listens: another loopback address and a given port stand for a server that moved.
  std::string address = "127.0.0.1";
  unsigned short port = 0;
};

class UpstreamServer {
 public:
  explicit UpstreamServer(UpstreamOptions options = {});
  ~UpstreamServer();
  UpstreamServer(const UpstreamServer&) = delete;
  UpstreamServer& operator=(const UpstreamServer&) = delete;

  unsigned short Port() const noexcept { return fPort; }
  // "https://127.0.0.1:<port>/soap" (http for a plain server); host and path may be given.
  std::string Url(const std::string& host = "127.0.0.1", const std::string& path = "/soap") const;

  // The same reply to every request, or a reply computed per request.
  void SetReply(UpstreamReply reply);
  void SetHandler(std::function<UpstreamReply(const UpstreamRequest&)> handler);

  std::vector<UpstreamRequest> Requests() const;
  std::size_t RequestCount() const;
  // Connections accepted, whether or not they got as far as a request.
  std::size_t ConnectionCount() const noexcept { return fConnections.load(); }
  // Waits until at least count requests have arrived; false after the time limit.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Waits until clients have closed at least count connections whose reply was held back
  // (HoldUntilClosed); false after the time limit.
  bool WaitForClientCloses(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  // Closes the listener, ends stalled and open connections and joins every thread.
  void Stop();

 private:
  struct Impl;
  struct Connection {
    std::thread thread;
    std::atomic<bool> done{false};
    std::uint64_t socket = 0;  // the native socket while it is open, else 0
  };
  struct Accepted;

  void AcceptLoop();
  void Serve(Connection& connection, Accepted& accepted);
  UpstreamReply ReplyFor(const UpstreamRequest& request);
  void Record(UpstreamRequest request);
  void WaitWhileStalled();
  void CountClientClose();
  // False when the server stopped during the pause.
  bool Pause(std::chrono::milliseconds aTime);

  UpstreamOptions fOptions;
  std::unique_ptr<Impl> fImpl;
  unsigned short fPort = 0;
  std::atomic<std::size_t> fConnections{0};
  std::thread fAcceptThread;

  mutable std::mutex fLock;
  mutable std::condition_variable fChanged;
  bool fStopping = false;
  std::function<UpstreamReply(const UpstreamRequest&)> fHandler;
  std::vector<UpstreamRequest> fRequests;
  std::size_t fClientCloses = 0;
  std::list<Connection> fOpen;
};

}  // namespace relay::test
