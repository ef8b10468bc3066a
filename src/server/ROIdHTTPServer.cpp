/*
 * Runs a blocking HTTP server with one accepting thread and a pool of connection threads.
 * AcceptLoop waits for a free slot, accepts a socket and hands it to an idle or new worker, which
 * runs ServeConnection until the connection ends and then waits for another. Once the threads run,
 * fLock guards the worker lists, the busy count and the stop flag, and fChanged announces changes
 * to them. Stopping ends the accepting thread first, so no new connection can appear while the
 * workers are drained.
 */
#include "server/ROIdHTTPServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <cerrno>

#include "platform/Exceptions.h"
#include "platform/StringUtils.h"
#include "server/SocketStream.h"

namespace relay {

namespace http = boost::beast::http;

namespace {
// How long the accepting thread rests when the process is out of descriptors or memory.
constexpr int kAcceptBackoffMs = 100;
// Connection threads kept waiting for the next connection once theirs has ended.
constexpr std::size_t kMaxIdleWorkers = 128;

// A quoted charset parameter goes on the wire unquoted.
std::string WireContentType(std::string_view aContentType) {
  // The search runs on a lower-case copy, but the pieces are cut from the original text. For
  // example, text/xml; Charset="utf-8"; a=b becomes text/xml; Charset=utf-8; a=b.
  std::size_t at = LowerCase(aContentType).find("charset=");
  if (at == std::string_view::npos) return std::string(aContentType);
  at += 8;
  std::string_view value = aContentType.substr(at);
  std::string_view rest = value.substr(std::min(value.find(';'), value.size()));
  value = value.substr(0, value.size() - rest.size());
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  std::string wire(aContentType.substr(0, at));
  wire.append(value).append(rest);
  return wire;
}

std::string ReplyHead(const THTTPResponseInfo& aReply, bool aKeepOpen) {
  auto reason = http::obsolete_reason(static_cast<http::status>(aReply.ResponseNo));
  std::string head = Format("HTTP/1.1 %d ", aReply.ResponseNo);
  head.append(reason.data(), reason.size()).append("\r\n");
  if (!aReply.ContentType.empty()) head.append("Content-Type: ").append(WireContentType(aReply.ContentType)).append("\r\n");
  // The length is that of the whole content even for a HEAD request, whose body ServeConnection
  // leaves out.
  head.append("Content-Length: ").append(std::to_string(aReply.ContentStream.Size())).append("\r\n");
  head.append(aKeepOpen ? "Connection: keep-alive\r\n" : "Connection: close\r\n");
  if (!aReply.ServerSoftware.empty()) head.append("Server: ").append(aReply.ServerSoftware).append("\r\n");
  head.append("\r\n");
  return head;
}

void WriteStatusOnly(TSocketStream& aStream, int aStatus) {
  THTTPResponseInfo reply;
  reply.ResponseNo = aStatus;
  aStream.WriteAll(ReplyHead(reply, false), {});
}

// Ends a connection whose request could not be read: a malformed or oversized request gets its
// status; a client that went away or ran out of time gets nothing.
void AnswerReadError(TSocketStream& aStream, const boost::system::error_code& ec) {
  // A status of 0 means there is nobody to answer, so nothing is written.
  if (int status = ReadErrorStatus(ec)) WriteStatusOnly(aStream, status);
}

bool HasHandler(http::verb aMethod) {
  return aMethod == http::verb::get || aMethod == http::verb::head || aMethod == http::verb::post;
}

void WriteDefaultPage(THTTPResponseInfo& aReply) {
  aReply.ContentType = "text/html";
  aReply.ContentStream.Write(Format("<HTML><BODY><B>%d OK</B></BODY></HTML>", aReply.ResponseNo));
}

std::string PeerAddress(const sockaddr_in& aAddress) {
  char text[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, &aAddress.sin_addr, text, sizeof text);
  return text;
}

int OpenListener(TSocketBinding& aBinding) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(aBinding.Port));
  // An empty IP skips the conversion and leaves the zeroed address, which binds to all interfaces.
  if (!aBinding.IP.empty() && ::inet_pton(AF_INET, aBinding.IP.c_str(), &address.sin_addr) != 1)
    throw ESocketError(Format("Invalid IPv4 address \"%s\"", aBinding.IP));
  // Non-blocking, so that AcceptLoop can try each listener in turn without getting stuck on one.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener < 0) throw ESocketError(SysErrorMessage(errno));
  int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, SOMAXCONN) != 0) {
    // Saved first, because close may overwrite errno before the message is built.
    int error = errno;
    ::close(listener);
    throw ESocketError(Format("Could not bind socket to %s:%d. %s", aBinding.IP.empty() ? "0.0.0.0" : aBinding.IP,
                              aBinding.Port, SysErrorMessage(error)));
  }
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  // With a requested port of 0 the system picks one, so the real port is read back from the
  // socket.
  aBinding.BoundPort = ntohs(address.sin_port);
  return listener;
}
}  // namespace

