/*
 * Answers HTTP requests by path. The listener hands each request to HandleRequest, which splits
 * the path and looks for a dispatcher. With one found, the request yields a description document
 * or is processed as a message; with none, built-in pages are tried and then the error page. Each
 * route writes into the reply's content stream and reports success, from which the status code
 * follows at the end.
 */
#include "server/HTTPEndpoint.h"

#include "description/ServiceDescription.h"
#include "platform/StringUtils.h"
#include "server/HTTPRequestTransport.h"
#include "server/MessageComponent.h"
#include "server/MessageDescription.h"

namespace relay {

namespace {
constexpr int kDefaultPort = 8099;

constexpr std::string_view kInvalidPathPage =
    "<font size=\"7\">500 Invalid Path</font><br />Cannot find message dispatcher. Maybe there is no message "
    "component configured for the requested path?";

// Returns false so that callers can pass the failure straight on to the status code.
bool WriteInvalidPathPage(ByteStream& aStream) {
  aStream.Write(kInvalidPathPage);
  return false;
}

// The contract document and the module information name their dispatcher's path in what they write.
void OverridePathInfo(HTTPTransport& aTransport, const HTTPDispatcher& aDispatcher) {
  const std::string& path = aDispatcher.PathInfo;
  aTransport.SetPathInfo(!path.empty() && path.front() == '/' ? path : "/" + path);
}
}  // namespace

// Splits after the first segment: "/SOAP/wsdl" gives "/SOAP" and "wsdl", "/a/b/c" gives "/a" and
// "b/c", and both "" and "/" give "/" with nothing extra. The first part always starts with a
// slash.
std::pair<std::string, std::string> SplitPathInfo(std::string_view aPathInfo) {
  if (!aPathInfo.empty() && aPathInfo.front() == '/') aPathInfo.remove_prefix(1);
  std::size_t slash = aPathInfo.find('/');
  if (slash == std::string_view::npos) return {"/" + std::string(aPathInfo), {}};
  return {"/" + std::string(aPathInfo.substr(0, slash)), std::string(aPathInfo.substr(slash + 1))};
}

ListeningServer::ListeningServer(std::unique_ptr<MessageDispatchers> aDispatchers)
    : MessageServer(std::move(aDispatchers)) {
  fListener.DefaultPort = kDefaultPort;
}

// With a DefaultPort of 0 the system picks the port, so while listening the first binding tells
// the real one.
int ListeningServer::Port() const {
  const auto& bindings = fListener.Bindings();
  if (fListener.Active() && fListener.DefaultPort == 0 && !bindings.empty()) return bindings.front().BoundPort;
  return fListener.DefaultPort;
}

void ListeningServer::SetListening(bool aValue) {
  // Bindings that are already there are kept; otherwise one is made for the current port with an
  // empty address.
  if (aValue && fListener.Bindings().empty()) fListener.Bindings().push_back({"", Port()});
  fListener.SetListening(aValue);
  // The next start binds to the port current then.
  if (!aValue) fListener.Bindings().clear();
}

HTTPEndpoint::HTTPEndpoint() : ListeningServer(std::make_unique<HTTPDispatchers>()) {
  // The handler holds this, so the endpoint must stay at its address while the listener can call
  // it.
  fListener.OnCommand = [this](HTTPRequestInfo& aRequest, HTTPResponseInfo& aReply) {
    HandleRequest(aRequest, aReply);
  };
}

// Waits for the listener's threads before any member is destroyed, since a running handler still
// uses them.
HTTPEndpoint::~HTTPEndpoint() { fListener.JoinThreads(); }

void HTTPEndpoint::HandleRequest(HTTPRequestInfo& aRequest, HTTPResponseInfo& aReply) {
  // Only a POST can be a relayed call; pages and descriptions are not counted as calls.
  const bool call = aRequest.Command() == "POST";
  if (call) ++fCallsInFlight;
  // Lowers the count when HandleRequest is left, by return or by exception, so it cannot stay too
  // high. A null pointer marks a request that was not counted.
  struct Ended {
    std::atomic<std::int64_t>* count;
    ~Ended() {
      if (count) --*count;
    }
  } ended{call ? &fCallsInFlight : nullptr};

  HTTPRequestTransport transport(aRequest, aReply);
  // A request without a body reads as an empty stream: a query string never becomes a body.
  ByteStream noBody;
  ByteStream* body = aRequest.PostStream();
  ByteStream& request = body ? *body : noBody;
  auto [path, extra] = SplitPathInfo(transport.PathInfo());
  // Dispatchers are asked before the built-in pages, so one with the path "/doc" hides the
  // documentation.
  HTTPDispatcher* dispatcher = Dispatchers().GetDispatcherByPath(path);
  bool succeeded;
  if (!dispatcher) {
    succeeded = RouteWithoutDispatcher(path, extra, transport, aReply);
  } else if (std::optional<bool> written = WriteDispatcherDocument(*dispatcher, extra, transport, request, aReply)) {
    succeeded = *written;
  } else {
    // The call works on its own clone, leaving the dispatcher's message as the pattern for later
    // requests.
    CallMessagePtr message = dispatcher->CloneMessage();
    succeeded = ProcessIncomingMessage(message.get(), &transport, request, aReply.ContentStream, ClassFactories());
  }
  // Reads as (succeeded || !SendExceptionsAs500) ? 200 : 500, so with the option off a failure
  // also goes out as 200 and just the content tells of it.
  aReply.ResponseNo = succeeded || !SendExceptionsAs500 ? 200 : 500;
  // Back to the first byte, for whoever reads the reply next.
  aReply.ContentStream.Rewind();
}

// The result has three states: true for a document written, false for the error page, and nullopt
// when nothing was written and the caller must process the request as a message.
std::optional<bool> HTTPEndpoint::WriteDispatcherDocument(HTTPDispatcher& aDispatcher,
                                                                const std::string& anExtra,
                                                                HTTPTransport& aTransport,
                                                                const ByteStream& aRequestStream,
                                                                HTTPResponseInfo& aReply) {
  ByteStream& reply = aReply.ContentStream;
  if (aRequestStream.Size() == 0 && !ServeRodl) return WriteInvalidPathPage(reply);
  if (aRequestStream.Size() != 0 && ServeRodl && SameText(anExtra, "rodl")) {
    OverridePathInfo(aTransport, aDispatcher);
    aReply.ContentType = WriteContractDocument(reply, &aTransport);
    return true;
  }
  // Null when the dispatcher's message has no WSDL to offer; "wsdl" is then treated like any other
  // extra path.
  const SoapMessage* described = DescribingMessage(aDispatcher.Message().get());
  if (aRequestStream.Size() != 0 && ServeRodl && described && SameText(anExtra, "wsdl")) {
    OverridePathInfo(aTransport, aDispatcher);
    aReply.ContentType = WriteMessageWsdl(*described, reply, &aTransport);
    return true;
  }
  return std::nullopt;
}

// Each built-in page has its own switch, ServeRodl or ServeInfoPage. With the switch off, its path
// falls through to the error page like an unknown one.
bool HTTPEndpoint::RouteWithoutDispatcher(const std::string& aPath, const std::string& anExtra,
                                               HTTPTransport& aTransport, HTTPResponseInfo& aReply) {
  ByteStream& reply = aReply.ContentStream;
  if (ServeRodl && anExtra.empty() && SameText(aPath, "/rodl")) {
    WriteContractDocument(reply, &aTransport);
    return true;
  }
  if (ServeInfoPage && SameText(aPath, "/doc")) {
    // The extra part is matched with its case, unlike "/doc" itself; an unknown one gives the
    // error page.
    if (anExtra == "css") {
      WriteDocumentationCss(reply);
      aReply.ContentType = "text/css";
    } else if (anExtra == "xslt") {
      WriteDocumentationStylesheet(reply);
      aReply.ContentType = "text/xml";
    } else if (anExtra.empty()) {
      WriteDocumentationXml(reply);
      aReply.ContentType = "text/xml";
    } else {
      return WriteInvalidPathPage(reply);
    }
    return true;
  }
  if (ServeInfoPage && aPath == "/favicon.ico") {
    WriteIcon(reply);
    aReply.ContentType = "image/x-icon";
    return true;
  }
  if (ServeInfoPage && aPath == "/") {
    std::vector<DispatcherInfo> dispatchers;
    for (std::size_t i = 0; i < Dispatchers().Count(); ++i) {
      const HTTPDispatcher& dispatcher = Dispatchers().Item(i);
      // A dispatcher without a message is still listed, with an empty class name.
      dispatchers.push_back({dispatcher.PathInfo, dispatcher.Message() ? MessageClassName(*dispatcher.Message()) : ""});
    }
    WriteServerInfoPage(reply, "/", dispatchers);
    return true;
  }
  // No cross-domain policy is granted: the file is refused with an empty body.
  if (SameText(aPath, "/clientaccesspolicy.xml")) return false;
  return WriteInvalidPathPage(reply);
}

}  // namespace relay
