// Dispatchers of the HTTP endpoint: each serves its message at a path.
#pragma once
#include <string>

#include "server/uROServer.h"

namespace relay {

class TROHTTPDispatcher : public TROMessageDispatcher {
 public:
  using TROMessageDispatcher::TROMessageDispatcher;

  std::string PathInfo;
  // With no path yet, the path becomes the message's class name without "Message" and "TRO":
  // a TROSOAPMessage is served at "SOAP".
  void SetMessage(IROMessagePtr aMessage) override;
  void Assign(const TROMessageDispatcher& aSource) override;
};

class TROHTTPMessageDispatchers : public TROMessageDispatchers {
 public:
  TROHTTPDispatcher& Add() { return static_cast<TROHTTPDispatcher&>(TROMessageDispatchers::Add()); }
  TROHTTPDispatcher& Item(std::size_t anIndex) const {
    return static_cast<TROHTTPDispatcher&>(TROMessageDispatchers::Item(anIndex));
  }
  // The last dispatcher whose path is aPath without regard to case ("/SOAP" or "SOAP" for "/SOAP").
  TROHTTPDispatcher* GetDispatcherByPath(const std::string& aPath) const;

 protected:
  std::unique_ptr<TROMessageDispatcher> CreateDispatcher() override {
    return std::make_unique<TROHTTPDispatcher>(*this);
  }
};

}  // namespace relay
