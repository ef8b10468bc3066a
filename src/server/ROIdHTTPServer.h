// The platform HTTP listener under the endpoint: one accepting thread and one thread per
// connection, each reading a request, handing it to OnCommandGet and writing the reply.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/BuildSettings.h"
#include "server/HTTPRequestInfo.h"

namespace relay {

struct TSocketBinding {
  std::string IP;  // empty: every IPv4 interface
  int Port = 0;    // 0: an ephemeral port, readable from BoundPort once listening
  int BoundPort = 0;
};

class TROIdHTTPServer {
 public:
  using TCommandEvent = std::function<void(THTTPRequestInfo&, THTTPResponseInfo&)>;
  using TConnectEvent = std::function<void(int aSocket)>;

  TROIdHTTPServer();
  ~TROIdHTTPServer();
  TROIdHTTPServer(const TROIdHTTPServer&) = delete;
  TROIdHTTPServer& operator=(const TROIdHTTPServer&) = delete;

  // Runs on the connection's thread for GET, HEAD and POST; other methods get the default page.
  TCommandEvent OnCommandGet;
  TConnectEvent OnConnect;

  std::vector<TSocketBinding>& Bindings() { return fBindings; }
  const std::vector<TSocketBinding>& Bindings() const { return fBindings; }
  int DefaultPort = 0;
  bool KeepAlive = false;
  std::string ServerSoftware;

  // Connections served at once; further ones wait in the listen backlog.
  std::size_t MaxConnections = build::kMaxConnections;
  // Time a client has to deliver one whole request (header and body), and to take the reply.
  std::chrono::milliseconds RequestTimeout = std::chrono::seconds(build::kRequestTimeoutSeconds);
  std::size_t MaxRequestBody = build::kMaxRequestBody;

  // Switching on binds every binding (raising ESocketError when one cannot be bound, with
  // nothing left listening); switching off stops accepting and waits for every connection.
  void IndySetActive(bool aValue);
  bool Active() const { return fActive; }

 private:
  // A connection thread. When its connection ends it waits for the next one instead of ending,
  // so a busy listener does not pay for creating a thread per connection.
  struct TWorker {
    std::thread thread;
    int socket = -1;  // the connection being served; -1 while idle
    std::string remoteIP;
    std::condition_variable wake;
  };

  void Listen();
  void StopListening();
  void AcceptLoop();
  bool WaitForFreeSlot();
  void StartConnection(int aSocket, std::string aRemoteIP);
  void WorkerLoop(std::list<TWorker>::iterator aWorker);
  void ServeConnection(int aSocket, const std::string& aRemoteIP);

  std::vector<TSocketBinding> fBindings;
  bool fActive = false;
  std::vector<int> fListeners;
  int fWakeup = -1;  // an eventfd that ends the accepting thread
  std::thread fAcceptThread;

  std::mutex fLock;  // guards everything below
  std::condition_variable fChanged;
  std::list<TWorker> fWorkers;
  std::vector<TWorker*> fIdle;
  std::size_t fBusy = 0;
  std::vector<std::thread> fFinished;  // workers that ended, to be joined
  bool fStopping = false;
};

}  // namespace relay
