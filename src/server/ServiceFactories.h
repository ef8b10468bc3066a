// Class factories: one per served service, each making a fresh service object per call, and the
// list of a server's services the dispatcher finds them in.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "server/ServiceInterfaces.h"

namespace relay {

class ServiceObjectFactory : public ServiceFactory {  // TROClassFactory
 public:
  using Creator = std::function<ServiceRootPtr()>;
  using InvokerCreator = std::function<std::unique_ptr<Invoker>()>;

  ServiceObjectFactory(std::string anInterfaceName, Creator aCreator, InvokerCreator anInvokerCreator);
  ~ServiceObjectFactory() override;

  ServiceRootPtr CreateInstance(const Guid& aClientID) override;
  void ReleaseInstance(const Guid& aClientID, ServiceRootPtr& anInstance) override;
  std::string GetInterfaceName() const override { return fInterfaceName; }
  // Made on first use and kept for every later call; it holds no per-call state.
  Invoker& GetInvoker() override;

 private:
  std::string fInterfaceName;
  Creator fCreator;
  InvokerCreator fInvokerCreator;
  std::once_flag fInvokerMade;
  std::unique_ptr<Invoker> fInvoker;
};

class ServiceFactoryList {  // TROClassFactoryList
 public:
  void Add(ServiceFactoryPtr aClassFactory);
  void Remove(const ServiceFactoryPtr& aClassFactory);
  // By service name without regard to ASCII case; empty when none.
  ServiceFactoryPtr FindClassFactoryByInterfaceName(const std::string& anInterfaceName) const;
  // As Find, but raises EROException when there is none.
  ServiceFactoryPtr GetClassFactoryByInterfaceName(const std::string& anInterfaceName) const;

 private:
  mutable std::shared_mutex fLock;
  std::vector<ServiceFactoryPtr> fFactories;
};

}  // namespace relay