TROIdHTTPServer::TROIdHTTPServer() = default;

TROIdHTTPServer::~TROIdHTTPServer() { IndySetActive(false); }

void TROIdHTTPServer::IndySetActive(bool aValue) {
  if (aValue == fActive) return;
  if (aValue)
    Listen();
  else
    StopListening();
  // Set only after the switch succeeded: when Listen throws, the server still counts as inactive
  // and can be activated again.
  fActive = aValue;
}

void TROIdHTTPServer::Listen() {
  try {
    for (TSocketBinding& binding : fBindings) fListeners.push_back(OpenListener(binding));
    fWakeup = ::eventfd(0, EFD_CLOEXEC);
    if (fWakeup < 0) throw ESocketError(SysErrorMessage(errno));
    fStopping = false;
    fAcceptThread = std::thread(&TROIdHTTPServer::AcceptLoop, this);
  } catch (...) {
    // One failed binding undoes the ones already opened, so the server listens on all its bindings
    // or on none.
    for (int listener : fListeners) ::close(listener);
    fListeners.clear();
    if (fWakeup >= 0) ::close(fWakeup);
    fWakeup = -1;
    throw;
  }
}

void TROIdHTTPServer::StopListening() {
  {
    std::lock_guard lock(fLock);
    // Changed under the lock, so a thread that has just tested the flag and is about to wait
    // cannot miss the notification.
    fStopping = true;
  }
  fChanged.notify_all();
  ::eventfd_write(fWakeup, 1);
  // The accepting thread uses the listeners and the wakeup descriptor, so it must have ended
  // before they are closed.
  fAcceptThread.join();
  for (int listener : fListeners) ::close(listener);
  fListeners.clear();
  ::close(fWakeup);
  fWakeup = -1;

  // Connections still waiting for request bytes end at once; calls in progress finish and reply.
  std::vector<std::thread> finished;
  {
    std::unique_lock lock(fLock);
    for (TWorker& worker : fWorkers) {
      // Only the reading side is shut, which leaves the way open for a reply still being written.
      // Idle workers hold -1 and just need the wake call.
      if (worker.socket >= 0) ::shutdown(worker.socket, SHUT_RD);
      worker.wake.notify_one();
    }
    // Each worker removes itself from fWorkers as its last step, so an empty list means that every
    // thread handle has reached fFinished.
    fChanged.wait(lock, [this] { return fWorkers.empty(); });
    finished.swap(fFinished);
    fIdle.clear();
  }
  for (std::thread& thread : finished) thread.join();
}

bool TROIdHTTPServer::WaitForFreeSlot() {
  std::vector<std::thread> finished;
  bool stopping;
  {
    std::unique_lock lock(fLock);
    fChanged.wait(lock, [this] { return fStopping || fBusy < MaxConnections; });
    // Threads that have ended are collected here on each pass, so their handles do not pile up
    // while the server runs.
    finished.swap(fFinished);
    stopping = fStopping;
  }
  for (std::thread& thread : finished) thread.join();
  return !stopping;
}

void TROIdHTTPServer::AcceptLoop() {
  std::vector<pollfd> watched;
  for (int listener : fListeners) watched.push_back({listener, POLLIN, 0});
  watched.push_back({fWakeup, POLLIN, 0});
  // One connection per free slot; the loop waits in poll only when no connection is pending.
  while (WaitForFreeSlot()) {
    bool accepted = false;
    for (int listener : fListeners) {
      sockaddr_in peer{};
      socklen_t length = sizeof peer;
      int socket = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (socket >= 0) {
        StartConnection(socket, PeerAddress(peer));
        accepted = true;
        // Back to WaitForFreeSlot after each connection, since this one may have taken the last
        // slot.
        break;
      }
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The pending connection keeps its listener readable, so polling that would spin. Waiting
        // on the wakeup descriptor alone gives a pause that a stop can cut short.
        pollfd wakeup{fWakeup, POLLIN, 0};
        ::poll(&wakeup, 1, kAcceptBackoffMs);
      }
    }
    // The wakeup event is never read back, so it stays readable and a stop signalled before this
    // poll is still seen.
    if (!accepted && ::poll(watched.data(), watched.size(), -1) > 0 && watched.back().revents != 0) return;
  }
}

