// The invoker: turns one read request message into a call on a fresh service object and writes
// the response into the same message. Subclasses register one handler per operation.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "server/uROServerIntf.h"

namespace relay {

class TROInvoker {
 public:
  using THandler = std::function<void(IROObject& anInstance, IROMessage& aMessage, IROTransport* aTransport)>;

  virtual ~TROInvoker() = default;

  // Creates the service object, activates it, runs the handler named after the message and
  // deactivates and releases the object again, also when the handler fails.
  bool HandleMessage(IROClassFactory& aFactory, IROMessage& aMessage, IROTransport* aTransport);

 protected:
  // aName is the operation name; the handler is found as "Invoke_" + the message name.
  void RegisterHandler(const std::string& aName, THandler aHandler);

 private:
  const THandler* FindHandler(const std::string& aMessageName) const;

  struct TEntry {
    std::string name;  // "Invoke_" + operation name
    THandler handler;
  };
  std::vector<TEntry> fHandlers;
};

}  // namespace relay
