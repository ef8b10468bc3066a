#include "http/HTTPConnection.h"

#include <array>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>

#include "log/CallEvents.h"
#include "platform/StringUtils.h"

namespace relay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;

namespace {
// Read size once a body follows: large enough that a big upload is not read in crumbs.
constexpr std::size_t kBodyReadBuffer = 64 * 1024;
// How long a closing connection keeps reading and dropping what the client still sends, so that
// a client busy sending a body we refused gets to read our reply instead of a reset: at most
// kLingerTime in all, and no longer than kLingerPause after the client's last bytes.
constexpr auto kLingerTime = std::chrono::seconds(5);
constexpr auto kLingerPause = std::chrono::seconds(1);
// Read size while a request is handled: what a caller sends then is no request we will read.
constexpr std::size_t kCallerWatchRead = 512;
// A refused request is told to come back after this many seconds.
constexpr const char* kRetryAfterSeconds = "5";

// A quoted charset parameter goes on the wire unquoted.
std::string WireContentType(std::string_view aContentType) {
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

std::string ReplyHead(const HTTPResponseInfo& aReply, bool aKeepOpen, bool aRetryLater = false) {
  auto reason = http::obsolete_reason(static_cast<http::status>(aReply.ResponseNo));
  std::string head = Format("HTTP/1.1 %d ", aReply.ResponseNo);
  head.append(reason.data(), reason.size()).append("\r\n");
  if (!aReply.ContentType.empty()) head.append("Content-Type: ").append(WireContentType(aReply.ContentType)).append("\r\n");
  head.append("Content-Length: ").append(std::to_string(aReply.ContentStream.Size())).append("\r\n");
  head.append(aKeepOpen ? "Connection: keep-alive\r\n" : "Connection: close\r\n");
  if (aRetryLater) head.append("Retry-After: ").append(kRetryAfterSeconds).append("\r\n");
  if (!aReply.ServerSoftware.empty()) head.append("Server: ").append(aReply.ServerSoftware).append("\r\n");
  head.append("\r\n");
  return head;
}

bool HasHandler(http::verb aMethod) {
  return aMethod == http::verb::get || aMethod == http::verb::head || aMethod == http::verb::post;
}

void WriteDefaultPage(HTTPResponseInfo& aReply) {
  aReply.ContentType = "text/html";
  aReply.ContentStream.Write(Format("<HTML><BODY><B>%d OK</B></BODY></HTML>", aReply.ResponseNo));
}

}  // namespace

HTTPConnection::HTTPConnection(asio::ip::tcp::socket aSocket, asio::ip::address aSource,
                                 std::shared_ptr<ListenerRun> aRun, List& aList)
    : fStream(std::move(aSocket)),
      fRun(std::move(aRun)),
      fList(aList),
      fSource(aSource),
      fRemoteIP(aSource.to_string()),
      fReservation(fRun->budget) {
  fInList = fList.insert(fList.end(), this);
}

HTTPConnection::~HTTPConnection() {
  fList.erase(fInList);
  if (fRun->waiting) fRun->waiting->Leave(fWaiting);
  if (fBusy) CallDone();
  fRun->limits->Release(fSource);
}

void HTTPConnection::Start() { ReadHeader(); }

void HTTPConnection::CloseIfWaiting() {
  if (fBusy) return;
  error_code ignored;
  fStream.socket().close(ignored);
}

void HTTPConnection::ReadHeader() {
  if (fRun->waiting) {
    fRun->waiting->Enter(fWaiting, [connection = weak_from_this(), executor = fStream.get_executor()] {
      asio::post(executor, [connection] {
        if (auto self = connection.lock()) self->CloseIfWaiting();
      });
    });
  }
  fDeadline = std::chrono::steady_clock::now() + fRun->requestTimeout;
  fParser.emplace();
  LimitRequestParser(*fParser, fRun->maxRequestBody);
  fStream.expires_at(fDeadline);
  http::async_read_header(fStream, fBuffer, *fParser,
                          [self = shared_from_this()](error_code ec, std::size_t) { self->OnHeader(ec); });
}

void HTTPConnection::OnHeader(const error_code& ec) {
  if (ec) return AnswerReadError(ec);
  if (!fParser->is_done()) fBuffer.reserve(kBodyReadBuffer);
  if (!SameText(ToStringView(fParser->get()[http::field::expect]), "100-continue")) return ReadBody();
  static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  fStream.expires_at(fDeadline);
  asio::async_write(fStream, asio::buffer(kContinue.data(), kContinue.size()),
                    [self = shared_from_this()](error_code ec, std::size_t) {
                      if (ec) return self->Close(false);
                      self->ReadBody();
                    });
}

void HTTPConnection::ReadBody() {
  if (fParser->is_done()) return HandOver();
  fStream.expires_at(fDeadline);
  http::async_read_some(fStream, fBuffer, *fParser,
                        [self = shared_from_this()](error_code ec, std::size_t) { self->OnBody(ec); });
}

// A body takes from the budget as its bytes arrive, never by what the client declares: a
// declaration alone would let a few connections that send nothing hold the whole budget.
void HTTPConnection::OnBody(const error_code& ec) {
  if (ec) return AnswerReadError(ec);
  if (!fReservation.GrowTo(fParser->get().body().size())) return RefuseOverBudget();
  ReadBody();
}

void HTTPConnection::RefuseOverBudget() {
  CallRecord refused;
  refused.started = std::chrono::system_clock::now();
  refused.client = fRemoteIP;
  refused.result = CallResult::Refused;
  refused.refusal = "over the body budget";
  PublishCall(refused);
  Refuse(503, true);
}

void HTTPConnection::HandOver() {
  fBusy = true;
  if (fRun->waiting) fRun->waiting->Leave(fWaiting);
  fKeepOpen = fRun->keepAlive && SameText(ToStringView(fParser->get()[http::field::connection]), "keep-alive");
  {
    std::lock_guard lock(fRun->lock);
    ++fRun->callsInFlight;
  }
  fCaller = std::make_unique<CallerLink>(fRun->places);
  WatchCaller();
  fRun->workers.Submit(fStream.get_executor(), [self = shared_from_this()]() mutable { Handle(std::move(self)); });
}

// While its request is handled the connection reads on, so that a caller who closes it is seen to
// have hung up at once. Bytes that arrive are no hang-up: with the connection kept open they are
// the next request, kept and no longer watched past; else they are dropped, as the close after
// the reply would drop them.
void HTTPConnection::WatchCaller() {
  fWatchingCaller = true;
  fStream.socket().async_read_some(fBuffer.prepare(kCallerWatchRead),
                                   [self = shared_from_this()](error_code ec, std::size_t aBytes) {
                                     self->OnCallerRead(ec, aBytes);
                                   });
}

void HTTPConnection::OnCallerRead(const error_code& ec, std::size_t aBytes) {
  if (!ec && fKeepOpen) fBuffer.commit(aBytes);  // even when read just as the reply went out
  if (!fWatchingCaller) return;                   // the reply is on its way
  if (ec) {
    fWatchingCaller = false;
    fCaller->HangUp();
    return;
  }
  if (fKeepOpen) {
    fWatchingCaller = false;
    return;
  }
  WatchCaller();  // what was read is left uncommitted: dropped
}

// On a fiber of the connection's I/O thread: the connection's own steps leave it alone while it is busy.
void HTTPConnection::Handle(std::shared_ptr<HTTPConnection> aSelf) {
  HTTPConnection& self = *aSelf;
  ListenerRun& run = *self.fRun;
  HTTPResponseInfo& reply = self.fReply;
  reply = HTTPResponseInfo();
  reply.ServerSoftware = run.serverSoftware;
  {
    HTTPRequestInfo request(self.fParser->release(), self.fRemoteIP);
    self.fParser.reset();
    http::verb method = request.Message().method();
    self.fHeadOnly = method == http::verb::head;
    if (!HasHandler(method)) {
      WriteDefaultPage(reply);
    } else if (run.onCommand) {
      StopSignal::Scope scope(run.stopSignal);
      CallerLink::Scope callerScope(*self.fCaller);
      try {
        run.onCommand(request, reply);
      } catch (const std::exception& error) {
        reply = HTTPResponseInfo{500, "text/plain; charset=utf-8", run.serverSoftware,
                                  ByteStream(error.what())};
      }
    }
  }  // the request body goes here, before the reply is written
  self.fReservation.Release();
  self.fHead = ReplyHead(reply, self.fKeepOpen);
  auto executor = self.fStream.get_executor();
  asio::post(executor, [self = std::move(aSelf)] { self->WriteReply(); });
}

void HTTPConnection::WriteReply() {
  if (fWatchingCaller) {
    fWatchingCaller = false;
    error_code ignored;
    fStream.socket().cancel(ignored);
  }
  fCaller.reset();
  std::string_view body = fHeadOnly ? std::string_view() : fReply.ContentStream.Bytes();
  std::array<asio::const_buffer, 2> parts{asio::buffer(fHead), asio::buffer(body.data(), body.size())};
  fStream.expires_after(fRun->requestTimeout);
  asio::async_write(fStream, parts, [self = shared_from_this()](error_code ec, std::size_t) {
    self->OnReplyWritten(ec);
  });
}

void HTTPConnection::OnReplyWritten(const error_code& ec) {
  fReply = HTTPResponseInfo();
  fHead.clear();
  fBusy = false;
  CallDone();
  if (ec) return;
  if (fKeepOpen && !fRun->stopping) return ReadHeader();
  Close(false);
}

void HTTPConnection::CallDone() {
  std::lock_guard lock(fRun->lock);
  if (--fRun->callsInFlight == 0) fRun->settled.notify_all();
}

// A malformed or oversized request gets its status; a client that went away or ran out of time
// gets nothing.
void HTTPConnection::AnswerReadError(const error_code& ec) {
  if (int status = ReadErrorStatus(ec)) Refuse(status);
}

void HTTPConnection::Refuse(int aStatus, bool aRetryLater) {
  fParser.reset();
  fReservation.Release();
  HTTPResponseInfo reply;
  reply.ResponseNo = aStatus;
  fHead = ReplyHead(reply, false, aRetryLater);
  fStream.expires_after(fRun->requestTimeout);
  asio::async_write(fStream, asio::buffer(fHead), [self = shared_from_this()](error_code ec, std::size_t) {
    if (!ec) self->Close(true);
  });
}

// Ends our side and reads what the peer still sends for a moment, so a reply is not lost to a
// reset caused by request bytes we never read (a pipelined request, an unread body). When the
// request was read whole (aMoreMayFollow false) it waits only when bytes are already there.
void HTTPConnection::Close(bool aMoreMayFollow) {
  error_code ec;
  fStream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  if (ec || (!aMoreMayFollow && fStream.socket().available(ec) == 0)) return;
  fBuffer.clear();
  Linger(std::chrono::steady_clock::now() + kLingerTime);
}

void HTTPConnection::Linger(std::chrono::steady_clock::time_point anEnd) {
  auto now = std::chrono::steady_clock::now();
  if (now >= anEnd) return;
  fStream.expires_after(std::min<std::chrono::steady_clock::duration>(kLingerPause, anEnd - now));
  fStream.async_read_some(fBuffer.prepare(kBodyReadBuffer),
                          [self = shared_from_this(), anEnd](error_code ec, std::size_t) {
                            if (!ec) self->Linger(anEnd);
                          });
}

}  // namespace relay
