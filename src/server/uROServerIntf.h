// What the dispatch side asks of class factories and of the service objects they make.
#pragma once
#include <memory>
#include <string>

#include "platform/Guid.h"
#include "soap/IROMessage.h"
#include "soap/IROTransport.h"

namespace relay {

// The root of every service object a class factory hands out; the invoker asks it for the
// service interface and the notification interfaces below.
class IROObject {
 public:
  virtual ~IROObject() = default;
};
using IROObjectPtr = std::shared_ptr<IROObject>;

// Told to a service object around each call.
class IROServiceActivation {
 public:
  virtual ~IROServiceActivation() = default;
  virtual void Activate(const TGUID& aClientID, IROMessage* aMessage) = 0;
  virtual void Deactivate(const TGUID& aClientID) = 0;
};

class TROInvoker;

class IROClassFactory {
 public:
  virtual ~IROClassFactory() = default;
  virtual IROObjectPtr CreateInstance(const TGUID& aClientID) = 0;
  // Drops the reference; the object ends with its last one.
  virtual void ReleaseInstance(const TGUID& aClientID, IROObjectPtr& anInstance) = 0;
  virtual std::string GetInterfaceName() const = 0;
  virtual TROInvoker& GetInvoker() = 0;
};
using IROClassFactoryPtr = std::shared_ptr<IROClassFactory>;

}  // namespace relay
