// What the dispatch side asks of class factories and of the service objects they make.
#pragma once
#include <memory>
#include <string>

#include "platform/Guid.h"
#include "soap/CallMessage.h"
#include "soap/Transport.h"

namespace relay {

// The root of every service object a class factory hands out; the invoker asks it for the
// service interface and the notification interfaces below.
class ServiceRoot {
 public:
  virtual ~ServiceRoot() = default;
};
using ServiceRootPtr = std::shared_ptr<ServiceRoot>;

// Told to a service object around each call.
class ServiceActivation {  // IROServiceActivation
 public:
  virtual ~ServiceActivation() = default;
  virtual void Activate(const Guid& aClientID, CallMessage* aMessage) = 0;
  virtual void Deactivate(const Guid& aClientID) = 0;
};

class Invoker;

class ServiceFactory {  // IROClassFactory
 public:
  virtual ~ServiceFactory() = default;
  virtual ServiceRootPtr CreateInstance(const Guid& aClientID) = 0;
  // Drops the reference; the object ends with its last one.
  virtual void ReleaseInstance(const Guid& aClientID, ServiceRootPtr& anInstance) = 0;
  virtual std::string GetInterfaceName() const = 0;
  virtual Invoker& GetInvoker() = 0;
};
using ServiceFactoryPtr = std::shared_ptr<ServiceFactory>;

}  // namespace relay
