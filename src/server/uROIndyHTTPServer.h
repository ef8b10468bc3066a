// The HTTP endpoint: listens for plain HTTP, routes each request by its path to a dispatcher
// (SOAP calls) or to one of the service-description documents, and replies.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "http/ROIdHTTPServer.h"
#include "server/uROHTTPDispatch.h"
#include "server/uROServer.h"

namespace relay {

// Owns the platform listener and switches it with the server.
class TROCustomIndyTCPServer : public TROServer {
 public:
  TROIdHTTPServer& IndyServer() { return fIndyServer; }
  const TROIdHTTPServer& IndyServer() const { return fIndyServer; }
  // While listening on a default port of 0, the port the first binding really got.
  int Port() const;
  void SetPort(int aValue) { fIndyServer.DefaultPort = aValue; }

 protected:
  explicit TROCustomIndyTCPServer(std::unique_ptr<TROMessageDispatchers> aDispatchers);
  void SetListening(bool aValue) override;
  bool IsListening() const override { return fIndyServer.Active(); }

  TROIdHTTPServer fIndyServer;
};

class TROIndyHTTPServer : public TROCustomIndyTCPServer {
 public:
  TROIndyHTTPServer();
  // Stops the listener and its threads first: the requests it handles call back into this object.
  ~TROIndyHTTPServer() override;

  TROHTTPMessageDispatchers& Dispatchers() { return static_cast<TROHTTPMessageDispatchers&>(TROServer::Dispatchers()); }
  const TROHTTPMessageDispatchers& Dispatchers() const {
    return static_cast<const TROHTTPMessageDispatchers&>(TROServer::Dispatchers());
  }

  bool ServeRodl = true;
  bool ServeInfoPage = true;
  bool SendExceptionsAs500 = true;
  bool KeepAlive() const { return fIndyServer.KeepAlive; }
  void SetKeepAlive(bool aValue) { fIndyServer.KeepAlive = aValue; }

  // The handling step of one GET, HEAD or POST request, on its fiber in the listener.
  void HandleRequest(THTTPRequestInfo& aRequest, THTTPResponseInfo& aReply);
  // POST requests being handled now.
  std::int64_t CallsInFlight() const { return fCallsInFlight; }

 private:
  // The page or document a dispatcher's path asks for besides calls (the contract document, the
  // WSDL, the invalid-path page); empty for a request the dispatcher's message is to process.
  std::optional<bool> WriteDispatcherDocument(TROHTTPDispatcher& aDispatcher, const std::string& anExtra,
                                              IROHTTPTransport& aTransport, const TROBinaryMemoryStream& aRequestStream,
                                              THTTPResponseInfo& aReply);
  bool RouteWithoutDispatcher(const std::string& aPath, const std::string& anExtra, IROHTTPTransport& aTransport,
                              THTTPResponseInfo& aReply);

  std::atomic<std::int64_t> fCallsInFlight = 0;
};

// The path info split into the path ("/" + first segment) and what follows its first "/".
std::pair<std::string, std::string> SplitPathInfo(std::string_view aPathInfo);

}  // namespace relay
