/*
 * Answers the HTTP requests of a relay server. The listener calls HandleRequest through OnCommand;
 * it splits the path, looks for a dispatcher and takes one of three routes: a built-in page or
 * refusal when no dispatcher matches, a document about the dispatcher, or a call processed with a
 * message obtained for that request. Each route writes into the reply's ContentStream and yields a
 * success flag, from which the status is set at the end. The base class looks after the port and
 * the bindings, adding a binding at start if none is listed.
 */
#include "server/uROIndyHTTPServer.h"

#include "description/ServiceDescription.h"
#include "platform/StringUtils.h"
#include "server/IndyHTTPTransport.h"
#include "server/MessageComponent.h"
#include "server/MessageDescription.h"

namespace relay {

namespace {
constexpr int kDefaultPort = 8099;

constexpr std::string_view kInvalidPathPage =
    "<font size=\"7\">500 Invalid Path</font><br />Cannot find message dispatcher. Maybe there is no message "
    "component configured for the requested path?";

// Returns false so that a route can write the page and report failure in one statement.
bool WriteInvalidPathPage(TROBinaryMemoryStream& aStream) {
  aStream.Write(kInvalidPathPage);
  return false;
}

// The contract document and the module information name their dispatcher's path in what they write.
void OverridePathInfo(IROHTTPTransport& aTransport, const TROHTTPDispatcher& aDispatcher) {
  // "SOAP" becomes "/SOAP", "/SOAP" stays, and an empty path becomes "/".
  const std::string& path = aDispatcher.PathInfo;
  aTransport.SetPathInfo(!path.empty() && path.front() == '/' ? path : "/" + path);
}
}  // namespace

// Splits at the first slash after the leading one: "/SOAP/wsdl" gives "/SOAP" and "wsdl",
// "/doc/a/b" gives "/doc" and "a/b", and an empty path gives "/" and nothing. The first part
// starts with a slash even if the input did not, which the comparisons in RouteWithoutDispatcher
// rely on.
std::pair<std::string, std::string> SplitPathInfo(std::string_view aPathInfo) {
  if (!aPathInfo.empty() && aPathInfo.front() == '/') aPathInfo.remove_prefix(1);
  std::size_t slash = aPathInfo.find('/');
  if (slash == std::string_view::npos) return {"/" + std::string(aPathInfo), {}};
  return {"/" + std::string(aPathInfo.substr(0, slash)), std::string(aPathInfo.substr(slash + 1))};
}

TROCustomIndyTCPServer::TROCustomIndyTCPServer(std::unique_ptr<TROMessageDispatchers> aDispatchers)
    : TROServer(std::move(aDispatchers)) {
  fIndyServer.DefaultPort = kDefaultPort;
}

int TROCustomIndyTCPServer::Port() const {
  const auto& bindings = fIndyServer.Bindings();
  // With port 0 the system picks the port at bind time, so while listening the real number is
  // found only in the binding.
  if (fIndyServer.Active() && fIndyServer.DefaultPort == 0 && !bindings.empty()) return bindings.front().BoundPort;
  return fIndyServer.DefaultPort;
}

void TROCustomIndyTCPServer::SetListening(bool aValue) {
  // Bindings added beforehand are used as they are; the empty address stands for every IPv4
  // interface.
  if (aValue && fIndyServer.Bindings().empty()) fIndyServer.Bindings().push_back({"", Port()});
  fIndyServer.IndySetActive(aValue);
  // The next start binds to the port current then.
  if (!aValue) fIndyServer.Bindings().clear();
}

TROIndyHTTPServer::TROIndyHTTPServer() : TROCustomIndyTCPServer(std::make_unique<TROHTTPMessageDispatchers>()) {
  fIndyServer.OnCommand = [this](THTTPRequestInfo& aRequest, THTTPResponseInfo& aReply) {
    HandleRequest(aRequest, aReply);
  };
}

// The handler captures this and uses members of this class, so the call belongs in this
// destructor's body, which runs before any of them is destroyed.
TROIndyHTTPServer::~TROIndyHTTPServer() { fIndyServer.JoinThreads(); }

void TROIndyHTTPServer::HandleRequest(THTTPRequestInfo& aRequest, THTTPResponseInfo& aReply) {
  // Only a POST can be a relayed call; pages and descriptions are not counted as calls.
  const bool call = aRequest.Command() == "POST";
  if (call) ++fCallsInFlight;
  struct TEnded {
    std::atomic<std::int64_t>* count;
    ~TEnded() {
      // Done in a destructor so the count also drops when handling throws. As ended is declared
      // before the transport and the message, they are gone by the time it drops.
      if (count) --*count;
    }
  } ended{call ? &fCallsInFlight : nullptr};

  TIndyHTTPTransport transport(aRequest, aReply);
  // A request without a body reads as an empty stream: a query string never becomes a body.
  TROBinaryMemoryStream noBody;
  TROBinaryMemoryStream* body = aRequest.PostStream();
  TROBinaryMemoryStream& request = body ? *body : noBody;
  auto [path, extra] = SplitPathInfo(transport.PathInfo());
  // Dispatchers are tried before the built-in pages, so one whose path is "doc" hides the
  // documentation.
  TROHTTPDispatcher* dispatcher = Dispatchers().GetDispatcherByPath(path);
  bool succeeded;
  if (!dispatcher) {
    succeeded = RouteWithoutDispatcher(path, extra, transport, aReply);
  } else if (std::optional<bool> written = WriteDispatcherDocument(*dispatcher, extra, transport, request, aReply)) {
    succeeded = *written;
  } else {
    // The pointer is held here until processing ends, because ProcessIncomingMessage receives only
    // a raw one.
    IROMessagePtr message = dispatcher->CloneMessage();
    succeeded = ProcessIncomingMessage(message.get(), &transport, request, aReply.ContentStream, ClassFactories());
  }
  // Only a failure with SendExceptionsAs500 on gives 500; with it off, even the invalid path page
  // goes out with status 200.
  aReply.ResponseNo = succeeded || !SendExceptionsAs500 ? 200 : 500;
  // Writing left the position at the end, so the stream is set back to its start for whoever sends
  // it.
  aReply.ContentStream.Rewind();
}

// A set result means the reply is already written, its value telling success or failure; nullopt
// tells HandleRequest to process the body as a call.
std::optional<bool> TROIndyHTTPServer::WriteDispatcherDocument(TROHTTPDispatcher& aDispatcher,
                                                                const std::string& anExtra,
                                                                IROHTTPTransport& aTransport,
                                                                const TROBinaryMemoryStream& aRequestStream,
                                                                THTTPResponseInfo& aReply) {
  TROBinaryMemoryStream& reply = aReply.ContentStream;
  if (aRequestStream.Size() == 0 && !ServeRodl) return WriteInvalidPathPage(reply);
  if (aRequestStream.Size() != 0 && ServeRodl && SameText(anExtra, "rodl")) {
    OverridePathInfo(aTransport, aDispatcher);
    aReply.ContentType = WriteContractDocument(reply, &aTransport);
    return true;
  }
  // May be null, in which case no WSDL is offered for this dispatcher.
  const TROSOAPMessage* described = DescribingMessage(aDispatcher.Message().get());
  if (aRequestStream.Size() != 0 && ServeRodl && described && SameText(anExtra, "wsdl")) {
    OverridePathInfo(aTransport, aDispatcher);
    aReply.ContentType = WriteMessageWsdl(*described, reply, &aTransport);
    return true;
  }
  return std::nullopt;
}

bool TROIndyHTTPServer::RouteWithoutDispatcher(const std::string& aPath, const std::string& anExtra,
                                               IROHTTPTransport& aTransport, THTTPResponseInfo& aReply) {
  TROBinaryMemoryStream& reply = aReply.ContentStream;
  // Any further path part, as in "/rodl/x", skips this branch and ends at the invalid path page.
  if (ServeRodl && anExtra.empty() && SameText(aPath, "/rodl")) {
    WriteContractDocument(reply, &aTransport);
    return true;
  }
  if (ServeInfoPage && SameText(aPath, "/doc")) {
    // The part after "/doc" is compared exactly, unlike "/doc" itself: "/DOC/css" is served,
    // "/doc/CSS" is not.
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
  // SplitPathInfo also gives "/" for an empty path, so both forms reach the server page.
  if (ServeInfoPage && aPath == "/") {
    std::vector<TDispatcherInfo> dispatchers;
    for (std::size_t i = 0; i < Dispatchers().Count(); ++i) {
      const TROHTTPDispatcher& dispatcher = Dispatchers().Item(i);
      // A dispatcher without a message is still listed, with an empty class name.
      dispatchers.push_back({dispatcher.PathInfo, dispatcher.Message() ? MessageClassName(*dispatcher.Message()) : ""});
    }
    WriteServerInfoPage(reply, "/", dispatchers);
    return true;
  }
  // No cross-domain policy is granted: the file is refused with an empty body.
  if (SameText(aPath, "/clientaccesspolicy.xml")) return false;
  // Paths of pages that are switched off end here too, just like unknown ones.
  return WriteInvalidPathPage(reply);
}

}  // namespace relay