void TROIdHTTPServer::StartConnection(int aSocket, std::string aRemoteIP) {
  std::lock_guard lock(fLock);
  // Counted at the handover, not when the worker starts, so the next slot check already includes
  // this connection.
  ++fBusy;
  if (!fIdle.empty()) {
    TWorker* worker = fIdle.back();
    fIdle.pop_back();
    worker->socket = aSocket;
    worker->remoteIP = std::move(aRemoteIP);
    worker->wake.notify_one();
    return;
  }
  auto worker = fWorkers.emplace(fWorkers.end());
  worker->socket = aSocket;
  worker->remoteIP = std::move(aRemoteIP);
  try {
    // The new thread first blocks on fLock, held here, so its handle is stored before WorkerLoop
    // can touch it.
    worker->thread = std::thread(&TROIdHTTPServer::WorkerLoop, this, worker);
  } catch (const std::system_error&) {
    ::close(aSocket);
    // Without a thread the connection is dropped and its slot given back; the server goes on
    // accepting.
    fWorkers.erase(worker);
    --fBusy;
  }
}

void TROIdHTTPServer::WorkerLoop(std::list<TWorker>::iterator aWorker) {
  std::unique_lock lock(fLock);
  while (aWorker->socket >= 0) {
    int socket = aWorker->socket;
    std::string remoteIP = std::move(aWorker->remoteIP);
    lock.unlock();
    try {
      ServeConnection(socket, remoteIP);
    } catch (...) {
      // Nothing a client sends may end the process; the connection just closes.
    }
    lock.lock();
    ::close(socket);  // under the lock, so a stop never shuts down a reused descriptor
    aWorker->socket = -1;
    --fBusy;
    fChanged.notify_all();
    // The worker ends when the server stops or enough others are idle; otherwise it offers itself
    // for reuse.
    if (fStopping || fIdle.size() >= kMaxIdleWorkers) break;
    fIdle.push_back(&*aWorker);
    // Woken by a stop, the worker still has socket -1, which ends the loop.
    aWorker->wake.wait(lock, [&] { return aWorker->socket >= 0 || fStopping; });
  }
  // A worker woken by a stop is still listed as idle, and its entry would dangle once the worker
  // is erased.
  std::erase(fIdle, &*aWorker);
  // A thread cannot join itself, so the handle is passed on for WaitForFreeSlot or StopListening
  // to join.
  fFinished.push_back(std::move(aWorker->thread));
  fWorkers.erase(aWorker);
  fChanged.notify_all();
}

void TROIdHTTPServer::ServeConnection(int aSocket, const std::string& aRemoteIP) {
  // Runs on the worker's thread before anything is read; an exception from it closes the
  // connection.
  if (OnConnect) OnConnect(aSocket);
  TSocketStream stream(aSocket);
  // Lives as long as the connection, because a read may take in the start of the next request,
  // which the next round then needs.
  boost::beast::flat_buffer buffer;
  for (bool keepOpen = true; keepOpen;) {
    // One deadline covers header and body together, so a client sending slowly cannot extend it;
    // the reply gets a fresh one.
    stream.SetDeadline(TSocketStream::TClock::now() + RequestTimeout);
    THTTPRequestParser parser;
    LimitRequestParser(parser, MaxRequestBody);
    boost::system::error_code ec;
    // The header is read on its own because a client that sent "Expect: 100-continue" may hold
    // back its body until it is told to go on.
    http::read_header(stream, buffer, parser, ec);
    if (!ec && SameText(ToStringView(parser.get()[http::field::expect]), "100-continue"))
      stream.WriteAll("HTTP/1.1 100 Continue\r\n\r\n", {});
    if (!ec) http::read(stream, buffer, parser, ec);
    if (ec) {
      AnswerReadError(stream, ec);
      stream.ShutdownGracefully(true);
      return;
    }

    THTTPRequestInfo request(parser.release(), aRemoteIP);
    // The connection stays open only if the client asks for it by header, whatever its HTTP
    // version; without the header it closes after one reply.
    keepOpen = KeepAlive && SameText(request.Header("Connection"), "keep-alive");
    THTTPResponseInfo reply;
    reply.ServerSoftware = ServerSoftware;
    http::verb method = request.Message().method();
    if (!HasHandler(method)) {
      WriteDefaultPage(reply);
    } else if (OnCommandGet) {
      try {
        OnCommandGet(request, reply);
      } catch (const std::exception& error) {
        // The whole reply is replaced, so nothing the handler had half written goes out with the
        // error.
        reply = THTTPResponseInfo{500, "text/plain; charset=utf-8", ServerSoftware, TROBinaryMemoryStream(error.what())};
      }
    }
    stream.SetDeadline(TSocketStream::TClock::now() + RequestTimeout);
    std::string_view body = method == http::verb::head ? std::string_view() : reply.ContentStream.Bytes();
    // After a failed write the stream position is unknown, so no further reply can follow;
    // WorkerLoop closes the socket.
    if (!stream.WriteAll(ReplyHead(reply, keepOpen), body)) return;
  }
  stream.ShutdownGracefully(false);
}

}  // namespace relay
