// One accepted connection of the listener, read without a thread of its own: its steps run on its
// I/O thread (read header -> read body -> hand over), only a complete request goes to a fiber of
// the worker pool on that thread, and the reply is written back by the connection's own steps.
// The object is kept alive by whichever step is pending, so a connection that goes quiet costs a
// socket and a small buffer.
#pragma once
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/CallerLink.h"
#include "platform/StopSignal.h"
#include "http/ConnectionLimits.h"
#include "http/HTTPRequestInfo.h"
#include "http/RequestBodyBudget.h"
#include "http/WaitingConnections.h"
#include "http/WorkerPool.h"

namespace relay {

using CommandEvent = std::function<void(HTTPRequestInfo&, HTTPResponseInfo&)>;

// What the connections of one listening period share, with the listener's settings as they were
// when it started; it lives until the last of those connections has ended.
struct ListenerRun {
  ListenerRun(SharedBodyBudget& aBudget, WorkerPool& aWorkers, UpstreamPlaces& aPlaces)
      : budget(aBudget), workers(aWorkers), places(aPlaces) {}

  std::chrono::milliseconds requestTimeout{};
  std::size_t maxRequestBody = 0;
  bool keepAlive = false;
  std::string serverSoftware;
  CommandEvent onCommand;
  SharedBodyBudget& budget;  // the listener's, across its runs
  WorkerPool& workers;
  UpstreamPlaces& places;  // the listener's, across its runs
  StopSignal stopSignal;  // cancels the upstream exchanges of calls still running after the grace
  std::atomic<bool> stopping = false;
  ConnectionLimits* limits = nullptr;  // the listener's, across its runs
  // The listener's, when it makes room for new connections by ending the longest waiting one.
  WaitingConnections* waiting = nullptr;

  // Requests handed to the worker pool whose reply is not yet written.
  std::mutex lock;
  std::condition_variable settled;
  std::size_t callsInFlight = 0;
};

class HTTPConnection : public std::enable_shared_from_this<HTTPConnection> {
 public:
  using List = std::list<HTTPConnection*>;

  // The connections of one I/O thread, touched only on that thread.
  // aSource is the peer's address, admitted by the run's limits; the connection releases it.
  HTTPConnection(boost::asio::ip::tcp::socket aSocket, boost::asio::ip::address aSource,
                  std::shared_ptr<ListenerRun> aRun, List& aList);
  ~HTTPConnection();

  void Start();
  // Ends the connection unless one of its requests is being handled or answered.
  void CloseIfWaiting();

 private:
  using Parser = HTTPRequestParser;

  void ReadHeader();
  void OnHeader(const boost::system::error_code& ec);
  void ReadBody();
  void OnBody(const boost::system::error_code& ec);
  void HandOver();
  void WatchCaller();
  void OnCallerRead(const boost::system::error_code& ec, std::size_t aBytes);
  static void Handle(std::shared_ptr<HTTPConnection> aSelf);
  void WriteReply();
  void OnReplyWritten(const boost::system::error_code& ec);
  void AnswerReadError(const boost::system::error_code& ec);
  void Refuse(int aStatus, bool aRetryLater = false);
  void RefuseOverBudget();
  void Close(bool aMoreMayFollow);
  void Linger(std::chrono::steady_clock::time_point anEnd);
  void CallDone();

  boost::beast::tcp_stream fStream;
  std::shared_ptr<ListenerRun> fRun;
  List& fList;
  List::iterator fInList;
  boost::asio::ip::address fSource;
  std::string fRemoteIP;
  boost::beast::flat_buffer fBuffer;
  std::optional<Parser> fParser;
  BodyReservation fReservation;
  std::chrono::steady_clock::time_point fDeadline;
  bool fBusy = false;  // a request of this connection is being handled or answered
  // The link of the request being handled to its caller; made per request, as most connections
  // never carry a complete one.
  std::unique_ptr<CallerLink> fCaller;
  bool fWatchingCaller = false;
  WaitingConnections::Member fWaiting;
  bool fKeepOpen = false;
  std::string fHead;
  HTTPResponseInfo fReply;
  bool fHeadOnly = false;
};

}  // namespace relay
