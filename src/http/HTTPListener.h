// The platform HTTP listener under the endpoint. Connections are accepted and read on a few I/O
// threads without a thread each; a complete request is handled on a fiber of its I/O thread
// (OnCommand), which its waits for the upstream leave to the other requests, and its reply written
// back on that thread.
#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/BuildSettings.h"
#include "http/HTTPConnection.h"

namespace relay {

struct SocketBinding {
  std::string IP;  // empty: every IPv4 interface
  int Port = 0;    // 0: an ephemeral port, readable from BoundPort once listening
  int BoundPort = 0;
};

class HTTPListener {  // TROIdHTTPServer
 public:
  using CommandEvent = relay::CommandEvent;

  HTTPListener();
  // Switches off, then waits for the calls still being handled (their upstream exchanges are
  // cancelled by then).
  ~HTTPListener();
  HTTPListener(const HTTPListener&) = delete;
  HTTPListener& operator=(const HTTPListener&) = delete;

  // Runs on a request's fiber for GET, HEAD and POST; other methods get the default page.
  CommandEvent OnCommand;  // OnCommandGet

  std::vector<SocketBinding>& Bindings() { return fBindings; }
  const std::vector<SocketBinding>& Bindings() const { return fBindings; }
  int DefaultPort = 0;
  bool KeepAlive = false;
  std::string ServerSoftware;

  // The limits below are read when listening starts.
  // Connections open at once, in all and from one address; a connection beyond either is closed
  // as soon as it is accepted.
  std::size_t MaxConnections = build::kMaxConnections;
  std::size_t MaxConnectionsPerSource = build::kMaxConnectionsPerSource;
  // On: a connection beyond MaxConnections is let in by ending the connection that has waited
  // longest without a complete request, when there is one (still within its address's cap).
  bool EndOldestWaitingWhenFull = false;
  // Calls that go upstream at once, each holding a place from just before its first upstream
  // exchange to after its last; calls beyond them wait their turn for a place, in order. A
  // request the handler answers alone needs none, and a caller who hangs up gives its place back
  // (see platform/CallerLink.h). Every complete request is handled at once.
  std::size_t MaxRequestsHandled = build::kMaxRequestsHandled;
  // Time a client has to deliver one whole request (header and body), and to take the reply.
  std::chrono::milliseconds RequestTimeout = std::chrono::seconds(build::kRequestTimeoutSeconds);
  std::size_t MaxRequestBody = build::kMaxRequestBody;
  // Bytes of request bodies being read or handled at once; a request that would pass it gets 503.
  std::size_t RequestBodyBudget = build::kRequestBodyBudget;
  // How long switching off lets calls in flight finish before it cancels their upstream exchanges.
  std::chrono::milliseconds StopGrace = std::chrono::seconds(2);

  // Switching on binds every binding (raising ESocketError when one cannot be bound, with
  // nothing left listening). Switching off stops accepting, ends the connections that wait for
  // a request, gives calls in flight StopGrace, then cancels their upstream exchanges so that
  // each caller gets a fault; it returns soon after, without waiting for every reply.
  void SetListening(bool aValue);  // IndySetActive
  bool Active() const { return fActive; }
  // Connections open now, the number the connection cap is held against.
  std::size_t OpenConnections() const;
  // Bytes of request bodies read and not yet done with.
  std::size_t RequestBodyBytes() const;
  // Connections closed at once since the listener was made, by the limit that closed them.
  ConnectionLimits::RefusalCounts RefusedConnections() const;
  // The networks allowed to connect (empty: every source); holds from now on, listening or not.
  void SetAllowedSources(std::vector<SourceNetwork> aNetworks);
  // Switches off and ends the listener's threads, waiting for the calls still being handled;
  // an owner whose handler those calls run calls this before it goes.
  void JoinThreads();

 private:
  struct Core;

  void Listen();
  void StopListening();

  std::vector<SocketBinding> fBindings;
  std::vector<SourceNetwork> fAllowedSources;
  bool fActive = false;
  std::unique_ptr<Core> fCore;  // made on first use; its threads stay for the object's life
  std::shared_ptr<ListenerRun> fRun;
};

}  // namespace relay
