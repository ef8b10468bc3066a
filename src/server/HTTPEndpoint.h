// The HTTP endpoint: listens for plain HTTP, routes each request by its path to a dispatcher
// (SOAP calls) or to one of the service-description documents, and replies.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "http/HTTPListener.h"
#include "server/HTTPDispatchers.h"
#include "server/MessageServer.h"

namespace relay {

// Owns the platform listener and switches it with the server.
class ListeningServer : public MessageServer {  // TROCustomIndyTCPServer
 public:
  HTTPListener& Listener() { return fListener; }  // IndyServer
  const HTTPListener& Listener() const { return fListener; }
  // While listening on a default port of 0, the port the first binding really got.
  int Port() const;
  void SetPort(int aValue) { fListener.DefaultPort = aValue; }

 protected:
  explicit ListeningServer(std::unique_ptr<MessageDispatchers> aDispatchers);
  void SetListening(bool aValue) override;
  bool IsListening() const override { return fListener.Active(); }

  HTTPListener fListener;  // fIndyServer
};

class HTTPEndpoint : public ListeningServer {  // TROIndyHTTPServer
 public:
  HTTPEndpoint();
  // Stops the listener and its threads first: the requests it handles call back into this object.
  ~HTTPEndpoint() override;

  HTTPDispatchers& Dispatchers() { return static_cast<HTTPDispatchers&>(MessageServer::Dispatchers()); }
  const HTTPDispatchers& Dispatchers() const {
    return static_cast<const HTTPDispatchers&>(MessageServer::Dispatchers());
  }

  bool ServeRodl = true;
  bool ServeInfoPage = true;
  bool SendExceptionsAs500 = true;
  bool KeepAlive() const { return fListener.KeepAlive; }
  void SetKeepAlive(bool aValue) { fListener.KeepAlive = aValue; }

  // The handling step of one GET, HEAD or POST request, on its fiber in the listener.
  void HandleRequest(HTTPRequestInfo& aRequest, HTTPResponseInfo& aReply);
  // POST requests being handled now.
  std::int64_t CallsInFlight() const { return fCallsInFlight; }

 private:
  // The page or document a dispatcher's path asks for besides calls (the contract document, the
  // WSDL, the invalid-path page); empty for a request the dispatcher's message is to process.
  std::optional<bool> WriteDispatcherDocument(HTTPDispatcher& aDispatcher, const std::string& anExtra,
                                              HTTPTransport& aTransport, const ByteStream& aRequestStream,
                                              HTTPResponseInfo& aReply);
  bool RouteWithoutDispatcher(const std::string& aPath, const std::string& anExtra, HTTPTransport& aTransport,
                              HTTPResponseInfo& aReply);

  std::atomic<std::int64_t> fCallsInFlight = 0;
};

// The path info split into the path ("/" + first segment) and what follows its first "/".
std::pair<std::string, std::string> SplitPathInfo(std::string_view aPathInfo);

}  // namespace relay
