// The server side of a call: dispatchers that bind a message object to a server, the server
// component with its activation sequence, and the processing of one request body.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ByteStream.h"
#include "server/ServiceFactories.h"
#include "server/ServiceInterfaces.h"

namespace relay {

class MessageDispatchers;

class MessageDispatcher {  // TROMessageDispatcher
 public:
  explicit MessageDispatcher(MessageDispatchers& aCollection) : fCollection(aCollection) {}
  virtual ~MessageDispatcher() = default;

  // The name of the message component, or "[Unassigned]" without one.
  std::string Name() const;
  const CallMessagePtr& Message() const { return fMessage; }
  // Raises EROException when another dispatcher of the same server already serves the message.
  virtual void SetMessage(CallMessagePtr aMessage);
  virtual void Assign(const MessageDispatcher& aSource);

  // A fresh clone of the message for one request, so concurrent calls share nothing.
  CallMessagePtr CloneMessage() const;

 private:
  MessageDispatchers& fCollection;
  CallMessagePtr fMessage;
};

class MessageDispatchers {
 public:
  virtual ~MessageDispatchers() = default;
  MessageDispatcher& Add();
  std::size_t Count() const { return fItems.size(); }
  MessageDispatcher& Item(std::size_t anIndex) const { return *fItems[anIndex]; }
  MessageDispatcher* FindByMessage(const CallMessage* aMessage) const;

 protected:
  virtual std::unique_ptr<MessageDispatcher> CreateDispatcher() {
    return std::make_unique<MessageDispatcher>(*this);
  }

 private:
  std::vector<std::unique_ptr<MessageDispatcher>> fItems;
};

class MessageServer {  // TROServer
 public:
  using NotifyEvent = std::function<void(MessageServer* Sender)>;

  virtual ~MessageServer() = default;
  MessageServer(const MessageServer&) = delete;
  MessageServer& operator=(const MessageServer&) = delete;

  bool Active() const { return IsListening(); }
  // Switches the listener and fires the After event, both only when the state really changes; a
  // listener error propagates and leaves the server as it was.
  void SetActive(bool aValue);

  MessageDispatchers& Dispatchers() { return *fDispatchers; }
  const MessageDispatchers& Dispatchers() const { return *fDispatchers; }

  NotifyEvent OnAfterServerActivate;
  NotifyEvent OnAfterServerDeactivate;

  // The services this server serves, each by its class factory.
  ServiceFactoryList& ClassFactories() { return fClassFactories; }
  const ServiceFactoryList& ClassFactories() const { return fClassFactories; }

 protected:
  explicit MessageServer(std::unique_ptr<MessageDispatchers> aDispatchers) : fDispatchers(std::move(aDispatchers)) {}
  virtual void SetListening(bool aValue) = 0;
  virtual bool IsListening() const = 0;

 private:
  std::unique_ptr<MessageDispatchers> fDispatchers;
  ServiceFactoryList fClassFactories;
};

// Turns one request body into a response body on the given message: the service description
// for an empty body, the contract document for 4 bytes, the probe reply for 5, otherwise the call
// the message names, served by its factory in aFactories. True when a normal response was
// written, false for a fault.
bool ProcessIncomingMessage(CallMessage* aMessage, Transport* aTransport, ByteStream& aRequestStream,
                            ByteStream& aResponseStream, const ServiceFactoryList& aFactories);

}  // namespace relay
