// The server side of a call: dispatchers that bind a message object to a server, the server
// component with its activation sequence, and the processing of one request body.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/MemoryStream.h"
#include "server/uROClassFactories.h"
#include "server/uROServerIntf.h"

namespace relay {

class TROMessageDispatchers;

class TROMessageDispatcher {
 public:
  explicit TROMessageDispatcher(TROMessageDispatchers& aCollection) : fCollection(aCollection) {}
  virtual ~TROMessageDispatcher() = default;

  // The name of the message component, or "[Unassigned]" without one.
  std::string Name() const;
  const IROMessagePtr& Message() const { return fMessage; }
  // Raises EROException when another dispatcher of the same server already serves the message.
  virtual void SetMessage(IROMessagePtr aMessage);
  virtual void Assign(const TROMessageDispatcher& aSource);

  // A fresh clone of the message for one request, so concurrent calls share nothing.
  IROMessagePtr CloneMessage() const;

 private:
  TROMessageDispatchers& fCollection;
  IROMessagePtr fMessage;
};

class TROMessageDispatchers {
 public:
  virtual ~TROMessageDispatchers() = default;
  TROMessageDispatcher& Add();
  std::size_t Count() const { return fItems.size(); }
  TROMessageDispatcher& Item(std::size_t anIndex) const { return *fItems[anIndex]; }
  TROMessageDispatcher* FindByMessage(const IROMessage* aMessage) const;

 protected:
  virtual std::unique_ptr<TROMessageDispatcher> CreateDispatcher() {
    return std::make_unique<TROMessageDispatcher>(*this);
  }

 private:
  std::vector<std::unique_ptr<TROMessageDispatcher>> fItems;
};

class TROServer {
 public:
  using TNotifyEvent = std::function<void(TROServer* Sender)>;

  virtual ~TROServer() = default;
  TROServer(const TROServer&) = delete;
  TROServer& operator=(const TROServer&) = delete;

  bool Active() const { return IsListening(); }
  // Switches the listener and fires the After event, both only when the state really changes; a
  // listener error propagates and leaves the server as it was.
  void SetActive(bool aValue);

  TROMessageDispatchers& Dispatchers() { return *fDispatchers; }
  const TROMessageDispatchers& Dispatchers() const { return *fDispatchers; }

  TNotifyEvent OnAfterServerActivate;
  TNotifyEvent OnAfterServerDeactivate;

  // The services this server serves, each by its class factory.
  TROClassFactoryList& ClassFactories() { return fClassFactories; }
  const TROClassFactoryList& ClassFactories() const { return fClassFactories; }

 protected:
  explicit TROServer(std::unique_ptr<TROMessageDispatchers> aDispatchers) : fDispatchers(std::move(aDispatchers)) {}
  virtual void SetListening(bool aValue) = 0;
  virtual bool IsListening() const = 0;

 private:
  std::unique_ptr<TROMessageDispatchers> fDispatchers;
  TROClassFactoryList fClassFactories;
};

// Turns one request body into a response body on the given message: the service description
// for an empty body, the contract document for 4 bytes, the probe reply for 5, otherwise the call
// the message names, served by its factory in aFactories. True when a normal response was
// written, false for a fault.
bool ProcessIncomingMessage(IROMessage* aMessage, IROTransport* aTransport, TROBinaryMemoryStream& aRequestStream,
                            TROBinaryMemoryStream& aResponseStream, const TROClassFactoryList& aFactories);

}  // namespace relay
