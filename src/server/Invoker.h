// The invoker: turns one read request message into a call on a fresh service object and writes
// the response into the same message. Subclasses register one handler per operation.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "server/ServiceInterfaces.h"

namespace relay {

class Invoker {  // TROInvoker
 public:
  using Handler = std::function<void(ServiceRoot& anInstance, CallMessage& aMessage, Transport* aTransport)>;

  virtual ~Invoker() = default;

  // Creates the service object, activates it, runs the handler named after the message and
  // deactivates and releases the object again, also when the handler fails.
  bool HandleMessage(ServiceFactory& aFactory, CallMessage& aMessage, Transport* aTransport);

 protected:
  // aName is the operation name; the handler is found as "Invoke_" + the message name.
  void RegisterHandler(const std::string& aName, Handler aHandler);

 private:
  const Handler* FindHandler(const std::string& aMessageName) const;

  struct Entry {
    std::string name;  // "Invoke_" + operation name
    Handler handler;
  };
  std::vector<Entry> fHandlers;
};

}  // namespace relay
