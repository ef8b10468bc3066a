// Dispatchers of the HTTP endpoint: each serves its message at a path.
#pragma once
#include <string>

#include "server/MessageServer.h"

namespace relay {

class HTTPDispatcher : public MessageDispatcher {  // TROHTTPDispatcher
 public:
  using MessageDispatcher::MessageDispatcher;

  std::string PathInfo;
  // With no path yet, the path becomes the message's class name without "Message" and "TRO":
  // a SoapMessage is served at "SOAP".
  void SetMessage(CallMessagePtr aMessage) override;
  void Assign(const MessageDispatcher& aSource) override;
};

class HTTPDispatchers : public MessageDispatchers {  // TROHTTPMessageDispatchers
 public:
  HTTPDispatcher& Add() { return static_cast<HTTPDispatcher&>(MessageDispatchers::Add()); }
  HTTPDispatcher& Item(std::size_t anIndex) const {
    return static_cast<HTTPDispatcher&>(MessageDispatchers::Item(anIndex));
  }
  // The last dispatcher whose path is aPath without regard to case ("/SOAP" or "SOAP" for "/SOAP").
  HTTPDispatcher* GetDispatcherByPath(const std::string& aPath) const;

 protected:
  std::unique_ptr<MessageDispatcher> CreateDispatcher() override {
    return std::make_unique<HTTPDispatcher>(*this);
  }
};

}  // namespace relay
